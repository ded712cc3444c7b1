#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Mp3Builder.h"
#include "util/FileIO.h"

namespace {

// What the group told of each file: the path and the error, empty when the
// file was replaced.
using TOutcomes = std::vector<std::pair<std::string, std::string>>;

TReplaceGroup::TOutcome Recorder(TOutcomes& outcomes) {
  return [&outcomes](const std::string& path, const std::exception* error) {
    outcomes.emplace_back(path, error ? error->what() : "");
  };
}

TFileStamp StampOf(const std::string& path) {
  return TFile(path, TFile::TMode::Read).Stamp();
}

// Stages "new <name>" as the new version of the file.
void StageNew(TReplaceGroup& group, const std::string& path) {
  group.Stage(path, StampOf(path), [&](TFile& out) {
    out.WriteAt(0, "new " + std::filesystem::path(path).filename().string());
  });
}

// Names in the folder that are not the test's own files: staged copies left behind.
std::vector<std::string> Leftovers(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().find(".lorvane-") != std::string::npos)
      names.push_back(entry.path().filename());
  return names;
}

class ReplaceGroupTest : public ::testing::Test {
 protected:
  std::string File(const std::string& name) { return FDir.Write(name, "old " + name); }
  TScopedTempDir FDir;
  TOutcomes FOutcomes;
};

TEST_F(ReplaceGroupTest, FailuresInsideAGroupLeaveTheOtherFilesWritten) {
  const std::string a = File("a.mp3"), b = File("b.mp3"), c = File("c.mp3"), d = File("d.mp3"),
                    e = File("e.mp3");
  const uint64_t flushesBefore = FlushCount();
  {
    TReplaceGroup group(Recorder(FOutcomes));
    StageNew(group, a);
    StageNew(group, b);
    // A write that fails halfway: the error names the file, nothing is staged for it.
    try {
      group.Stage(c, StampOf(c), [](TFile& out) {
        out.WriteAt(0, "half of the new ");
        throw eFileError(out.Path(), "cannot write: No space left on device");
      });
      ADD_FAILURE() << "the failing write was staged";
    } catch (const eFileError& error) {
      EXPECT_EQ(error.Path(), c);
    }
    StageNew(group, d);
    StageNew(group, e);
    EXPECT_EQ(group.Staged(), 4u);
    // Another program changes d between its staging and its rename.
    FDir.Write("d.mp3", "changed by another program");
    EXPECT_TRUE(FOutcomes.empty());  // nothing counts as written before the rename
    EXPECT_EQ(ReadFileBytes(a), "old a.mp3");
    group.Commit();
  }
  EXPECT_EQ(ReadFileBytes(a), "new a.mp3");
  EXPECT_EQ(ReadFileBytes(b), "new b.mp3");
  EXPECT_EQ(ReadFileBytes(c), "old c.mp3");
  EXPECT_EQ(ReadFileBytes(d), "changed by another program");
  EXPECT_EQ(ReadFileBytes(e), "new e.mp3");
  ASSERT_EQ(FOutcomes.size(), 4u);
  EXPECT_EQ(FOutcomes[0], std::make_pair(a, std::string()));
  EXPECT_EQ(FOutcomes[1], std::make_pair(b, std::string()));
  EXPECT_EQ(FOutcomes[2].first, d);
  EXPECT_EQ(FOutcomes[2].second.rfind(d + ": was changed by another program", 0), 0u)
      << FOutcomes[2].second;
  EXPECT_EQ(FOutcomes[3], std::make_pair(e, std::string()));
  EXPECT_TRUE(Leftovers(FDir.Path()).empty());
  // One flush for the group's file system, not one for each file.
  EXPECT_LT(FlushCount() - flushesBefore, 4u);
}

