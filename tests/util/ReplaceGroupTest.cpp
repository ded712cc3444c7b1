#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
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

// Writes `bytes` over the start of the file in place and hands it to the group.
void WriteInPlace(TReplaceGroup& group, const std::string& path, const std::string& bytes) {
  TFile file(path, TFile::TMode::ReadWrite);
  file.OverwriteAt(0, bytes);
  group.Written(file);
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
  const TFlushCounts flushesBefore = FlushCounts();
  {
    TReplaceGroup group(Recorder(FOutcomes));
    StageNew(group, a);
    StageNew(group, b);
    // Until its rename a new version has no name: a run that ends here
    // leaves nothing behind.
    EXPECT_TRUE(Leftovers(FDir.Path()).empty());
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
  // Each staged file is flushed once (d too: it was staged), and the folder
  // once for all the renames in it.
  EXPECT_EQ(FlushCounts().Files - flushesBefore.Files, 4u);
  EXPECT_EQ(FlushCounts().Folders - flushesBefore.Folders, 1u);
}

TEST_F(ReplaceGroupTest, AGroupCommitsByItselfAtItsLimits) {
  struct TLimitCase {
    const char* Name;
    TReplaceLimits Limits;
    bool InPlace;  // files written in place rather than anew
    size_t MostHeld;
  };
  // Each new version is 14 bytes: a second one would go past 18.
  for (const TLimitCase& row :
       {TLimitCase{"files", {2, int64_t{1} << 30}, false, 2},
        TLimitCase{"bytes", {100, 18}, false, 1}, TLimitCase{"inplace", {100, 18, 3}, true, 3}}) {
    SCOPED_TRACE(row.Name);
    FOutcomes.clear();
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i) files.push_back(File(row.Name + std::to_string(i) + ".mp3"));
    TReplaceGroup group(Recorder(FOutcomes), row.Limits);
    for (const std::string& f : files) {
      if (row.InPlace)
        WriteInPlace(group, f, "NEW");
      else
        StageNew(group, f);
      EXPECT_LE(group.Staged(), row.MostHeld);
      EXPECT_EQ(FOutcomes.size() + group.Staged(), static_cast<size_t>(&f - &files[0] + 1));
    }
    group.Commit();
    EXPECT_EQ(FOutcomes.size(), 5u);
    for (const std::string& f : files)
      EXPECT_EQ(ReadFileBytes(f), std::string(row.InPlace ? "NEW " : "new ") +
                                      std::filesystem::path(f).filename().string());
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

TEST_F(ReplaceGroupTest, FilesWrittenInPlaceAreFlushedWithTheGroupAndToldOnce) {
  const std::string a = File("a.mp3"), b = File("b.mp3"), c = File("c.mp3");
  const TFlushCounts before = FlushCounts();
  TReplaceGroup group(Recorder(FOutcomes));
  WriteInPlace(group, a, "NEW");
  // Written in place, then anew: the new version holds the write in place.
  WriteInPlace(group, b, "NEW");
  StageNew(group, b);
  StageNew(group, c);
  EXPECT_EQ(group.Staged(), 3u);
  EXPECT_EQ(group.StagedTotal(), 3u);
  EXPECT_TRUE(FOutcomes.empty());  // nothing counts as written before its flush
  group.Commit();
  EXPECT_EQ(FOutcomes, (TOutcomes{{a, ""}, {b, ""}, {c, ""}}));
  EXPECT_EQ(ReadFileBytes(a), "NEW a.mp3");
  EXPECT_EQ(ReadFileBytes(b), "new b.mp3");
  // a in place, and the new versions of b and c: b's original, about to be
  // replaced, needs no flush of its own.
  EXPECT_EQ(FlushCounts().Files - before.Files, 3u);
  EXPECT_EQ(FlushCounts().Folders - before.Folders, 1u);

  // A file's flush starts once the next file comes; written again after
  // that (named twice on a command line), it is flushed again.
  FOutcomes.clear();
  const TFlushCounts again = FlushCounts();
  WriteInPlace(group, a, "ONE");
  WriteInPlace(group, c, "ONE");
  WriteInPlace(group, a, "TWO");
  group.Commit();
  EXPECT_EQ(FOutcomes, (TOutcomes{{a, ""}, {c, ""}}));
  EXPECT_EQ(FlushCounts().Files - again.Files, 3u);

  // A file written in place after its new version was made: the rename
  // would lose that write, so the original stays, with the write, and the
  // failure is told.
  FOutcomes.clear();
  StageNew(group, a);
  WriteInPlace(group, a, "LATER");
  group.Commit();
  ASSERT_EQ(FOutcomes.size(), 1u);
  EXPECT_EQ(FOutcomes[0].second.rfind(a + ": was changed by another program", 0), 0u)
      << FOutcomes[0].second;
  EXPECT_EQ(ReadFileBytes(a), "LATER.mp3");
  EXPECT_TRUE(Leftovers(FDir.Path()).empty());
}

// Makes every call of one kind fail with `error`.
class TFailingCall final : public TSysCallHook {
 public:
  TFailingCall(TSysCall call, int error) : FCall(call), FError(error) {}
  int Before(TSysCall call, size_t&) override { return call == FCall ? FError : 0; }

 private:
  TSysCall FCall;
  int FError;
};

TEST_F(ReplaceGroupTest, AFailingFlushIsThatFilesFailure) {
  struct TFlushCase {
    const char* Name;
    bool InPlace;  // else written anew
    TSysCall Failing;
    const char* Bytes;  // the file's bytes afterwards
    const char* Reason;
  };
  for (const TFlushCase& row : {
           TFlushCase{"in place", true, TSysCall::Sync, "NEW a.mp3", "cannot flush to disk"},
           TFlushCase{"anew", false, TSysCall::Sync, "old a.mp3", "cannot flush to disk"},
           // Renamed, but the rename could still be undone by a power cut.
           TFlushCase{"anew, the folder", false, TSysCall::SyncFolder, "new a.mp3",
                      "was written, but its folder could not be flushed"},
       }) {
    SCOPED_TRACE(row.Name);
    FOutcomes.clear();
    const std::string a = File("a.mp3");
    TFailingCall failing(row.Failing, EIO);
    {
      TSysCallHookScope scope(failing);
      TReplaceGroup group(Recorder(FOutcomes));
      if (row.InPlace)
        WriteInPlace(group, a, "NEW");
      else
        StageNew(group, a);
      group.Commit();
    }
    ASSERT_EQ(FOutcomes.size(), 1u);
    EXPECT_EQ(FOutcomes[0].first, a);
    EXPECT_EQ(FOutcomes[0].second.rfind(a + ": ", 0), 0u) << FOutcomes[0].second;
    EXPECT_NE(FOutcomes[0].second.find(row.Reason), std::string::npos) << FOutcomes[0].second;
    EXPECT_EQ(ReadFileBytes(a), row.Bytes);
    EXPECT_TRUE(Leftovers(FDir.Path()).empty());
  }
}

// Makes the system refuse unnamed files, as some file systems do.
class TNoUnnamedFiles final : public TSysCallHook {
 public:
  int Before(TSysCall call, size_t&) override {
    return call == TSysCall::UnnamedFile ? EOPNOTSUPP : 0;
  }
};

TEST_F(ReplaceGroupTest, WhereUnnamedFilesAreRefusedNewVersionsAreHiddenFiles) {
  const std::string a = File("a.mp3"), b = File("b.mp3");
  TNoUnnamedFiles refusing;
  TSysCallHookScope scope(refusing);
  {
    TReplaceGroup group(Recorder(FOutcomes));
    StageNew(group, a);
    StageNew(group, b);
    const std::vector<std::string> copies = Leftovers(FDir.Path());
    ASSERT_EQ(copies.size(), 2u);
    for (const std::string& name : copies)
      EXPECT_TRUE(name.starts_with(".a.mp3.lorvane-" + std::to_string(getpid()) + "-") ||
                  name.starts_with(".b.mp3.lorvane-" + std::to_string(getpid()) + "-"))
          << name;
    group.Commit();
  }
  EXPECT_EQ(FOutcomes, (TOutcomes{{a, ""}, {b, ""}}));
  EXPECT_EQ(ReadFileBytes(a), "new a.mp3");
  EXPECT_TRUE(Leftovers(FDir.Path()).empty());
  {
    TReplaceGroup group(Recorder(FOutcomes));
    StageNew(group, a);
  }
  EXPECT_EQ(ReadFileBytes(a), "new a.mp3");
  EXPECT_TRUE(Leftovers(FDir.Path()).empty());
}

TEST_F(ReplaceGroupTest, AProcessEndingBeforeItsCommitLeavesNothingBehind) {
  // A process that ends at once (as a kill ends it) after staging three
  // files: unnamed new versions go with it; named ones stay for a later
  // write in the folder to remove.
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    const std::string a = File("a.mp3"), b = File("b.mp3"), c = File("c.mp3");
    const pid_t child = fork();
    if (child == 0) {
      TNoUnnamedFiles refusing;
      std::optional<TSysCallHookScope> scope;
      if (!unnamed) scope.emplace(refusing);
      TReplaceGroup group([](const std::string&, const std::exception*) {});
      for (const std::string& f : {a, b, c}) StageNew(group, f);
      _exit(0);  // no commit, no destructor
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::vector<std::string> left = Leftovers(FDir.Path());
    EXPECT_EQ(left.size(), unnamed ? 0u : 3u);
    for (const std::string& f : {a, b, c})
      EXPECT_EQ(ReadFileBytes(f), "old " + std::filesystem::path(f).filename().string());
    for (const std::string& name : left) std::filesystem::remove(FDir.Path() + "/" + name);
  }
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
