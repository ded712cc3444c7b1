/*
 * Builds fixture bytes without the player's code: MPEG audio frames sized from bit-rate and
 * sample-rate tables, frames carrying Xing, Info or VBRI headers, ID3v2 frames and tags for
 * versions 2.2 to 2.4, APEv2, Lyrics3v2 and ID3v1 tags, and unsynchronised byte runs. Each frame
 * builder goes through MpegFrame, which writes the header from a TFrameSpec and pads with zeros to
 * MpegFrameLength; the Xing and VBRI builders then overwrite bytes inside that frame. Tag builders
 * join big-endian, synchsafe or little-endian fields as each format needs. TScopedTempDir and
 * ReadFileBytes put results on disk and read them back.
 */
#include "Mp3Builder.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// kbit/s by bit-rate index; columns: V1 L1, V1 L2, V1 L3, V2/2.5 L1, V2/2.5 L2 and L3.
constexpr int kBitrates[16][5] = {{0, 0, 0, 0, 0},           {32, 32, 32, 32, 8},
                                  {64, 48, 40, 48, 16},      {96, 56, 48, 56, 24},
                                  {128, 64, 56, 64, 32},     {160, 80, 64, 80, 40},
                                  {192, 96, 80, 96, 48},     {224, 112, 96, 112, 56},
                                  {256, 128, 112, 128, 64},  {288, 160, 128, 144, 80},
                                  {320, 192, 160, 160, 96},  {352, 224, 192, 176, 112},
                                  {384, 256, 224, 192, 128}, {416, 320, 256, 224, 144},
                                  {448, 384, 320, 256, 160}, {0, 0, 0, 0, 0}};

int BitrateOf(const TFrameSpec& s) {
  int col = s.Version == 3 ? s.Layer - 1 : (s.Layer == 1 ? 3 : 4);
  return kBitrates[s.BitrateIndex][col];
}

// MPEG-2 halves and MPEG 2.5 quarters the MPEG-1 rate: index 0 gives 44100, 22050 or 11025 Hz.
int SampleRateOf(const TFrameSpec& s) {
  constexpr int base[3] = {44100, 48000, 32000};
  int r = base[s.SampleRateIndex];
  return s.Version == 3 ? r : s.Version == 2 ? r / 2 : r / 4;
}

// Most significant byte first.
std::string Be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// Seven bits per byte with the top bit clear, so 28 bits fit; 200 becomes 00 00 01 48.
std::string Synchsafe(uint32_t v) {
  return {static_cast<char>((v >> 21) & 0x7F), static_cast<char>((v >> 14) & 0x7F),
          static_cast<char>((v >> 7) & 0x7F), static_cast<char>(v & 0x7F)};
}

}  // namespace

std::string MpegHeaderBytes(const TFrameSpec& s) {
  // Byte 1 holds the last three sync bits, the version, the layer coded as 4 - Layer (Layer III is
  // 1), and a protection bit that is 1 when there is no CRC. The defaults give FF FB 90 44.
  uint8_t b1 = 0xE0 | (s.Version << 3) | ((4 - s.Layer) << 1) | (s.Crc ? 0 : 1);
  uint8_t b2 = (s.BitrateIndex << 4) | (s.SampleRateIndex << 2) | (s.Padding ? 2 : 0);
  uint8_t b3 = (s.ChannelMode << 6) | (s.Copyright ? 8 : 0) | (s.Original ? 4 : 0) | s.Emphasis;
  return {'\xFF', static_cast<char>(b1), static_cast<char>(b2), static_cast<char>(b3)};
}

size_t MpegFrameLength(const TFrameSpec& s) {
  long bitrate = BitrateOf(s) * 1000L;
  long rate = SampleRateOf(s);
  if (bitrate == 0) return 0;
  if (s.Layer == 1) return static_cast<size_t>((12 * bitrate / rate + (s.Padding ? 1 : 0)) * 4);
  long factor = (s.Layer == 3 && s.Version != 3) ? 72 : 144;
  return static_cast<size_t>(factor * bitrate / rate + (s.Padding ? 1 : 0));
}

std::string MpegFrame(const TFrameSpec& s) {
  size_t len = MpegFrameLength(s);
  // Free format has no length to fill, so the frame would be header only; it throws instead.
  if (len == 0) throw std::logic_error("MpegFrame: free format has no length");
  std::string f = MpegHeaderBytes(s);
  f.resize(len, '\0');
  return f;
}

// Repeats one identical frame; a count of 0 gives an empty string, though MpegFrame still throws
// for free format.
std::string MpegFrames(const TFrameSpec& s, size_t count) {
  std::string one = MpegFrame(s), all;
  all.reserve(one.size() * count);
  for (size_t i = 0; i < count; ++i) all += one;
  return all;
}

