// What ID3v2 frames mean: text in its four encodings, comments and lyrics,
// the front cover, and writing the fields back into a tag without disturbing
// the frames the program does not manage. Tags are built in memory.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Mp3Builder.h"
#include "TestSupport.h"
#include "model/ID3v2Frames.h"
#include "util/FileIO.h"

using namespace std::string_literals;

namespace {

// UTF-16 byte order marks: FF FE marks little-endian and FE FF big-endian. Tests put one in front
// of Utf16Bytes output wherever an encoding 1 string needs its own mark, once for each value or
// description.
const std::string LeBom = "\xFF\xFE";
const std::string BeBom = "\xFE\xFF";

// Builds a frame held wholly in memory. BodySize equals the body's length, unlike the PictureRef
// test below, which sets a larger BodySize to stand for a body still in the source. Flags default
// to 0, so a frame carries no status or format flags unless a case asks for them.
TID3v2Frame Frame(std::string_view id, std::string body, uint16_t flags = 0) {
  TID3v2Frame f;
  f.Id = std::string(id);
  f.Flags = flags;
  // The size is taken before the move on the next line, because a moved-from string is left in an
  // unspecified state.
  f.BodySize = static_cast<uint32_t>(body.size());
  f.Body = std::move(body);
  return f;
}

// Only Version and Frames are set; every other member of the tag keeps its default, which is all
// these in-memory tests need.
TID3v2Tag Tag(int version, std::vector<TID3v2Frame> frames) {
  TID3v2Tag tag;
  tag.Version = version;
  tag.Frames = std::move(frames);
  return tag;
}

// ReadID3v2Fields fills the fields and the cover in one call. This wrapper keeps the fields and
// drops the cover; ReadCover below does the reverse with the same call.
TID3v2Fields ReadFields(const TID3v2Tag& tag) {
  TID3v2Fields fields;
  TPictureRef cover;
  ReadID3v2Fields(tag, fields, cover);
  return fields;
}

TPictureRef ReadCover(const TID3v2Tag& tag) {
  TID3v2Fields fields;
  TPictureRef cover;
  ReadID3v2Fields(tag, fields, cover);
  return cover;
}

// TID3v2Fields is indexed by the enum's integer value, so each TTag2Field names exactly one slot.
// Get and Set keep that cast in one place for the tests.
const std::string& Get(const TID3v2Fields& fields, TTag2Field f) {
  return fields[static_cast<size_t>(f)];
}
void Set(TID3v2Fields& fields, TTag2Field f, std::string v) {
  fields[static_cast<size_t>(f)] = std::move(v);
}

// Frame ids in tag order. Comparing them shows which frames a write kept, removed or appended, and
// in what order.
std::vector<std::string> Ids(const TID3v2Tag& tag) {
  std::vector<std::string> ids;
  for (const auto& f : tag.Frames) ids.push_back(f.Id);
  return ids;
}

// Compares id, flags and body only. BodySize and BodyOffset are not checked, and the id is
// streamed into the flag and body failures so a loop over frames shows which one differs.
void ExpectSameFrame(const TID3v2Frame& actual, const TID3v2Frame& expected) {
  EXPECT_EQ(actual.Id, expected.Id);
  EXPECT_EQ(actual.Flags, expected.Flags) << actual.Id;
  EXPECT_EQ(actual.Body, expected.Body) << actual.Id;
}

// ---------------------------------------------------------------------------
// Text bodies

struct TTextRow {
  // One decoding case: Body is a whole text frame body, encoding byte first, and Expected is the
  // UTF-8 the decoder should return.
  std::string Name;
  std::string Body;
  std::string Expected;
};
// gtest calls PrintTo to show a parameter. Printing only the name keeps failure output readable
// instead of dumping raw encoded bytes.
void PrintTo(const TTextRow& row, std::ostream* os) {
  *os << row.Name;
}

class DecodeTextBodyTest : public testing::TestWithParam<TTextRow> {};

// The rows below cover each of the four encoding bytes, terminators and multi-value bodies.
TEST_P(DecodeTextBodyTest, GivesTheTextAsUtf8) {
  EXPECT_EQ(DecodeTextBody(GetParam().Body), GetParam().Expected);
}

// Encoding 0 is read as GBK when the bytes form GBK, else as Latin-1, so 0xE9 gives "café".
// Encoding 1 follows its byte order mark and, without one, reads big-endian. Encoding 2 is
// big-endian with no mark, and encoding 3 is UTF-8. A trailing terminator is dropped,
// zero-separated values are joined with " / ", and a body with only the encoding byte or no bytes
// at all gives "". RowName builds each instance's name from Name.
INSTANTIATE_TEST_SUITE_P(
    Encodings, DecodeTextBodyTest,
    testing::Values(
        TTextRow{"Ascii", TextBody(0, "Hello"), "Hello"},
        TTextRow{"GbkUnderEncodingZero", TextBody(0, GbkZhongWen), "中文"},
        TTextRow{"Latin1WhenNotGbk", TextBody(0, "caf\xE9"), "café"},
        TTextRow{"TerminatingZeroDropped", TextBody(0, "AB\0"s), "AB"},
        TTextRow{"Utf16LittleEndianBom", TextBody(1, LeBom + Utf16Bytes(u"中文")), "中文"},
        TTextRow{"Utf16BigEndianBom", TextBody(1, BeBom + Utf16Bytes(u"中文", true)), "中文"},
        TTextRow{"Utf16TerminatorDropped", TextBody(1, LeBom + Utf16Bytes(u"AB") + "\0\0"s), "AB"},
        // 'A' then U+0100 is 41 00 00 01: the zero pair straddles two characters.
        TTextRow{"Utf16UnalignedZerosAreText", TextBody(1, LeBom + Utf16Bytes(u"A\u0100")),
                 "A\u0100"},
        TTextRow{"Utf16BigEndianWithoutBom", TextBody(2, Utf16Bytes(u"é中", true)), "é中"},
        TTextRow{"Utf16WithoutBomBigEndianGuessed", TextBody(1, Utf16Bytes(u"Abc", true)), "Abc"},
        TTextRow{"Utf8", TextBody(3, "中文\0"s), "中文"},
        TTextRow{"ValuesJoined", TextBody(3, "Rock\0Pop\0"s), "Rock / Pop"},
        TTextRow{"Utf16ValuesEachWithBom",
                 TextBody(1, LeBom + Utf16Bytes(u"A") + "\0\0"s + LeBom + Utf16Bytes(u"B")),
                 "A / B"},
        TTextRow{"EncodingByteOnly", TextBody(3, ""), ""}, TTextRow{"EmptyBody", "", ""}),
    RowName<TTextRow>);

// One encoding case: UTF-8 input text, the tag version to write for, and the exact body bytes
// expected.
struct TEncodeRow {
  std::string Name;
  std::string Text;
  int Version;
  std::string Expected;
};
void PrintTo(const TEncodeRow& row, std::ostream* os) {
  *os << row.Name;
}

class EncodeTextBodyTest : public testing::TestWithParam<TEncodeRow> {};

// Checks the exact bytes and then decodes them again, so each encoding the writer picks must also
// be one the reader turns back into the same UTF-8.
TEST_P(EncodeTextBodyTest, PicksTheEncodingAndReadsBack) {
  const auto& row = GetParam();
  const std::string body = EncodeTextBody(row.Text, row.Version);
  EXPECT_EQ(body, row.Expected);
  EXPECT_EQ(DecodeTextBody(body), row.Text);
}

// ASCII is written as encoding 0 in v2.3 and v2.4. Other text is written as encoding 1 with a
// little-endian byte order mark in v2.2 and v2.3, and as encoding 3 in v2.4, where "中文" is the
// byte 0x03 followed by its UTF-8 bytes unchanged.
INSTANTIATE_TEST_SUITE_P(
    Versions, EncodeTextBodyTest,
    testing::Values(
        TEncodeRow{"AsciiV3", "abc", 3, "\0abc"s}, TEncodeRow{"AsciiV4", "abc", 4, "\0abc"s},
        TEncodeRow{"ChineseV3IsUtf16", "中文", 3, "\x01"s + LeBom + Utf16Bytes(u"中文")},
        TEncodeRow{"ChineseV2IsUtf16", "中文", 2, "\x01"s + LeBom + Utf16Bytes(u"中文")},
        TEncodeRow{"ChineseV4IsUtf8", "中文", 4, "\x03中文"s},
        // Not written as encoding 0 although ISO-8859-1 has it.
        TEncodeRow{"Latin1LetterV3IsUtf16", "é", 3, "\x01"s + LeBom + Utf16Bytes(u"é")}),
    RowName<TEncodeRow>);

// URL frames have no encoding byte. The body is read as Latin-1 up to the first zero, so trailing
// zeros vanish and 0xE9 comes back as the UTF-8 "é".
TEST(UrlBodyTest, ReadsLatin1UpToTheTerminator) {
  EXPECT_EQ(DecodeUrlBody("http://a.example/\0\0"s), "http://a.example/");
  EXPECT_EQ(DecodeUrlBody("http://a.example/caf\xE9"), "http://a.example/café");
}

// "例" is E4 BE 8B in UTF-8 and lies outside Latin-1, so each byte is written as a %XX escape. "é"
// fits Latin-1 and becomes the single byte E9.
TEST(UrlBodyTest, WritesCharactersBeyondLatin1PercentEncoded) {
  const std::string body = EncodeUrlBody("http://例.cn/é");
  EXPECT_EQ(body, "http://%E4%BE%8B.cn/\xE9");
  // Reading does not undo the escapes: the decoded URL keeps "%E4%BE%8B" rather than returning
  // "例".
  EXPECT_EQ(DecodeUrlBody(body), "http://%E4%BE%8B.cn/é");
}

TEST(UrlBodyTest, BytesThatAreNoCharacterArePercentEncodedAsTheyAre) {
  // An overlong form must not become a byte of its own choosing: "\xC0\x80"
  // would be a zero byte, which ends the URL for every reader.
  EXPECT_EQ(EncodeUrlBody("a\xC0\x80z\xC1\xBF"), "a%C0%80z%C1%BF");
  // A sequence cut short (E4 B8 before "z"), a surrogate encoded in UTF-8 (ED A0 80) and a lone FF
  // are each escaped byte by byte, just as the overlong forms above are.
  EXPECT_EQ(EncodeUrlBody("a\xE4\xB8z\xED\xA0\x80\xFF"), "a%E4%B8z%ED%A0%80%FF");
  // After a round trip the escapes stay as text, and no zero byte appears anywhere in the body.
  EXPECT_EQ(DecodeUrlBody(EncodeUrlBody("x\xC0\x80y")), "x%C0%80y");
}

// ---------------------------------------------------------------------------
// Reading fields

struct TFieldRow {
  // One reading case: the frames of a single tag, the field to read from them, and the value
  // expected for that field.
  std::string Name;
  int Version;
  std::vector<TID3v2Frame> Frames;
  TTag2Field Field;
  std::string Expected;
};
void PrintTo(const TFieldRow& row, std::ostream* os) {
  *os << row.Name;
}

class ReadFieldTest : public testing::TestWithParam<TFieldRow> {};

// Each row reads every field from its tag but checks only the one it names.
TEST_P(ReadFieldTest, TakesTheValueFromTheRightFrame) {
  const auto& row = GetParam();
  EXPECT_EQ(Get(ReadFields(Tag(row.Version, row.Frames)), row.Field), row.Expected);
}

// A UTF-16LE description with its byte order mark. It gives one lyrics frame below a non-empty
// description in encoding 1.
const std::string NotesUtf16 = LeBom + Utf16Bytes(u"Notes");

// A later frame with the same id replaces an earlier value, but an empty one leaves it in place,
// and this holds for URLs too. With TDRC "2001-02-03" before TYER "1999" the year is "1999"; TDRC
// alone, "2021-05-03T10:00", gives "2021". The v2.2 ids TYE, TT2 and COM fill the same fields. In
// v2.3, a frame flagged 0x0080 is not read, and the flag 0x0020 makes the reader skip one leading
// byte. In v2.4, the flag 0x0001 makes it skip four leading bytes. Lyrics whose description starts
// "iTun" are still read.
INSTANTIATE_TEST_SUITE_P(
    Frames, ReadFieldTest,
    testing::Values(
        TFieldRow{"LaterEmptyDuplicateKeepsValue",
                  3,
                  {Frame("TIT2", TextBody(0, "A")), Frame("TIT2", TextBody(0, ""))},
                  TTag2Field::Title2,
                  "A"},
        TFieldRow{"LaterDuplicateWins",
                  3,
                  {Frame("TIT2", TextBody(0, "A")), Frame("TPE1", TextBody(0, "x")),
                   Frame("TIT2", TextBody(0, "B"))},
                  TTag2Field::Title2,
                  "B"},
        TFieldRow{"LaterUrlWinsButAnEmptyOneDoesNot",
                  4,
                  {Frame("WOAR", "http://a.example/"), Frame("WOAR", "http://b.example/"),
                   Frame("WOAR", "")},
                  TTag2Field::ArtistWebpage2,
                  "http://b.example/"},
        TFieldRow{"LaterTyerWinsOverEarlier",
                  3,
                  {Frame("TYER", TextBody(0, "1999")), Frame("TYER", TextBody(0, "2001"))},
                  TTag2Field::Year2,
                  "2001"},
        TFieldRow{"EmptyFrameBeforeValue",
                  3,
                  {Frame("TIT2", TextBody(0, "")), Frame("TIT2", TextBody(0, "B"))},
                  TTag2Field::Title2,
                  "B"},
        TFieldRow{"YearFromTyer",
                  3,
                  {Frame("TDRC", TextBody(0, "2001-02-03")), Frame("TYER", TextBody(0, "1999"))},
                  TTag2Field::Year2,
                  "1999"},
        TFieldRow{"YearFromTdrc",
                  4,
                  {Frame("TDRC", TextBody(3, "2021-05-03T10:00"))},
                  TTag2Field::Year2,
                  "2021"},
        TFieldRow{"YearV22", 2, {Frame("TYE", TextBody(0, "1987"))}, TTag2Field::Year2, "1987"},
        TFieldRow{"TitleV22",
                  2,
                  {Frame("TT2", TextBody(1, LeBom + Utf16Bytes(u"中文")))},
                  TTag2Field::Title2,
                  "中文"},
        TFieldRow{"UrlTerminatorDropped",
                  3,
                  {Frame("WOAR", "http://artist.example/\0"s)},
                  TTag2Field::ArtistWebpage2,
                  "http://artist.example/"},
        TFieldRow{"CompressedFrameNotRead",
                  3,
                  {Frame("TIT2", "\0\0\0\x10xx"s, 0x0080), Frame("TIT2", TextBody(0, "Plain"))},
                  TTag2Field::Title2,
                  "Plain"},
        TFieldRow{"GroupingByteSkipped",
                  3,
                  {Frame("TIT2", "\x07"s + TextBody(0, "Grouped"), 0x0020)},
                  TTag2Field::Title2,
                  "Grouped"},
        TFieldRow{"V24DataLengthIndicatorSkipped",
                  4,
                  {Frame("TIT2", "\0\0\0\x04"s + TextBody(0, "abc"), 0x0001)},
                  TTag2Field::Title2,
                  "abc"},
        // Comments: an empty description wins; else the first not from iTunes.
        TFieldRow{"CommentEmptyDescriptionWins",
                  3,
                  {Frame("COMM", LangTextBody(0, "eng", "iTunNORM", " 000001")),
                   Frame("COMM", LangTextBody(0, "eng", "Notes", "other")),
                   Frame("COMM", LangTextBody(0, "eng", "", "main"))},
                  TTag2Field::Comment2,
                  "main"},
        TFieldRow{"CommentITunesSkipped",
                  3,
                  {Frame("COMM", LangTextBody(0, "eng", "iTunNORM", " 000001")),
                   Frame("COMM", LangTextBody(0, "eng", "Notes", "other"))},
                  TTag2Field::Comment2,
                  "other"},
        TFieldRow{"CommentLaterOfTwoEmptyDescriptionsWins",
                  3,
                  {Frame("COMM", LangTextBody(0, "eng", "", "first")),
                   Frame("COMM", LangTextBody(0, "eng", "Notes", "other")),
                   Frame("COMM", LangTextBody(0, "chi", "", "second"))},
                  TTag2Field::Comment2,
                  "second"},
        TFieldRow{"CommentOnlyITunes",
                  3,
                  {Frame("COMM", LangTextBody(0, "eng", "iTunSMPB", " 00000000"))},
                  TTag2Field::Comment2,
                  ""},
        TFieldRow{"CommentEmptyTextDoesNotHideLater",
                  3,
                  {Frame("COMM", LangTextBody(0, "eng", "", "")),
                   Frame("COMM", LangTextBody(0, "eng", "", "later"))},
                  TTag2Field::Comment2,
                  "later"},
        TFieldRow{"CommentTerminatingZeroDropped",
                  3,
                  {Frame("COMM", LangTextBody(0, "eng", "", "hi\0"s))},
                  TTag2Field::Comment2,
                  "hi"},
        // The description U+0100 is 00 01 in UTF-16LE: one zero byte is no terminator.
        TFieldRow{"CommentUtf16DescriptionEndsAtAlignedZeros",
                  3,
                  {Frame("COMM", LangTextBody(1, "eng", LeBom + Utf16Bytes(u"\u0100"),
                                              LeBom + Utf16Bytes(u"你好"))),
                   Frame("COMM", LangTextBody(1, "eng", LeBom, LeBom + Utf16Bytes(u"空")))},
                  TTag2Field::Comment2,
                  "空"},
        TFieldRow{"CommentUtf16BigEndian",
                  3,
                  {Frame("COMM", LangTextBody(2, "chi", "", Utf16Bytes(u"中文", true)))},
                  TTag2Field::Comment2,
                  "中文"},
        TFieldRow{"CommentGbk",
                  3,
                  {Frame("COMM", LangTextBody(0, "chi", "", GbkZhongWen))},
                  TTag2Field::Comment2,
                  "中文"},
        TFieldRow{"CommentV22",
                  2,
                  {Frame("COM", LangTextBody(0, "eng", "", "old"))},
                  TTag2Field::Comment2,
                  "old"},
        // Lyrics: an empty description wins; else the last one.
        TFieldRow{"LyricsWithDescriptionWhenNoEmpty",
                  3,
                  {Frame("USLT", LangTextBody(0, "deu", "Zweite", "lalala")),
                   Frame("USLT", LangTextBody(1, "eng", NotesUtf16, LeBom + Utf16Bytes(u"la la")))},
                  TTag2Field::Lyric2,
                  "la la"},
        TFieldRow{"LyricsEmptyDescriptionWins",
                  3,
                  {Frame("USLT", LangTextBody(0, "eng", "Verse", "first")),
                   Frame("USLT", LangTextBody(0, "eng", "", "plain"))},
                  TTag2Field::Lyric2,
                  "plain"},
        TFieldRow{"LyricsITunNotSkipped",
                  3,
                  {Frame("USLT", LangTextBody(0, "eng", "iTunes", "words"))},
                  TTag2Field::Lyric2,
                  "words"}),
    RowName<TFieldRow>);

// ---------------------------------------------------------------------------
// The front cover

const std::string Jpeg = "\xFF\xD8\xFF\xE0jpeg-bytes\0\0zero"s;
// Each picture starts with its format's well-known signature. Jpeg also holds zero bytes, so a
// reader that stopped at a zero would return a short picture.
const std::string Png = "\x89PNG\r\n\x1A\npng-bytes"s;

// FrameIndex is the position in tag.Frames of the picture expected as the cover. It is checked
// only when Present is true.
struct TCoverRow {
  std::string Name;
  int Version;
  std::vector<TID3v2Frame> Frames;
  bool Present;
  std::string Mime;
  std::string Data;
  size_t FrameIndex;
};
void PrintTo(const TCoverRow& row, std::ostream* os) {
  *os << row.Name;
}

class FrontCoverTest : public testing::TestWithParam<TCoverRow> {};

TEST_P(FrontCoverTest, FindsTheFrontCover) {
  const auto& row = GetParam();
  // The reader returns at most one picture, chosen by type, format and position in the tag.
  const TPictureRef cover = ReadCover(Tag(row.Version, row.Frames));
  ASSERT_EQ(cover.Present, row.Present);
  if (!row.Present) return;
  EXPECT_EQ(cover.Mime, row.Mime);
  // The extension follows the normalised MIME: "image/png" gives ".png" and every other cover in
  // these rows, all JPEG, gives ".jpg".
  EXPECT_EQ(cover.Extension, row.Mime == "image/png" ? ".png" : ".jpg");
  EXPECT_EQ(cover.FrameIndex, row.FrameIndex);
  // These frames hold their whole bodies and the source is empty, so the expected data can only
  // come from the frame held in memory.
  TMemorySource none("");
  EXPECT_EQ(LoadPicture(none, cover), row.Data);
}

// APIC with a UTF-16 description "Ā" (00 01 in UTF-16LE): one zero byte is no terminator.
const std::string Utf16DescribedApic =
    "\x01image/png\0\x03"s + LeBom + Utf16Bytes(u"\u0100") + "\0\0"s + Png;

// Picture type 3 is the front cover, 4 the back cover and 0 "other". The last front cover wins: of
// PNG front at 0, JPEG front at 1 and PNG other at 2, the JPEG at 1 is chosen. With no front
// cover, a type 0 picture stands in, and the later of two wins. A lone back cover gives none. GIF
// is never taken, the MIME is matched in any case, with "IMAGE/JPG" coming back as "image/jpeg".
// The v2.2 PIC frame's "PNG" maps to "image/png", and a body that ends after the MIME gives no
// cover.
INSTANTIATE_TEST_SUITE_P(
    Pictures, FrontCoverTest,
    testing::Values(
        TCoverRow{"FrontJpeg",
                  3,
                  {Frame("APIC", ApicBody("image/jpeg", 3, "", Jpeg))},
                  true,
                  "image/jpeg",
                  Jpeg,
                  0},
        TCoverRow{"BackCoverOnly",
                  3,
                  {Frame("APIC", ApicBody("image/jpeg", 4, "", Jpeg))},
                  false,
                  "",
                  "",
                  0},
        TCoverRow{"GifIgnoredOtherPngTaken",
                  3,
                  {Frame("APIC", ApicBody("image/gif", 3, "", "GIF89a")),
                   Frame("APIC", ApicBody("image/png", 0, "", Png))},
                  true,
                  "image/png",
                  Png,
                  1},
        TCoverRow{"FrontPreferredOverOther",
                  4,
                  {Frame("APIC", ApicBody("image/jpeg", 0, "", Jpeg)),
                   Frame("APIC", ApicBody("image/png", 3, "", Png))},
                  true,
                  "image/png",
                  Png,
                  1},
        TCoverRow{"LaterFrontCoverWins",
                  3,
                  {Frame("APIC", ApicBody("image/png", 3, "", Png)),
                   Frame("APIC", ApicBody("image/jpeg", 3, "", Jpeg)),
                   Frame("APIC", ApicBody("image/png", 0, "", Png))},
                  true,
                  "image/jpeg",
                  Jpeg,
                  1},
        TCoverRow{"LaterOtherPictureStandsIn",
                  4,
                  {Frame("APIC", ApicBody("image/png", 0, "", Png)),
                   Frame("APIC", ApicBody("image/jpeg", 0, "", Jpeg))},
                  true,
                  "image/jpeg",
                  Jpeg,
                  1},
        TCoverRow{"MimeInAnyCase",
                  3,
                  {Frame("APIC", ApicBody("IMAGE/JPG", 3, "", Jpeg))},
                  true,
                  "image/jpeg",
                  Jpeg,
                  0},
        TCoverRow{"DescriptionReadByItsLength",
                  3,
                  {Frame("APIC", ApicBody("image/jpeg", 3, "Front cover art", Jpeg))},
                  true,
                  "image/jpeg",
                  Jpeg,
                  0},
        TCoverRow{"Utf16DescriptionEndsAtAlignedZeros",
                  3,
                  {Frame("APIC", Utf16DescribedApic)},
                  true,
                  "image/png",
                  Png,
                  0},
        TCoverRow{
            "V22PicPng", 2, {Frame("PIC", PicBody("PNG", 3, "", Png))}, true, "image/png", Png, 0},
        TCoverRow{"V22PicGifIgnored",
                  2,
                  {Frame("PIC", PicBody("GIF", 3, "", "GIF89a"))},
                  false,
                  "",
                  "",
                  0},
        TCoverRow{"TruncatedHeaderIgnored", 3, {Frame("APIC", "\0image/jpeg"s)}, false, "", "", 0}),
    RowName<TCoverRow>);

// A picture read without its body: only its first bytes are in memory, the rest
// is read from the source when asked for.
TEST(PictureRefTest, LoadsABodyThatWasNotReadFromTheSource) {
  // The whole APIC body as it sits in the file. Only its first 20 bytes go into the frame.
  const std::string body = ApicBody("image/jpeg", 3, "cover", Jpeg);
  const int64_t bodyOffset = 37;
  TID3v2Frame frame = Frame("APIC", body.substr(0, 20));
  // BodyOffset and the full BodySize describe where the body lies in the source, although Body
  // holds only a prefix.
  frame.BodyOffset = bodyOffset;
  frame.BodySize = static_cast<uint32_t>(body.size());
  const TID3v2Tag tag = Tag(3, {Frame("TIT2", TextBody(0, "t")), frame});

  const TPictureRef cover = ReadCover(tag);
  ASSERT_TRUE(cover.Present);
  // Index 1 because the TIT2 frame comes first.
  EXPECT_EQ(cover.FrameIndex, 1u);
  // The JPEG data is the tail of the APIC body, so it starts the body's header length, which is
  // body size minus data size, after bodyOffset.
  EXPECT_EQ(cover.DataOffset, bodyOffset + static_cast<int64_t>(body.size() - Jpeg.size()));
  EXPECT_EQ(cover.DataSize, Jpeg.size());

  // The filler, then the body at offset 37, then trailing bytes, so the picture does not end at
  // the file's end.
  const std::string file = std::string(bodyOffset, 'x') + body + "after";
  TMemorySource source(file, "song.mp3");
  EXPECT_EQ(LoadPicture(source, cover), Jpeg);

  // Jpeg is 20 bytes long, so this drops 20 bytes: the 5 of "after" and the last 15 of the
  // picture. The cover now ends past the end of the source.
  TMemorySource cut(file.substr(0, file.size() - 10 - Jpeg.size() / 2), "cut.mp3");
  // A short read is expected to throw eFileError, not return partial data, and its message is
  // expected to contain the source's name.
  try {
    LoadPicture(cut, cover);
    FAIL() << "a picture past the end of the file loaded";
  } catch (const eFileError& e) {
    EXPECT_NE(std::string(e.what()).find("cut.mp3"), std::string::npos) << e.what();
  }
}

// The listing reads large picture frames without their bodies; it must take
// the same frames for the cover as a whole read does.
TEST(PictureRefTest, ListingAndWholeReadJudgeAPictureAlike) {
  // Over 9000 bytes of picture data, so each frame is large for the listing read described above.
  const std::string big = Jpeg + std::string(9000, 'J');
  struct TCase {
    const char* Name;
    std::string Body;
    bool Cover;
  };
  // A 300-byte description lies past any small prefix a listing keeps in memory. A description
  // with no terminator, or one ID3v2PictureFieldsMax bytes long, means no cover for either read,
  // and so does a MIME with no terminator.
  const TCase cases[] = {
      {"Plain", ApicBody("image/jpeg", 3, "", big), true},
      {"DescriptionPastThePreview", ApicBody("image/jpeg", 3, std::string(300, 'd'), big), true},
      {"DescriptionWithoutTerminator", "\0image/jpeg\0\x03"s + std::string(9000, 'd'), false},
      {"DescriptionEndsAfterTheLimit",
       ApicBody("image/jpeg", 3, std::string(ID3v2PictureFieldsMax, 'd'), big), false},
      {"MimeWithoutTerminator", "\0image/jpeg"s + std::string(9000, 'm'), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Serialises a whole v2.3 tag holding one APIC frame, followed by bytes that stand for the
    // audio.
    const std::string bytes = ID3v2Tag(3, ID3v2Frame(3, "APIC", c.Body)) + "audio";
    // Two separate sources, so neither read disturbs the position of the other.
    TMemorySource whole(bytes), listing(bytes);
    const TPictureRef byWhole = ReadCover(ReadID3v2Tag(whole, TID3v2Load::Everything));
    const TPictureRef byListing = ReadCover(ReadID3v2Tag(listing, TID3v2Load::SkipLargeBodies));
    EXPECT_EQ(byWhole.Present, c.Cover);
    EXPECT_EQ(byListing.Present, c.Cover);
    if (c.Cover) {
      // When both find a cover, both must load the same bytes, even though the listing fetches
      // them from its source by offset.
      EXPECT_EQ(LoadPicture(listing, byListing), LoadPicture(whole, byWhole));
    }
  }
}

// ---------------------------------------------------------------------------
// Writing fields back

// A v2.3 tag as another tagger leaves it: UTF-16 texts, flags, frames the
// program does not manage, two comments, two pictures.
TID3v2Tag RichTag() {
  // Indices later tests rely on: 0 TIT2 in UTF-16, 1 TPE1 with flag 0x2000, 2 TXXX, 3 PRIV, 4 the
  // iTunNORM comment, 5 the main comment, 6 the German note, 7 the back cover, 8 TYER, 9 the front
  // cover, 10 TPOS, 11 TENC with flag 0x4000.
  return Tag(3, {
                    Frame("TIT2", TextBody(1, LeBom + Utf16Bytes(u"Song\0"s))),
                    Frame("TPE1", TextBody(0, "Artist"), 0x2000),
                    Frame("TXXX", TextBody(0, "MOOD\0calm"s)),
                    Frame("PRIV", "owner\0\x01\x02\x03"s),
                    Frame("COMM", LangTextBody(0, "eng", "iTunNORM", " 0000")),
                    Frame("COMM", LangTextBody(0, "eng", "", "main comment")),
                    Frame("COMM", LangTextBody(0, "deu", "Notiz", "zweite")),
                    Frame("APIC", ApicBody("image/png", 4, "back", Png)),
                    Frame("TYER", TextBody(0, "1999")),
                    Frame("APIC", ApicBody("image/jpeg", 3, "", Jpeg)),
                    Frame("TPOS", TextBody(0, "1/2")),
                    Frame("TENC", TextBody(0, "enc"), 0x4000),
                });
}

// Writing back the values just read must leave every frame byte for byte, the UTF-16 title
// included. A frame is rewritten only when its field's value differs. In v2.4 any rewrite would
// show, because its non-ASCII text would become UTF-8.
TEST(ApplyFieldsTest, UnchangedFieldsLeaveEveryFrameAsItWas) {
  for (int version : {3, 4}) {
    SCOPED_TRACE(version);
    TID3v2Tag original = RichTag();
    original.Version = version;
    TID3v2Tag tag = original;
    // Fields are read from the original and applied to a copy, so the comparison below has an
    // untouched reference.
    ApplyID3v2Fields(tag, ReadFields(original));
    ASSERT_EQ(Ids(tag), Ids(original));
    for (size_t i = 0; i < tag.Frames.size(); ++i)
      ExpectSameFrame(tag.Frames[i], original.Frames[i]);
  }
}

TEST(ApplyFieldsTest, ChangedFieldRewritesItsFrameInPlace) {
  const TID3v2Tag original = RichTag();
  TID3v2Fields fields = ReadFields(original);
  Set(fields, TTag2Field::Title2, "New title");
  Set(fields, TTag2Field::Comment2, "新评论");
  Set(fields, TTag2Field::Artist2, "Other");
  TID3v2Tag tag = original;
  ApplyID3v2Fields(tag, fields);

  ASSERT_EQ(Ids(tag), Ids(original));
  // "New title" is ASCII, so the rewrite uses encoding 0 even though the old title frame was
  // UTF-16.
  EXPECT_EQ(tag.Frames[0].Body, "\0New title"s);
  EXPECT_EQ(tag.Frames[1].Body, "\0Other"s);
  EXPECT_EQ(tag.Frames[1].Flags, 0x2000) << "status flags stay";
  // The comment keeps its language and (empty) description; Chinese goes as UTF-16.
  EXPECT_EQ(tag.Frames[5].Body,
            "\x01"
            "eng"s +
                LeBom + "\0\0"s + LeBom + Utf16Bytes(u"新评论"));
  // Every frame whose field did not change stays as it was, including PRIV, TXXX and the iTunNORM
  // comment, which no field maps to.
  for (size_t i : {2, 3, 4, 6, 7, 8, 9, 10, 11}) ExpectSameFrame(tag.Frames[i], original.Frames[i]);
  // After a write, every frame is expected to report IsComplete.
  for (const auto& f : tag.Frames) EXPECT_TRUE(f.IsComplete());
  // A rewritten body brings BodySize up to date with the new length.
  EXPECT_EQ(tag.Frames[0].BodySize, tag.Frames[0].Body.size());

  // The tag reads back as exactly the fields written. The cover stays at index 9 because the write
  // neither added nor removed a frame.
  EXPECT_EQ(ReadFields(tag), fields);
  EXPECT_EQ(ReadCover(tag).FrameIndex, 9u);
}

TEST(ApplyFieldsTest, CommentWithDescriptionKeepsItWhenRewritten) {
  // The only comment carries a description, so reading picks it and the rewrite must keep both its
  // language and its description.
  TID3v2Tag tag = Tag(4, {Frame("COMM", LangTextBody(0, "deu", "Notiz", "alt"))});
  TID3v2Fields fields = ReadFields(tag);
  Set(fields, TTag2Field::Comment2, "neu 中");
  ApplyID3v2Fields(tag, fields);
  ASSERT_EQ(Ids(tag), std::vector<std::string>{"COMM"});
  // In v2.4 the non-ASCII text is written as encoding 3, and "deu" and "Notiz" are kept.
  EXPECT_EQ(tag.Frames[0].Body,
            "\x03"
            "deuNotiz\0neu 中"s);
}

TEST(ApplyFieldsTest, RewrittenFrameDropsFormatFlags) {
  // 0x0020 marks the leading 0x07 as a grouping byte, and 0x2000 is a status flag.
  TID3v2Tag tag = Tag(3, {Frame("TIT2", "\x07"s + TextBody(0, "Grouped"), 0x2020)});
  TID3v2Fields fields = ReadFields(tag);
  Set(fields, TTag2Field::Title2, "Plain");
  ApplyID3v2Fields(tag, fields);
  // The rewrite drops the format flag with its extra byte and keeps the status flag: 0x2020
  // becomes 0x2000.
  EXPECT_EQ(tag.Frames[0].Flags, 0x2000);
  EXPECT_EQ(tag.Frames[0].Body, "\0Plain"s);
}

TEST(ApplyFieldsTest, EmptyValueRemovesOnlyThatFrame) {
  const TID3v2Tag original = RichTag();
  TID3v2Fields fields = ReadFields(original);
  // An empty value means the field's frame should go, but only the frame the value was read from.
  Set(fields, TTag2Field::Comment2, "");
  Set(fields, TTag2Field::Year2, "");
  TID3v2Tag tag = original;
  ApplyID3v2Fields(tag, fields);
  // The main comment and TYER are gone. The iTunNORM comment and the German note stay, so the note
  // moves from index 6 to index 5.
  EXPECT_EQ(Ids(tag), (std::vector<std::string>{"TIT2", "TPE1", "TXXX", "PRIV", "COMM", "COMM",
                                                "APIC", "APIC", "TPOS", "TENC"}));
  ExpectSameFrame(tag.Frames[4], original.Frames[4]);  // iTunNORM
  ExpectSameFrame(tag.Frames[5], original.Frames[6]);  // the German note
}

// Both TIT2 frames hold values, and reading picks the later one.
TEST(ApplyFieldsTest, EmptyTitleRemovesDuplicateTitleFramesToo) {
  TID3v2Tag tag = Tag(3, {Frame("TIT2", TextBody(0, "A")), Frame("TXXX", TextBody(0, "k\0v"s)),
                          Frame("TIT2", TextBody(0, "B"))});
  TID3v2Fields fields = ReadFields(tag);
  Set(fields, TTag2Field::Title2, "");
  ApplyID3v2Fields(tag, fields);
  // Every TIT2 frame goes, so the earlier "A" cannot come back as the title on the next read.
  EXPECT_EQ(Ids(tag), std::vector<std::string>{"TXXX"});
  EXPECT_EQ(Get(ReadFields(tag), TTag2Field::Title2), "");
}

// A changed field leaves no other frame behind that would show the old value,
// to this program or to others; unchanged fields keep every frame, unreadable
// ones included.
TEST(ApplyFieldsTest, ChangedFieldReplacesEveryOtherFrameOfIt) {
  using namespace ID3v2FrameFlags;
  // The same compressed-looking body serves for every unreadable frame in this test.
  const std::string compressed = "\0\0\0\x10xx"s;
  for (int version : {3, 4}) {
    SCOPED_TRACE(version);
    // v2.3 and v2.4 mark the unreadable frames with different flags. The reader skips them in
    // both.
    const uint16_t unreadable = version == 3 ? V23Compressed : V24Encrypted;
    TID3v2Tag tag =
        Tag(version, {Frame("TIT2", TextBody(0, "A")), Frame("TIT2", compressed, unreadable),
                      Frame("TPE1", compressed, unreadable), Frame("WOAR", "http://a.example/"),
                      Frame("TIT2", TextBody(0, "B")), Frame("WOAR", "http://b.example/"),
                      Frame("COMM", LangTextBody(0, "eng", "", "old one")),
                      Frame("COMM", LangTextBody(0, "eng", "Notiz", "kept")),
                      Frame("COMM", compressed, unreadable),
                      Frame("COMM", LangTextBody(0, "eng", "", "old two"))});
    TID3v2Fields fields = ReadFields(tag);
    ASSERT_EQ(Get(fields, TTag2Field::Title2), "B");
    // "old two" because it is the later of the two comments with an empty description. The "Notiz"
    // comment loses to both of them.
    ASSERT_EQ(Get(fields, TTag2Field::Comment2), "old two");
    Set(fields, TTag2Field::Title2, "C");
    Set(fields, TTag2Field::ArtistWebpage2, "http://c.example/");
    Set(fields, TTag2Field::Comment2, "new");
    ApplyID3v2Fields(tag, fields);

    // Each changed field keeps only the frame its value came from, rewritten in place: TIT2 at old
    // index 4, WOAR at 5 and COMM at 9. Its other frames go, unreadable ones included. The TPE1
    // field did not change, so its unreadable frame stays, and so does the "Notiz" comment.
    EXPECT_EQ(Ids(tag), (std::vector<std::string>{"TPE1", "TIT2", "WOAR", "COMM", "COMM"}));
    EXPECT_EQ(tag.Frames[0].Flags, unreadable) << "an unchanged field's frame stays as it was";
    EXPECT_EQ(tag.Frames[1].Body, "\0C"s);
    EXPECT_EQ(tag.Frames[2].Body, "http://c.example/");
    EXPECT_EQ(tag.Frames[3].Body, LangTextBody(0, "eng", "Notiz", "kept"));
    EXPECT_EQ(tag.Frames[4].Body, LangTextBody(0, "eng", "", "new"));
    EXPECT_EQ(ReadFields(tag), fields);
  }
}

// A field whose only frame cannot be read is empty; a new value replaces that frame.
TEST(ApplyFieldsTest, NewValueReplacesAnUnreadableFrameOfTheField) {
  // Both frames carry a flag that makes them unreadable, so their fields read as empty.
  TID3v2Tag tag = Tag(3, {Frame("TIT2", "\0\0\0\x10xx"s, ID3v2FrameFlags::V23Compressed),
                          Frame("USLT", "\0\0\0\x10xx"s, ID3v2FrameFlags::V23Encrypted)});
  TID3v2Fields fields = ReadFields(tag);
  ASSERT_EQ(Get(fields, TTag2Field::Title2), "");
  Set(fields, TTag2Field::Title2, "T");
  Set(fields, TTag2Field::Lyric2, "words");
  ApplyID3v2Fields(tag, fields);
  // The new values land in the same places, with no second TIT2 or USLT frame.
  EXPECT_EQ(Ids(tag), (std::vector<std::string>{"TIT2", "USLT"}));
  // The replacements carry no flags, so they can be read back.
  for (const auto& f : tag.Frames) EXPECT_EQ(f.Flags, 0) << f.Id;
  EXPECT_EQ(ReadFields(tag), fields);
}

TEST(ApplyFieldsTest, NewFramesFollowTheExistingOnesInFieldOrder) {
  TID3v2Tag tag = Tag(3, {Frame("TXXX", TextBody(0, "k\0v"s))});
  // fields{} starts every field empty. Empty fields add no frames to a tag that has none for them.
  TID3v2Fields fields{};
  Set(fields, TTag2Field::Comment2, "hi");
  Set(fields, TTag2Field::Encoder2, "LAME");
  Set(fields, TTag2Field::Title2, "中文");
  Set(fields, TTag2Field::Year2, "2004");
  Set(fields, TTag2Field::ArtistWebpage2, "http://a.example/");
  ApplyID3v2Fields(tag, fields);

  // New frames are appended after the existing TXXX in field order, not in the order the Set calls
  // ran.
  EXPECT_EQ(Ids(tag), (std::vector<std::string>{"TXXX", "TIT2", "TYER", "TENC", "WOAR", "COMM"}));
  // Non-ASCII text in v2.3 is written as UTF-16 with a little-endian byte order mark.
  EXPECT_EQ(tag.Frames[1].Body, "\x01"s + LeBom + Utf16Bytes(u"中文"));
  EXPECT_EQ(tag.Frames[2].Body,
            "\0"
            "2004"s);
  EXPECT_EQ(tag.Frames[3].Flags, 0x4000) << "discard TENC when the audio changes";
  EXPECT_EQ(tag.Frames[4].Body, "http://a.example/");
  // A new comment is written with language "XXX" and an empty description.
  EXPECT_EQ(tag.Frames[5].Body, "\0XXX\0hi"s);
  // Only TENC gets a flag when created. The others start with flags 0.
  for (size_t i : {1, 2, 4, 5}) EXPECT_EQ(tag.Frames[i].Flags, 0) << tag.Frames[i].Id;
  EXPECT_EQ(ReadFields(tag), fields);
}

TEST(ApplyFieldsTest, V24WritesUtf8AndTheDateFrame) {
  // In v2.4 the new year goes into TDRC instead of TYER, and non-ASCII text is written as encoding
  // 3.
  TID3v2Tag tag = Tag(4, {});
  TID3v2Fields fields{};
  Set(fields, TTag2Field::Artist2, "歌手");
  Set(fields, TTag2Field::Year2, "2004");
  Set(fields, TTag2Field::Encoder2, "enc");
  Set(fields, TTag2Field::Lyric2, "第一行\n第二行");
  ApplyID3v2Fields(tag, fields);
  EXPECT_EQ(Ids(tag), (std::vector<std::string>{"TPE1", "TDRC", "TENC", "USLT"}));
  EXPECT_EQ(tag.Frames[0].Body, "\x03歌手"s);
  EXPECT_EQ(tag.Frames[2].Flags, 0x2000) << "the v2.4 position of the same flag";
  // New lyrics get language "XXX" and an empty description, and the line break is kept.
  EXPECT_EQ(tag.Frames[3].Body, "\x03XXX\0第一行\n第二行"s);
  EXPECT_EQ(ReadFields(tag), fields);
}

// One year-writing case: the starting frames, the new year, the ids expected afterwards, and the
// body of the frame that should hold the year.
struct TYearRow {
  std::string Name;
  int Version;
  std::vector<TID3v2Frame> Frames;
  std::string NewYear;
  std::vector<std::string> Ids;
  size_t Changed;  // index of the frame holding the new year
  std::string ChangedBody;
};
void PrintTo(const TYearRow& row, std::ostream* os) {
  *os << row.Name;
}

class YearWriteTest : public testing::TestWithParam<TYearRow> {};

// The frame that held the year is rewritten in place. A new frame appears only when no year frame
// existed.
TEST_P(YearWriteTest, WritesTheFrameTheYearCameFrom) {
  const auto& row = GetParam();
  TID3v2Tag tag = Tag(row.Version, row.Frames);
  TID3v2Fields fields = ReadFields(tag);
  Set(fields, TTag2Field::Year2, row.NewYear);
  ApplyID3v2Fields(tag, fields);
  EXPECT_EQ(Ids(tag), row.Ids);
  // Checked first so the body comparison below never indexes past the end of the frames.
  ASSERT_LT(row.Changed, tag.Frames.size());
  EXPECT_EQ(tag.Frames[row.Changed].Body, row.ChangedBody);
  EXPECT_EQ(Get(ReadFields(tag), TTag2Field::Year2), row.NewYear);
}

// TDRC "2021-05-03" set to 2022 keeps "-05-03". The new body is encoding 0 because it is ASCII,
// even where the old one was UTF-16. A TYER frame in a v2.4 tag stays TYER. A new year becomes
// TDRC in v2.4 and TYER in v2.3, and is appended after TIT2.
INSTANTIATE_TEST_SUITE_P(Dates, YearWriteTest,
                         testing::Values(TYearRow{"TdrcKeepsMonthAndDay",
                                                  4,
                                                  {Frame("TDRC", TextBody(3, "2021-05-03")),
                                                   Frame("TIT2", TextBody(3, "t"))},
                                                  "2022",
                                                  {"TDRC", "TIT2"},
                                                  0,
                                                  "\0"
                                                  "2022-05-03"s},
                                         TYearRow{"TdrcYearOnly",
                                                  4,
                                                  {Frame("TDRC",
                                                         TextBody(1, LeBom + Utf16Bytes(u"2021")))},
                                                  "1999",
                                                  {"TDRC"},
                                                  0,
                                                  "\0"
                                                  "1999"s},
                                         TYearRow{"TyerInV24StaysTyer",
                                                  4,
                                                  {Frame("TYER", TextBody(0, "1999"))},
                                                  "2000",
                                                  {"TYER"},
                                                  0,
                                                  "\0"
                                                  "2000"s},
                                         TYearRow{"NewInV24IsTdrc",
                                                  4,
                                                  {Frame("TIT2", TextBody(3, "t"))},
                                                  "2000",
                                                  {"TIT2", "TDRC"},
                                                  1,
                                                  "\0"
                                                  "2000"s},
                                         TYearRow{"NewInV3IsTyer",
                                                  3,
                                                  {Frame("TIT2", TextBody(0, "t"))},
                                                  "2000",
                                                  {"TIT2", "TYER"},
                                                  1,
                                                  "\0"
                                                  "2000"s}),
                         RowName<TYearRow>);

// No field changes here, yet applying the fields converts the whole tag.
TEST(ApplyFieldsTest, ConvertsAV22TagToV23) {
  TID3v2Tag tag = Tag(2, {
                             Frame("TT2", TextBody(0, "Title")),
                             Frame("TXX", TextBody(0, "key\0value"s)),
                             Frame("CRM", "owner\0x\0data"s),
                             Frame("COM", LangTextBody(0, "eng", "", "comment")),
                             Frame("PIC", PicBody("PNG", 3, "", Png)),
                             Frame("TPA", TextBody(0, "1/2")),
                             Frame("LNK", "TT2http://x\0"s),
                             Frame("UFI", "owner\0id"s),
                             Frame("PIC", PicBody("JPG", 4, "back", Jpeg)),
                         });
  const TID3v2Fields fields = ReadFields(tag);
  const TPictureRef cover = ReadCover(tag);
  ApplyID3v2Fields(tag, fields);

  // The tag is raised to v2.3.
  EXPECT_EQ(tag.Version, 3);
  // TT2, TXX, COM, PIC, TPA and UFI take their four-letter ids. CRM and LNK are dropped, and the
  // order of what remains is kept.
  EXPECT_EQ(Ids(tag),
            (std::vector<std::string>{"TIT2", "TXXX", "COMM", "APIC", "TPOS", "UFID", "APIC"}));
  EXPECT_EQ(tag.Frames[1].Body, TextBody(0, "key\0value"s));
  // A PIC body is rewritten as APIC: "PNG" becomes "image/png" and "JPG" becomes "image/jpeg". The
  // picture type, description and data are unchanged.
  EXPECT_EQ(tag.Frames[3].Body, ApicBody("image/png", 3, "", Png));
  EXPECT_EQ(tag.Frames[6].Body, ApicBody("image/jpeg", 4, "back", Jpeg));
  EXPECT_EQ(ReadFields(tag), fields);
  const TPictureRef after = ReadCover(tag);
  // The same front cover is found after the conversion, with its MIME now the full form.
  EXPECT_EQ(after.Data, cover.Data);
  EXPECT_EQ(after.Mime, "image/png");
}

// ---------------------------------------------------------------------------
// The front cover written

TEST(FrontCoverWriteTest, SetReplacesOnlyTheFrontCover) {
  TID3v2Tag tag = RichTag();
  const TID3v2Tag original = tag;
  // The type 3 JPEG at index 9 is the front cover. Setting one replaces that frame's body in
  // place.
  SetFrontCover(tag, "image/png", Png);
  ASSERT_EQ(Ids(tag), Ids(original));
  // The new frame is type 3 with an empty description.
  EXPECT_EQ(tag.Frames[9].Body, ApicBody("image/png", 3, "", Png));
  ExpectSameFrame(tag.Frames[7], original.Frames[7]);  // the back cover
  const TPictureRef cover = ReadCover(tag);
  EXPECT_EQ(cover.FrameIndex, 9u);
  EXPECT_EQ(cover.Data, Png);
}

TEST(FrontCoverWriteTest, SetAndRemoveLeaveNoOtherFrontCover) {
  // Index 0 is a PNG front cover, index 1 a back cover, and index 2 a later JPEG front cover
  // described "x".
  const TID3v2Tag original = Tag(3, {Frame("APIC", ApicBody("image/png", 3, "", Png)),
                                     Frame("APIC", ApicBody("image/png", 4, "back", Png)),
                                     Frame("APIC", ApicBody("image/jpeg", 3, "x", Jpeg))});
  TID3v2Tag tag = original;
  SetFrontCover(tag, "image/png", "new");
  // Set rewrites the later front cover, the one the reader picks, and drops the earlier one.
  ASSERT_EQ(Ids(tag), (std::vector<std::string>{"APIC", "APIC"}));
  ExpectSameFrame(tag.Frames[0], original.Frames[1]);
  EXPECT_EQ(tag.Frames[1].Body, ApicBody("image/png", 3, "", "new"));

  tag = original;
  RemoveFrontCover(tag);
  // Remove takes both front covers and leaves the back cover.
  ASSERT_EQ(Ids(tag), std::vector<std::string>{"APIC"});
  ExpectSameFrame(tag.Frames[0], original.Frames[1]);
  EXPECT_FALSE(ReadCover(tag).Present);
}

TEST(FrontCoverWriteTest, SetAddsAFrontCoverBesideOtherPictures) {
  // The only picture is a back cover, so no frame is a front cover to replace.
  TID3v2Tag tag = Tag(3, {Frame("APIC", ApicBody("image/png", 4, "", Png))});
  SetFrontCover(tag, "image/jpeg", Jpeg);
  EXPECT_EQ(Ids(tag), (std::vector<std::string>{"APIC", "APIC"}));
  // The new front cover is appended after it, type 3 with no description.
  EXPECT_EQ(tag.Frames[1].Body, ApicBody("image/jpeg", 3, "", Jpeg));
  EXPECT_EQ(tag.Frames[1].Flags, 0);
}

TEST(FrontCoverWriteTest, ACoverChangeDropsDamagedPictureFrames) {
  // A frame whose description never ends is no cover; a rewrite keeps it as
  // it is, but a new cover or a removal takes it, so that no other program
  // shows it in place of the cover the user chose.
  const TID3v2Frame damaged = Frame("APIC", "\0image/jpeg\0\x03"s + std::string(500, 'd'));
  // The damaged APIC is first, ahead of TIT2 and a back cover.
  const TID3v2Tag original = Tag(3, {damaged, Frame("TIT2", TextBody(0, "t")),
                                     Frame("APIC", ApicBody("image/png", 4, "back", Png))});
  EXPECT_FALSE(ReadCover(original).Present);

  TID3v2Tag tag = original;
  SetFrontCover(tag, "image/jpeg", Jpeg);
  // The damaged frame is gone and the new cover is appended at the end.
  ASSERT_EQ(Ids(tag), (std::vector<std::string>{"TIT2", "APIC", "APIC"}));
  EXPECT_EQ(tag.Frames[2].Body, ApicBody("image/jpeg", 3, "", Jpeg));
  EXPECT_EQ(ReadCover(tag).FrameIndex, 2u);

  tag = original;
  RemoveFrontCover(tag);
  ASSERT_EQ(Ids(tag), (std::vector<std::string>{"TIT2", "APIC"}));
  ExpectSameFrame(tag.Frames[1], original.Frames[2]);
}

// The back cover at 0 is no cover, but the type 0 picture at 1 stands in as one.
TEST(FrontCoverWriteTest, RemoveTakesTheOtherPictureStandingInForTheCover) {
  TID3v2Tag tag =
      Tag(3, {Frame("APIC", ApicBody("image/png", 4, "", Png)),
              Frame("APIC", ApicBody("image/jpeg", 0, "", Jpeg)), Frame("TIT2", TextBody(0, "t"))});
  RemoveFrontCover(tag);
  EXPECT_EQ(Ids(tag), (std::vector<std::string>{"APIC", "TIT2"}));
  EXPECT_EQ(tag.Frames[0].Body, ApicBody("image/png", 4, "", Png));
  EXPECT_FALSE(ReadCover(tag).Present);
  // With no cover left, a second removal changes nothing, and two frames remain.
  RemoveFrontCover(tag);
  EXPECT_EQ(tag.Frames.size(), 2u);
}

}  // namespace
