#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Mp3Builder.h"
#include "Unprivileged.h"
#include "cli/TagTool.h"
#include "util/FileIO.h"

namespace {

// --- A strict reader of the one-line JSON objects the tool prints ----------

using TJsonValue = std::variant<std::string, int64_t, bool>;
using TJsonObject = std::vector<std::pair<std::string, TJsonValue>>;

// A recursive-descent parser over one line. FPos is the cursor that every member moves forward,
// and any mismatch calls Fail, whose exception ends the test.
class TJsonLine {
 public:
  // Parses one flat object (string, integer and Boolean values). Fails the
  // test on anything that is not valid JSON of that shape.
  static TJsonObject Parse(const std::string& line) {
    TJsonLine p(line);
    TJsonObject result = p.Object();
    // Checked right after the closing brace without skipping spaces first, so even a trailing
    // space counts as trailing bytes.
    EXPECT_EQ(p.FPos, line.size()) << "trailing bytes in: " << line;
    return result;
  }

 private:
  // FText is a reference to the caller's line, which Parse keeps alive for as long as the parser
  // is used.
  explicit TJsonLine(const std::string& s) : FText(s) {}

  // The message gives the byte offset and the whole line, so a failing escape can be found in the
  // tool's output.
  [[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("invalid JSON (" + what + ") at byte " + std::to_string(FPos) +
                             " of: " + FText);
  }
  // Gives '\0' past the end, so the scanning loops stop at the end without their own bounds check.
  char Peek() { return FPos < FText.size() ? FText[FPos] : '\0'; }
  // Only spaces are skipped. The tool prints one object per line, so a tab or a line break between
  // tokens is invalid here.
  void SkipSpace() {
    while (Peek() == ' ') ++FPos;
  }
  void Expect(char c) {
    SkipSpace();
    if (Peek() != c) Fail(std::string("expected ") + c);
    ++FPos;
  }

  // "{}" is handled before the loop. Otherwise each round reads a string key, ':', a value, then
  // ',' or '}'. A trailing comma fails, because String demands '"' where the next key should
  // start.
  TJsonObject Object() {
    TJsonObject result;
    Expect('{');
    SkipSpace();
    if (Peek() == '}') {
      ++FPos;
      return result;
    }
    for (;;) {
      SkipSpace();
      std::string key = String();
      Expect(':');
      SkipSpace();
      // Members keep their printed order, and duplicate keys are kept too, which lets the tests
      // compare key order. Get returns the first of any duplicates.
      result.emplace_back(std::move(key), Value());
      SkipSpace();
      if (Peek() == ',') {
        ++FPos;
        continue;
      }
      Expect('}');
      return result;
    }
  }

  // Strings, true, false and integers only. A fraction or exponent fails, because the tool's
  // numbers are whole and a float would mean a change of type.
  TJsonValue Value() {
    char c = Peek();
    if (c == '"') return String();
    if (FText.compare(FPos, 4, "true") == 0) return (FPos += 4, true);
    if (FText.compare(FPos, 5, "false") == 0) return (FPos += 5, false);
    if (c == '-' || (c >= '0' && c <= '9')) {
      size_t start = FPos;
      if (c == '-') ++FPos;
      while (Peek() >= '0' && Peek() <= '9') ++FPos;
      if (Peek() == '.' || Peek() == 'e' || Peek() == 'E') Fail("expected an integer");
      // The digits scanned above, with an optional leading '-', are converted. "-42" gives -42.
      return std::stoll(FText.substr(start, FPos - start));
    }
    // Fail is [[noreturn]], so no return is needed after it.
    Fail("expected a value");
  }

  // Encodes a code point in 1 to 4 bytes. For example, 0x4E2D is below 0x10000, so it becomes the
  // three bytes E4 B8 AD: 0xE0|4, 0x80|0x38 and 0x80|0x2D.
  static void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Reads exactly the next four bytes as hexadecimal and moves FPos past them.
  uint32_t Hex4() {
    if (FPos + 4 > FText.size()) Fail("short \\u escape");
    uint32_t v = std::stoul(FText.substr(FPos, 4), nullptr, 16);
    FPos += 4;
    return v;
  }

  // One code point of raw UTF-8; rejects what is not well formed.
  void CopyUtf8(std::string& out) {
    // b(k) reads relative to FPos. String has already made sure FPos is in range, and the length
    // check below does the same for the continuation bytes.
    auto b = [&](size_t k) { return static_cast<unsigned char>(FText[FPos + k]); };
    unsigned char b0 = b(0);
    // The sequence length comes from the lead byte. Continuation bytes (0x80–0xBF), 0xC0, 0xC1 and
    // 0xF5 and above give 0, because they never start a valid sequence.
    size_t len = b0 < 0x80                  ? 1
                 : b0 >= 0xC2 && b0 <= 0xDF ? 2
                 : b0 >= 0xE0 && b0 <= 0xEF ? 3
                 : b0 >= 0xF0 && b0 <= 0xF4 ? 4
                                            : 0;
    if (len == 0 || FPos + len > FText.size()) Fail("bad UTF-8 lead byte");
    // Keeps the lead byte's payload bits: 0x7F>>2 = 0x1F keeps 5 bits for two bytes, 0x0F keeps 4
    // for three, 0x07 keeps 3 for four.
    uint32_t cp = len == 1 ? b0 : b0 & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
      if ((b(k) & 0xC0) != 0x80) Fail("bad UTF-8 continuation");
      cp = (cp << 6) | (b(k) & 0x3F);
    }
    // Minimums by length reject overlong forms: E0 80 80 decodes to 0, which is below 0x800.
    // Surrogates and values past 0x10FFFF are also rejected.
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) Fail("bad UTF-8");
    // The raw bytes are copied, not re-encoded, so well-formed text comes back byte for byte.
    out.append(FText, FPos, len);
    FPos += len;
  }

  // Expects the opening quote at FPos, so callers skip spaces first. JSON requires bytes below
  // 0x20 to be escaped, so a raw one fails: this is what checks the tool's escaping of tabs, line
  // breaks and control bytes.
  std::string String() {
    if (Peek() != '"') Fail("expected a string");
    ++FPos;
    std::string out;
    for (;;) {
      if (FPos >= FText.size()) Fail("unterminated string");
      unsigned char c = static_cast<unsigned char>(FText[FPos]);
      if (c == '"') {
        ++FPos;
        return out;
      }
      if (c < 0x20) Fail("raw control character");
      if (c != '\\') {
        CopyUtf8(out);
        continue;
      }
      // At the end of the line Peek gives '\0', which reaches the default case as a bad escape.
      ++FPos;
      char e = Peek();
      ++FPos;
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        // A high surrogate must be followed at once by an escaped low one. For example, D83C then
        // DFB5 combine to 0x10000 + (0x3C<<10) + 0x3B5 = 0x1F3B5.
        case 'u': {
          uint32_t cp = Hex4();
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (FText.compare(FPos, 2, "\\u") != 0) Fail("lone surrogate");
            FPos += 2;
            uint32_t lo = Hex4();
            if (lo < 0xDC00 || lo > 0xDFFF) Fail("bad surrogate pair");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            Fail("lone surrogate");
          }
          AppendUtf8(out, cp);
          break;
        }
        default:
          Fail("bad escape");
      }
    }
  }

  const std::string& FText;
  size_t FPos = 0;
};

// The same splitting as in the other test files: no empty last element for a text that ends in
// "\n".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A linear search that returns the first matching key, and throws for a missing key, which fails
// the test.
const TJsonValue& Get(const TJsonObject& o, const std::string& key) {
  for (const auto& [k, v] : o)
    if (k == key) return v;
  throw std::runtime_error("no key " + key);
}
// std::get throws when the stored type differs. A number printed as a string, or the reverse,
// fails these typed getters.
std::string Text(const TJsonObject& o, const std::string& key) {
  return std::get<std::string>(Get(o, key));
}
int64_t Number(const TJsonObject& o, const std::string& key) {
  return std::get<int64_t>(Get(o, key));
}
bool Flag(const TJsonObject& o, const std::string& key) {
  return std::get<bool>(Get(o, key));
}