TEST_F(ReplaceGroupTest, AGroupCommitsByItselfAtItsLimits) {
  struct TLimitCase {
    const char* Name;
    TReplaceLimits Limits;
  };
  for (const TLimitCase& row :
       {TLimitCase{"files", {2, int64_t{1} << 30}}, TLimitCase{"bytes", {100, 18}}}) {
    SCOPED_TRACE(row.Name);
    FOutcomes.clear();
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i) files.push_back(File(row.Name + std::to_string(i) + ".mp3"));
    TReplaceGroup group(Recorder(FOutcomes), row.Limits);
    for (const std::string& f : files) {
      StageNew(group, f);
      EXPECT_LE(group.Staged(), 1u);  // each new version is 14 bytes: two reach 18
      EXPECT_EQ(FOutcomes.size() + group.Staged(), static_cast<size_t>(&f - &files[0] + 1));
    }
    group.Commit();
    EXPECT_EQ(FOutcomes.size(), 5u);
    for (const std::string& f : files)
      EXPECT_EQ(ReadFileBytes(f), "new " + std::filesystem::path(f).filename().string());
  }
}

TEST_F(ReplaceGroupTest, WhatIsNotCommittedIsDroppedAndTheOriginalsStay) {
  const std::string a = File("a.mp3"), b = File("b.mp3");
  {
    TReplaceGroup group(Recorder(FOutcomes));
    StageNew(group, a);
    StageNew(group, b);
  }
  EXPECT_EQ(ReadFileBytes(a), "old a.mp3");
  EXPECT_EQ(ReadFileBytes(b), "old b.mp3");
  EXPECT_TRUE(FOutcomes.empty());
  EXPECT_TRUE(Leftovers(FDir.Path()).empty());
}

TEST_F(ReplaceGroupTest, AFileStagedAgainIsFirstCommittedSoThatItIsReadAsWritten) {
  const std::string a = File("a.mp3"), b = File("b.mp3");
  TReplaceGroup group(Recorder(FOutcomes));
  StageNew(group, a);
  group.CommitIfHolds(b);  // not staged: nothing happens
  EXPECT_EQ(group.Staged(), 1u);
  // The same file by another name (a link) is the same file.
  const std::string link = FDir.Path() + "/link.mp3";
  std::filesystem::create_symlink(a, link);
  group.CommitIfHolds(link);
  EXPECT_EQ(group.Staged(), 0u);
  EXPECT_EQ(ReadFileBytes(a), "new a.mp3");
  ASSERT_EQ(FOutcomes.size(), 1u);
  EXPECT_EQ(FOutcomes[0].second, "");
}

// A copy as a run that ended before its rename leaves it: by `pid`,
// written `age` ago.
std::string Leftover(const TScopedTempDir& dir, const std::string& name, pid_t pid,
                     std::chrono::seconds age) {
  const std::string path =
      dir.Write("." + name + ".lorvane-" + std::to_string(pid) + "-aB3dE9", "half");
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - age);
  return path;
}

// The id of a process that has ended.
pid_t EndedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

TEST_F(ReplaceGroupTest, CopiesLeftByAnEndedRunAreRemovedByTheNextWriteInTheirFolder) {
  using std::chrono::minutes;
  const pid_t ended = EndedProcess();
  const std::string stale = Leftover(FDir, "a.mp3", ended, minutes(11));
  const std::string young = Leftover(FDir, "b.mp3", ended, minutes(1));  // may be in use elsewhere
  const std::string running = Leftover(FDir, "c.mp3", getpid(), minutes(60));  // a live process
  const std::string other = FDir.Write(".a.mp3.lorvane-notes", "the user's");
  const std::string a = File("a.mp3");
  TReplaceGroup group(Recorder(FOutcomes));
  StageNew(group, a);
  EXPECT_FALSE(std::filesystem::exists(stale));
  for (const std::string& kept : {young, running, other})
    EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
  group.Commit();
  EXPECT_EQ(ReadFileBytes(a), "new a.mp3");

  // A single replacement does the same.
  const std::string stale2 = Leftover(FDir, "d.mp3", ended, minutes(30));
  ReplaceFile(a, StampOf(a), [](TFile& out) { out.WriteAt(0, "newer"); });
  EXPECT_FALSE(std::filesystem::exists(stale2));
}

}  // namespace
