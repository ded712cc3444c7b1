// The run over many files that the window and the command line share: every
// file gets an outcome whatever befalls the others, however long the list;
// a stop ends it between two files; a file whose new version cannot be put
// in place is told of as failed after it was counted.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "WorkflowFixtures.h"
#include "util/FileIO.h"
#include "workflow/RecordRun.h"
#include "workflow/TagWriter.h"

namespace {

// Records without files: a blank record named after the path, or the error
// of a file that is gone.
class TFakeRecords final : public TRecordSource {
 public:
  std::set<std::string> Gone;
  std::vector<std::string> Asked, Forgotten;

  TMp3& Record(const std::string& path) override {
    Asked.push_back(path);
    if (Gone.count(path)) throw SystemError(path, TFileOp::Open, "cannot open", ENOENT);
    FCurrent = TMp3();
    FCurrent.SetFileName(path);
    return FCurrent;
  }
  void Forget(const std::string& path) override { Forgotten.push_back(path); }

 private:
  TMp3 FCurrent;
};

std::vector<TRecordRun::TItem> Items(size_t count) {
  std::vector<TRecordRun::TItem> items;
  for (size_t i = 0; i < count; ++i) items.push_back({"f" + std::to_string(i) + ".mp3", i});
  return items;
}

struct TSizeCase {
  const char* Name;
  size_t Files;
};

class RecordRunSize : public ::testing::TestWithParam<TSizeCase> {};

// The same skips and outcomes for a list of 20 as for one of 20,000: files
// that are gone (the second, the ninth, the last), a work that fails on a
// file of its own and on another one, and a note.
TEST_P(RecordRunSize, EveryFileGetsItsOutcomeAndTheRunGoesOn) {
  const size_t n = GetParam().Files;
  const std::vector<TRecordRun::TItem> items = Items(n);
  TFakeRecords records;
  const std::set<size_t> gone = {1, 8, n - 1};
  for (size_t i : gone) records.Gone.insert(items[i].Path);

  std::vector<size_t> told;  // the done count of each file told, in order
  std::vector<bool> withRecord;
  TRecordRun::TLinks links;
  links.FileDone = [&](const TFileOutcome& outcome, const TMp3* record, size_t done) {
    EXPECT_EQ(outcome.Position, told.size());
    told.push_back(done);
    withRecord.push_back(record != nullptr);
  };
  TRecordRun run(records, links);
  size_t worked = 0;
  run.Run(items, [&](TMp3& record, size_t position, std::vector<TRunNote>& notes, TReplaceGroup&) {
    ++worked;
    EXPECT_EQ(record.FileName(), items[position].Path);
    if (position == 3) throw eFileError("f3.lrc", "cannot read", TFileOp::Read, EIO);
    if (position == 5) notes.push_back({TNoteKind::LyricFileMissing, "f5.lrc", "f5: no lyrics"});
    if (position == n - 2) throw std::runtime_error("out of luck");
  });
  const TRunReport report = run.Finish();

  EXPECT_EQ(worked, n - gone.size());
  EXPECT_EQ(records.Asked.size(), n);
  EXPECT_FALSE(report.Stopped);
  EXPECT_EQ(report.Total, n);
  ASSERT_EQ(report.Done(), n);
  ASSERT_EQ(told.size(), n);
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    const TFileOutcome& o = report.Outcomes[i];
    EXPECT_EQ(o.FileName, items[i].Path);
    EXPECT_EQ(told[i], i + 1) << "each file is counted as it is done";
    EXPECT_EQ(withRecord[i], gone.count(i) == 0);
    const bool failed = gone.count(i) || i == 3 || i == n - 2;
    EXPECT_EQ(o.Kind, failed   ? TFileOutcome::Failed
                      : i == 5 ? TFileOutcome::Noted
                               : TFileOutcome::Done);
    EXPECT_EQ(o.Error != nullptr, failed);
  }
  EXPECT_EQ(report.Count(TFileOutcome::Failed), 5u);
  EXPECT_EQ(report.Count(TFileOutcome::Noted), 1u);
  // The messages name the file once, and the other file after it.
  EXPECT_EQ(report.Outcomes[1].Message, "f1.mp3: cannot open: No such file or directory");
  EXPECT_EQ(report.Outcomes[3].Message, "f3.mp3: f3.lrc: cannot read");
  EXPECT_EQ(report.Outcomes[n - 2].Message, items[n - 2].Path + ": out of luck");
  EXPECT_EQ(report.Outcomes[5].Notes.at(0).Subject, "f5.lrc");
  EXPECT_TRUE(records.Forgotten.empty());
}