// The bytes in lower-case hexadecimal.
std::string Hex(std::string_view bytes) {
  // Two digits and the terminating NUL fill the three-byte buffer. The result is compared with the
  // FileNameHex values the tool prints.
  std::string out;
  char two[3];
  for (unsigned char c : bytes) {
    std::snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

// --- Running the tool ---------------------------------------------------------

struct TRun {
  int Status;
  std::string Out, Err;
};

// Runs the tool in this process with string streams, as in the repair tests.
TRun RunTool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int status = RunTagTool(args, out, err);
  return {status, out.str(), err.str()};
}

// The record of one file, as info --json prints it.
TJsonObject Info(const std::string& path) {
  // A successful info prints exactly one line. at(0) throws when nothing was printed, which ends
  // the test instead of parsing an empty text.
  TRun r = RunTool({"info", "--json", path});
  EXPECT_EQ(r.Status, 0) << r.Err;
  std::vector<std::string> lines = Lines(r.Out);
  EXPECT_EQ(lines.size(), 1u) << r.Out;
  return TJsonLine::Parse(lines.at(0));
}

// --- Fixtures -------------------------------------------------------------------

// MPEG-1 Layer III, 128 kbit/s, 48000 Hz, joint stereo: frames of exactly 384
// bytes, so that the frame count follows from the byte count without padding.
const TFrameSpec kSpec{.SampleRateIndex = 1};

// 100 frames: 2.4 s of audio.
const std::string& Audio() {
  // Built once and shared by reference, so every fixture and ExpectAudioIntact compare against the
  // very same bytes.
  static const std::string audio = MpegFrames(kSpec, 100);
  return audio;
}

// Encoding 1, with a byte order mark before the UTF-16 bytes that Utf16Bytes gives.
std::string Utf16Text(std::u16string_view text) {
  return TextBody(1, "\xFF\xFE" + Utf16Bytes(text));
}

// Frames the tool does not manage; they must come through every rewrite.
std::string OtherFrames() {
  // The explicit length 9 keeps the embedded NUL bytes, which a plain literal would cut at. The
  // second COMM has another language and a description, so it is not the comment the tool manages.
  return ID3v2Frame(3, "TXXX", TextBody(0, std::string("key\0value", 9))) +
         ID3v2Frame(3, "PRIV", std::string("owner\0\x01\x02\x03", 9)) +
         ID3v2Frame(3, "COMM", LangTextBody(0, "deu", "note", "zweiter Kommentar"));
}

// An ID3v2.3 tag with 256 bytes of room, so small edits can be written in place.
std::string TaggedTag() {
  return ID3v2Tag(
      3,
      ID3v2Frame(3, "TIT2", Utf16Text(u"中文")) + ID3v2Frame(3, "TPE1", TextBody(0, "Artist")) +
          ID3v2Frame(3, "COMM", LangTextBody(0, "eng", "", "first comment")) + OtherFrames(),
      256);
}

// Genre 17 is the one info reports as "Rock".
std::string Tag1() {
  return ID3v1Tag("V1 Title", "V1 Artist", "V1 Album", "2001", "c1", 17);
}

// ID3v2 tag, audio and ID3v1 tag.
std::string TaggedFile() {
  // The layout that ExpectAudioIntact and the remove tests assume: the ID3v2 tag, the audio, then
  // the 128-byte ID3v1 tag.
  return TaggedTag() + Audio() + Tag1();
}

// A small PNG-looking picture whose bytes also hold MPEG frame headers.
std::string Picture(char variant) {
  // A PNG signature, then 40 blocks of an MPEG frame header, the variant byte and "pixels". A scan
  // for frame syncs that looked inside the tag would find false frames. The variant byte tells one
  // picture from another.
  std::string p = "\x89PNG\r\n\x1A\n";
  for (int i = 0; i < 40; ++i) p += MpegHeaderBytes(kSpec) + std::string(1, variant) + "pixels";
  return p;
}

std::string Jpeg() {
  // Start marker, 300 filler bytes and end marker: 306 bytes, which cover must give back
  // unchanged.
  return "\xFF\xD8\xFF\xE0" + std::string(300, '\x5A') + "\xFF\xD9";
}

// A JPEG front cover, 128 bytes of room and no ID3v1 tag.
std::string WithCoverFile() {
  return ID3v2Tag(3,
                  ID3v2Frame(3, "TIT2", TextBody(0, "Covered")) +
                      ID3v2Frame(3, "APIC", ApicBody("image/jpeg", 3, "front", Jpeg())),
                  128) +
         Audio();
}

// Where the audio sits in a file's bytes: it must appear whole, right before
// the ID3v1 tag (or the end).
void ExpectAudioIntact(const std::string& bytes, bool hasTag1) {
  // The ID3v1 tag is a fixed 128 bytes at the end, so end is where the audio must finish.
  size_t end = bytes.size() - (hasTag1 ? 128 : 0);
  // Guards the unsigned subtraction below against a file shorter than the audio.
  ASSERT_GE(end, Audio().size());
  EXPECT_EQ(bytes.compare(end - Audio().size(), Audio().size(), Audio()), 0)
      << "audio bytes changed";
  if (hasTag1) {
    // The tag starts right after the audio with its "TAG" marker.
    EXPECT_EQ(bytes.compare(end, 3, "TAG"), 0);
  }
}

// FDir is the temporary folder of each test, where every fixture file is written.
class TagToolTest : public ::testing::Test {
 protected:
  TScopedTempDir FDir;
};

// --- info ------------------------------------------------------------------------

TEST_F(TagToolTest, InfoJsonPrintsEveryFieldInOrderWithItsType) {
  std::string path = FDir.Write("song.mp3", TaggedFile());
  TJsonObject o = Info(path);

  std::vector<std::string> keys;
  for (const auto& kv : o) keys.push_back(kv.first);
  // The order is: file, the ID3v2 fields, HasCover and IsVbr, the ID3v1 fields, the tag flags,
  // then the MPEG stream values.
  const std::vector<std::string> expected = {"FileName",
                                             "FileSize",
                                             "Title2",
                                             "Artist2",
                                             "Album2",
                                             "Track2",
                                             "Genre2",
                                             "Year2",
                                             "Publisher2",
                                             "Copyright2",
                                             "OriginalArtist2",
                                             "OriginalLyricist2",
                                             "Lyricist2",
                                             "Composer2",
                                             "Conductor2",
                                             "Band2",
                                             "Encoder2",
                                             "RadioStationName2",
                                             "FileOwner2",
                                             "ArtistWebpage2",
                                             "FileWebpage2",
                                             "SourceWebpage2",
                                             "RadioStationWebpage2",
                                             "CommercialInfo2",
                                             "CopyrightInfo2",
                                             "Lyric2",
                                             "Comment2",
                                             "HasCover",
                                             "IsVbr",
                                             "Title",
                                             "Artist",
                                             "Album",
                                             "Year",
                                             "Comment",
                                             "Genre",
                                             "Duration",
                                             "HasID3v1",
                                             "HasID3v2",
                                             "MpegVersion",
                                             "Layer",
                                             "Bitrate",
                                             "FrameCount",
                                             "SampleRate",
                                             "ChannelMode",
                                             "HasCrc",
                                             "IsCopyrighted",
                                             "IsOriginal",
                                             "Emphasis"};
  EXPECT_EQ(keys, expected);

  EXPECT_EQ(Text(o, "FileName"), path);
  // FileSize is the byte count of the file as written.
  EXPECT_EQ(Number(o, "FileSize"), static_cast<int64_t>(TaggedFile().size()));
  EXPECT_EQ(Text(o, "Title2"), "中文");
  EXPECT_EQ(Text(o, "Artist2"), "Artist");
  EXPECT_EQ(Text(o, "Comment2"), "first comment");
  // A field the tag lacks is printed as an empty string, not left out.
  EXPECT_EQ(Text(o, "Album2"), "");
  EXPECT_FALSE(Flag(o, "HasCover"));
  EXPECT_EQ(Text(o, "Title"), "V1 Title");
  EXPECT_EQ(Text(o, "Year"), "2001");
  // The number 17 given to ID3v1Tag is printed as its genre name.
  EXPECT_EQ(Text(o, "Genre"), "Rock");
  EXPECT_TRUE(Flag(o, "HasID3v1"));
  EXPECT_TRUE(Flag(o, "HasID3v2"));
  EXPECT_FALSE(Flag(o, "IsVbr"));
  // 100 frames × 1152 samples / 48000 Hz = 2.4 s. Duration is in whole seconds, so it is 2.
  EXPECT_EQ(Number(o, "Duration"), 2);
  EXPECT_EQ(Number(o, "Bitrate"), 128);
  // Each frame is 144 × 128000 / 48000 = 384 bytes with no padding, so the 38400 audio bytes hold
  // exactly 100 frames.
  EXPECT_EQ(Number(o, "FrameCount"), 100);
  EXPECT_EQ(Number(o, "SampleRate"), 48000);
  EXPECT_EQ(Text(o, "MpegVersion"), "MPEG 1.0");
  EXPECT_EQ(Text(o, "Layer"), "Layer III");
  // The channel mode and emphasis come out as the model's own labels, matched exactly.
  EXPECT_EQ(Text(o, "ChannelMode"), "联合立体声");
  EXPECT_FALSE(Flag(o, "HasCrc"));
  EXPECT_TRUE(Flag(o, "IsOriginal"));
  EXPECT_EQ(Text(o, "Emphasis"), "无");
}

// Expected is the name as it comes back after the tool's escaping and this reader's decoding. It
// equals FileName exactly when the name is valid UTF-8.
struct TEscapeCase {
  const char* Name;
  std::string FileName;  // raw bytes of the name
  std::string Expected;  // the name as the JSON reader gives it back
};
// Lets gtest show the case name instead of the raw bytes of the file name.
void PrintTo(const TEscapeCase& c, std::ostream* os) {
  *os << c.Name;
}

class JsonEscapeTest : public TagToolTest, public ::testing::WithParamInterface<TEscapeCase> {};

TEST_P(JsonEscapeTest, FileNameComesBackAsValidJson) {
  const TEscapeCase& c = GetParam();
  // The raw bytes become the name of a file that holds audio only.
  std::string path = FDir.Write(c.FileName, Audio());
  TRun r = RunTool({"info", "--json", path});
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::vector<std::string> lines = Lines(r.Out);
  // An unescaped line break in the name would split the output into several lines.
  ASSERT_EQ(lines.size(), 1u) << "a raw line break escaped: " << r.Out;
  TJsonObject o = TJsonLine::Parse(lines[0]);
  EXPECT_EQ(Text(o, "FileName"), FDir.Path() + "/" + c.Expected);
  // A name that is not UTF-8 comes with its exact bytes right after it.
  const bool utf8 = c.Expected == c.FileName;
  // o[1] is the member right after FileName.
  EXPECT_EQ(o[1].first, utf8 ? "FileSize" : "FileNameHex");
  if (!utf8) {
    // The hex covers the whole path, folder included.
    EXPECT_EQ(Text(o, "FileNameHex"), Hex(path));
  }
}

// Valid names, with quotes, backslashes, control bytes, 0x7F, Chinese or a four-byte character,
// must come back unchanged. For ill-formed names, Expected shows one substitute per cut sequence
// (CutSequence, CutFourByteSequence) and one per byte that cannot be part of a valid sequence
// (Overlong, BeyondUnicode, Surrogate, GbkBytes, StrayByte).
INSTANTIATE_TEST_SUITE_P(
    Names, JsonEscapeTest,
    ::testing::Values(
        TEscapeCase{"Quote", "a\"b.mp3", "a\"b.mp3"},
        TEscapeCase{"Backslash", "a\\b.mp3", "a\\b.mp3"},
        TEscapeCase{"LineBreaksAndTab", "a\nb\r\tc.mp3", "a\nb\r\tc.mp3"},
        TEscapeCase{"ControlBytes", "a\x01\x1F\x7F.mp3", "a\x01\x1F\x7F.mp3"},
        TEscapeCase{"Chinese", "中文 歌.mp3", "中文 歌.mp3"},
        TEscapeCase{"FourByteCharacter", "\xF0\x9F\x8E\xB5.mp3", "\xF0\x9F\x8E\xB5.mp3"},
        TEscapeCase{"GbkBytes", "\xD6\xD0\xCE\xC4.mp3",
                    "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.mp3"},
        TEscapeCase{"StrayByte", "a\xFF.mp3", "a\xEF\xBF\xBD.mp3"},
        TEscapeCase{"CutSequence", "a\xE4\xB8.mp3", "a\xEF\xBF\xBD.mp3"},
        TEscapeCase{"Overlong", "a\xC0\xAF.mp3", "a\xEF\xBF\xBD\xEF\xBF\xBD.mp3"},
        TEscapeCase{"BeyondUnicode", "a\xF4\x90\x80\x80.mp3",
                    "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.mp3"},
        TEscapeCase{"CutFourByteSequence", "a\xF0\x9F\x8E.mp3", "a\xEF\xBF\xBD.mp3"},
        TEscapeCase{"Surrogate", "a\xED\xA0\x80.mp3", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.mp3"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TagToolTest, InfoJsonEscapesTagTexts) {
  // A quote, a backslash, a newline, a tab and byte 0x02, stored as UTF-8 (encoding 3) in an
  // ID3v2.4 frame, must come back through the JSON unchanged.
  const std::string title = "say \"hi\"\\\nnext\tline\x02";
  std::string path =
      FDir.Write("t.mp3", ID3v2Tag(4, ID3v2Frame(4, "TIT2", TextBody(3, title))) + Audio());
  EXPECT_EQ(Text(Info(path), "Title2"), title);
}

// The text form: "Name: value" lines, one block for each file.
TEST_F(TagToolTest, InfoTextPrintsOneBlockPerFile) {
  std::string a = FDir.Write("a.mp3", TaggedFile());
  std::string lyric = ID3v2Tag(3, ID3v2Frame(3, "USLT", LangTextBody(0, "eng", "", "one\ntwo")));
  std::string b = FDir.Write("b.mp3", lyric + Audio());
  TRun r = RunTool({"info", a, b});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Out.find("FileName: " + a + "\n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("Title2: 中文\n"), std::string::npos);
  EXPECT_NE(r.Out.find("SampleRate: 48000\n"), std::string::npos);
  EXPECT_NE(r.Out.find("HasID3v1: true\n"), std::string::npos);
  // A value of several lines continues indented, so every line still reads as
  // "Name: value" or as a continuation.
  EXPECT_NE(r.Out.find("Lyric2: one\n  two\n"), std::string::npos) << r.Out;
  // A blank line separates the block of one file from the next.
  EXPECT_NE(r.Out.find("\n\nFileName: " + b + "\n"), std::string::npos);
}

// Inputs the model cannot read: each gives an error line, and the files around
// it are still listed.
struct TUnreadableCase {
  // Shown by PrintTo as the test name.
  const char* Name;
  // Makes the unreadable input inside the test folder and returns its path.
  std::string (*Make)(const TScopedTempDir&);
};
void PrintTo(const TUnreadableCase& c, std::ostream* os) {
  *os << c.Name;
}

class UnreadableTest : public TagToolTest, public ::testing::WithParamInterface<TUnreadableCase> {};

TEST_P(UnreadableTest, InfoReportsTheFileAndGoesOn) {
  std::string bad = GetParam().Make(FDir);
  std::string a = FDir.Write("a.mp3", TaggedFile());
  std::string b = FDir.Write("b.mp3", Audio());
  const TUnprivileged asUser(FDir.Path());  // so that a file without permission is one

  TRun r = RunTool({"info", "--json", a, bad, b});
  // The unreadable file makes the run exit 1, but the files before and after it are still listed.
  EXPECT_EQ(r.Status, 1);
  std::vector<std::string> lines = Lines(r.Out);
  ASSERT_EQ(lines.size(), 3u) << r.Out;
  EXPECT_EQ(Text(TJsonLine::Parse(lines[0]), "FileName"), a);
  EXPECT_EQ(Text(TJsonLine::Parse(lines[2]), "FileName"), b);

  TJsonObject error = TJsonLine::Parse(lines[1]);
  // An error object holds exactly two members: FileName, then error.
  ASSERT_EQ(error.size(), 2u) << lines[1];
  EXPECT_EQ(error[0].first, "FileName");
  EXPECT_EQ(Text(error, "FileName"), bad);
  EXPECT_EQ(error[1].first, "error");
  EXPECT_NE(Text(error, "error").find(bad), std::string::npos) << Text(error, "error");
  // The message must add more to the path than ": ", that is, a reason.
  EXPECT_GT(Text(error, "error").size(), bad.size() + 2) << "the reason is missing";
  EXPECT_NE(r.Err.find(bad), std::string::npos) << r.Err;

  TRun plain = RunTool({"info", a, bad});
  EXPECT_EQ(plain.Status, 1);
  // In text form, the error follows the file's FileName line as an "error: " line.
  EXPECT_NE(plain.Out.find("FileName: " + bad + "\nerror: "), std::string::npos) << plain.Out;
}

INSTANTIATE_TEST_SUITE_P(Inputs, UnreadableTest,
                         ::testing::Values(TUnreadableCase{"Missing",
                                                           [](const TScopedTempDir& d) {
                                                             return d.Path() + "/none.mp3";
                                                           }},
                                           TUnreadableCase{"Folder",
                                                           [](const TScopedTempDir& d) {
                                                             std::filesystem::create_directory(
                                                                 d.Path() + "/folder.mp3");
                                                             return d.Path() + "/folder.mp3";
                                                           }},
                                           TUnreadableCase{"NoPermission",
                                                           [](const TScopedTempDir& d) {
                                                             std::string p =
                                                                 d.Write("locked.mp3", Audio());
                                                             // chmod 0 leaves no permission bits at all. The
                                                             // TUnprivileged scope in the test is what makes the
                                                             // open then fail.
                                                             chmod(p.c_str(), 0);
                                                             return p;
                                                           }}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TagToolTest, AnUnreadableNameThatIsNotUtf8ComesWithItsBytes) {
  // The name holds bytes that are not UTF-8, and no file is made under it.
  const std::string missing = FDir.Path() + "/gone\xD6\xD0.mp3";
  TRun r = RunTool({"info", "--json", missing});
  EXPECT_EQ(r.Status, 1);
  TJsonObject o = TJsonLine::Parse(Lines(r.Out).at(0));
  // Three members in order: FileName, FileNameHex, error.
  ASSERT_EQ(o.size(), 3u) << r.Out;
  EXPECT_EQ(o[1].first, "FileNameHex");
  EXPECT_EQ(Text(o, "FileNameHex"), Hex(missing));
  EXPECT_EQ(o[2].first, "error");
}

// Runs the scope in another working folder, so that bare names reach the tool.
class TWorkingFolder {
 public:
  // Changes the working folder of the whole process. It is shared by every test that runs later,
  // so the destructor must put the old one back.
  explicit TWorkingFolder(const std::string& folder) : FOld(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~TWorkingFolder() { std::filesystem::current_path(FOld); }

 private:
  std::filesystem::path FOld;
};

// The names have a leading dash, spaces, quotes, a newline, bytes that are not UTF-8, and a
// leading "--".
TEST_F(TagToolTest, HostileNamesAreWrittenOrRefusedWithAClearMessage) {
  TWorkingFolder here(FDir.Path());
  const std::vector<std::string> names = {"-x.mp3",        " sp ace .mp3", "q'\"uote.mp3",
                                          "new\nline.mp3", "\xFF\xFE.mp3", "--y.mp3"};
  for (const std::string& name : names) FDir.Write(name, TaggedFile());
  namespace fs = std::filesystem;
  // A link to one of those files, a link to a folder, and two links that point at each other.
  fs::create_symlink("-x.mp3", "link.mp3");
  fs::create_directory("folder");
  fs::create_directory_symlink("folder", "folderlink.mp3");
  // The first link of the pair points at a link not made yet, which is allowed.
  fs::create_symlink("loop2.mp3", "loop1.mp3");
  fs::create_symlink("loop1.mp3", "loop2.mp3");

  // A leading "-" is a name; "--" makes a leading "--" one too.
  TRun r =
      RunTool({"set", "--Title2", "new", "-x.mp3", " sp ace .mp3", "q'\"uote.mp3", "new\nline.mp3",
               "\xFF\xFE.mp3", "link.mp3", "folderlink.mp3", "loop1.mp3", "--", "--y.mp3"});
  // The folder link and the looping link fail, so the run exits 1, but every other name is
  // written.
  EXPECT_EQ(r.Status, 1);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // The "./" prefix keeps names that start with '-' or "--" from being read as options by info.
    EXPECT_EQ(Text(Info("./" + name), "Title2"), "new");
    ExpectAudioIntact(ReadFileBytes(name), true);
  }
  // The link was written through and is still a link.
  EXPECT_TRUE(fs::is_symlink("link.mp3"));
  // The target was written through the link, so reading through the link shows the new title.
  EXPECT_EQ(Text(Info("link.mp3"), "Title2"), "new");
  // Each failure names the path as given and says why it failed.
  EXPECT_NE(r.Err.find("folderlink.mp3: is a folder, not a file"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("loop1.mp3: cannot open for reading: Too many levels of symbolic links"),
            std::string::npos)
      << r.Err;
  // Without "--" a name starting with "--" is an option, and nothing is touched.
  EXPECT_EQ(RunTool({"info", "--y.mp3"}).Status, 2);
}

TEST_F(TagToolTest, ReadOnlyFilesAndFoldersAreRefusedWithAClearMessage) {
  const std::string file = FDir.Write("ro.mp3", TaggedFile());
  // Read-only for everyone. Under TUnprivileged the open for writing is refused, and the bytes
  // must stay as they were.
  chmod(file.c_str(), 0444);
  // Held in an optional, so the rights can be dropped and taken back around the setup of the
  // folder.
  std::optional<TUnprivileged> asUser(std::in_place, FDir.Path());
  TRun r = RunTool({"set", "--Title2", "x", file});
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find(file + ": cannot open for writing: Permission denied"), std::string::npos)
      << r.Err;
  EXPECT_EQ(ReadFileBytes(file), TaggedFile());

  // In a read-only folder a tag that grows cannot be written beside the
  // file, and no name can be changed.
  asUser.reset();
  // Made with the test's own rights, then locked with chmod 0555 before the rights are dropped
  // again.
  const std::string folder = FDir.Path() + "/ro";
  std::filesystem::create_directory(folder);
  const std::string inside = folder + "/a.mp3";
  std::ofstream(inside, std::ios::binary) << TaggedFile();
  chmod(folder.c_str(), 0555);
  asUser.emplace(FDir.Path());
  // A 5000-byte lyric does not fit in the 256 bytes of room. The tag must grow, so the file would
  // be written anew beside the old one, which the locked folder forbids.
  r = RunTool({"set", "--Lyric2", std::string(5000, 'l'), inside});
  EXPECT_NE(r.Err.find(inside + ": cannot create a temporary file beside it"), std::string::npos)
      << r.Err;
  // A rename changes an entry of the locked folder, so it is refused as well.
  r = RunTool({"rename", "--mask", "%2", inside});
  EXPECT_NE(r.Err.find(inside + ": cannot be renamed to"), std::string::npos) << r.Err;
  // The rights are taken back so the folder can be made writable again.
  asUser.reset();
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(ReadFileBytes(inside), TaggedFile());
}

TEST_F(TagToolTest, SetWritesBothTagsBehindAnID3v2SizeThatRunsPastTheEnd) {
  // 10 bytes: "ID3", a version and a size of 136 MB. The tag claims more than
  // the file holds, so an ID3v1 tag written after it is still found; with the
  // ID3v2 tag written too, its size is mended.
  const std::string header("ID3\x03\x00\x00\x41\x00\x00\x00", 10);
  // The file is only this header, with no audio at all.
  const std::string path = FDir.Write("claims.mp3", header);
  TRun r = RunTool({"set", "--Title", "Hello", path});
  ASSERT_EQ(r.Status, 0) << r.Err;
  // Writing the ID3v1 tag alone leaves the ID3v2 header, with its oversized size, untouched.
  EXPECT_EQ(ReadFileBytes(path).substr(0, 10), header);
  EXPECT_EQ(Text(Info(path), "Title"), "Hello");

  // Both tags are written this time. The ID3v1 value must still be found, and the new ID3v2 title
  // read back.
  r = RunTool({"set", "--Title", "Hello", "--Title2", "Two", path});
  ASSERT_EQ(r.Status, 0) << r.Err;
  TJsonObject o = Info(path);
  EXPECT_TRUE(Flag(o, "HasID3v1"));
  EXPECT_EQ(Text(o, "Title"), "Hello");
  EXPECT_EQ(Text(o, "Title2"), "Two");
}

TEST_F(TagToolTest, SetRefusesAnotherAudioFormatAndLeavesItAsItWas) {
  // A RIFF/WAVE header followed by MPEG frames. The frames alone must not make it pass for an MP3.
  const std::string wav = "RIFF" + std::string("\x24\x00\x00\x00", 4) + "WAVEfmt " + Audio();
  const std::string path = FDir.Write("sound.mp3", wav);
  const std::string b = FDir.Write("b.mp3", TaggedFile());
  // b comes after the refused file, so its title shows that the run went on.
  TRun r = RunTool({"set", "--Title2", "x", "--Title", "y", path, b});
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find(path + ": is a WAV file, not MP3"), std::string::npos) << r.Err;
  EXPECT_EQ(ReadFileBytes(path), wav);
  EXPECT_EQ(Text(Info(b), "Title2"), "x");
  // info lists it without making up an MPEG stream from its data.
  TJsonObject o = Info(path);
  // The MPEG fields stay empty or zero instead of being read from the frames that follow the WAV
  // header.
  EXPECT_EQ(Text(o, "MpegVersion"), "");
  EXPECT_EQ(Number(o, "Bitrate"), 0);
}

// --- covers ------------------------------------------------------------------------

TEST_F(TagToolTest, CoverWritesThePictureByteForByte) {
  // cover FILE OUT writes the front cover's bytes to OUT.
  std::string path = FDir.Write("c.mp3", WithCoverFile());
  std::string out = FDir.Path() + "/front.jpg";
  TRun r = RunTool({"cover", path, out});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(ReadFileBytes(out), Jpeg());

  // An existing OUT is replaced.
  r = RunTool({"cover", path, out});
  // A second run over the same OUT replaces it instead of failing.
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(ReadFileBytes(out), Jpeg());
}

// A picture frame with no picture bytes is still a cover, so the run succeeds.
TEST_F(TagToolTest, CoverOfNoBytesGivesAnEmptyFile) {
  std::string path = FDir.Write(
      "empty-cover.mp3", ID3v2Tag(3, ID3v2Frame(3, "APIC", ApicBody("image/jpeg", 3, "", ""))) +
                             MpegFrames(TFrameSpec{}, 10));
  std::string out = FDir.Path() + "/empty.jpg";
  TRun r = RunTool({"cover", path, out});
  ASSERT_EQ(r.Status, 0) << r.Err;
  // The file is made, and it is empty.
  EXPECT_EQ(ReadFileBytes(out), "");
}

TEST_F(TagToolTest, CoverFailsWithAMessageWhenThereIsNoCover) {
  std::string path = FDir.Write("plain.mp3", TaggedFile());
  std::string out = FDir.Path() + "/none.jpg";
  TRun r = RunTool({"cover", path, out});
  // No cover is a failure. The message names the file, and OUT is never created.
  EXPECT_NE(r.Status, 0);
  EXPECT_NE(r.Err.find(path), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("no front cover"), std::string::npos) << r.Err;
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(TagToolTest, CoverRefusesToWriteOverTheMp3Itself) {
  std::string path = FDir.Write("c.mp3", WithCoverFile());
  // OUT is the MP3 itself: the run fails, and the file keeps its bytes.
  TRun r = RunTool({"cover", path, path});
  EXPECT_NE(r.Status, 0);
  EXPECT_EQ(ReadFileBytes(path), WithCoverFile());
}

// Every file below `folder`, with its bytes.
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
  // Keys are full paths of regular files at any depth, so the comparison also sees new files in
  // subfolders.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path()] = ReadFileBytes(entry.path());
  return files;
}

// A file whose front cover is a PNG picture.
std::string WithPngCover() {
  // A PNG front cover whose bytes hold MPEG headers. There is no ID3v1 tag.
  return ID3v2Tag(3, ID3v2Frame(3, "APIC", ApicBody("image/png", 3, "", Picture('p')))) + Audio();
}

TEST_F(TagToolTest, InfoJsonSaysWhetherThereIsACoverAndWritesNoFile) {
  std::string covered = FDir.Write("c.mp3", WithCoverFile());
  std::string plain = FDir.Write("plain.mp3", TaggedFile());
  // Temporary files would land here.
  const std::string temp = FDir.Path() + "/temp";
  // TMPDIR points here during the run. If info made a temporary file, this folder would not be
  // empty.
  std::filesystem::create_directory(temp);
  // Saved so it can be put back, or unset if it was unset, right after the run and before any
  // assertion can return early.
  const char* oldTemp = std::getenv("TMPDIR");
  const std::string savedTemp = oldTemp ? oldTemp : "";
  setenv("TMPDIR", temp.c_str(), 1);
  const auto before = FilesBelow(FDir.Path());
  TRun r = RunTool({"info", "--json", covered, plain});
  const auto after = FilesBelow(FDir.Path());
  if (oldTemp)
    setenv("TMPDIR", savedTemp.c_str(), 1);
  else
    unsetenv("TMPDIR");
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::vector<std::string> lines = Lines(r.Out);
  ASSERT_EQ(lines.size(), 2u);
  TJsonObject c = TJsonLine::Parse(lines[0]), p = TJsonLine::Parse(lines[1]);
  EXPECT_TRUE(Flag(c, "HasCover"));
  EXPECT_FALSE(Flag(p, "HasCover"));
  // Without --covers, neither object has a CoverFile key.
  for (const TJsonObject& o : {c, p})
    for (const auto& kv : o) EXPECT_NE(kv.first, "CoverFile");
  // Nothing below the test folder was added, changed or removed.
  EXPECT_EQ(after, before);
  EXPECT_TRUE(std::filesystem::is_empty(temp));
}

TEST_F(TagToolTest, InfoCoversSavesEachFrontCoverByteForByteAndOverwritesNothing) {
  // Two folders, so two files share the name song.mp3.
  std::filesystem::create_directory(FDir.Path() + "/a");
  std::filesystem::create_directory(FDir.Path() + "/b");
  const std::string first = FDir.Write("a/song.mp3", WithCoverFile());
  const std::string second = FDir.Write("b/song.mp3", WithCoverFile());  // the same name
  const std::string png = FDir.Write("b/png.mp3", WithPngCover());
  const std::string plain = FDir.Write("plain.mp3", TaggedFile());
  const std::string out = FDir.Path() + "/covers";
  std::filesystem::create_directory(out);
  // Takes png.png, so the PNG cover must go to "png (1).png" and not over this file.
  const std::string taken = FDir.Write("covers/png.png", "the user's own file");

  // The JSON pass runs first. The text pass then finds song.jpg and "song (1).jpg" taken and saves
  // the first cover as "song (2).jpg".
  for (bool json : {true, false}) {
    std::vector<std::string> args = {"info", "--covers", out, first, second, png, plain};
    // --json goes right after the command name.
    if (json) args.insert(args.begin() + 1, "--json");
    TRun r = RunTool(args);
    ASSERT_EQ(r.Status, 0) << r.Err;
    if (!json) {
      // The text pass is only checked for its first cover's name.
      EXPECT_NE(r.Out.find("CoverFile: " + out + "/song (2).jpg"), std::string::npos) << r.Out;
      continue;
    }
    std::vector<std::string> lines = Lines(r.Out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(Text(TJsonLine::Parse(lines[0]), "CoverFile"), out + "/song.jpg");
    EXPECT_EQ(Text(TJsonLine::Parse(lines[1]), "CoverFile"), out + "/song (1).jpg");
    EXPECT_EQ(Text(TJsonLine::Parse(lines[2]), "CoverFile"), out + "/png (1).png");
    // plain.mp3 has no cover: its CoverFile is "" and HasCover is false.
    EXPECT_EQ(Text(TJsonLine::Parse(lines[3]), "CoverFile"), "");
    EXPECT_FALSE(Flag(TJsonLine::Parse(lines[3]), "HasCover"));
  }
  EXPECT_EQ(ReadFileBytes(out + "/song.jpg"), Jpeg());
  EXPECT_EQ(ReadFileBytes(out + "/song (1).jpg"), Jpeg());
  EXPECT_EQ(ReadFileBytes(out + "/png (1).png"), Picture('p'));
  EXPECT_EQ(ReadFileBytes(taken), "the user's own file");
  EXPECT_EQ(ReadFileBytes(first), WithCoverFile());

  // A folder that is not there is a mistake in the command line.
  TRun r = RunTool({"info", "--json", "--covers", FDir.Path() + "/none", first});
  // A missing --covers folder is a usage error (status 2), found before any file is read, so
  // nothing is printed.
  EXPECT_EQ(r.Status, 2);
  EXPECT_TRUE(r.Out.empty());
}

TEST_F(TagToolTest, SetCoverFileEmbedsAndEmptyRemovesTheFrontCover) {
  std::string path = FDir.Write("c.mp3", WithCoverFile());
  std::string png = FDir.Write("new.png", Picture('a'));
  // Replaces the JPEG front cover with a PNG one.
  TRun r = RunTool({"set", "--CoverFile", png, path});
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::string out = FDir.Path() + "/out.png";
  ASSERT_EQ(RunTool({"cover", path, out}).Status, 0);
  EXPECT_EQ(ReadFileBytes(out), Picture('a'));
  EXPECT_EQ(Text(Info(path), "Title2"), "Covered");
  // The picture's bytes hold frame headers; they must not pass for audio.
  EXPECT_EQ(Number(Info(path), "FrameCount"), 100);
  // The new picture holds frame headers inside the tag, yet the audio is still whole at the end of
  // the file.
  ExpectAudioIntact(ReadFileBytes(path), false);

  // An empty value removes the front cover, after which cover has nothing to write.
  r = RunTool({"set", "--CoverFile", "", path});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_FALSE(Flag(Info(path), "HasCover"));
  EXPECT_NE(RunTool({"cover", path, out}).Status, 0);
  ExpectAudioIntact(ReadFileBytes(path), false);
}

// --- set -----------------------------------------------------------------------------

struct TSetCase {
  // Shown by PrintTo as the test name.
  const char* Name;
  // The options that go before the file path.
  std::vector<std::string> Args;                              // before the file
  // The fields that must read back with these values. Every other field is compared with its value
  // before the run.
  std::vector<std::pair<std::string, std::string>> Expected;  // field, value after
  // Whether the run may change the ID3v1 tag and the ID3v2 tag. An untouched tag must stay byte
  // for byte.
  bool TouchesTag1, TouchesTag2;
};
void PrintTo(const TSetCase& c, std::ostream* os) {
  *os << c.Name;
}

class SetTest : public TagToolTest, public ::testing::WithParamInterface<TSetCase> {};

TEST_P(SetTest, WritesTheFieldsAndNothingElse) {
  const TSetCase& c = GetParam();
  const std::string before = TaggedFile();
  std::string path = FDir.Write("s.mp3", before);
  // The record before the run, which every field not in Expected is compared with.
  TJsonObject old = Info(path);

  std::vector<std::string> args = {"set"};
  args.insert(args.end(), c.Args.begin(), c.Args.end());
  args.push_back(path);
  TRun r = RunTool(args);
  ASSERT_EQ(r.Status, 0) << r.Err;

  TJsonObject now = Info(path);
  for (const auto& [field, value] : c.Expected) {
    EXPECT_EQ(Text(now, field), value) << field;
  }
  // Every other text field keeps its value.
  for (const auto& [key, value] : old) {
    // FileSize may change with the tag. CoverFile is not compared.
    if (key == "FileSize" || key == "CoverFile") continue;
    bool changed = false;
    // A key counts as changed when any Expected entry names it.
    for (const auto& e : c.Expected) changed |= e.first == key;
    if (!changed) {
      // Get compares the whole variant, so the value's type must match too.
      EXPECT_EQ(Get(now, key), value) << key;
    }
  }

  std::string after = ReadFileBytes(path);
  EXPECT_EQ(Number(now, "FileSize"), static_cast<int64_t>(after.size()));
  ExpectAudioIntact(after, true);
  if (!c.TouchesTag1) {
    // The ID3v1 tag is the last 128 bytes, and must match the original exactly.
    EXPECT_EQ(after.substr(after.size() - 128), Tag1());
  }
  if (!c.TouchesTag2) {
    // An untouched ID3v2 tag must stay byte for byte at the start of the file.
    EXPECT_EQ(after.substr(0, TaggedTag().size()), TaggedTag());
  } else {
    // Frames the tool does not manage come through byte for byte.
    for (const std::string& frame :
         {ID3v2Frame(3, "TXXX", TextBody(0, std::string("key\0value", 9))),
          ID3v2Frame(3, "PRIV", std::string("owner\0\x01\x02\x03", 9)),
          ID3v2Frame(3, "COMM", LangTextBody(0, "deu", "note", "zweiter Kommentar"))})
      EXPECT_NE(after.find(frame), std::string::npos) << "lost a frame: " << frame.substr(0, 4);
  }
}

// EqualsForm splits "--Album2=a=b" at its first '=', so the value is "a=b". LastOneWins gives the
// later --Track2, as AssignFields applies assignments in order.
INSTANTIATE_TEST_SUITE_P(
    Fields, SetTest,
    ::testing::Values(
        TSetCase{"ID3v2Only",
                 {"--Title2", "新标题", "--Comment2", "评论"},
                 {{"Title2", "新标题"}, {"Comment2", "评论"}},
                 false,
                 true},
        TSetCase{"ID3v1Only",
                 {"--Title", "New title", "--Genre", "Jazz"},
                 {{"Title", "New title"}, {"Genre", "Jazz"}},
                 true,
                 false},
        TSetCase{"Both",
                 {"--Artist2", "甲", "--Artist", "B"},
                 {{"Artist2", "甲"}, {"Artist", "B"}},
                 true,
                 true},
        TSetCase{"EmptyValueClearsAField", {"--Artist2", ""}, {{"Artist2", ""}}, false, true},
        TSetCase{"FieldsWithoutAccessor",
                 {"--FileOwner2", "Owner", "--RadioStationWebpage2", "http://radio.example/"},
                 {{"FileOwner2", "Owner"}, {"RadioStationWebpage2", "http://radio.example/"}},
                 false,
                 true},
        TSetCase{"EqualsForm",
                 {"--Album2=a=b", "--Year=1999"},
                 {{"Album2", "a=b"}, {"Year", "1999"}},
                 true,
                 true},
        TSetCase{"LastOneWins",
                 {"--Track2", "1", "--Track2", "3/12"},
                 {{"Track2", "3/12"}},
                 false,
                 true}),
    [](const auto& info) { return std::string(info.param.Name); });

// A file with no tags gets only the tag its fields belong to. The ID3v1 tag appears only once an
// ID3v1 field is set, and the ID3v2 title is kept.
TEST_F(TagToolTest, SetGivesAnUntaggedFileTheTagsItNeeds) {
  std::string path = FDir.Write("bare.mp3", Audio());
  TRun r = RunTool({"set", "--Title2", "标题", path});
  ASSERT_EQ(r.Status, 0) << r.Err;
  TJsonObject o = Info(path);
  EXPECT_TRUE(Flag(o, "HasID3v2"));
  EXPECT_FALSE(Flag(o, "HasID3v1"));
  EXPECT_EQ(Text(o, "Title2"), "标题");
  ExpectAudioIntact(ReadFileBytes(path), false);

  r = RunTool({"set", "--Title", "t1", path});
  ASSERT_EQ(r.Status, 0) << r.Err;
  o = Info(path);
  EXPECT_TRUE(Flag(o, "HasID3v1"));
  EXPECT_EQ(Text(o, "Title"), "t1");
  EXPECT_EQ(Text(o, "Title2"), "标题");
  ExpectAudioIntact(ReadFileBytes(path), true);
}

// A missing path in the middle fails the run, but not the files around it, and set does not create
// it.
TEST_F(TagToolTest, SetGoesOnPastAFileItCannotRead) {
  std::string missing = FDir.Path() + "/missing.mp3";
  std::string a = FDir.Write("a.mp3", TaggedFile());
  std::string b = FDir.Write("b.mp3", TaggedFile());
  TRun r = RunTool({"set", "--Title2", "x", a, missing, b});
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find(missing), std::string::npos) << r.Err;
  EXPECT_EQ(Text(Info(a), "Title2"), "x");
  EXPECT_EQ(Text(Info(b), "Title2"), "x");
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// Limits the size of the files this process writes while it lives: a write
// beyond the limit fails with EFBIG partway through.
class TFileSizeLimit {
 public:
  // Lowers only the soft limit and keeps the old limits for the destructor.
  explicit TFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &FOld);
    // When SIGXFSZ is ignored, a write past the limit fails with EFBIG instead of killing the test
    // process.
    FOldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = FOld;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Puts the limit back first, then the old signal handler.
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &FOld);
    signal(SIGXFSZ, FOldHandler);
  }

 private:
  rlimit FOld{};
  sighandler_t FOldHandler;
};

// Twelve files without an ID3v2 tag, each written anew. One of them is too big for the size limit
// below.
TEST_F(TagToolTest, SetFlushesFilesWrittenAnewTogetherAndGoesOnPastAFailingOne) {
  // Files without an ID3v2 tag: each is written anew beside the old one.
  const std::string plain = Audio() + Tag1();
  // 400 × 384 + 128 = 153728 bytes, which is above the 102400-byte limit. The plain files are 100
  // × 384 + 128 = 38528 bytes, which fit.
  const std::string big = MpegFrames(kSpec, 400) + Tag1();  // 150 KiB
  std::vector<std::string> files;
  for (int i = 0; i < 12; ++i)
    files.push_back(FDir.Write("f" + std::to_string(i) + ".mp3", i == 5 ? big : plain));
  std::vector<std::string> args = {"set", "--Title2", "新"};
  args.insert(args.end(), files.begin(), files.end());

  // FlushCount counts flushes. At most 2 flushes for 11 files written anew shows that the new
  // copies are flushed together.
  const uint64_t flushesBefore = FlushCount();
  TRun r;
  {
    // The big file's new copy fails halfway; the others fit.
    TFileSizeLimit limit(100 * 1024);
    // Runs inside the scope of the limit, so only this run is limited.
    r = RunTool(args);
  }
  EXPECT_EQ(r.Status, 1);
  // Two lines: the failure of the big file, then the count of failed files.
  ASSERT_EQ(Lines(r.Err).size(), 2u) << r.Err;
  // rfind at position 0 is a starts-with test. Only the start of the message is fixed.
  EXPECT_EQ(r.Err.rfind("lorvane-tag: " + files[5] + ": cannot write", 0), 0u) << r.Err;
  EXPECT_EQ(Lines(r.Err)[1], "lorvane-tag: 1 of 12 files failed");
  EXPECT_LE(FlushCount() - flushesBefore, 2u);  // far fewer than the 11 files written anew
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    if (i == 5) {
      // The failed file keeps its old bytes.
      EXPECT_EQ(ReadFileBytes(files[i]), big);
      continue;
    }
    EXPECT_EQ(Text(Info(files[i]), "Title2"), "新");
    ExpectAudioIntact(ReadFileBytes(files[i]), true);
  }
  // No half-written temporary copy remains in the folder.
  for (const auto& entry : std::filesystem::directory_iterator(FDir.Path()))
    EXPECT_EQ(entry.path().filename().string().find(".lorvane-"), std::string::npos);
}

// The second write of the same path starts from the first write's result, so the file ends with
// one tag and its audio whole.
TEST_F(TagToolTest, SetOfAFileNamedTwiceWritesItTwice) {
  const std::string path = FDir.Write("twice.mp3", Audio());
  TRun r = RunTool({"set", "--Title2", "Twice", path, path});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Text(Info(path), "Title2"), "Twice");
  ExpectAudioIntact(ReadFileBytes(path), false);
}

