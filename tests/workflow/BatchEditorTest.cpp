/*
 * Tests the batch editor in two layers. The first is the pure helpers that derive titles, lyric
 * file names and track numbers from a file's path and list position. The second is ApplyBatch,
 * which writes one run's settings into an MP3 file. The fixture writes generated MP3 files into a
 * temporary directory, applies settings to a record read from one of them, and rereads the file to
 * confirm the record holds what was written. Several tests rely on the fixture's default tag
 * values, such as the existing lyric and the ID3v2 title.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WorkflowFixtures.h"
#include "workflow/BatchEditor.h"

namespace {

// --- Values computed from the file name ------------------------------------------

struct TTitleCase {
  const char* Name;
  // Path is the input; Plain and Smart are the expected results of FileNameTitle and
  // SmartFileNameTitle.
  std::string Path, Plain, Smart;
};

class FileNameTitleTest : public ::testing::TestWithParam<TTitleCase> {};

TEST_P(FileNameTitleTest, PlainAndTrimmed) {
  const TTitleCase& c = GetParam();
  EXPECT_EQ(FileNameTitle(c.Path), c.Plain);
  // Plain is the name without folder and extension, and a dot in a folder name is not taken as an
  // extension. Smart trims leading numbering and marks and trailing digits ("Track05" → "Track").
  // It does not trim when that would leave nothing ("0001"), or when '[' or '_' comes first.
  EXPECT_EQ(SmartFileNameTitle(c.Path), c.Smart);
}

INSTANTIATE_TEST_SUITE_P(
    Names, FileNameTitleTest,
    ::testing::Values(TTitleCase{"NumberedSong", "/m/01 - Hello.mp3", "01 - Hello", "Hello"},
                      TTitleCase{"TrailingDigits", "/m/Track05.mp3", "Track05", "Track"},
                      TTitleCase{"ChineseAfterDigits", "/m/01.歌曲.mp3", "01.歌曲", "歌曲"},
                      TTitleCase{"BracketStops", "/m/[01] Song.mp3", "[01] Song", "[01] Song"},
                      TTitleCase{"OnlyDigits", "/m/0001.mp3", "0001", "0001"},
                      TTitleCase{"UnderscoreStops", "_01_.mp3", "_01_", "_01_"},
                      TTitleCase{"MarksAroundChinese", "/m/(1) @ 中文 -- 02.mp3",
                                 "(1) @ 中文 -- 02", "中文"},
                      TTitleCase{"ChineseEndingTheName", "/m/1.你好.mp3", "1.你好", "你好"},
                      TTitleCase{"NoExtension", "/m.d/name", "name", "name"},
                      TTitleCase{"OnlyExtension", "/m/.mp3", "", ""}),
    RowName<TTitleCase>);

struct TTextCase {
  const char* Name;
  std::string Text, Expected;
};

class TitleValueTest : public ::testing::TestWithParam<TTextCase> {};

TEST_P(TitleValueTest, FollowsTheFileTokens) {
  EXPECT_EQ(TitleValue(GetParam().Text, "/m/01 - Hello.mp3"), GetParam().Expected);
}

// "%f" becomes the smart title only when it is the whole text; beside other text it stays literal.
// The exception is when "%F" is present too, in which case both tokens take the plain title.
INSTANTIATE_TEST_SUITE_P(
    Texts, TitleValueTest,
    ::testing::Values(TTextCase{"FileName", "%F", "01 - Hello"}, TTextCase{"Smart", "%f", "Hello"},
                      TTextCase{"FileNameWithText", "%F (live)", "01 - Hello (live)"},
                      TTextCase{"SmartWithTextIsLiteral", "%f (live)", "%f (live)"},
                      TTextCase{"BothCasesReplacedBesideUpper", "%F/%f", "01 - Hello/01 - Hello"},
                      TTextCase{"Plain", "Title", "Title"}, TTextCase{"Empty", "", ""}),
    RowName<TTextCase>);

TEST(LyricFileName, NamesAFileOnlyWithUpperCaseF) {
  // A path results only when the text holds "%F". Then both "%F" and "%f" become the MP3 path
  // minus its extension ("/m/a.mp3" → "/m/a"), and a dotted folder is left intact.
  EXPECT_EQ(LyricFileName("%F.lrc", "/m/a.mp3"), "/m/a.lrc");
  EXPECT_EQ(LyricFileName("/lyrics/%f.txt %F", "/m.d/b"), "/lyrics//m.d/b.txt /m.d/b");
  EXPECT_EQ(LyricFileName("%f.lrc", "/m/a.mp3"), std::nullopt);
  EXPECT_EQ(LyricFileName("la la", "/m/a.mp3"), std::nullopt);
}

struct TTrackCase {
  const char* Name;
  TTrackNumbering Numbering;
  size_t Position;
  std::string Expected;
};

class TrackNumberTest : public ::testing::TestWithParam<TTrackCase> {};

TEST_P(TrackNumberTest, CountsByListPosition) {
  const TTrackCase& c = GetParam();
  EXPECT_EQ(TrackNumber(c.Numbering, c.Position), c.Expected);
}

// The number is start + position × step, zero-padded to the length of an X format: {5, 10, "XXX"}
// at position 2 gives 5 + 20 = 25, shown as "025". A longer number is printed whole (9999 + 9999 ×
// 9999 = 99990000), and a format other than X's pads nothing.
INSTANTIATE_TEST_SUITE_P(
    Numbers, TrackNumberTest,
    ::testing::Values(TTrackCase{"SecondRowXX", {1, 1, "XX"}, 1, "02"},
                      TTrackCase{"FourthRowXX", {1, 1, "XX"}, 3, "04"},
                      TTrackCase{"FromNine", {9, 1, "X"}, 0, "9"},
                      TTrackCase{"FromNineThirdRow", {9, 1, "X"}, 2, "11"},
                      TTrackCase{"Step", {5, 10, "XXX"}, 2, "025"},
                      TTrackCase{"FourDigits", {1, 1, "XXXX"}, 4, "0005"},
                      TTrackCase{"LongerInFull", {9999, 9999, "XX"}, 9999, "99990000"},
                      TTrackCase{"OtherFormatPadsNothing", {1, 1, "Y"}, 0, "1"}),
    RowName<TTrackCase>);

// --- Lyric files ------------------------------------------------------------------

struct TLyricCase {
  const char* Name;
  std::string Bytes, Expected;
};

class ReadLyricFileTest : public ::testing::TestWithParam<TLyricCase> {};

TEST_P(ReadLyricFileTest, DecodesAndEndsEveryLineWithCrLf) {
  TScopedTempDir dir;
  EXPECT_EQ(ReadLyricFile(dir.Write("a.lrc", GetParam().Bytes)), GetParam().Expected);
}

// UTF-8 (with any leading byte-order mark dropped) and GBK both come back as UTF-8. "\r", "\n" and
// "\r\n" each end a line, so "\n\r" makes an empty line. Every line, including the last, gets
// "\r\n", and an empty file gives empty text rather than nullopt.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadLyricFileTest,
    ::testing::Values(TLyricCase{"Utf8", "[00:01]中文\n[00:02]二", "[00:01]中文\r\n[00:02]二\r\n"},
                      TLyricCase{"Utf8WithBom", "\xEF\xBB\xBF中文\r\n", "中文\r\n"},
                      TLyricCase{"Gbk", std::string(GbkZhongWen) + "\r\nab", "中文\r\nab\r\n"},
                      TLyricCase{"MixedLineEnds", "a\rb\nc\r\nd\n\re",
                                 "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n"},
                      TLyricCase{"EmptyLinesKept", "a\n\nb\n", "a\r\n\r\nb\r\n"},
                      TLyricCase{"Empty", "", ""}),
    RowName<TLyricCase>);

TEST(ReadLyricFile, NoFileGivesNoText) {
  TScopedTempDir dir;
  EXPECT_EQ(ReadLyricFile(dir.Path() + "/none.lrc"), std::nullopt);
}

// --- A run's settings applied to records ---------------------------------------------

class ApplyBatchTest : public ::testing::Test {
 protected:
  // Writes a generated MP3 holding the given tags and returns its path; the default tags apply
  // when none are passed.
  std::string Write(const std::string& name, const TTestTags& tags = {}) {
    return FDir.Write(name, Mp3Bytes(tags));
  }
  // Applies the settings to the file at the position, checks that the record
  // then holds what the file holds, and returns the notes.
  std::vector<TRunNote> Apply(const std::string& path, const TBatchSettings& settings,
                              size_t position = 0) {
    // A fresh record per call, so each Apply starts from what is on disk.
    TMp3 mp3 = ReadMp3(path);
    std::vector<TRunNote> notes;
    ApplyBatch(mp3, settings, position, notes);
    ExpectRecordMatchesFile(mp3);
    return notes;
  }
  // (A record keeps the values of a tag it removed, ready to be written
  // again, so only the tags the file has are compared.)
  static void ExpectRecordMatchesFile(const TMp3& mp3) {
    TMp3 file = ReadMp3(mp3.FileName());
    if (file.HasID3v1()) {
      EXPECT_EQ(mp3.Tag1Fields(), file.Tag1Fields());
    }
    if (file.HasID3v2()) {
      EXPECT_EQ(mp3.Tag2Fields(), file.Tag2Fields());
    }
    // Presence flags and size are compared for every file, so an added or removed tag or a length
    // mismatch still shows where field comparison is skipped.
    EXPECT_EQ(mp3.HasID3v1(), file.HasID3v1());
    EXPECT_EQ(mp3.HasID3v2(), file.HasID3v2());
    EXPECT_EQ(mp3.FileSize(), file.FileSize());
  }

  TScopedTempDir FDir;
};

TEST_F(ApplyBatchTest, OnlyTickedFieldsChange) {
  TTestTags noTag1;
  noTag1.Tag1 = false;
  // The second file lacks an ID3v1 tag, so the same settings both edit an existing tag and create
  // a new one.
  for (const std::string& path : {Write("a.mp3"), Write("b.mp3", noTag1)}) {
    TMp3 before = ReadMp3(path);
    TBatchSettings settings;
    settings.Fields = {{Tag1Field("Artist"), "A"}, {Tag2Field(TTag2Field::Album2), "专辑"}};
    // Fields lists only the fields to change; an empty note list means the run raised nothing.
    EXPECT_TRUE(Apply(path, settings).empty());

    TMp3 after = ReadMp3(path);
    TID3v1Fields tag1 = before.Tag1Fields();
    tag1.Artist = "A";
    EXPECT_EQ(after.Tag1Fields(), tag1) << path;
    TID3v2Fields tag2 = before.Tag2Fields();
    tag2[static_cast<size_t>(TTag2Field::Album2)] = "专辑";
    EXPECT_EQ(after.Tag2Fields(), tag2) << path;
    EXPECT_TRUE(after.HasID3v1()) << "a file without an ID3v1 tag gets one";
  }
}

TEST_F(ApplyBatchTest, NothingTickedWritesBothTagsWithTheFilesOwnValues) {
  TTestTags none;
  none.Tag1 = false;
  // With no ID3v1 tag and no frames, the file starts out bare.
  none.Frames.clear();
  std::string bare = Write("bare.mp3", none);
  std::string tagged = Write("tagged.mp3");
  TMp3 before = ReadMp3(tagged);
  // Empty settings still write both tags: the bare file gains them, and the tagged file keeps
  // every value.
  Apply(bare, {});
  Apply(tagged, {});
  EXPECT_TRUE(ReadMp3(bare).HasID3v1());
  EXPECT_TRUE(ReadMp3(bare).HasID3v2());
  EXPECT_EQ(ReadMp3(tagged).Tag1Fields(), before.Tag1Fields());
  EXPECT_EQ(ReadMp3(tagged).Tag2Fields(), before.Tag2Fields());
}

TEST_F(ApplyBatchTest, TitlesFromTheFileName) {
  std::string path = Write("01 - Hello.mp3");
  TBatchSettings settings;
  // The ID3v1 title from "%f" is the smart title; the ID3v2 "%F (live)" keeps the plain title and
  // appends the text.
  settings.Fields = {{Tag1Field("Title"), "%f"}, {Tag2Field(TTag2Field::Title2), "%F (live)"}};
  Apply(path, settings);
  EXPECT_EQ(ReadMp3(path).Title(), "Hello");
  EXPECT_EQ(ReadMp3(path).Title2(), "01 - Hello (live)");
}

TEST_F(ApplyBatchTest, TrackNumbersByPositionOrFixed) {
  // Rows 2 and 4 of five are checked: their positions are 1 and 3.
  TBatchSettings numbering;
  numbering.TrackNumbering = TTrackNumbering{1, 1, "XX"};
  std::string second = Write("2.mp3"), fourth = Write("4.mp3");
  // Position, not the file name, drives the number: positions 1 and 3 give "02" and "04".
  Apply(second, numbering, 1);
  Apply(fourth, numbering, 3);
  EXPECT_EQ(ReadMp3(second).Track2(), "02");
  EXPECT_EQ(ReadMp3(fourth).Track2(), "04");

  TBatchSettings fixed;
  // With no numbering set, a fixed Track2 text overwrites the number written before.
  fixed.Fields = {{Tag2Field(TTag2Field::Track2), "0005"}};
  Apply(second, fixed, 1);
  EXPECT_EQ(ReadMp3(second).Track2(), "0005");
}

TEST_F(ApplyBatchTest, LyricsFromFilesNamedLikeTheMp3) {
  std::string utf8 = Write("u.mp3"), gbk = Write("g.mp3"), missing = Write("m.mp3");
  FDir.Write("u.lrc", "\xEF\xBB\xBF[00:01]歌词\n");
  FDir.Write("g.lrc", std::string(GbkZhongWen) + "\n");
  TBatchSettings settings;
  settings.Fields = {{Tag2Field(TTag2Field::Lyric2), "%F.lrc"},
                     {Tag2Field(TTag2Field::Artist2), "甲"}};
  // One settings object serves all three files, because "%F.lrc" resolves for each file to that
  // MP3's name with ".lrc".
  EXPECT_TRUE(Apply(utf8, settings).empty());
  EXPECT_TRUE(Apply(gbk, settings).empty());
  // m.mp3 has no m.lrc beside it, which yields the single note.
  std::vector<TRunNote> notes = Apply(missing, settings);

  EXPECT_EQ(ReadMp3(utf8).Lyric2(), "[00:01]歌词\r\n");
  EXPECT_EQ(ReadMp3(gbk).Lyric2(), "中文\r\n");
  EXPECT_EQ(ReadMp3(missing).Lyric2(), "old lyric") << "a missing lyric file erases nothing";
  EXPECT_EQ(ReadMp3(missing).Artist2(), "甲") << "the other fields are still written";
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].Kind, TNoteKind::LyricFileMissing);
  EXPECT_EQ(notes[0].Subject, FDir.Path() + "/m.lrc");
  // rfind with position 0 can only match at the start, so this checks that the message begins with
  // the MP3 path and ": ".
  EXPECT_EQ(notes[0].Message.rfind(missing + ": ", 0), 0u) << notes[0].Message;
}

struct TRemoveCase {
  const char* Name;
  bool RemoveID3v1, RemoveID3v2;
};

class RemoveBoxTest : public ApplyBatchTest, public ::testing::WithParamInterface<TRemoveCase> {};

TEST_P(RemoveBoxTest, RemovesThatTagAndWritesTheOther) {
  const TRemoveCase& c = GetParam();
  std::string path = Write("r.mp3");
  TBatchSettings settings;
  settings.RemoveID3v1 = c.RemoveID3v1;
  settings.RemoveID3v2 = c.RemoveID3v2;
  settings.Fields = {{Tag1Field("Artist"), "A"}, {Tag2Field(TTag2Field::Artist2), "B"}};
  Apply(path, settings);
  TMp3 after = ReadMp3(path);
  EXPECT_EQ(after.HasID3v1(), !c.RemoveID3v1);
  EXPECT_EQ(after.HasID3v2(), !c.RemoveID3v2);
  // A removed tag reads as empty even though a value was set for it, so removal wins over field
  // values.
  EXPECT_EQ(after.Artist(), c.RemoveID3v1 ? "" : "A");
  EXPECT_EQ(after.Artist2(), c.RemoveID3v2 ? "" : "B");
}

INSTANTIATE_TEST_SUITE_P(Boxes, RemoveBoxTest,
                         ::testing::Values(TRemoveCase{"ID3v1", true, false},
                                           TRemoveCase{"ID3v2", false, true},
                                           TRemoveCase{"Both", true, true}),
                         RowName<TRemoveCase>);

TEST_F(ApplyBatchTest, OneCoverForEveryFile) {
  const std::string jpeg = "\xFF\xD8\xFF\xE0" + std::string(200, 'j') + "\xFF\xD9";
  std::string picture = FDir.Write("front.jpg", jpeg);
  TBatchSettings settings;
  settings.Fields = {{CoverField(), picture}};
  for (const std::string& path : {Write("a.mp3"), Write("b.mp3")}) {
    Apply(path, settings);
    TMp3 after = ReadMp3(path);
    ASSERT_TRUE(after.HasCover());
    // Each file's cover must hold the picture's exact bytes.
    EXPECT_EQ(ReadFileBytes(after.CoverFile()), jpeg);
  }
}

TEST_F(ApplyBatchTest, AFailedWriteLeavesTheRecordHoldingWhatTheFileHolds) {
  std::string path = Write("f.mp3");
  TMp3 mp3 = ReadMp3(path);
  TBatchSettings settings;
  // The ID3v1 step succeeds; the ID3v2 step fails on the missing picture.
  settings.Fields = {{Tag1Field("Artist"), "A"},
                     {Tag2Field(TTag2Field::Title2), "new"},
                     {CoverField(), FDir.Path() + "/none.jpg"}};
  std::vector<TRunNote> notes;
  // The exception comes after the ID3v1 write, yet the record was updated to match the file:
  // Artist is "A", while the ID3v2 title keeps the fixture's "标题二" and no cover is set.
  EXPECT_THROW(ApplyBatch(mp3, settings, 0, notes), eFileError);
  EXPECT_EQ(mp3.Artist(), "A");
  EXPECT_EQ(mp3.Title2(), "标题二");
  EXPECT_FALSE(mp3.HasCover());
  ExpectRecordMatchesFile(mp3);

  // A file that is gone: nothing is written and the record keeps its values.
  TMp3 gone = ReadMp3(path);
  std::filesystem::remove(path);
  EXPECT_THROW(ApplyBatch(gone, settings, 0, notes), eFileError);
  // This record was read after the first run, so it already holds "A"; the throw leaves its values
  // as they were.
  EXPECT_EQ(gone.Artist(), "A");
  EXPECT_EQ(gone.Title2(), "标题二");
}

}  // namespace
