#pragma once
// The MPEG audio frame header (MPEG-1, MPEG-2 and MPEG 2.5; Layers I to III),
// the VBR headers "Xing", "Info" and "VBRI", the search for the first frame and
// the audio properties derived from them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/ByteSource.h"

// The four header bytes B0..B3, in file order.
class TMpegHeader {
 public:
  // Whether p[0..3] is a usable header: sync (11 bits set), version not
  // reserved, layer not reserved, bit-rate index not 15, sample-rate index
  // not 3, emphasis not the reserved 10. False for fewer than four bytes.
  static bool IsValid(std::string_view fourBytes);
  // Precondition: IsValid(fourBytes); throws std::invalid_argument otherwise.
  explicit TMpegHeader(std::string_view fourBytes);

  std::string Bytes() const;    // the four bytes
  int VersionBits() const;      // 3 MPEG-1, 2 MPEG-2, 0 MPEG 2.5
  int LayerNumber() const;      // 1, 2 or 3
  int BitrateIndex() const;     // 0 (free format) to 14
  int SampleRateIndex() const;  // 0 to 2
  int Bitrate() const;          // kbit/s; 0 for free format
  int SampleRate() const;       // Hz
  int SamplesPerFrame() const;  // 384, 1152 or 576
  bool HasPadding() const;
  int FrameLength() const;  // bytes, padding included; 0 for free format
  bool HasCrc() const;
  bool IsCopyrighted() const;
  bool IsOriginal() const;
  int ChannelModeBits() const;  // 0 stereo, 1 joint, 2 dual, 3 mono
  int EmphasisBits() const;
  // Same version, layer and sample rate: the next frame of the same stream.
  bool SameStream(const TMpegHeader& other) const;
  // Where a "Xing" or "Info" header starts, counted from the frame's first
  // byte: after the header and the side information of Layer III (32 or 17
  // bytes for MPEG-1, 17 or 9 otherwise). A frame with a CRC may hold it
  // 2 bytes later, after the CRC; encoders commonly leave the CRC out of the
  // count and write it here all the same.
  int XingOffset() const;

  std::string VersionText() const;      // "MPEG 1.0", "MPEG 2.0", "MPEG 2.5"
  std::string LayerText() const;        // "Layer I", "Layer II", "Layer III"
  std::string ChannelModeText() const;  // "立体声", "联合立体声", "双通道", "单通道"
  std::string EmphasisText() const;     // "无", "50/15 ms", "CCITT J.17"

 private:
  uint8_t FB[4];
};

struct TVbrHeader {
  enum class TKind { None, Xing, Info, Vbri };
  TKind Kind = TKind::None;
  std::optional<uint32_t> Frames;  // when the header carries a frame count
  std::optional<uint32_t> Bytes;   // when it carries a byte count
};

// The offset of a "VBRI" header in its frame (after the header and 32 bytes).
inline constexpr int kVbriOffset = 36;

// The VBR header inside the frame that starts `frame` (the frame's bytes, at
// least as many as are available). "Xing"/"Info" at header.XingOffset(), or
// 2 bytes later in a frame with a CRC; "VBRI" at 36. A field that does not lie wholly inside
// `frame` is left out; nothing past the end of `frame` is read.
TVbrHeader ParseVbrHeader(std::string_view frame, const TMpegHeader& header);

struct TFirstFrame {
  int64_t Offset = 0;  // of the header in the file
  TMpegHeader Header;
  TVbrHeader Vbr;
};

// How far past `start` the search looks for the first frame header.
inline constexpr int64_t kFrameSearchLimit = int64_t{1} << 20;

// The first frame header at or after `start` and before `audioEnd` (the
// ID3v1 tag, or the end of the source). A candidate counts only when the next
// frame also begins with a header of the same stream, or when its frame ends
// exactly at audioEnd. A free-format candidate (bit-rate index 0) counts when
// another free-format header of the same stream follows at a distance that a
// frame of 8 to 640 kbit/s could have. Candidates are looked for in the first
// kFrameSearchLimit bytes after `start`. Nothing before `start` or at or past
// `audioEnd` is read. Returns nothing when no frame is found.
std::optional<TFirstFrame> FindFrameHeader(TByteSource& source, int64_t start, int64_t audioEnd);

struct TAudioProperties {
  int Duration = 0;  // whole seconds, truncated
  int Bitrate = 0;   // kbit/s (average over the audio for VBR)
  int FrameCount = 0;
  int SampleRate = 0;
  bool IsVbr = false;  // Xing or VBRI header (not Info)
  std::string MpegVersion, Layer, ChannelMode, Emphasis;
  bool HasCrc = false, IsCopyrighted = false, IsOriginal = false;
};

// Properties of the audio from `first.Offset` to audioEnd. The frame count
// comes from the VBR header when it carries a non-zero one, else from the
// audio bytes over the mean frame length, rounded to the nearest whole frame.
// The average bit rate of a VBR stream is the header's byte count (else the
// audio bytes) over the play time. Free format without a frame count gives 0
// for play time, bit rate and frame count.
TAudioProperties DeriveAudioProperties(const TFirstFrame& first, int64_t audioEnd);