// --- remove ---------------------------------------------------------------------------

struct TRemoveCase {
  // Shown by PrintTo as the test name.
  const char* Name;
  std::vector<std::string> Flags;
  bool Tag1Left, Tag2Left;
};
void PrintTo(const TRemoveCase& c, std::ostream* os) {
  *os << c.Name;
}

class RemoveTest : public TagToolTest, public ::testing::WithParamInterface<TRemoveCase> {};

TEST_P(RemoveTest, RemovesTheNamedTagsAndKeepsTheAudio) {
  const TRemoveCase& c = GetParam();
  std::string path = FDir.Write("r.mp3", TaggedFile());
  std::vector<std::string> args = {"remove"};
  args.insert(args.end(), c.Flags.begin(), c.Flags.end());
  args.push_back(path);
  TRun r = RunTool(args);
  ASSERT_EQ(r.Status, 0) << r.Err;

  // Removal cuts a tag out exactly, so the rest must equal the remaining parts of TaggedFile byte
  // for byte.
  std::string expected = (c.Tag2Left ? TaggedTag() : "") + Audio() + (c.Tag1Left ? Tag1() : "");
  EXPECT_EQ(ReadFileBytes(path), expected);
  TJsonObject o = Info(path);
  EXPECT_EQ(Flag(o, "HasID3v1"), c.Tag1Left);
  EXPECT_EQ(Flag(o, "HasID3v2"), c.Tag2Left);

  // Removing what is not there is no failure.
  r = RunTool(args);
  // A second run with the same flags finds nothing to remove, and still exits 0.
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(ReadFileBytes(path), expected);
}