// The word follows the 4-byte header and the side information, 32 or 17 bytes for MPEG-1 stereo or
// mono and 17 or 9 for MPEG-2 and 2.5, giving 36, 21, 21 or 13.
size_t XingOffset(const TFrameSpec& s) {
  bool mono = s.ChannelMode == 3;
  if (s.Version == 3) return mono ? 21 : 36;
  return mono ? 13 : 21;
}

// Writes the word, the big-endian flags, then only the counts the flags announce, frames before
// bytes; bits 2 and 3 add nothing, so those bytes stay zero. Flags 0x0F with 100 frames give the
// word, 00 00 00 0F, 00 00 00 64, 00 00 00 00.
std::string XingFrame(const TFrameSpec& s, std::string_view word, uint32_t frames, uint32_t flags,
                      uint32_t bytes) {
  std::string f = MpegFrame(s);
  std::string x(word);
  x += Be32(flags);
  if (flags & 1) x += Be32(frames);
  if (flags & 2) x += Be32(bytes);
  f.replace(XingOffset(s), x.size(), x);
  return f;
}

// The block always goes at offset 36, whatever the version and channel mode, and takes 18 bytes;
// the rest of the frame stays zero.
std::string VbriFrame(const TFrameSpec& s, uint32_t frames, uint32_t bytes) {
  std::string f = MpegFrame(s);
  // "VBRI", version 1, delay, quality, bytes, frames.
  std::string v = "VBRI";
  // Each two-byte field is built with an explicit length because it holds zero bytes that a plain
  // literal conversion would cut off.
  v += std::string("\x00\x01", 2) + std::string("\x00\x00", 2) + std::string("\x00\x4B", 2);
  v += Be32(bytes) + Be32(frames);
  f.replace(36, v.size(), v);
  return f;
}

std::string TextBody(uint8_t encoding, std::string_view raw) {
  return std::string(1, static_cast<char>(encoding)) + std::string(raw);
}

// Each UTF-16 code unit becomes two bytes, so surrogate pairs pass through as two units.
std::string Utf16Bytes(std::u16string_view text, bool bigEndian) {
  std::string out;
  for (char16_t c : text) {
    char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
    if (bigEndian) {
      out += hi;
      out += lo;
    } else {
      out += lo;
      out += hi;
    }
  }
  return out;
}

// Encodings 1 and 2 are the UTF-16 ones, hence the two-byte terminator; the caller must give three
// language bytes, and the text gets no terminator.
std::string LangTextBody(uint8_t encoding, std::string_view language, std::string_view description,
                         std::string_view text) {
  std::string b(1, static_cast<char>(encoding));
  b += language;
  b += description;
  b += (encoding == 1 || encoding == 2) ? std::string(2, '\0') : std::string(1, '\0');
  b += text;
  return b;
}

std::string ApicBody(std::string_view mime, uint8_t pictureType, std::string_view description,
                     std::string_view data) {
  // The leading zero is the encoding byte; the MIME type and the description each end with one
  // zero byte.
  std::string b(1, '\0');
  b += mime;
  b += '\0';
  b += static_cast<char>(pictureType);
  b += description;
  b += '\0';
  b += data;
  return b;
}

std::string PicBody(std::string_view format, uint8_t pictureType, std::string_view description,
                    std::string_view data) {
  // Unlike ApicBody the format has no terminator, so the caller must pass exactly three bytes.
  std::string b(1, '\0');
  b += format;
  b += static_cast<char>(pictureType);
  b += description;
  b += '\0';
  b += data;
  return b;
}

// v2.2 has a 3-byte id and a 3-byte size (the low bytes of Be32) and no flags; v2.3 writes a plain
// 32-bit size, v2.4 a synchsafe one, each followed by two flag bytes. A 300-byte body gives 00 00
// 01 2C in v2.3 and 00 00 02 2C in v2.4.
std::string ID3v2Frame(int version, std::string_view id, std::string_view body, uint16_t flags) {
  std::string f(id);
  uint32_t size = static_cast<uint32_t>(body.size());
  if (version == 2) {
    f += Be32(size).substr(1);
  } else {
    f += version == 4 ? Synchsafe(size) : Be32(size);
    f += static_cast<char>(flags >> 8);
    f += static_cast<char>(flags & 0xFF);
  }
  f += body;
  return f;
}

// The flags byte is written as given; setting the footer bit here adds no footer.
std::string ID3v2Tag(int version, std::string_view frames, size_t padding, uint8_t flags) {
  std::string t = "ID3";
  t += static_cast<char>(version);
  t += '\0';
  t += static_cast<char>(flags);
  t += Synchsafe(static_cast<uint32_t>(frames.size() + padding));
  t += frames;
  t.append(padding, '\0');
  return t;
}