INSTANTIATE_TEST_SUITE_P(Lists, RecordRunSize,
                         ::testing::Values(TSizeCase{"Twenty", 20},
                                           TSizeCase{"TwentyThousand", 20000}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(RecordRun, AStopEndsTheRunBetweenTwoFilesAndSaysHowFarItGot) {
  TFakeRecords records;
  TRecordRun::TLinks links;
  size_t done = 0;
  links.FileDone = [&](const TFileOutcome&, const TMp3*, size_t count) { done = count; };
  links.StopRequested = [&] { return done == 553; };
  TRecordRun run(records, links);
  run.Run(Items(2000), [](TMp3&, size_t, std::vector<TRunNote>&, TReplaceGroup&) {});
  // Items given after the stop are not run either.
  run.Run(Items(3), [](TMp3&, size_t, std::vector<TRunNote>&, TReplaceGroup&) {});
  const TRunReport report = run.Finish();
  EXPECT_TRUE(report.Stopped);
  EXPECT_EQ(report.Done(), 553u);
  EXPECT_EQ(report.Total, 2003u);
  EXPECT_EQ(records.Asked.size(), 553u);
}

// Real files, written anew (the lyric does not fit in the tag's padding), so
// that each new version is staged in the run's flush group.
class RecordRunStaged : public ::testing::Test {
 protected:
  std::vector<std::string> Files(int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i)
      paths.push_back(FDir.Write(std::to_string(i) + ".mp3", Mp3Bytes()));
    return paths;
  }
  static std::vector<TRecordRun::TItem> ItemsOf(const std::vector<std::string>& paths) {
    std::vector<TRecordRun::TItem> items;
    for (size_t i = 0; i < paths.size(); ++i) items.push_back({paths[i], i});
    return items;
  }
  void StageLyric(TMp3& record, TReplaceGroup& group) {
    const std::vector<TFieldAssignment> lyric = {{Tag2Field(TTag2Field::Lyric2), FLyric}};
    WriteTag(record, TTagKind::ID3v2, lyric, &group);
  }
  void ExpectNoCopiesLeft() {
    for (const auto& entry : std::filesystem::directory_iterator(FDir.Path()))
      EXPECT_EQ(entry.path().filename().string().find(".lorvane-"), std::string::npos);
  }

  TScopedTempDir FDir;
  TTempFolder FCovers;
  const std::string FLyric = std::string(4000, 'L');
};

// Forgets through to the real source, noting what it forgot.
class TNotingRecords final : public TRecordSource {
 public:
  explicit TNotingRecords(TRecordSource& inner) : FInner(inner) {}
  TMp3& Record(const std::string& path) override { return FInner.Record(path); }
  void Forget(const std::string& path) override {
    Forgotten.push_back(path);
    FInner.Forget(path);
  }
  std::vector<std::string> Forgotten;

 private:
  TRecordSource& FInner;
};

TEST_F(RecordRunStaged, AFileCountsWhenItsWorkIsDoneAndFailsLaterWhenItsRenameFails) {
  const std::vector<std::string> paths = Files(6);
  TReadAheadRecords reader(FCovers);
  reader.ReadAhead(paths);
  TNotingRecords records(reader);
  const std::string changed = Mp3Bytes(TTestTags{.Title = "Other program"});
  std::vector<std::string> events;
  TRecordRun::TLinks links;
  links.FileDone = [&](const TFileOutcome& o, const TMp3* record, size_t done) {
    events.push_back("done " + std::to_string(o.Position) + " " + std::to_string(done));
    EXPECT_EQ(record->Lyric2(), FLyric) << "the record holds the new version at once";
  };
  links.FileFailed = [&](const TFileOutcome& o) {
    events.push_back("failed " + std::to_string(o.Position));
  };
  TRunReport report;
  {
    // A group of four: it commits by itself while the fourth file is staged.
    TRecordRun run(records, links, TReplaceLimits{.Files = 4});
    run.Run(ItemsOf(paths),
            [&](TMp3& record, size_t position, std::vector<TRunNote>&, TReplaceGroup& group) {
              StageLyric(record, group);
              if (position == 1) FDir.Write("0.mp3", changed);  // before the group renames file 0
            });
    report = run.Finish();
  }  // the old versions are removed once the run is over

  EXPECT_EQ(events, (std::vector<std::string>{"done 0 1", "done 1 2", "done 2 3", "done 3 4",
                                              "failed 0", "done 4 5", "done 5 6"}));
  ASSERT_EQ(report.Done(), 6u);
  EXPECT_EQ(report.Outcomes[0].Kind, TFileOutcome::Failed);
  EXPECT_EQ(report.Outcomes[0].Message.rfind(paths[0] + ": was changed by another program", 0), 0u)
      << report.Outcomes[0].Message;
  EXPECT_EQ(records.Forgotten, std::vector<std::string>{paths[0]});
  EXPECT_EQ(ReadFileBytes(paths[0]), changed);
  for (size_t i = 1; i < paths.size(); ++i) {
    EXPECT_EQ(report.Outcomes[i].Kind, TFileOutcome::Done);
    EXPECT_EQ(ReadMp3(paths[i]).Lyric2(), FLyric);
  }
  ExpectNoCopiesLeft();
}

TEST_F(RecordRunStaged, AFileWrittenUnderAnotherNameIsReadAgainBeforeItIsWritten) {
  // Two names of one file, both read ahead before the first is written in place.
  const std::string a = FDir.Write("a.mp3", Mp3Bytes());
  const std::string b = FDir.Path() + "/b.mp3";
  std::filesystem::create_hard_link(a, b);
  TReadAheadRecords records(FCovers, nullptr, TReadAheadRecords::TUse::Writing);
  records.ReadAhead({a, b}, 2);
  std::vector<std::string> titles;
  TRecordRun run(records);
  run.Run(ItemsOf({a, b}),
          [&](TMp3& record, size_t position, std::vector<TRunNote>&, TReplaceGroup& group) {
            titles.push_back(record.Title2());
            const std::vector<TFieldAssignment> title = {
                {Tag2Field(TTag2Field::Title2), position == 0 ? "A" : "B"}};
            WriteTag(record, TTagKind::ID3v2, title, &group);
          });
  const TRunReport report = run.Finish();
  EXPECT_EQ(titles, (std::vector<std::string>{"标题二", "A"}));
  EXPECT_FALSE(report.Failed()) << report.Outcomes[1].Message;
  EXPECT_EQ(ReadMp3(a).Title2(), "B");
}

TEST_F(RecordRunStaged, ALinkThatEndsTheRunLeavesWhatWasStagedWritten) {
  const std::vector<std::string> paths = Files(5);
  TReadAheadRecords records(FCovers);
  records.ReadAhead(paths);
  struct TClosing {};
  TRecordRun::TLinks links;
  links.FileDone = [](const TFileOutcome&, const TMp3*, size_t done) {
    if (done == 3) throw TClosing{};
  };
  {
    TRecordRun run(records, links);
    EXPECT_THROW(run.Run(ItemsOf(paths), [&](TMp3& record, size_t, std::vector<TRunNote>&,
                                             TReplaceGroup& group) { StageLyric(record, group); }),
                 TClosing);
  }
  for (size_t i = 0; i < paths.size(); ++i)
    EXPECT_EQ(ReadMp3(paths[i]).Lyric2() == FLyric, i < 3) << paths[i];
  ExpectNoCopiesLeft();
}

}  // namespace
