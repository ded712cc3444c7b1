/*
 * Tests for file-name masks: expanding tokens against a tagged file and against an empty record,
 * padding and cutting the track token, the preview and placeholder texts, replacing the nine
 * invalid characters, and dropping a name's extension. The mask cases share one tagged file, made
 * once for the suite; the other tests write their own files into a folder of their own.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "WorkflowFixtures.h"
#include "workflow/FileNameMask.h"

namespace {

// One file whose tags give every token a distinct value.
class FileNameMaskTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, and TearDownTestSuite frees both objects; the static pointers
  // hold the folder and the file's path between the two calls.
  static void SetUpTestSuite() {
    FDir = new TScopedTempDir;
    TTestTags tags;
    tags.Title = "Song";
    tags.Artist = "Band";
    tags.Album = "Disc";
    tags.Year = "1999";
    tags.Comment = "note";
    tags.Genre = 8;  // Jazz
    tags.Frames = {{"TRCK", "7"}};
    // The upper-case ".MP3" is deliberate: the OwnName case expects "%F" to give "01 原曲", so the
    // four-character extension is dropped whatever its case.
    FPath = new std::string(FDir->Write("01 原曲.MP3", Mp3Bytes(tags)));
  }
  static void TearDownTestSuite() {
    delete FPath;
    delete FDir;
  }
  static TScopedTempDir* FDir;
  static std::string* FPath;
};
TScopedTempDir* FileNameMaskTest::FDir = nullptr;
std::string* FileNameMaskTest::FPath = nullptr;

struct TMaskCase {
  const char* Name;
  std::string Mask;
  std::string TrackFormat;
  std::string Expected;  // for the file
  std::string Preview;   // for the empty record
};

class ExpandMaskTest : public FileNameMaskTest, public ::testing::WithParamInterface<TMaskCase> {};

TEST_P(ExpandMaskTest, GivesTheValuesForAFileAndThePlaceholdersForNone) {
  const TMaskCase& c = GetParam();
  // Each mask is expanded twice: against the file read back from disk, and against a default TMp3,
  // for which every known token becomes its placeholder (for example "%1" gives "<歌手>") and
  // anything else stays as written.
  EXPECT_EQ(ExpandFileNameMask(c.Mask, ReadMp3(*FPath), c.TrackFormat), c.Expected);
  EXPECT_EQ(ExpandFileNameMask(c.Mask, TMp3(), c.TrackFormat), c.Preview);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, ExpandMaskTest,
    ::testing::Values(TMaskCase{"ArtistTitle", "%1 - %2", "XX", "Band - Song", "<歌手> - <歌名>"},
                      TMaskCase{"EveryField", "%3|%4|%5|%6|%8|%T", "XX",
                                "Disc|1999|note|Jazz|128|2",
                                "<专辑>|<年代>|<备注>|<流派>|<比特率>|<时长>"},
                      TMaskCase{"OwnName", "%F!", "XX", "01 原曲!", "<原文件名>!"},
                      TMaskCase{"TrackX", "%7", "X", "7", "<音轨>"},
                      TMaskCase{"TrackXXX", "%7 %2", "XXX", "007 Song", "<音轨> <歌名>"},
                      TMaskCase{"TrackXXXX", "%7", "XXXX", "0007", "<音轨>"},
                      TMaskCase{"LowerCaseIsNoToken", "%f %t", "XX", "%f %t", "%f %t"},
                      TMaskCase{"UnknownTokens", "%x%9%0", "XX", "%x%9%0", "%x%9%0"},
                      TMaskCase{"PercentAtTheEnd", "a%", "XX", "a%", "a%"},
                      TMaskCase{"PercentAlone", "%", "XX", "%", "%"},
                      TMaskCase{"PercentPercent", "%%1", "XX", "%%1", "%%1"},
                      TMaskCase{"PercentBeforeChinese", "%中%1", "XX", "%中Band", "%中<歌手>"},
                      TMaskCase{"PlainText", "歌 / 曲", "XX", "歌 / 曲", "歌 / 曲"},
                      TMaskCase{"Empty", "", "XX", "", ""}),
    RowName<TMaskCase>);

// The track token pads with zeros and keeps the last characters.
struct TTrackCase {
  const char* Name;
  std::string Track, Format, Expected;
};

class TrackTokenTest : public ::testing::TestWithParam<TTrackCase> {
 protected:
  TScopedTempDir FDir;
};

TEST_P(TrackTokenTest, CutsTheTrackToTheFormat) {
  const TTrackCase& c = GetParam();
  TTestTags tags;
  // An empty Track means the file gets no TRCK frame at all; the NoTrack case then expects "00",
  // only the zeros the format asks for.
  tags.Frames = {{"TRCK", c.Track}};
  if (c.Track.empty()) tags.Frames.clear();
  TMp3 mp3 = ReadMp3(FDir.Write("t.mp3", Mp3Bytes(tags)));
  EXPECT_EQ(ExpandFileNameMask("%7", mp3, c.Format), c.Expected);
}

// The format's length sets the width. "12" as "X" keeps the last character, "2". "3/12" as "XX"
// keeps "12". "123456" as "XXXX" keeps "3456". "第三轨" is cut on characters, not bytes, and gives
// "三轨".
INSTANTIATE_TEST_SUITE_P(Tracks, TrackTokenTest,
                         ::testing::Values(TTrackCase{"TwelveAsX", "12", "X", "2"},
                                           TTrackCase{"OfTwelveAsXX", "3/12", "XX", "12"},
                                           TTrackCase{"NoTrack", "", "XX", "00"},
                                           TTrackCase{"LongTrack", "123456", "XXXX", "3456"},
                                           TTrackCase{"ChineseCutOnCharacters", "第三轨", "XX",
                                                      "三轨"}),
                         RowName<TTrackCase>);

// Only the artist is emptied, so "%1" gives nothing and the result starts with " - ", while the
// title still comes from the file.
TEST(FileNameMask, EmptyFieldsGiveEmptyTexts) {
  TScopedTempDir dir;
  TTestTags tags;
  tags.Artist = "";
  EXPECT_EQ(ExpandFileNameMask("%1 - %2", ReadMp3(dir.Write("a.mp3", Mp3Bytes(tags))), "XX"),
            " - V1 Title");
}

// The preview puts in placeholders and appends ".mp3". Unknown tokens and a trailing "%" stay as
// they are. A letter that is no token gives "%" plus that letter.
TEST(FileNameMask, PreviewAndPlaceholders) {
  EXPECT_EQ(FileNamePreview("%1 - %2"), "<歌手> - <歌名>.mp3");
  EXPECT_EQ(FileNamePreview("%7/%x%"), "<音轨>/%x%.mp3") << "the preview replaces nothing";
  for (const TMaskToken& token : MaskTokens)
    EXPECT_EQ(MaskPlaceholder(token.Letter), token.Placeholder);
  EXPECT_EQ(MaskPlaceholder('2'), "<歌名>");
  EXPECT_EQ(MaskPlaceholder('f'), "%f");
}

struct TReplaceCase {
  const char* Name;
  std::string Text, Replacement, Expected;
};

class ReplaceInvalidCharsTest : public ::testing::TestWithParam<TReplaceCase> {};

TEST_P(ReplaceInvalidCharsTest, ReplacesEveryInvalidCharacter) {
  const TReplaceCase& c = GetParam();
  EXPECT_EQ(ReplaceInvalidChars(c.Text, c.Replacement), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReplaceInvalidCharsTest,
    ::testing::Values(TReplaceCase{"AllNineRemoved", "a/b\\c:d*e?f<g>h\"i|j", "", "abcdefghij"},
                      TReplaceCase{"AllNineUnderscored", "/\\:*?<>\"|", "_", "_________"},
                      TReplaceCase{"QuestionAndColon", "Who? Me: yes", "", "Who Me yes"},
                      TReplaceCase{"LongerReplacement", "a?b", "--", "a--b"},
                      TReplaceCase{"ChineseKept", "歌曲：《一》", "_", "歌曲：《一》"},
                      // The replacement is put in as it is, even when it holds one of
                      // the nine (the renamer refuses a name that then holds "/").
                      TReplaceCase{"ReplacementHoldsOne", "a/b", "|", "a|b"},
                      TReplaceCase{"ReplacementHoldsSlash", "a|b", "/", "a/b"},
                      TReplaceCase{"ReplacementHoldsSeveral", "a/b:c", "_:", "a_:b_:c"}),
    RowName<TReplaceCase>);

// A replacement that holds characters replaced after the one it stands for is
// not replaced again: each pass used to multiply the text, so that 100
// characters and a 32-character replacement asked for gigabytes.
TEST(ReplaceInvalidChars, TheReplacementIsNotReplacedAgain) {
  // The thirty characters hold each invalid character except "/", four of each but the backslash,
  // which appears twice. A hundred slashes must give exactly a hundred copies, three thousand
  // characters, so no copy is scanned again.
  const std::string replacement =
      "\\\\::::****????"
      "<<<<>>>>\"\"\"\"||||";
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += replacement;
  EXPECT_EQ(ReplaceInvalidChars(std::string(100, '/'), replacement), expected);
}

// Takes the part after the last "/" and drops its last four characters, counted as characters. So
// "/m/abc" gives an empty text, and "b.c.mp3" keeps its inner dot.
TEST(FileNameWithoutExtension, DropsTheLastFourCharacters) {
  EXPECT_EQ(FileNameWithoutExtension("/music/a.mp3"), "a");
  EXPECT_EQ(FileNameWithoutExtension("/music/歌曲.MP3"), "歌曲");
  EXPECT_EQ(FileNameWithoutExtension("b.c.mp3"), "b.c");
  EXPECT_EQ(FileNameWithoutExtension("/a.mp3/甲乙丙丁戊"), "甲") << "characters, not bytes";
  EXPECT_EQ(FileNameWithoutExtension("/m/abc"), "");
}

}  // namespace