// Always version 3 with no flags or padding; a reader that excludes the header sees a tag 10 bytes
// longer than the bytes written.
std::string ID3v2TagSizeWithHeader(std::string_view frames) {
  std::string t = "ID3";
  t += std::string("\x03\x00\x00", 3);
  t += Synchsafe(static_cast<uint32_t>(frames.size() + 10));
  t += frames;
  return t;
}

// The footer copies the finished header, flag 0x10 and size included, with only its first three
// bytes changed, so its size also excludes header and footer.
std::string ID3v2TagWithFooter(std::string_view frames) {
  std::string t = ID3v2Tag(4, frames, 0, 0x10);
  std::string footer = t.substr(0, 10);
  footer.replace(0, 3, "3DI");
  return t + footer;
}

namespace {
// Least significant byte first, as APEv2 numbers are stored.
std::string Le32(uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}
}  // namespace

// An item is value length, flags 0, key, a zero and value; the size counts items plus the 32-byte
// footer but not the header. The header also sets bit 29; both blocks carry bit 31 when a header
// exists. Key "Title" with value "abc" gives 17 bytes of items and size 49.
std::string ApeTag(std::string_view key, std::string_view value, bool withHeader) {
  std::string items = Le32(static_cast<uint32_t>(value.size())) + Le32(0);
  items += key;
  items += '\0';
  items += value;
  const uint32_t size = static_cast<uint32_t>(items.size() + 32);  // items and footer
  auto block = [&](uint32_t flags) {
    return "APETAGEX" + Le32(2000) + Le32(size) + Le32(1) + Le32(flags) + std::string(8, '\0');
  };
  const uint32_t hasHeader = withHeader ? 0x80000000u : 0;
  return (withHeader ? block(hasHeader | 0x20000000u) : "") + items + block(hasHeader);
}

// Field sizes are five digits and the block size six; the block size counts from "LYRICSBEGIN"
// through the last field. Twelve bytes of lyrics give 11 + 10 + 3 + 5 + 12 = 41, written 000041.
std::string Lyrics3v2Block(std::string_view lyrics) {
  std::string fields =
      "IND00002"
      "10";
  fields += "LYR";
  char size[8];
  std::snprintf(size, sizeof size, "%05zu", lyrics.size());
  fields += size;
  fields += lyrics;
  std::string block = "LYRICSBEGIN" + fields;
  std::snprintf(size, sizeof size, "%06zu", block.size());
  return block + size + "LYRICS200";
}

// The test uses the original next byte, so an inserted zero is never re-examined; an FF at the end
// also gets one. FF FB becomes FF 00 FB, while FF 41 stays.
std::string Unsynchronise(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    out += bytes[i];
    if (static_cast<uint8_t>(bytes[i]) == 0xFF) {
      bool last = i + 1 == bytes.size();
      uint8_t next = last ? 0 : static_cast<uint8_t>(bytes[i + 1]);
      if (last || next == 0 || (next & 0xE0) == 0xE0) out += '\0';
    }
  }
  return out;
}

// Texts are cut to their width and the rest stays zero from the fill, so a text that fills its
// field has no terminator. Title sits at 3, artist 33, album 63, year 93, comment 97, genre 127.
std::string ID3v1Tag(std::string_view title, std::string_view artist, std::string_view album,
                     std::string_view year, std::string_view comment, uint8_t genre, int track) {
  std::string t(128, '\0');
  t.replace(0, 3, "TAG");
  auto put = [&t](size_t at, std::string_view s, size_t width) {
    t.replace(at, std::min(s.size(), width), s.substr(0, width));
  };
  put(3, title, 30);
  put(33, artist, 30);
  put(63, album, 30);
  put(93, year, 4);
  put(97, comment, track >= 0 ? 28 : 30);
  if (track >= 0) {
    t[125] = '\0';
    t[126] = static_cast<char>(track);
  }
  t[127] = static_cast<char>(genre);
  return t;
}

TScopedTempDir::TScopedTempDir() {
  // mkdtemp replaces the trailing XXXXXX in place and creates the folder; failure throws, so a
  // constructed object always has a folder.
  std::string pattern = (std::filesystem::temp_directory_path() / "lorvane-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  FPath = pattern;
}

TScopedTempDir::~TScopedTempDir() {
  // Adds owner rights back to the top folder first so a test that removed them does not block
  // removal; errors go to ec so the destructor never throws.
  std::error_code ec;
  std::filesystem::permissions(FPath, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(FPath, ec);
}

std::string TScopedTempDir::Write(const std::string& name, std::string_view bytes) const {
  std::string path = FPath + "/" + name;
  // An existing file of that name is truncated; the later check catches a failed open as well as a
  // failed write.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

std::string ReadFileBytes(const std::string& path) {
  // Reads the whole file through the stream buffer; an empty file gives an empty string.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
