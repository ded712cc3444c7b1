/*
 * Checks the ID3v1 code through tables of rows. IsID3v1 accepts only a 128-byte block beginning
 * "TAG". ParseID3v1 trims each field and reads it as GBK or Latin-1, and the genre byte maps to a
 * name and back. RenderID3v1 builds the 128 bytes from the fields and the old tag, and each render
 * row pins both the exact bytes and what they read back as. Rows are built three ways: ID3v1Tag
 * pads fields with zeros, SpaceTag pads with spaces as the writer does, and Patched overwrites raw
 * bytes in place.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Mp3Builder.h"
#include "TestSupport.h"
#include "model/GenreNames.h"
#include "model/ID3v1.h"

using namespace std::string_view_literals;

namespace {

std::string Repeat(std::string_view s, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += s;
  return out;
}

// The tag with `bytes` written over it at `at`.
std::string Patched(std::string tag, size_t at, std::string_view bytes) {
  // Replacing as many bytes as are written keeps the length, so a patch that stays inside the tag
  // leaves it at 128 bytes; one running past the end would grow it.
  tag.replace(at, bytes.size(), bytes);
  return tag;
}

// A tag as this program writes it: fields padded with spaces, given as raw bytes.
std::string SpaceTag(std::string_view title, std::string_view artist, std::string_view album,
                     std::string_view year, std::string_view comment, uint8_t genre) {
  // The offsets follow the format: title at 3, artist at 33 and album at 63, each 30 bytes; year
  // at 93, 4 bytes; comment at 97, 30 bytes; genre at 127. A value longer than its slot would
  // overwrite the next field, so callers pass values that fit.
  std::string tag = "TAG" + std::string(125, ' ');
  tag.replace(3, title.size(), title);
  tag.replace(33, artist.size(), artist);
  tag.replace(63, album.size(), album);
  tag.replace(93, year.size(), year);
  tag.replace(97, comment.size(), comment);
  tag[127] = static_cast<char>(genre);
  return tag;
}

// Trailing fields default to empty, so Fields("Hello") is a tag with only a title.
TID3v1Fields Fields(std::string title, std::string artist = "", std::string album = "",
                    std::string year = "", std::string comment = "", std::string genre = "") {
  return {std::move(title), std::move(artist),  std::move(album),
          std::move(year),  std::move(comment), std::move(genre)};
}

// "一二三…" in GBK: 15 double-byte characters, 30 bytes.
constexpr std::string_view Gbk15 =
    "\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5\xCA\xAE\xB0\xD9"
    "\xC7\xA7\xCD\xF2\xD2\xDA\xD6\xD0";
// The same 15 characters as Gbk15, in UTF-8: what those GBK bytes read as.
constexpr std::string_view Utf8Of15 = "一二三四五六七八九十百千万亿中";

TEST(ID3v1, RecognisesOnlyA128ByteBlockStartingWithTag) {
  const std::string tag = ID3v1Tag("", "", "", "", "", 0);
  EXPECT_TRUE(IsID3v1(tag));
  EXPECT_FALSE(IsID3v1(tag.substr(1)));
  EXPECT_FALSE(IsID3v1(tag + " "));
  // The marker is case-sensitive: "TAg" is not a tag.
  EXPECT_FALSE(IsID3v1(Patched(tag, 0, "TAg")));
  EXPECT_FALSE(IsID3v1(""));
  // A block without the marker parses to all-empty fields rather than failing.
  EXPECT_EQ(ParseID3v1(Patched(tag, 0, "XAG")), TID3v1Fields{});
}

// --- Reading ---

struct TParseRow {
  std::string Name;
  std::string Tag;
  TID3v1Fields Expected;
};

class ID3v1ParseTest : public testing::TestWithParam<TParseRow> {};

TEST_P(ID3v1ParseTest, ReadsTheFields) {
  EXPECT_EQ(ParseID3v1(GetParam().Tag), GetParam().Expected);
}

// Empty fields and genre 255, the base that rows patch raw bytes into at offset 3 (title) or 97
// (comment).
const std::string PlainTag = ID3v1Tag("", "", "", "", "", 255);

// Trimming takes spaces and control bytes from both ends but keeps inner ones, as the 0x01 at byte
// 125 followed by "z" shows, while a zero byte ends a field. In the cut rows the 30 title bytes
// are "A", 28 GBK bytes and a lone D6, so the lone byte is dropped and 15 characters remain. A
// lone byte in a field that ends early stays, and that field reads as Latin-1.
INSTANTIATE_TEST_SUITE_P(
    Rows, ID3v1ParseTest,
    testing::ValuesIn(std::vector<TParseRow>{
        {"AllFields", ID3v1Tag("Title", "Artist", "Album", "1999", "Comment", 17),
         Fields("Title", "Artist", "Album", "1999", "Comment", "Rock")},
        {"ZeroPadded", ID3v1Tag("Hello", "", "", "", "", 255), Fields("Hello")},
        {"SpacePadded", SpaceTag("Hello", "", "", "", "", 255), Fields("Hello")},
        {"SpacesTrimmedAtBothEnds", Patched(PlainTag, 3, "  Hello  "), Fields("Hello")},
        {"ControlBytesTrimmed", Patched(PlainTag, 3, "\t\x01Hi there\x1F\r"), Fields("Hi there")},
        {"FullFieldWithoutZero", Patched(PlainTag, 3, std::string(30, 'x')),
         Fields(std::string(30, 'x'))},
        {"ZeroInTheMiddle", Patched(PlainTag, 3, "Hel\0lo"sv), Fields("Hel")},
        {"FieldsDoNotRunIntoEachOther",
         SpaceTag(std::string(30, 'a'), std::string(30, 'b'), std::string(30, 'c'), "2024",
                  std::string(30, 'd'), 255),
         Fields(std::string(30, 'a'), std::string(30, 'b'), std::string(30, 'c'), "2024",
                std::string(30, 'd'))},
        {"GbkAndLatin1PerField", ID3v1Tag(GbkZhongWen, "Caf\xE9", "", "", "", 255),
         Fields("中文", "Café")},
        {"ID3v11CommentEndsBeforeTrack", ID3v1Tag("", "", "", "", std::string(28, 'c'), 255, 7),
         Fields("", "", "", "", std::string(28, 'c'))},
        {"Byte125NonZeroBelongsToComment", Patched(PlainTag, 97, std::string(28, 'c') + "\x01z"),
         Fields("", "", "", "", std::string(28, 'c') + "\x01z")},
        // A writer that cut by bytes left the first half of a character at the end.
        {"CutOffDoubleByteDropped",
         Patched(PlainTag, 3, "A" + std::string(Gbk15.substr(0, 28)) + "\xD6"),
         Fields("A一二三四五六七八九十百千万亿")},
        // The same at the end of an ID3v1.1 comment, which ends at byte 28.
        {"CutOffDoubleByteInID3v11Comment",
         ID3v1Tag("", "", "", "", "A" + std::string(Gbk15.substr(0, 26)) + "\xD6", 255, 3),
         Fields("", "", "", "", "A一二三四五六七八九十百千万")},
        // Only a field that ends in Chinese text gets that treatment.
        {"FullLatin1FieldKeepsLastByte", Patched(PlainTag, 3, std::string(29, 'e') + "\xE9"),
         Fields(std::string(29, 'e') + "é")},
        {"CutOffLeadByteNotAtFieldEndIsLatin1", Patched(PlainTag, 3, "\xD6\xD0\xCE"),
         Fields("ÖÐÎ")},
    }),
    RowName<TParseRow>);

struct TGenreRow {
  std::string Name;
  uint8_t Byte;
  std::string Genre;
};

class ID3v1GenreReadTest : public testing::TestWithParam<TGenreRow> {};

TEST_P(ID3v1GenreReadTest, MapsTheByteToAName) {
  const std::string tag = ID3v1Tag("", "", "", "", "", GetParam().Byte);
  EXPECT_EQ(ParseID3v1(tag).Genre, GetParam().Genre);
}

// Bytes 0 to 79 name the published list and 80 reads "Unknown"; 81 and 255 both read as an empty
// genre.
INSTANTIATE_TEST_SUITE_P(Rows, ID3v1GenreReadTest,
                         testing::ValuesIn(std::vector<TGenreRow>{
                             {"First", 0, "Blues"},
                             {"Rock", 17, "Rock"},
                             {"LastPublished", 79, "Hard Rock"},
                             {"Unknown", 80, "Unknown"},
                             {"PastTheList", 81, ""},
                             {"None", 255, ""},
                         }),
                         RowName<TGenreRow>);

// --- Writing ---

struct TRenderRow {
  std::string Name;
  TID3v1Fields Fields;
  // The tag being replaced, or empty when there is none; its track, unchanged field bytes and
  // unlisted genre can carry over into the new tag.
  std::string OldTag;
  std::string Expected;    // the 128 bytes
  TID3v1Fields ReadsBack;  // what the new tag reads as
};

class ID3v1RenderTest : public testing::TestWithParam<TRenderRow> {};

// Both checks are needed: the bytes pin the layout, and reading them back shows what a user sees,
// which can differ, as when 16 characters come back as 15.
TEST_P(ID3v1RenderTest, BuildsTheTagAndReadsItBack) {
  const auto& row = GetParam();
  const std::string tag = RenderID3v1(row.Fields, row.OldTag);
  EXPECT_EQ(tag, row.Expected);
  EXPECT_EQ(ParseID3v1(tag), row.ReadsBack);
}

// 16 characters, 32 bytes in GBK: two more than a field holds.
const std::string Chinese16 = std::string(Utf8Of15) + "文";
// Track 7 in the old tag, so the rows rendered against it keep bytes 125 and 126 as 0 and 7 and
// cut the comment to 28 bytes.
const std::string OldV11 = ID3v1Tag("Old", "", "", "", "old comment", 255, 7);
// Latin-1 text that is not valid GBK (E9 20), with a letter GBK lacks.
const std::string OldLatin1 = ID3v1Tag("Old", "Caf\xE9 & Ni\xF1o", "", "", "", 255);

// "A" plus 16 characters is 33 bytes; after "A" and 14 characters (29 bytes) the next character
// would need two more bytes, so it is left out and the 30th byte is a space. A character GBK lacks
// becomes one "?" whatever its UTF-8 length. An unchanged Latin-1 field keeps its old bytes; a
// changed one is re-encoded, so é becomes A8 A6 and ñ, which GBK lacks, becomes "?".
INSTANTIATE_TEST_SUITE_P(
    Rows, ID3v1RenderTest,
    testing::ValuesIn(std::vector<TRenderRow>{
        {"EmptyFields", TID3v1Fields{}, "", SpaceTag("", "", "", "", "", 255), TID3v1Fields{}},
        {"AsciiFields", Fields("Title", "Artist", "Album", "1999", "Comment", "Rock"), "",
         SpaceTag("Title", "Artist", "Album", "1999", "Comment", 17),
         Fields("Title", "Artist", "Album", "1999", "Comment", "Rock")},
        {"ChineseEncodedAsGbk", Fields("中文"), "", SpaceTag(GbkZhongWen, "", "", "", "", 255),
         Fields("中文")},
        {"SixteenChineseKeepFifteen", Fields(Chinese16), "", SpaceTag(Gbk15, "", "", "", "", 255),
         Fields(std::string(Utf8Of15))},
        {"HalfCharacterNeverWritten", Fields("A" + Chinese16), "",
         SpaceTag("A" + std::string(Gbk15.substr(0, 28)), "", "", "", "", 255),
         Fields("A一二三四五六七八九十百千万亿")},
        {"LongAsciiCutAt30", Fields(std::string(40, 'x')), "",
         SpaceTag(std::string(30, 'x'), "", "", "", "", 255), Fields(std::string(30, 'x'))},
        {"YearCutAtFour", Fields("", "", "", "20245"), "", SpaceTag("", "", "", "2024", "", 255),
         Fields("", "", "", "2024")},
        {"MissingCharactersBecomeQuestionMarks", Fields("a😀b", "한국"), "",
         SpaceTag("a?b", "??", "", "", "", 255), Fields("a?b", "??")},
        {"GenreNotInListIs255", Fields("", "", "", "", "", "rock"), "",
         SpaceTag("", "", "", "", "", 255), TID3v1Fields{}},
        {"GenreUnknownIs80", Fields("", "", "", "", "", "Unknown"), "",
         SpaceTag("", "", "", "", "", 80), Fields("", "", "", "", "", "Unknown")},
        {"CommentOf30BytesWithoutOldTag", Fields("", "", "", "", std::string(30, 'c')), "",
         SpaceTag("", "", "", "", std::string(30, 'c'), 255),
         Fields("", "", "", "", std::string(30, 'c'))},
        {"ID3v11TrackKept", Fields("New", "", "", "", std::string(30, 'c')), OldV11,
         Patched(SpaceTag("New", "", "", "", std::string(28, 'c'), 255), 125, "\0\x07"sv),
         Fields("New", "", "", "", std::string(28, 'c'))},
        {"ID3v11ChineseCommentCutAt28", Fields("New", "", "", "", Chinese16), OldV11,
         Patched(SpaceTag("New", "", "", "", Gbk15.substr(0, 28), 255), 125, "\0\x07"sv),
         Fields("New", "", "", "", "一二三四五六七八九十百千万亿")},
        {"ID3v11TrackKeptWithEmptyComment", Fields("New"), OldV11,
         Patched(SpaceTag("New", "", "", "", "", 255), 125, "\0\x07"sv), Fields("New")},
        // Byte 125 is text here, so there is no track to keep.
        {"PlainV1OldTagGivesFullComment", Fields("New", "", "", "", std::string(30, 'c')),
         Patched(ID3v1Tag("Old", "", "", "", "", 255), 97, std::string(30, 'o')),
         SpaceTag("New", "", "", "", std::string(30, 'c'), 255),
         Fields("New", "", "", "", std::string(30, 'c'))},
        {"OldBytesWithoutTagIgnored", Fields("New", "", "", "", std::string(30, 'c')),
         Patched(OldV11, 0, "XYZ"), SpaceTag("New", "", "", "", std::string(30, 'c'), 255),
         Fields("New", "", "", "", std::string(30, 'c'))},
        // Latin-1 text that GBK cannot hold survives when its field is unchanged.
        {"UnchangedLatin1FieldKeepsItsBytes", Fields("New", "Café & Niño"), OldLatin1,
         Patched(SpaceTag("New", "", "", "", "", 255), 33, OldLatin1.substr(33, 30)),
         Fields("New", "Café & Niño")},
        {"ChangedLatin1FieldIsReencoded", Fields("New", "Café & Niño!"), OldLatin1,
         SpaceTag("New", "Caf\xA8\xA6 & Ni?o!", "", "", "", 255), Fields("New", "Café & Ni?o!")},
        // Latin-1 that GBK could hold is kept as it is too.
        {"UnchangedLatin1InGbkRangeKeepsItsBytes", Fields("Café"),
         ID3v1Tag("Caf\xE9", "", "", "", "", 255),
         Patched(SpaceTag("", "", "", "", "", 255), 3,
                 ID3v1Tag("Caf\xE9", "", "", "", "", 0).substr(3, 30)),
         Fields("Café")},
        // A genre byte beyond the list (another program's genre) stays while the
        // genre is left empty, and gives way to a genre the user chose.
        {"GenreBeyondListKeptWhileEmpty", Fields("New"), ID3v1Tag("Old", "", "", "", "", 100),
         SpaceTag("New", "", "", "", "", 100), Fields("New")},
        {"GenreBeyondListReplacedByChoice", Fields("New", "", "", "", "", "Rock"),
         ID3v1Tag("Old", "", "", "", "", 100), SpaceTag("New", "", "", "", "", 17),
         Fields("New", "", "", "", "", "Rock")},
        // A GBK field is written afresh: padded with spaces, the half character gone.
        {"UnchangedGbkFieldRewritten", Fields("A一二三四五六七八九十百千万亿"),
         Patched(PlainTag, 3, "A" + std::string(Gbk15.substr(0, 28)) + "\xD6"),
         SpaceTag("A" + std::string(Gbk15.substr(0, 28)), "", "", "", "", 255),
         Fields("A一二三四五六七八九十百千万亿")},
    }),
    RowName<TRenderRow>);

struct TGenreWriteRow {
  std::string Name;
  std::string Genre;
  uint8_t Byte;
};

class ID3v1GenreWriteTest : public testing::TestWithParam<TGenreWriteRow> {};

// Matching is exact and case-sensitive: "rock" and "Rock " give 255, the byte for no genre, as an
// empty name does.
TEST_P(ID3v1GenreWriteTest, WritesTheIndexOfAnExactMatch) {
  const std::string tag = RenderID3v1(Fields("", "", "", "", "", GetParam().Genre), "");
  EXPECT_EQ(static_cast<uint8_t>(tag[127]), GetParam().Byte);
}

INSTANTIATE_TEST_SUITE_P(Rows, ID3v1GenreWriteTest,
                         testing::ValuesIn(std::vector<TGenreWriteRow>{
                             {"First", "Blues", 0},
                             {"Rock", "Rock", 17},
                             {"LowerCaseMatchesNothing", "rock", 255},
                             {"TrailingSpaceMatchesNothing", "Rock ", 255},
                             {"Empty", "", 255},
                             {"Unknown", "Unknown", 80},
                             {"NameWithSymbols", "Rock & Roll", 78},
                         }),
                         RowName<TGenreWriteRow>);

// A listed name the writer failed to match would be written as 255 and come back empty.
TEST(ID3v1Genre, EveryListedNameReadsBackAsItself) {
  for (std::string_view name : GenreNames) {
    const TID3v1Fields fields = Fields("", "", "", "", "", std::string(name));
    EXPECT_EQ(ParseID3v1(RenderID3v1(fields, "")).Genre, name);
  }
}

TEST(ID3v1Render, LongTextsAreCutNotRejected) {
  // 5000 copies of "中a" are 15000 bytes in GBK; the comment keeps 30 bytes, exactly ten copies at
  // two bytes for 中 and one for a, so no character is split.
  const std::string longComment = Repeat("中a", 5000);
  const std::string tag = RenderID3v1(Fields("", "", "", "", longComment), "");
  // The tag stays 128 bytes however long the input.
  ASSERT_EQ(tag.size(), ID3v1Size);
  // Bytes 97 to 126 are the comment; with no old tag there is no track, so all 30 bytes are used.
  EXPECT_EQ(tag.substr(97, 30), Repeat("\xD6\xD0"
                                       "a",
                                       10));
}

}  // namespace
