#pragma once
// Builds the bytes of test fixtures in code: MPEG frames, VBR headers, ID3v2
// frames and tags, ID3v1 tags, and temporary folders to put files in.
// It shares no code with the program, so a fault there cannot hide itself here.

#include <cstdint>
#include <string>
#include <string_view>

struct TFrameSpec {
  int Version = 3;          // version bits: 3 MPEG-1, 2 MPEG-2, 0 MPEG 2.5
  int Layer = 3;            // 1, 2 or 3
  int BitrateIndex = 9;     // 128 kbit/s for MPEG-1 Layer III
  int SampleRateIndex = 0;  // 44100 Hz for MPEG-1
  bool Padding = false;
  bool Crc = false;
  int ChannelMode = 1;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  bool Copyright = false;
  bool Original = true;
  int Emphasis = 0;
};

// The four header bytes.
std::string MpegHeaderBytes(const TFrameSpec& frameSpec);
// The frame's length in bytes from the published formulas (0 for free format).
size_t MpegFrameLength(const TFrameSpec& frameSpec);
// One frame: header, then zero bytes up to the frame's length.
std::string MpegFrame(const TFrameSpec& frameSpec);
// `count` frames one after another.
std::string MpegFrames(const TFrameSpec& frameSpec, size_t count);
// Where "Xing"/"Info" sits in a frame of this version and channel mode.
size_t XingOffset(const TFrameSpec& frameSpec);
// A frame carrying a Xing or Info header (word "Xing" or "Info") with the given
// flags; the frame count is written when flags has bit 0, the byte count when bit 1.
std::string XingFrame(const TFrameSpec& frameSpec, std::string_view word, uint32_t frames,
                      uint32_t flags = 0x0F, uint32_t bytes = 0);
// A frame carrying a VBRI header at offset 36 with the given frame count.
std::string VbriFrame(const TFrameSpec& frameSpec, uint32_t frames, uint32_t bytes = 0);

// Text bodies: the encoding byte, then the raw bytes as given.
std::string TextBody(uint8_t encoding, std::string_view raw);
// UTF-16 bytes of a UTF-16 string, little- or big-endian, with no byte-order mark.
std::string Utf16Bytes(std::u16string_view text, bool bigEndian = false);
// COMM / USLT body: encoding, language (3 bytes), description, terminator, text.
// For encodings 1 and 2 the description and text are given already encoded and
// the terminator is two zero bytes.
std::string LangTextBody(uint8_t encoding, std::string_view language, std::string_view description,
                         std::string_view text);
// APIC body (v2.3/2.4): encoding, MIME type, 0, picture type, description, 0, data.
std::string ApicBody(std::string_view mime, uint8_t pictureType, std::string_view description,
                     std::string_view data);
// PIC body (v2.2): encoding, three-letter image format, picture type, description, 0, data.
std::string PicBody(std::string_view format, uint8_t pictureType, std::string_view description,
                    std::string_view data);

// One frame of an ID3v2 tag of that major version: a 6-byte header for v2.2,
// 10 bytes otherwise; the size is synchsafe for v2.4.
std::string ID3v2Frame(int version, std::string_view id, std::string_view body, uint16_t flags = 0);
// A tag: header "ID3", version, revision 0, flags, then the frames and `padding`
// zero bytes. The size field counts the bytes after the header, as published.
std::string ID3v2Tag(int version, std::string_view frames, size_t padding = 0, uint8_t flags = 0);
// The same tag with the size field counting its own header too (written by
// older versions of some taggers): the size equals the tag's whole length.
std::string ID3v2TagSizeWithHeader(std::string_view frames);
// A v2.4 tag with the footer flag and its footer ("3DI"), as it is appended
// after the audio.
std::string ID3v2TagWithFooter(std::string_view frames);

// Tags that some programs put after the audio, before an ID3v1 tag:
// an APEv2 tag of one text item (footer, and with withHeader a header too),
std::string ApeTag(std::string_view key, std::string_view value, bool withHeader = true);
// and a Lyrics3v2 block with an IND and a LYR field, ending "LYRICS200".
std::string Lyrics3v2Block(std::string_view lyrics);

// Unsynchronisation: FF followed by 00 or by a byte with its top three bits set
// gets a 00 inserted after the FF.
std::string Unsynchronise(std::string_view bytes);

// A 128-byte ID3v1 tag. Texts are given as raw bytes and padded with zeros.
// With track >= 0 it is an ID3v1.1 tag: byte 125 zero and byte 126 the track.
std::string ID3v1Tag(std::string_view title, std::string_view artist, std::string_view album,
                     std::string_view year, std::string_view comment, uint8_t genre,
                     int track = -1);

// GBK bytes for a few fixed texts used in tests.
inline constexpr std::string_view GbkZhongWen = "\xD6\xD0\xCE\xC4";  // 中文

// A temporary folder removed with its contents at the end of the test.
class TScopedTempDir {
 public:
  TScopedTempDir();
  ~TScopedTempDir();
  TScopedTempDir(const TScopedTempDir&) = delete;
  TScopedTempDir& operator=(const TScopedTempDir&) = delete;
  const std::string& Path() const { return FPath; }  // ends without "/"
  // Writes a file in the folder and returns its full path.
  std::string Write(const std::string& name, std::string_view bytes) const;

 private:
  std::string FPath;
};

std::string ReadFileBytes(const std::string& path);