// With no flag, remove takes away both tags.
INSTANTIATE_TEST_SUITE_P(Flags, RemoveTest,
                         ::testing::Values(TRemoveCase{"ID3v1", {"--id3v1"}, false, true},
                                           TRemoveCase{"ID3v2", {"--id3v2"}, true, false},
                                           TRemoveCase{
                                               "Both", {"--id3v1", "--id3v2"}, false, false},
                                           TRemoveCase{"NoFlagMeansBoth", {}, false, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- rename ---------------------------------------------------------------------------

TEST_F(TagToolTest, RenamePrintsEachNameAndGoesOnPastFailures) {
  // Two files with the same tags, one with no tags, and a missing path.
  std::string a = FDir.Write("a.mp3", TaggedFile());
  std::string b = FDir.Write("b.mp3", TaggedFile());
  std::string bare = FDir.Write("bare.mp3", Audio());
  std::string missing = FDir.Path() + "/missing.mp3";
  // The track format is "XX" and the replacement empty unless given.
  TRun r = RunTool({"rename", "--mask", "%1 - %2 %7?", a, missing, b, bare});
  // Only the missing path fails.
  EXPECT_EQ(r.Status, 1);
  // %1 and %2 are the ID3v1 artist and title ("V1 …", not the ID3v2 "Artist"). %7 is the track,
  // "00" with format XX when there is none. "?" is replaced by nothing.
  const std::string name = FDir.Path() + "/V1 Artist - V1 Title 00";
  EXPECT_EQ(Lines(r.Out),
            (std::vector<std::string>{a + " -> " + name + ".mp3", b + " -> " + name + "(1).mp3",
                                      bare + " -> " + FDir.Path() + "/ -  00.mp3"}));
  EXPECT_NE(r.Err.find(missing), std::string::npos) << r.Err;
  EXPECT_EQ(ReadFileBytes(name + "(1).mp3"), TaggedFile());
  EXPECT_FALSE(std::filesystem::exists(a));

  // A second run keeps every name.
  r = RunTool({"rename", "--mask", "%1 - %2 %7?", name + ".mp3", name + "(1).mp3"});
  // Files that already carry their target names keep them, without a "(1)" suffix.
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Lines(r.Out), (std::vector<std::string>{name + ".mp3 -> " + name + ".mp3",
                                                    name + "(1).mp3 -> " + name + "(1).mp3"}));
}

TEST_F(TagToolTest, RenameWithTrackFormatAndReplacement) {
  std::string path = FDir.Write("Song.MP3", TaggedFile());
  ASSERT_EQ(RunTool({"set", "--Track2", "7", path}).Status, 0);
  // XXX gives the track 7 as "007". The "?" becomes "_", and the ".MP3" extension comes back as
  // ".mp3".
  TRun r = RunTool({"rename", "--track-format=XXX", "--replace", "_", "--mask=%7 %2?", path});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::string renamed = FDir.Path() + "/007 V1 Title_.mp3";
  EXPECT_EQ(r.Out, path + " -> " + renamed + "\n");
  EXPECT_EQ(Text(Info(renamed), "Track2"), "7");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(TagToolTest, RenameReportsAnEmptyNameAndKeepsTheFile) {
  std::string bare = FDir.Write("bare.mp3", Audio());
  std::string tagged = FDir.Write("t.mp3", TaggedFile());
  // The untagged file gives an empty name and is reported and kept. The tagged one is still
  // renamed.
  TRun r = RunTool({"rename", "--mask", "%1%2", bare, tagged});
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find(bare), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("empty name"), std::string::npos) << r.Err;
  EXPECT_EQ(ReadFileBytes(bare), Audio());
  EXPECT_TRUE(std::filesystem::exists(FDir.Path() + "/V1 ArtistV1 Title.mp3"));
}

// --- batch ------------------------------------------------------------------------------

TEST_F(TagToolTest, BatchComputesEachFilesValuesAndGoesOnPastFailuresAndMissingLyrics) {
  // Four inputs: tags with a lyric file, no tags with a lyric file in legacy encoding, a missing
  // path, and tags with no lyric file.
  const std::string hello = FDir.Write("01 - Hello.mp3", TaggedFile());
  const std::string sunny = FDir.Write("02 - 晴天.mp3", Audio());
  const std::string missing = FDir.Path() + "/03 - Gone.mp3";
  const std::string bare = FDir.Write("04 - Bare.mp3", TaggedFile());
  FDir.Write("01 - Hello.lrc", "\xEF\xBB\xBF[00:01]one\n[00:02]two");
  FDir.Write("02 - 晴天.lrc", "[00:01]\xD6\xD0\xCE\xC4\n");  // 中文 in GBK
  // No lyric file for the fourth: its lyrics stay, which is a note.
  ASSERT_EQ(RunTool({"set", "--Lyric2", "kept", bare}).Status, 0);

  // %f gives "Hello" from "01 - Hello.mp3", and %F gives "01 - Hello". Tracks start at 9, step by
  // 2 and have two digits. The lyrics are read from %F.lrc beside each file.
  TRun r = RunTool({"batch", "--Title2", "%f", "--Title", "%F", "--Album2", "专辑", "--track-from",
                    "9", "--track-step", "2", "--track-format", "XX", "--Lyric2", "%F.lrc", hello,
                    sunny, missing, bare});
  // Four lines: the missing file's error, the note about the missing lyric file, and the two
  // summaries.
  EXPECT_EQ(r.Status, 1) << "the missing file fails the run";
  const std::vector<std::string> err = Lines(r.Err);
  ASSERT_EQ(err.size(), 4u) << r.Err;
  EXPECT_EQ(err[0].rfind("lorvane-tag: " + missing + ": ", 0), 0u) << err[0];
  EXPECT_EQ(err[1], "lorvane-tag: note: " + bare + ": the lyric file " + FDir.Path() +
                        "/04 - Bare.lrc does not exist; the lyrics were left as they are");
  EXPECT_EQ(err[2], "lorvane-tag: 1 of 4 files failed");
  EXPECT_EQ(err[3],
            "lorvane-tag: 1 of 4 files had no lyric file; their lyrics were left as they are");

  // Tracks count every file given, the missing one too: 9, 11, (13), 15.
  const struct {
    // The values each file must hold afterwards. Lyric files read back with "\r\n" line ends,
    // including one added at the end.
    std::string Path, Title2, Title, Track2, Lyric2;
  } expected[] = {
      {hello, "Hello", "01 - Hello", "09", "[00:01]one\r\n[00:02]two\r\n"},
      {sunny, "晴天", "02 - 晴天", "11", "[00:01]中文\r\n"},
      {bare, "Bare", "04 - Bare", "15", "kept"},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.Path);
    const TJsonObject o = Info(e.Path);
    EXPECT_EQ(Text(o, "Title2"), e.Title2);
    EXPECT_EQ(Text(o, "Title"), e.Title);
    EXPECT_EQ(Text(o, "Track2"), e.Track2);
    EXPECT_EQ(Text(o, "Lyric2"), e.Lyric2);
    EXPECT_EQ(Text(o, "Album2"), "专辑");
    // The --Title field gives an ID3v1 tag even to the file that had none.
    EXPECT_TRUE(Flag(o, "HasID3v1")) << "the file without an ID3v1 tag got one";
  }
  // Fields not named in the command are left as they were.
  EXPECT_EQ(Text(Info(hello), "Artist"), "V1 Artist") << "fields not given keep their values";
}

// The same picture is embedded in each file, and --remove-id3v1 is applied to both.
TEST_F(TagToolTest, BatchGivesOneCoverToEveryFileAndRemovesTags) {
  const std::string jpeg = FDir.Write("front.jpg", Jpeg());
  const std::string a = FDir.Write("a.mp3", TaggedFile());
  const std::string b = FDir.Write("b.mp3", Audio());
  // The untagged file gets an ID3v2 tag just for the cover.
  TRun r = RunTool({"batch", "--CoverFile", jpeg, "--remove-id3v1", a, b});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_TRUE(r.Err.empty()) << r.Err;
  for (const std::string& path : {a, b}) {
    const TJsonObject o = Info(path);
    EXPECT_TRUE(Flag(o, "HasCover")) << path;
    EXPECT_FALSE(Flag(o, "HasID3v1")) << path;
  }
  // Adding the cover kept the ID3v2 values already there.
  EXPECT_EQ(Text(Info(a), "Title2"), "中文") << "the ID3v2 tag keeps its own values";

  // --remove-id3v2 together with an ID3v1 field is allowed.
  r = RunTool({"batch", "--remove-id3v2", "--Artist", "A", a});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const TJsonObject o = Info(a);
  EXPECT_FALSE(Flag(o, "HasID3v2"));
  EXPECT_EQ(Text(o, "Artist"), "A");
  ExpectAudioIntact(ReadFileBytes(a), true);
}

// The fourth argument of RunTagTool turns on the progress line on standard error.
TEST_F(TagToolTest, AProgressLineIsWipedBeforeEachMessageAndAtTheEnd) {
  const std::string a = FDir.Write("a.mp3", TaggedFile());
  const std::string missing = FDir.Path() + "/missing.mp3";
  std::ostringstream out, err;
  // The first path is named twice, so there are three files, and the missing one in the middle
  // fails.
  EXPECT_EQ(RunTagTool({"set", "--Title2", "p", a, missing, a}, out, err, true), 1);
  const std::string progress = "lorvane-tag: 1/3 files";
  // A carriage return, as many spaces as the progress line is long, and another return. All three
  // counts "n/3" have the same length, so one wipe fits them all.
  const std::string wipe = "\r" + std::string(progress.size(), ' ') + "\r";
  // The line comes back after a message, and shows the last file.
  EXPECT_EQ(err.str(), progress + wipe + "lorvane-tag: " + missing +
                           ": cannot open for reading: No such file or directory\n" +
                           "lorvane-tag: 2/3 files" + wipe + "lorvane-tag: 3/3 files" + wipe +
                           "lorvane-tag: 1 of 3 files failed\n");
}

// --- usage ------------------------------------------------------------------------------

struct TUsageCase {
  // Shown by PrintTo as the test name.
  const char* Name;
  std::vector<std::string> Args;  // "FILE" stands for a tagged file
};
void PrintTo(const TUsageCase& c, std::ostream* os) {
  *os << c.Name;
}

class UsageTest : public TagToolTest, public ::testing::WithParamInterface<TUsageCase> {};

// Each mistake exits 2 with a message, prints nothing to standard output, leaves the file as it
// was, and creates no file named x.
TEST_P(UsageTest, IsRejectedBeforeAnyFileIsTouched) {
  std::string path = FDir.Write("u.mp3", TaggedFile());
  std::vector<std::string> args = GetParam().Args;
  for (std::string& a : args)
    if (a == "FILE") a = path;
  TRun r = RunTool(args);
  EXPECT_EQ(r.Status, 2);
  EXPECT_FALSE(r.Err.empty());
  EXPECT_TRUE(r.Out.empty()) << r.Out;
  EXPECT_EQ(ReadFileBytes(path), TaggedFile());
  // The x that the cover and rename cases name must not be created.
  EXPECT_FALSE(std::filesystem::exists(FDir.Path() + "/x"));
}

// Each row is a mistake in the command line itself: a missing or unknown command, option, field or
// value, a read-only field, a bad number or format, options that conflict, or a missing picture.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, UsageTest,
    ::testing::Values(
        TUsageCase{"NoCommand", {}}, TUsageCase{"UnknownCommand", {"tag", "FILE"}},
        TUsageCase{"InfoWithoutFile", {"info", "--json"}},
        TUsageCase{"InfoUnknownOption", {"info", "--xml", "FILE"}},
        TUsageCase{"SetWithoutField", {"set", "FILE"}},
        TUsageCase{"SetUnknownField", {"set", "--Title2", "a", "--Bogus", "b", "FILE"}},
        TUsageCase{"SetReadOnlyField", {"set", "--Duration", "5", "FILE"}},
        TUsageCase{"SetFileName", {"set", "--FileName", "x", "FILE"}},
        TUsageCase{"SetValueMissing", {"set", "FILE", "--Title2"}},
        TUsageCase{"SetWithoutFile", {"set", "--Title2", "a"}},
        TUsageCase{"SetMissingPicture", {"set", "--CoverFile", "/no/such.png", "FILE"}},
        TUsageCase{"RemoveUnknownOption", {"remove", "--id3v3", "FILE"}},
        TUsageCase{"RemoveFlagWithValue", {"remove", "--id3v1=yes", "FILE"}},
        TUsageCase{"CoverWithoutOut", {"cover", "FILE"}},
        TUsageCase{"CoverTooMany", {"cover", "FILE", "x", "y"}},
        TUsageCase{"RenameWithoutMask", {"rename", "FILE"}},
        TUsageCase{"RenameMaskWithoutValue", {"rename", "FILE", "--mask"}},
        TUsageCase{"RenameBadTrackFormat",
                   {"rename", "--mask", "x", "--track-format", "XXXXX", "FILE"}},
        TUsageCase{"RenameUnknownOption", {"rename", "--mask", "x", "--force", "FILE"}},
        TUsageCase{"RenameWithoutFile", {"rename", "--mask", "x"}},
        TUsageCase{"BatchUnknownField", {"batch", "--Bogus", "b", "FILE"}},
        TUsageCase{"BatchFixedAndRunningTrack",
                   {"batch", "--Track2", "1", "--track-from", "2", "FILE"}},
        TUsageCase{"BatchTrackFromZero", {"batch", "--track-from", "0", "FILE"}},
        TUsageCase{"BatchStepNotANumber", {"batch", "--track-step", "2x", "FILE"}},
        TUsageCase{"BatchBadTrackFormat", {"batch", "--track-format", "Y", "FILE"}},
        TUsageCase{"BatchRemovedTagWithField",
                   {"batch", "--remove-id3v2", "--Title2", "t", "FILE"}},
        TUsageCase{"BatchRemovedTagWithNumbering",
                   {"batch", "--remove-id3v2", "--track-step", "1", "FILE"}},
        TUsageCase{"BatchRemoveWithValue", {"batch", "--remove-id3v1=yes", "FILE"}},
        TUsageCase{"BatchMissingPicture", {"batch", "--CoverFile", "/no/such.png", "FILE"}},
        TUsageCase{"BatchWithoutFile", {"batch", "--Title", "%F"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Without arguments: the usage line (the help's own first line) and where to
// look further, not the whole help, on standard error.
TEST_F(TagToolTest, NoArgumentsGiveTheUsageLineAndPointToTheHelp) {
  // Without arguments, the usage line goes to standard error with status 2.
  TRun r = RunTool({});
  EXPECT_EQ(r.Status, 2);
  EXPECT_TRUE(r.Out.empty()) << r.Out;
  const std::string usage = "Usage: lorvane-tag COMMAND [OPTIONS] FILE...\n";
  EXPECT_EQ(r.Err, usage + "Try 'lorvane-tag --help'.\n");
  // The usage line is also the first line of --help.
  EXPECT_EQ(RunTool({"--help"}).Out.rfind(usage, 0), 0u);
}

// After "--", a file literally named "--json" is taken as a file.
TEST_F(TagToolTest, DoubleDashMakesTheRestFiles) {
  std::string dashed = FDir.Write("--json", TaggedFile());
  TRun r = RunTool({"info", "--json", "--", dashed});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Text(TJsonLine::Parse(Lines(r.Out).at(0)), "FileName"), dashed);
}

// The full help and "set --help" both mention each command, option and example.
TEST_F(TagToolTest, HelpDocumentsEveryCommand) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"set", "--help"}}) {
    TRun r = RunTool(args);
    EXPECT_EQ(r.Status, 0);
    for (const char* word :
         {"info", "--json", "set --FIELD VALUE", "remove", "--id3v1", "--id3v2", "cover FILE OUT",
          "Title2", "CoverFile", "Genre", "--version", "rename --mask MASK", "--track-format",
          "--replace", "%T", "batch", "--track-from", "--remove-id3v2", "--Lyric2 %F.lrc"})
      EXPECT_NE(r.Out.find(word), std::string::npos) << word;
  }
  TRun v = RunTool({"--version"});
  EXPECT_EQ(v.Status, 0);
  // The version line starts with the tool's name.
  EXPECT_EQ(v.Out.rfind("lorvane-tag ", 0), 0u) << v.Out;
}

}  // namespace
