// The review of a repair before it is written: which rows start ticked, what
// a tick, a reading chosen for one row or for a folder, and the ID3v1 policy
// make Apply write, and that by default it writes what `repair --apply`
// writes. Verdicts are set by hand where the review, not the detection, is
// under test; files are made in code and written through the repair's writer.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "LegacyBytes.h"
#include "Mp3Builder.h"
#include "TestSupport.h"
#include "model/ID3v2Frames.h"
#include "model/ID3v2Tag.h"
#include "util/ByteSource.h"
#include "workflow/RepairReview.h"
#include "workflow/RepairRun.h"

namespace {

using A = TRepairAction;
using C = TConfidence;
using E = TLegacyEncoding;
using N = TRepairNote;

const std::string kAudio = MpegFrames(TFrameSpec{}, 20);

// Gives the text's bytes as GBK would store them, the form a legacy tagger left in the frame.
std::string Gbk(std::string_view text) {
  return LegacyBytes("GBK", text);
}
// Big5 bytes come from code page 950.
std::string Big5(std::string_view text) {
  return LegacyBytes("CP950", text);
}

// A verdict of these readings, best first.
TVerdict Readings(std::vector<std::pair<E, std::string>> ranked, C confidence) {
  // The order of `ranked` is kept, so the first pair becomes the best reading; each text is moved
  // into its TDecoding.
  TVerdict v;
  for (auto& [encoding, text] : ranked) v.Ranked.push_back(TDecoding{encoding, std::move(text)});
  v.Confidence = confidence;
  return v;
}

using TJudge = std::function<TVerdict(const TRepairValue&)>;

// The text of the first string of a frame of the file's ID3v2 tag, and the
// frame's encoding byte.
struct TFrameText {
  // 0xFF stays when no frame has the id, so a missing frame is never taken for encoding 0.
  uint8_t Encoding = 0xFF;
  std::string Text;
};
TFrameText FrameOf(const std::string& path, std::string_view id) {
  // The file is read again from disk on each call, so after Apply this sees what the writer left.
  TMemorySource source(ReadFileBytes(path));
  const TID3v2Tag tag = ReadID3v2Tag(source, TID3v2Load::Everything);
  // The first frame with the id wins; Body[0] is the frame's encoding byte, and DecodeTextBody
  // gives the text of its first string.
  for (const TID3v2Frame& f : tag.Frames)
    if (f.Id == id) return {static_cast<uint8_t>(f.Body[0]), DecodeTextBody(f.Body)};
  return {};
}

class RepairReviewTest : public testing::Test {
 protected:
  // Each test's files and journals live in this temporary folder.
  TScopedTempDir Dir;

  std::string Mp3(const std::string& name, const std::string& frames,
                  const std::string& tag1 = "") {
    // An empty `frames` writes no ID3v2 tag at all, which is how a file with only an ID3v1 tag is
    // made.
    return Dir.Write(name, (frames.empty() ? "" : ID3v2Tag(3, frames, 64)) + kAudio + tag1);
  }

  // The files read as the scan reads them, each value judged by `judge`, and
  // decided as the scan decides.
  static std::vector<TFileRepair> Judged(const std::vector<std::string>& paths,
                                         const TJudge& judge) {
    std::vector<TFileRepair> files;
    for (const std::string& path : paths) {
      // The scan runs first; its verdicts are then overwritten by `judge`, before any action is
      // decided.
      files.push_back(ScanRepairFile(path));
      for (TRepairValue& v : files.back().Values) v.Verdict = judge(v);
    }
    // Actions are decided only after every verdict is set, with default options, so the ID3v1
    // policy is the default one.
    DecideRepairActions(files, TRepairOptions{});
    return files;
  }

  // The row of the file's field.
  static size_t Row(const TRepairReview& review, const std::string& path,
                    const std::string& field) {
    // Rows are searched one by one, matching both file name and field.
    for (size_t row = 0; row < review.RowCount(); ++row)
      if (review.File(row).FileName == path && review.Value(row).Field == field) return row;
    // With no match the test is failed but goes on, using row 0.
    ADD_FAILURE() << "no row for " << field;
    return 0;
  }

