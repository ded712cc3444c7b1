#include "model/MpegHeader.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <stdexcept>

// Header layout (B0..B3 in file order, bit 7 the most significant):
//
//   B0  7-0  sync, all ones
//   B1  7-5  sync, all ones
//       4-3  version: 11 MPEG-1, 10 MPEG-2, 00 MPEG 2.5, 01 reserved
//       2-1  layer: 11 Layer I, 10 Layer II, 01 Layer III, 00 reserved
//       0    protection: 0 = a 16-bit CRC follows the header
//   B2  7-4  bit-rate index: 0 free format, 15 reserved
//       3-2  sample-rate index: 3 reserved
//       1    padding: one more slot (4 bytes in Layer I, 1 byte otherwise)
//       0    private
//   B3  7-6  channel mode: 00 stereo, 01 joint stereo, 10 dual channel, 11 mono
//       5-4  mode extension
//       3    copyright
//       2    original
//       1-0  emphasis: 00 none, 01 50/15 ms, 10 reserved, 11 CCITT J.17

namespace {

// kbit/s by bit-rate index. Rows: MPEG-1 Layer I, II, III; MPEG-2 and 2.5
// Layer I; MPEG-2 and 2.5 Layers II and III (they share one table).
constexpr std::array<std::array<int, 16>, 5> kBitrates = {{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
}};

// Hz by version bits (B1 bits 4-3) and sample-rate index; version 01 is reserved.
constexpr std::array<std::array<int, 3>, 4> kSampleRates = {{
    {11025, 12000, 8000},   // 00 MPEG 2.5
    {0, 0, 0},              // 01 reserved
    {22050, 24000, 16000},  // 10 MPEG-2
    {44100, 48000, 32000},  // 11 MPEG-1
}};

constexpr int kVersion1 = 3;
constexpr int kVersion25 = 0;

int BitrateRow(int versionBits, int layer) {
  if (versionBits == kVersion1) return layer - 1;
  return layer == 1 ? 3 : 4;
}

int FrameLengthAt(int versionBits, int layer, int64_t bitsPerSecond, int sampleRate, bool padding) {
  if (bitsPerSecond <= 0 || sampleRate <= 0) return 0;
  if (layer == 1)
    return static_cast<int>((12 * bitsPerSecond / sampleRate + (padding ? 1 : 0)) * 4);
  // Bytes per frame = samples per frame / 8 * bit rate / sample rate.
  int64_t perByte = (layer == 3 && versionBits != kVersion1) ? 72 : 144;
  return static_cast<int>(perByte * bitsPerSecond / sampleRate + (padding ? 1 : 0));
}

uint32_t Be32(std::string_view bytes, size_t at) {
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// Whether bytes[at..at+count) lies inside `bytes`.
bool Fits(std::string_view bytes, size_t at, size_t count) {
  return at <= bytes.size() && count <= bytes.size() - at;
}

int ClampToInt(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// a * b / c (c > 0) without overflow for any non-negative 64-bit a and b,
// saturating at the largest int64_t.
__extension__ typedef unsigned __int128 TWide;
int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
  TWide q = static_cast<TWide>(a) * static_cast<TWide>(b) / static_cast<TWide>(c);
  return q > static_cast<TWide>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(q);
}

// a * b / c (c > 0) rounded to the nearest whole number (halves up), for
// non-negative a and b; saturating like MulDiv.
int64_t MulDivRounded(int64_t a, int64_t b, int64_t c) {
  TWide q = (2 * static_cast<TWide>(a) * static_cast<TWide>(b) + static_cast<TWide>(c)) /
            (2 * static_cast<TWide>(c));
  return q > static_cast<TWide>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(q);
}

}  // namespace

// ---------------------------------------------------------------- TMpegHeader

bool TMpegHeader::IsValid(std::string_view h) {
  if (h.size() < 4) return false;
  const auto b0 = static_cast<uint8_t>(h[0]), b1 = static_cast<uint8_t>(h[1]),
             b2 = static_cast<uint8_t>(h[2]), b3 = static_cast<uint8_t>(h[3]);
  return b0 == 0xFF && (b1 & 0xE0) == 0xE0  // 11 sync bits
         && (b1 & 0x18) != 0x08             // version 01 reserved
         && (b1 & 0x06) != 0x00             // layer 00 reserved
         && (b2 & 0xF0) != 0xF0             // bit-rate index 15
         && (b2 & 0x0C) != 0x0C             // sample-rate index 3
         && (b3 & 0x03) != 0x02;            // emphasis 10 reserved
}

TMpegHeader::TMpegHeader(std::string_view fourBytes) {
  if (!IsValid(fourBytes)) throw std::invalid_argument("not an MPEG audio frame header");
  std::memcpy(FB, fourBytes.data(), 4);
}

std::string TMpegHeader::Bytes() const {
  return std::string(reinterpret_cast<const char*>(FB), 4);
}
int TMpegHeader::VersionBits() const {
  return (FB[1] >> 3) & 3;
}
int TMpegHeader::LayerNumber() const {
  return 4 - ((FB[1] >> 1) & 3);
}
int TMpegHeader::BitrateIndex() const {
  return FB[2] >> 4;
}
int TMpegHeader::SampleRateIndex() const {
  return (FB[2] >> 2) & 3;
}
bool TMpegHeader::HasPadding() const {
  return (FB[2] & 0x02) != 0;
}
bool TMpegHeader::HasCrc() const {
  return (FB[1] & 0x01) == 0;
}
bool TMpegHeader::IsCopyrighted() const {
  return (FB[3] & 0x08) != 0;
}
bool TMpegHeader::IsOriginal() const {
  return (FB[3] & 0x04) != 0;
}
int TMpegHeader::ChannelModeBits() const {
  return FB[3] >> 6;
}
int TMpegHeader::EmphasisBits() const {
  return FB[3] & 3;
}

int TMpegHeader::Bitrate() const {
  return kBitrates[BitrateRow(VersionBits(), LayerNumber())][BitrateIndex()];
}

int TMpegHeader::SampleRate() const {
  return kSampleRates[VersionBits()][SampleRateIndex()];
}

int TMpegHeader::SamplesPerFrame() const {
  switch (LayerNumber()) {
    case 1:
      return 384;
    case 2:
      return 1152;
    default:
      return VersionBits() == kVersion1 ? 1152 : 576;
  }
}

int TMpegHeader::FrameLength() const {
  return FrameLengthAt(VersionBits(), LayerNumber(), int64_t{Bitrate()} * 1000, SampleRate(),
                       HasPadding());
}

bool TMpegHeader::SameStream(const TMpegHeader& other) const {
  // Version, layer (B1 bits 4-1) and sample-rate index (B2 bits 3-2).
  return (FB[1] & 0x1E) == (other.FB[1] & 0x1E) && (FB[2] & 0x0C) == (other.FB[2] & 0x0C);
}

int TMpegHeader::XingOffset() const {
  const bool mono = ChannelModeBits() == 3;
  const int sideInfo = VersionBits() == kVersion1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  return 4 + sideInfo;
}

std::string TMpegHeader::VersionText() const {
  switch (VersionBits()) {
    case kVersion1:
      return "MPEG 1.0";
    case kVersion25:
      return "MPEG 2.5";
    default:
      return "MPEG 2.0";
  }
}

std::string TMpegHeader::LayerText() const {
  static constexpr std::array<const char*, 3> kTexts = {"Layer I", "Layer II", "Layer III"};
  return kTexts[LayerNumber() - 1];
}

std::string TMpegHeader::ChannelModeText() const {
  static constexpr std::array<const char*, 4> kTexts = {"立体声", "联合立体声", "双通道", "单通道"};
  return kTexts[ChannelModeBits()];
}

std::string TMpegHeader::EmphasisText() const {
  // 10 is reserved and never passes IsValid.
  static constexpr std::array<const char*, 4> kTexts = {"无", "50/15 ms", "", "CCITT J.17"};
  return kTexts[EmphasisBits()];
}

// ----------------------------------------------------------------- VBR header

// "Xing" or "Info", 32-bit flags, then the fields the flags announce, each 32
// bits, high byte first: frame count (bit 0), byte count (bit 1), a 100-byte
// table of contents (bit 2) and a quality indicator (bit 3).
// "VBRI": version (2 bytes), delay (2), quality (2), byte count (4), frame
// count (4), then the seek table.
TVbrHeader ParseVbrHeader(std::string_view frame, const TMpegHeader& header) {
  TVbrHeader vbr;
  const auto offset = static_cast<size_t>(header.XingOffset());
  for (const size_t at : {offset, header.HasCrc() ? offset + 2 : offset}) {
    if (!Fits(frame, at, 8)) continue;
    const std::string_view word = frame.substr(at, 4);
    if (word != "Xing" && word != "Info") continue;
    vbr.Kind = word == "Xing" ? TVbrHeader::TKind::Xing : TVbrHeader::TKind::Info;
    const uint32_t flags = Be32(frame, at + 4);
    size_t field = at + 8;
    if (flags & 0x01) {
      if (Fits(frame, field, 4)) vbr.Frames = Be32(frame, field);
      field += 4;
    }
    if ((flags & 0x02) && Fits(frame, field, 4)) vbr.Bytes = Be32(frame, field);
    return vbr;
  }
  if (Fits(frame, kVbriOffset, 4) && frame.substr(kVbriOffset, 4) == "VBRI") {
    vbr.Kind = TVbrHeader::TKind::Vbri;
    if (Fits(frame, kVbriOffset + 10, 4)) vbr.Bytes = Be32(frame, kVbriOffset + 10);
    if (Fits(frame, kVbriOffset + 14, 4)) vbr.Frames = Be32(frame, kVbriOffset + 14);
  }
  return vbr;
}

// ---------------------------------------------------------- frame header search

namespace {

// The first block is small: in most files the first frame follows the tag
// directly. Later blocks are larger, so that junk is scanned quickly.
constexpr size_t kFirstBlock = 4096;
constexpr size_t kBlock = 64 * 1024;

// Free-format frames have no length of their own; the next header of the
// stream is looked for where a frame of 8 to 640 kbit/s would end.
constexpr int64_t kFreeFormatMinBitrate = 8000;
constexpr int64_t kFreeFormatMaxBitrate = 640000;

// The length of the free-format frame at `offset`: the distance to the next
// free-format header of the same stream, if one lies within the bounds.
std::optional<int64_t> FreeFormatFrameLength(TByteSource& source, int64_t offset,
                                             const TMpegHeader& header, int64_t audioEnd) {
  const int v = header.VersionBits(), layer = header.LayerNumber(), rate = header.SampleRate();
  const int64_t minLength = FrameLengthAt(v, layer, kFreeFormatMinBitrate, rate, false);
  const int64_t maxLength = FrameLengthAt(v, layer, kFreeFormatMaxBitrate, rate, true);
  const int64_t available = std::min<int64_t>(maxLength + 4, audioEnd - offset);
  if (available < minLength + 4) return std::nullopt;
  const std::string_view bytes = source.Read(offset, static_cast<size_t>(available));
  if (bytes.size() < static_cast<size_t>(minLength) + 4) return std::nullopt;
  for (size_t i = static_cast<size_t>(minLength); i + 4 <= bytes.size();) {
    const void* hit = std::memchr(bytes.data() + i, 0xFF, bytes.size() - 3 - i);
    if (hit == nullptr) break;
    i = static_cast<size_t>(static_cast<const char*>(hit) - bytes.data());
    const std::string_view next = bytes.substr(i, 4);
    if (TMpegHeader::IsValid(next)) {
      const TMpegHeader nextHeader(next);
      if (nextHeader.BitrateIndex() == 0 && header.SameStream(nextHeader))
        return static_cast<int64_t>(i);
    }
    ++i;
  }
  return std::nullopt;
}

// The frame at `offset` as the first frame, if the stream goes on after it.
std::optional<TFirstFrame> CheckCandidate(TByteSource& source, int64_t offset,
                                          const TMpegHeader& header, int64_t audioEnd) {
  int64_t length = header.FrameLength();
  if (length == 0) {
    const auto measured = FreeFormatFrameLength(source, offset, header, audioEnd);
    if (!measured) return std::nullopt;
    length = *measured;
  } else {
    const int64_t end = offset + length;
    if (end != audioEnd) {
      if (end > audioEnd - 4) return std::nullopt;
      const std::string_view next = source.Read(end, 4);
      if (!TMpegHeader::IsValid(next) || !header.SameStream(TMpegHeader(next))) return std::nullopt;
    }
  }
  const std::string_view frame =
      source.Read(offset, static_cast<size_t>(std::min(length, audioEnd - offset)));
  return TFirstFrame{offset, header, ParseVbrHeader(frame, header)};
}

}  // namespace

std::optional<TFirstFrame> FindFrameHeader(TByteSource& source, int64_t start, int64_t audioEnd) {
  start = std::max<int64_t>(start, 0);
  audioEnd = std::min(audioEnd, source.Size());
  if (audioEnd - start < 4) return std::nullopt;
  // The last offset at which a candidate may start.
  const int64_t lastCandidate = std::min(audioEnd - 4, start + kFrameSearchLimit - 1);

  // The block is copied, because checking a candidate reads the source again.
  std::string block;
  size_t blockSize = kFirstBlock;
  for (int64_t pos = start; pos <= lastCandidate;) {
    const auto want = static_cast<size_t>(std::min<int64_t>(blockSize, lastCandidate + 4 - pos));
    block.assign(source.Read(pos, want));
    if (block.size() < 4) break;  // the source ended early
    // Offsets 0 .. size-4 of the block have all four header bytes in it.
    const size_t candidates = block.size() - 3;
    for (size_t i = 0; i < candidates;) {
      const void* hit = std::memchr(block.data() + i, 0xFF, candidates - i);
      if (hit == nullptr) break;
      i = static_cast<size_t>(static_cast<const char*>(hit) - block.data());
      const std::string_view four(block.data() + i, 4);
      if (TMpegHeader::IsValid(four)) {
        if (auto found =
                CheckCandidate(source, pos + static_cast<int64_t>(i), TMpegHeader(four), audioEnd))
          return found;
      }
      ++i;  // a rejected candidate: go on with the byte after its FF
    }
    pos += static_cast<int64_t>(candidates);
    blockSize = kBlock;
  }
  return std::nullopt;
}

// ---------------------------------------------------------- audio properties

TAudioProperties DeriveAudioProperties(const TFirstFrame& first, int64_t audioEnd) {
  const TMpegHeader& h = first.Header;
  TAudioProperties p;
  p.MpegVersion = h.VersionText();
  p.Layer = h.LayerText();
  p.ChannelMode = h.ChannelModeText();
  p.Emphasis = h.EmphasisText();
  p.HasCrc = h.HasCrc();
  p.IsCopyrighted = h.IsCopyrighted();
  p.IsOriginal = h.IsOriginal();
  p.SampleRate = h.SampleRate();
  p.IsVbr = first.Vbr.Kind == TVbrHeader::TKind::Xing || first.Vbr.Kind == TVbrHeader::TKind::Vbri;

  const int64_t audioBytes = std::max<int64_t>(0, audioEnd - first.Offset);
  const int64_t sampleRate = h.SampleRate();
  const int64_t samplesPerFrame = h.SamplesPerFrame();
  const int64_t bitsPerSecond = int64_t{h.Bitrate()} * 1000;

  // A count of 0 says nothing about the audio; the frame length is used instead.
  const int64_t vbrFrames = first.Vbr.Frames.value_or(0);
  if (vbrFrames > 0) {
    const int64_t samples = vbrFrames * samplesPerFrame;  // below 2^43
    p.FrameCount = ClampToInt(vbrFrames);
    p.Duration = ClampToInt(samples / sampleRate);
    if (p.IsVbr || bitsPerSecond == 0) {
      // Average: stream bits / (samples / sample rate) / 1000, the remainder
      // discarded as in every other division here. A header that also gives
      // the stream's bytes describes the whole stream, even in a file that
      // was cut short; without one the audio at hand is measured.
      const int64_t streamBytes = first.Vbr.Bytes.value_or(0) > 0 ? *first.Vbr.Bytes : audioBytes;
      p.Bitrate = ClampToInt(MulDiv(streamBytes, 8 * sampleRate, samples * 1000));
    } else {
      p.Bitrate = h.Bitrate();
    }
  } else if (bitsPerSecond > 0) {
    // Frames = audio bytes / (samples per frame / 8 * bit rate / sample rate),
    // the exact mean length of frames that differ by their padding slot. The
    // quotient is rounded: the padding makes the audio a fraction of a byte
    // per frame longer or shorter than whole frames of the mean length.
    p.FrameCount =
        ClampToInt(MulDivRounded(audioBytes, 8 * sampleRate, samplesPerFrame * bitsPerSecond));
    p.Duration = ClampToInt(MulDiv(audioBytes, 8, bitsPerSecond));
    p.Bitrate = h.Bitrate();
  }
  return p;
}