  // Writes what the review decides, as Apply does; the journal goes into the
  // test's folder.
  std::string Apply(const TRepairReview& review) {
    // Decided() is held in a named vector because `files` keeps pointers into it for the whole
    // write.
    const std::vector<TFileRepair> decided = review.Decided();
    std::vector<const TFileRepair*> files;
    for (const TFileRepair& f : decided) files.push_back(&f);
    TRepairWriter::TLinks links;
    // Any failure to write a file or its journal fails the test, naming the path.
    links.Failed = [](const std::string& path, std::exception_ptr) { ADD_FAILURE() << path; };
    links.JournalFailed = links.Failed;
    // The counter gives each Apply its own journal, so two Applies in one test never share a file.
    const std::string journal = Dir.Path() + "/journal-" + std::to_string(++FJournals) + ".jsonl";
    TRepairWriter writer(journal, links);
    EXPECT_TRUE(writer.Write(files));
    writer.Finish();
    return journal;
  }

 private:
  // Counts the journals this fixture has made.
  int FJournals = 0;
};

// --- The ticks at the start -----------------------------------------------------------

TEST_F(RepairReviewTest, OnlySureValuesThatCanBeWrittenStartTicked) {
  // All five frames have encoding byte 0: three hold GBK bytes, TCOM holds one Latin-1 byte, and
  // TEXT holds bytes that are given no reading.
  const std::string frames = ID3v2Frame(3, "TIT2", TextBody(0, Gbk("周杰伦"))) +
                             ID3v2Frame(3, "TPE1", TextBody(0, Gbk("七里香"))) +
                             ID3v2Frame(3, "TALB", TextBody(0, Gbk("晴天"))) +
                             ID3v2Frame(3, "TCOM", TextBody(0, "Caf\xE9")) +
                             ID3v2Frame(3, "TEXT", TextBody(0, "\xFF\xFE\x81"));
  const std::string path = Mp3("a.mp3", frames, ID3v1Tag(Gbk("周杰伦"), "", "", "", "", 13));
  // Verdicts are keyed by field; map::at throws for a field not listed, so any unexpected row
  // would show up.
  const std::map<std::string, TVerdict> verdicts = {
      {"TIT2", Readings({{E::Gbk, "周杰伦"}, {E::Big5, "笚豌豐"}}, C::High)},
      {"TPE1", Readings({{E::Gbk, "七里香"}}, C::Medium)},
      {"TALB", Readings({{E::Gbk, "晴天"}}, C::Unclear)},
      {"TCOM", Readings({{E::Windows1252, "Café"}}, C::High)},
      {"TEXT", TVerdict{}},  // no encoding reads it
      {"ID3v1 Title", Readings({{E::Gbk, "周杰伦"}}, C::High)},
  };
  TRepairReview review;
  review.AddFolder(Dir.Path(),
                   Judged({path}, [&](const TRepairValue& v) { return verdicts.at(v.Field); }));

  struct TExpected {
    std::string Field;
    bool Checked, Checkable, NeedsReview;
    A Action;
    N Why;
  };
  // Only the High verdict with a non-Latin reading starts ticked. Medium and Unclear are Review,
  // checkable but unticked. The High Windows-1252 reading is Keep and cannot be ticked. The empty
  // verdict is Review with NoReading.
  const std::vector<TExpected> expected = {
      {"TIT2", true, true, false, A::Repair, N::None},
      {"TPE1", false, true, true, A::Review, N::None},
      {"TALB", false, true, true, A::Review, N::None},
      {"TCOM", false, false, false, A::Keep, N::GenuineLatin1},
      {"TEXT", false, false, true, A::Review, N::NoReading},
      // The ID3v1 tag is kept (the default) beside an ID3v2 tag: nothing to write.
      {"ID3v1 Title", false, false, false, A::Keep, N::ID3v1Kept},
  };
  // One row per value: six values, six rows.
  ASSERT_EQ(review.RowCount(), expected.size());
  for (const TExpected& e : expected) {
    SCOPED_TRACE(e.Field);
    const size_t row = Row(review, path, e.Field);
    EXPECT_EQ(review.Checked(row), e.Checked);
    EXPECT_EQ(review.Checkable(row), e.Checkable);
    EXPECT_EQ(review.NeedsReview(row), e.NeedsReview);
    EXPECT_EQ(review.Action(row), e.Action);
    EXPECT_EQ(review.Why(row), e.Why);
  }
  // Worked from the table: Repaired 1 (TIT2); ForReview 3 (TPE1, TALB, TEXT); Kept 2 (TCOM, ID3v1
  // Title); 1+3+2 = 6 Values. One ticked row gives one file to write.
  const TReviewTotals& t = review.Totals();
  EXPECT_EQ(t.Files, 1u);
  EXPECT_EQ(t.Values, 6u);
  EXPECT_EQ(t.Repaired, 1u);
  EXPECT_EQ(t.FilesToWrite, 1u);
  EXPECT_EQ(t.ForReview, 3u);
  EXPECT_EQ(t.Kept, 2u);
  EXPECT_EQ(t.Unsure, 3u);

  // A row that cannot be written cannot be ticked either.
  review.SetChecked(Row(review, path, "TCOM"), true);
  // The tick is ignored, so Repaired stays at 1.
  EXPECT_FALSE(review.Checked(Row(review, path, "TCOM")));
  EXPECT_EQ(review.Totals().Repaired, 1u);
}

// --- What Apply writes -------------------------------------------------------------

TEST_F(RepairReviewTest, ApplyWritesTheTickedValuesAndNothingElse) {
  const std::string a = Mp3("a.mp3", ID3v2Frame(3, "TIT2", TextBody(0, Gbk("周杰伦"))) +
                                         ID3v2Frame(3, "TPE1", TextBody(0, Gbk("七里香"))));
  // b.mp3 has only a title, with a Medium verdict, so none of its rows start ticked.
  const std::string b = Mp3("b.mp3", ID3v2Frame(3, "TIT2", TextBody(0, Gbk("晴天"))));
  // A snapshot of b.mp3, compared byte for byte after Apply.
  const std::string bBefore = ReadFileBytes(b);
  // Verdicts are keyed by the raw frame bytes, so each value gets the verdict of its own text.
  const std::map<std::string, TVerdict> verdicts = {
      {Gbk("周杰伦"), Readings({{E::Gbk, "周杰伦"}}, C::High)},
      {Gbk("七里香"), Readings({{E::Gbk, "七里香"}}, C::Medium)},
      {Gbk("晴天"), Readings({{E::Gbk, "晴天"}}, C::Medium)},
  };
  TRepairReview review;
  review.AddFolder(Dir.Path(), Judged({a, b}, [&](const TRepairValue& v) {
                     return verdicts.at(v.Value.Bytes);
                   }));
  // The user takes the tick off the sure title and puts one on the unsure artist.
  review.SetChecked(Row(review, a, "TIT2"), false);
  review.SetChecked(Row(review, a, "TPE1"), true);
  // The ticks are swapped, not added: Repaired stays 1 (now TPE1), and only a.mp3 is to be
  // written.
  EXPECT_EQ(review.Totals().Repaired, 1u);
  EXPECT_EQ(review.Totals().FilesToWrite, 1u);

  Apply(review);
  EXPECT_EQ(FrameOf(a, "TPE1").Text, "七里香");
  // A repaired value is written back with encoding byte 1.
  EXPECT_EQ(FrameOf(a, "TPE1").Encoding, 1) << "UTF-16 with a byte-order mark";
  EXPECT_EQ(FrameOf(a, "TIT2").Encoding, 0) << "not ticked: its legacy bytes stay";
  // The expected text is a body built as encoding byte 0 followed by the GBK bytes, so the
  // unticked title must still decode exactly as it did before.
  EXPECT_EQ(FrameOf(a, "TIT2").Text, DecodeTextBody(std::string(1, '\0') + Gbk("周杰伦")));
  EXPECT_EQ(ReadFileBytes(b), bBefore) << "no row of it ticked: untouched";

  // Nothing ticked, nothing to write.
  for (size_t row = 0; row < review.RowCount(); ++row) review.SetChecked(row, false);
  // Clearing every tick leaves Decided() empty and no value counted as repaired.
  EXPECT_TRUE(review.Decided().empty());
  EXPECT_EQ(review.Totals().Repaired, 0u);
}

TEST_F(RepairReviewTest, AReadingChosenForARowIsTickedAndWritten) {
  // Big5 bytes, which the judge below reads best as GBK.
  const std::string path = Mp3("a.mp3", ID3v2Frame(3, "TIT2", TextBody(0, Big5("周杰倫"))));
  TRepairReview review;
  review.AddFolder(
      Dir.Path(), Judged({path}, [](const TRepairValue&) {
        // Three readings: index 0 GBK, index 1 Big5, index 2 Windows-1252, all Unclear.
        return Readings(
            {{E::Gbk, "㏄狽"}, {E::Big5, "周杰倫"}, {E::Windows1252, "©PªN\xC2\xAD\xC3\x9B"}},
            C::Unclear);
      }));
  // The file has one value, so its row is 0.
  const size_t row = 0;
  EXPECT_FALSE(review.Checked(row)) << "unclear: never ticked at the start";
  EXPECT_FALSE(review.ChosenByHand(row));

  // Choose takes an index into the ranked readings. Here 1, Big5, ticks the row and turns it into
  // a Repair, while NeedsReview stays true.
  review.Choose(row, 1);
  EXPECT_TRUE(review.ChosenByHand(row));
  ASSERT_NE(review.Chosen(row), nullptr);
  EXPECT_EQ(review.Chosen(row)->Encoding, E::Big5);
  EXPECT_TRUE(review.Checked(row));
  EXPECT_EQ(review.Action(row), A::Repair);
  EXPECT_TRUE(review.NeedsReview(row)) << "the filter keeps showing it";

  // The Windows-1252 reading means "leave it as it is": nothing to tick.
  review.Choose(row, 2);
  EXPECT_FALSE(review.Checked(row));
  EXPECT_FALSE(review.Checkable(row));
  EXPECT_EQ(review.Action(row), A::Keep);
  EXPECT_TRUE(review.Decided().empty());

  // Choosing Big5 again ticks the row again, so Apply writes the Big5 text.
  review.Choose(row, 1);
  Apply(review);
  EXPECT_EQ(FrameOf(path, "TIT2").Text, "周杰倫");
}

TEST_F(RepairReviewTest, AFolderChoiceGivesEachOfItsRowsThatEncodingsReading) {
  // Each subfolder is added as its own folder, so a folder choice in A cannot reach B.
  std::filesystem::create_directory(Dir.Path() + "/A");
  std::filesystem::create_directory(Dir.Path() + "/B");
  // Each title reads as GBK or Big5; one artist only as GBK.
  std::vector<std::string> album;
  for (const std::string name : {"A/1.mp3", "A/2.mp3", "A/3.mp3"})
    album.push_back(Mp3(name, ID3v2Frame(3, "TIT2", TextBody(0, Big5("晴天")))));
  const std::string gbkOnly = Gbk("周杰伦");
  // This artist has a single High GBK reading, so it starts ticked.
  const std::string artist = Mp3("A/4.mp3", ID3v2Frame(3, "TPE1", TextBody(0, gbkOnly)));
  const std::string other = Mp3("B/1.mp3", ID3v2Frame(3, "TIT2", TextBody(0, Big5("晴天"))));
  const TJudge judge = [&](const TRepairValue& v) {
    if (v.Value.Bytes == gbkOnly) return Readings({{E::Gbk, "周杰伦"}}, C::High);
    return Readings({{E::Gbk, "答ぱ"}, {E::Big5, "晴天"}}, C::Medium);
  };
  std::vector<std::string> folderA = album;
  folderA.push_back(artist);
  TRepairReview review;
  // Folder indices follow the order of AddFolder: 0 is A, 1 is B.
  review.AddFolder(Dir.Path() + "/A", Judged(folderA, judge));
  review.AddFolder(Dir.Path() + "/B", Judged({other}, judge));
  // Folder A's readings offer GBK and Big5. Every row there now shows GBK, so that is the folder's
  // encoding, and only the artist starts ticked.
  EXPECT_EQ(review.FolderEncodings(0), (std::vector<E>{E::Gbk, E::Big5}));
  EXPECT_EQ(review.FolderEncoding(0), E::Gbk);
  EXPECT_EQ(review.Totals().Repaired, 1u);

  // The returned 3 is the rows that changed: the three titles. The artist has no Big5 reading and
  // is left alone.
  EXPECT_EQ(review.ChooseForFolder(0, E::Big5), 3u);
  for (const std::string& path : album) {
    const size_t row = Row(review, path, "TIT2");
    EXPECT_EQ(review.Chosen(row)->Encoding, E::Big5);
    EXPECT_TRUE(review.Checked(row)) << "the user chose it for the album";
  }
  EXPECT_EQ(review.Chosen(Row(review, artist, "TPE1"))->Encoding, E::Gbk)
      << "Big5 does not read it: it keeps its reading";
  // The titles now show Big5 and the artist GBK, so the folder has no single encoding. Repaired
  // becomes 3 titles + 1 artist = 4.
  EXPECT_EQ(review.FolderEncoding(0), std::nullopt) << "the folder's readings differ now";
  const size_t otherRow = Row(review, other, "TIT2");
  // B's title keeps its GBK reading and stays unticked.
  EXPECT_EQ(review.Chosen(otherRow)->Encoding, E::Gbk) << "another folder";
  EXPECT_FALSE(review.Checked(otherRow));
  EXPECT_EQ(review.Totals().Repaired, 4u);

  const std::string otherBefore = ReadFileBytes(other);
  Apply(review);
  for (const std::string& path : album) EXPECT_EQ(FrameOf(path, "TIT2").Text, "晴天");
  EXPECT_EQ(FrameOf(artist, "TPE1").Text, "周杰伦");
  EXPECT_EQ(ReadFileBytes(other), otherBefore);
}

TEST_F(RepairReviewTest, AFrameIsRewrittenOnlyOnceEveryValueInItIsTicked) {
  // A comment frame: its description and its text are legacy bytes, rewritten together.
  const std::string path =
      Mp3("a.mp3", ID3v2Frame(3, "COMM", LangTextBody(0, "chi", Gbk("备注"), Gbk("好听"))));
  TRepairReview review;
  review.AddFolder(Dir.Path(), Judged({path}, [](const TRepairValue& v) {
                     // The description is Unclear, so it starts unticked; the text is High, so it
                     // starts ticked.
                     return v.Field == "COMM description" ? Readings({{E::Gbk, "备注"}}, C::Unclear)
                                                          : Readings({{E::Gbk, "好听"}}, C::High);
                   }));
  const size_t description = Row(review, path, "COMM description");
  // The text's row is taken to come right after the description's.
  const size_t text = description + 1;
  // Ticked but held as Review with SharesFrame while the description is unticked, so nothing is
  // decided yet.
  EXPECT_TRUE(review.Checked(text));
  EXPECT_EQ(review.Action(text), A::Review);
  EXPECT_EQ(review.Why(text), N::SharesFrame) << "the tick waits for the description";
  EXPECT_TRUE(review.Decided().empty());

  // Ticking the description releases both values as Repair: Repaired goes to 2.
  review.SetChecked(description, true);
  EXPECT_EQ(review.Action(text), A::Repair);
  EXPECT_EQ(review.Action(description), A::Repair);
  EXPECT_EQ(review.Totals().Repaired, 2u);
}

// --- The ID3v1 tag ------------------------------------------------------------------------

TEST_F(RepairReviewTest, TheID3v1PolicyDecidesWhatItsRowsCanDo) {
  // The same ID3v1 tag goes into both files: a Big5 title, an ASCII artist and a year.
  const std::string tag1 = ID3v1Tag(Big5("周杰倫"), "Jay", "", "2001", "", 13);
  // a.mp3 also has an ID3v2 tag with only TPE1; b.mp3 has no ID3v2 tag.
  const std::string withV2 = Mp3("a.mp3", ID3v2Frame(3, "TPE1", TextBody(0, "Jay")), tag1);
  const std::string v1Only = Mp3("b.mp3", "", tag1);
  TRepairReview review;
  // Every value is given one High Big5 reading.
  review.AddFolder(Dir.Path(), Judged({withV2, v1Only}, [](const TRepairValue&) {
                     return Readings({{E::Big5, "周杰倫"}, {E::Gbk, "㏄狽"}}, C::High);
                   }));
  const size_t kept = Row(review, withV2, "ID3v1 Title");
  const size_t alone = Row(review, v1Only, "ID3v1 Title");

  // Keep: beside an ID3v2 tag the ID3v1 field is not written; alone, its
  // value goes into a new ID3v2 tag.
  EXPECT_FALSE(review.Checkable(kept));
  EXPECT_EQ(review.Why(kept), N::ID3v1Kept);
  EXPECT_TRUE(review.Checked(alone));
  EXPECT_EQ(review.Why(alone), N::IntoNewTag);
  // Under Keep only b.mp3 is written, and its values go into a new ID3v2 tag.
  std::vector<TFileRepair> decided = review.Decided();
  ASSERT_EQ(decided.size(), 1u);
  EXPECT_TRUE(decided[0].CreateID3v2);

  // Sync: the sure ID3v1 value is ticked once it can be written.
  review.SetID3v1Mode(TID3v1Mode::Sync);
  EXPECT_TRUE(review.Checked(kept));
  decided = review.Decided();
  ASSERT_EQ(decided.size(), 2u);
  EXPECT_EQ(decided[0].SyncedFields, std::vector<size_t>{0});

  // Remove: the tag goes once all its values are decided; not while one waits.
  review.SetID3v1Mode(TID3v1Mode::Remove);
  decided = review.Decided();
  ASSERT_EQ(decided.size(), 2u);
  EXPECT_TRUE(decided[0].DropID3v1);
  // Unticking a.mp3's title leaves one of its ID3v1 values waiting, so its tag is not dropped and
  // a.mp3 has nothing to write.
  review.SetChecked(kept, false);
  EXPECT_FALSE(review.Checked(kept));
  decided = review.Decided();
  ASSERT_EQ(decided.size(), 1u) << "a.mp3 has nothing else to write";
  EXPECT_EQ(decided[0].FileName, v1Only);

  Apply(review);
  const std::string bytes = ReadFileBytes(v1Only);
  // No "TAG" bytes are left anywhere in b.mp3.
  EXPECT_EQ(bytes.find("TAG"), std::string::npos) << "ID3v1 tag removed";
  // The ID3v1 title and artist now live in new TIT2 and TPE1 frames.
  EXPECT_EQ(FrameOf(v1Only, "TIT2").Text, "周杰倫");
  EXPECT_EQ(FrameOf(v1Only, "TPE1").Text, "Jay");
}

// --- The same decisions as repair --apply ----------------------------------------------

// Real names in the encodings old taggers wrote, one album a folder, read and
// judged by the real detection.
class RepairReviewAsApply : public testing::TestWithParam<TID3v1Mode> {
 protected:
  TScopedTempDir Dir;
};

TEST_P(RepairReviewAsApply, UntouchedTheReviewDecidesWhatRepairApplyDecides) {
  struct TAlbum {
    const char* Folder;
    const char* Charset;
    std::vector<std::string> Titles;
    const char* Artist;
  };
  // Eight folders, each album's text in one charset; per the comment below, the last two charsets
  // are left for review.
  const std::vector<TAlbum> albums = {
      {"gbk", "GBK", {"以父之名", "晴天", "东风破"}, "周杰伦"},
      {"big5", "CP950", {"吻別", "一千個傷心的理由", "每天愛你多一些"}, "張學友"},
      {"sjis", "CP932", {"初恋", "花束を君に", "Automatic"}, "宇多田ヒカル"},
      {"latin1", "CP1252", {"Jóga", "Hunter", "Bachelorette"}, "Björk"},
      {"utf8", "UTF-8", {"Déjà Vu", "Halo", "Irreplaceable"}, "Beyoncé"},
      {"gbk2", "GBK", {"天空", "矜持"}, "王菲"},
      // Not among the default candidates: left unsure, for review.
      {"euckr", "CP949", {"좋은 날", "너랑 나"}, "아이유"},
      {"cp1251", "CP1251", {"Группа крови", "Кукушка"}, "Кино"},
  };
  std::vector<std::string> paths;
  for (const TAlbum& album : albums) {
    std::filesystem::create_directory(Dir.Path() + "/" + album.Folder);
    for (size_t i = 0; i < album.Titles.size(); ++i) {
      // Title and artist are converted to the album's charset; the same bytes also fill the ID3v1
      // tag.
      const std::string title = LegacyBytes(album.Charset, album.Titles[i]);
      const std::string artist = LegacyBytes(album.Charset, album.Artist);
      const std::string frames =
          ID3v2Frame(3, "TIT2", TextBody(0, title)) + ID3v2Frame(3, "TPE1", TextBody(0, artist));
      const std::string tag1 = ID3v1Tag(title, artist, "", "", "", 13);
      // The last file of each album has its text in the ID3v1 tag alone.
      const bool v1Only = i + 1 == album.Titles.size();
      paths.push_back(Dir.Write(std::string(album.Folder) + "/" + std::to_string(i) + ".mp3",
                                (v1Only ? "" : ID3v2Tag(3, frames, 32)) + kAudio + tag1));
    }
  }
  // Scanner and review share these options, so both decide under the mode being tested.
  TRepairOptions options;
  options.ID3v1 = GetParam();
  TRepairScanner scanner(options, {});
  TRepairReview review(options);
  std::vector<TFileRepair> asApply;
  // The files of each folder that WantsWrite are what `repair --apply` writes, kept in scan order
  // before being moved into the review.
  for (const TRepairFolder& folder : GroupRepairFolders(paths)) {
    std::vector<TFileRepair> files = scanner.ScanFolder(folder);
    for (const TFileRepair& f : files)
      if (f.WantsWrite) asApply.push_back(f);
    review.AddFolder(folder.Name, std::move(files));
  }
  ASSERT_FALSE(asApply.empty());
  // Checks that the collection has unsure rows, so the comparison also covers rows that stay
  // unticked.
  EXPECT_GT(review.Totals().Unsure, 0u) << "the collection holds values to review";

  const std::vector<TFileRepair> decided = review.Decided();
  // Decided() must give the same files in the same order as the apply list.
  ASSERT_EQ(decided.size(), asApply.size());
  for (size_t i = 0; i < decided.size(); ++i) {
    const TFileRepair &r = decided[i], &a = asApply[i];
    SCOPED_TRACE(a.FileName);
    EXPECT_EQ(r.FileName, a.FileName);
    EXPECT_EQ(r.CreateID3v2, a.CreateID3v2);
    EXPECT_EQ(r.DropID3v1, a.DropID3v1);
    EXPECT_EQ(r.SyncedFields, a.SyncedFields);
    ASSERT_EQ(r.Values.size(), a.Values.size());
    for (size_t k = 0; k < r.Values.size(); ++k) {
      EXPECT_EQ(r.Values[k].Action, a.Values[k].Action) << a.Values[k].Field;
      // The proposed text is compared only where apply repairs the value.
      if (a.Values[k].Action == A::Repair) {
        EXPECT_EQ(r.Values[k].Proposal()->Text, a.Values[k].Proposal()->Text);
      }
    }
  }
  // The rows that start ticked are the values repair --apply repairs.
  size_t repaired = 0;
  for (const TFileRepair& f : asApply) repaired += RepairedValues(f);
  EXPECT_EQ(review.Totals().Repaired, repaired);
  size_t ticked = 0;
  for (size_t row = 0; row < review.RowCount(); ++row) ticked += review.Checked(row);
  // A ticked row can still wait as Review (see the COMM test), so ticks may outnumber repairs but
  // never fall below them.
  EXPECT_GE(ticked, repaired);
}

// Each mode gets a readable name for its test.
INSTANTIATE_TEST_SUITE_P(Modes, RepairReviewAsApply,
                         testing::Values(TID3v1Mode::Keep, TID3v1Mode::Sync, TID3v1Mode::Remove),
                         [](const testing::TestParamInfo<TID3v1Mode>& info) {
                           return info.param == TID3v1Mode::Keep   ? std::string("Keep")
                                  : info.param == TID3v1Mode::Sync ? std::string("Sync")
                                                                   : std::string("Remove");
                         });

// --- Stopping and undoing ---------------------------------------------------------------

TEST_F(RepairReviewTest, AStoppedWriteLeavesTheRestAndItsJournalUndoesWhatWasWritten) {
  std::vector<std::string> paths, before;
  for (int i = 0; i < 5; ++i) {
    // Five files, each with the same GBK title and a small ID3v1 tag.
    paths.push_back(Mp3(std::to_string(i) + ".mp3", ID3v2Frame(3, "TIT2", TextBody(0, Gbk("晴天"))),
                        ID3v1Tag("x", "", "", "", "", 1)));
    before.push_back(ReadFileBytes(paths.back()));
  }
  TRepairReview review;
  // Every title is High, so all five files are decided.
  review.AddFolder(Dir.Path(), Judged(paths, [](const TRepairValue&) {
                     return Readings({{E::Gbk, "晴天"}}, C::High);
                   }));
  const std::vector<TFileRepair> decided = review.Decided();
  std::vector<const TFileRepair*> files;
  for (const TFileRepair& f : decided) files.push_back(&f);
  std::vector<std::string> written;
  size_t planned = 0;
  TRepairWriter::TLinks links;
  links.Written = [&](const TFileRepair& f) { written.push_back(f.FileName); };
  // `planned` counts the calls to Stop; the post-increment makes the third call return true, after
  // two files are written.
  links.Stop = [&] { return planned++ == 2; };  // Esc while the third is due
  const std::string journal = Dir.Path() + "/journal.jsonl";
  TRepairWriter writer(journal, links);
  // Write reports true even when stopped; Stopped() tells the stop apart.
  EXPECT_TRUE(writer.Write(files));
  writer.Finish();
  EXPECT_TRUE(writer.Stopped());
  EXPECT_EQ(written, (std::vector<std::string>{paths[0], paths[1]}));
  // Files 2 to 4 keep their bytes.
  for (size_t i = 2; i < paths.size(); ++i) EXPECT_EQ(ReadFileBytes(paths[i]), before[i]);

  std::vector<std::string> warnings, restored;
  TUndoLinks undo;
  undo.Restored = [&](const std::string& path) { restored.push_back(path); };
  undo.Failed = [](const std::string& path, std::exception_ptr) { ADD_FAILURE() << path; };
  // The journal holds only the two writes, and they are undone newest first: paths[1], then
  // paths[0].
  EXPECT_TRUE(UndoRepairEntries(ReadRepairJournal(journal, warnings), undo));
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(restored, (std::vector<std::string>{paths[1], paths[0]})) << "the last change first";
  // After the undo, every file matches its snapshot again.
  for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(ReadFileBytes(paths[i]), before[i]);
}

}  // namespace
