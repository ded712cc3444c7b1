// Fault injection: every write path runs once per system call it makes, with
// that call failing (no space, an I/O error, a short write). Afterwards the
// folder holds either the old or the new files, each complete, and nothing
// else (no temporary file); a failure is reported with the file's name. A
// run over several files may leave some old and some new, but only a file
// whose failure was reported stays old.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Mp3Builder.h"
#include "TestSupport.h"
#include "cli/TagTool.h"
#include "model/Mp3Classes.h"
#include "util/FileIO.h"
#include "util/Playlist.h"
#include "workflow/FileRenamer.h"

namespace fs = std::filesystem;

namespace {

// --- The faults ---------------------------------------------------------------

enum class TFault {
  NoSpace,           // the call fails with ENOSPC
  IoError,           // the call fails with EIO
  ShortThenNoSpace,  // a write takes half its bytes, and the next write fails with ENOSPC
  Short,             // a write takes half its bytes, and the rest goes on
};
constexpr TFault kFaults[] = {TFault::NoSpace, TFault::IoError, TFault::ShortThenNoSpace,
                              TFault::Short};
const char* FaultName(TFault f) {
  constexpr const char* names[] = {"ENOSPC", "EIO", "short write then ENOSPC", "short write"};
  return names[static_cast<int>(f)];
}

bool IsWrite(TSysCall call) {
  return call == TSysCall::Write || call == TSysCall::CopyRange;
}

// Counts the calls and makes the one numbered `failAt` fail (-1: none).
// With `noUnnamedFiles` the system refuses unnamed files, as some file
// systems do, every time (not counted).
class TFaultHook final : public TSysCallHook {
 public:
  TFaultHook(int failAt, TFault fault, bool noUnnamedFiles = false)
      : FFailAt(failAt), FFault(fault), FNoUnnamedFiles(noUnnamedFiles) {}
  int Before(TSysCall call, size_t& count) override {
    if (FNoUnnamedFiles && call == TSysCall::UnnamedFile) return EOPNOTSUPP;
    const int index = FCalls++;
    if (FFailNextWrite && IsWrite(call)) {
      FFailNextWrite = false;
      return ENOSPC;
    }
    if (index != FFailAt) return 0;
    FInjectedCall = call;
    switch (FFault) {
      case TFault::NoSpace:
        FInjected = true;
        return ENOSPC;
      case TFault::IoError:
        FInjected = true;
        return EIO;
      case TFault::ShortThenNoSpace:
      case TFault::Short:
        if (!IsWrite(call) || count < 2) return 0;  // this fault needs a write
        count /= 2;
        FInjected = true;
        FFailNextWrite = FFault == TFault::ShortThenNoSpace;
        return 0;
    }
    return 0;
  }
  int Calls() const { return FCalls; }
  bool Injected() const { return FInjected; }
  TSysCall InjectedCall() const { return FInjectedCall; }

 private:
  int FFailAt;
  TFault FFault;
  bool FNoUnnamedFiles;
  int FCalls = 0;
  bool FInjected = false;
  TSysCall FInjectedCall = TSysCall::Open;
  bool FFailNextWrite = false;
};

// --- The operations -----------------------------------------------------------

// Every file of a folder (hidden ones too) and its bytes.
using TSnapshot = std::map<std::string, std::string>;
TSnapshot Snapshot(const std::string& folder) {
  TSnapshot files;
  for (const auto& entry : fs::directory_iterator(folder))
    files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
  return files;
}

const TFrameSpec kFrame{};
const std::string kAudio = MpegFrames(kFrame, 6);
const std::string kTag1 = ID3v1Tag("Old", "Artist", "", "", "", 17);
std::string Tag2(std::string_view title, size_t padding) {
  return ID3v2Tag(3, ID3v2Frame(3, "TIT2", TextBody(0, title)), padding);
}

// An operation ready to run: the files are made and any record read; what
// runs under the faults is the write alone. `Subject` is the file the
// operation works on, which its errors must name (for several files, their
// folder). Run throws eFileError, or TFailures for several files.
struct TPrepared {
  std::string Subject;
  std::function<void()> Run;
};

// The failures of a run over several files, each naming its file.
struct TFailures {
  std::vector<std::string> Messages;
};

struct TOperationRow {
  std::string_view Name;
  std::function<TPrepared(const TScopedTempDir&, TTempFolder&)> Prepare;
  bool NoUnnamedFiles = false;  // the system refuses unnamed files
};

// A record operation on one file with the given bytes.
TOperationRow Mp3Operation(std::string_view name, std::string bytes,
                           std::function<void(TMp3&)> operation) {
  return {name, [=](const TScopedTempDir& dir, TTempFolder& covers) {
            const std::string path = dir.Write("song.mp3", bytes);
            auto mp3 = std::make_shared<TMp3>(path, covers);
            return TPrepared{path, [=] { operation(*mp3); }};
          }};
}

// Files written through one group, as a run writes them: in place, anew,
// removing a tag anew, and appending an ID3v1 tag; a failing file does not
// stop the others.
TOperationRow GroupOperation(std::string_view name, bool noUnnamedFiles) {
  return {name,
          [](const TScopedTempDir& dir, TTempFolder& covers) {
            using TOp = std::function<void(TMp3&, TReplaceGroup&)>;
            const std::vector<std::pair<std::string, TOp>> files = {
                {Tag2("old", 64) + kAudio + kTag1,
                 [](TMp3& m, TReplaceGroup& g) {
                   m.SetTitle2("新标题");
                   m.WriteID3v2(&g);
                 }},
                {Tag2("old", 0) + kAudio + kTag1,
                 [](TMp3& m, TReplaceGroup& g) {
                   m.SetLyric2(std::string(3000, 'x'));
                   m.WriteID3v2(&g);
                 }},
                {Tag2("old", 64) + kAudio + kTag1,
                 [](TMp3& m, TReplaceGroup& g) { m.RemoveID3v2(&g); }},
                {Tag2("old", 64) + kAudio,
                 [](TMp3& m, TReplaceGroup& g) {
                   m.SetTitle("中文");
                   m.WriteID3v1(&g);
                 }},
            };
            std::vector<std::pair<std::shared_ptr<TMp3>, TOp>> work;
            for (size_t i = 0; i < files.size(); ++i)
              work.emplace_back(
                  std::make_shared<TMp3>(
                      dir.Write("song" + std::to_string(i) + ".mp3", files[i].first), covers),
                  files[i].second);
            return TPrepared{
                dir.Path(), [=] {
                  TFailures failures;
                  TReplaceGroup group([&](const std::string&, const std::exception* e) {
                    if (e) failures.Messages.push_back(e->what());
                  });
                  for (const auto& [mp3, op] : work) {
                    try {
                      op(*mp3, group);
                    } catch (const eFileError& e) {
                      failures.Messages.push_back(e.what());
                    }
                  }
                  group.Commit();
                  if (!failures.Messages.empty()) throw failures;
                }};
          },
          noUnnamedFiles};
}

std::vector<TOperationRow> Operations() {
  const std::vector<TPlaylistEntry> entries = {{61, "歌手", "标题", "/music/a.mp3"},
                                               {5, "", "", "/music/b.mp3"}};
  return {
      // Changes at both ends of the tag, so that half a write is neither tag.
      Mp3Operation("WriteID3v2InPlace",
                   ID3v2Tag(3,
                            ID3v2Frame(3, "TIT2", TextBody(0, "old")) +
                                ID3v2Frame(3, "TALB", TextBody(0, std::string(300, 'a'))) +
                                ID3v2Frame(3, "TPE1", TextBody(0, "old")),
                            64) +
                       kAudio + kTag1,
                   [](TMp3& m) {
                     m.SetTitle2("新标题");
                     m.SetArtist2("新歌手");
                     m.WriteID3v2();
                   }),
      Mp3Operation("WriteID3v2ByReplacement", Tag2("old", 0) + kAudio + kTag1,
                   [](TMp3& m) {
                     m.SetTitle2("新标题");
                     m.SetLyric2(std::string(3000, 'x'));
                     m.WriteID3v2();
                   }),
      GroupOperation("GroupOfFourFiles", false),
      GroupOperation("GroupOfFourFilesWithNamedCopies", true),
      {"WriteID3v2WithCover",
       [](const TScopedTempDir& dir, TTempFolder& covers) {
         const std::string cover = dir.Write("cover.jpg", "\xFF\xD8\xFF\xE0 picture");
         const std::string path = dir.Write("song.mp3", kAudio);
         auto mp3 = std::make_shared<TMp3>(path, covers);
         return TPrepared{path, [=] {
                            mp3->SetCoverFile(cover);
                            mp3->WriteID3v2();
                          }};
       }},
      Mp3Operation("WriteID3v1Appended", Tag2("old", 64) + kAudio,
                   [](TMp3& m) {
                     m.SetTitle("中文");
                     m.WriteID3v1();
                   }),
      Mp3Operation("WriteID3v1Overwritten", kAudio + kTag1,
                   [](TMp3& m) {
                     m.SetTitle("中文");
                     m.WriteID3v1();
                   }),
      Mp3Operation("RemoveID3v1", Tag2("old", 64) + kAudio + kTag1,
                   [](TMp3& m) { m.RemoveID3v1(); }),
      Mp3Operation("RemoveID3v2", Tag2("old", 64) + kAudio + kTag1,
                   [](TMp3& m) { m.RemoveID3v2(); }),
      {"PlaylistExportOverAFile",
       [=](const TScopedTempDir& dir, TTempFolder&) {
         const std::string path = dir.Write("list.m3u", "#EXTM3U\r\n");
         return TPrepared{path, [=] { WriteM3UFile(path, entries); }};
       }},
      {"PlaylistExportToANewFile",
       [=](const TScopedTempDir& dir, TTempFolder&) {
         const std::string path = dir.Path() + "/new.m3u";
         return TPrepared{path, [=] { WriteM3UFile(path, entries); }};
       }},
      Mp3Operation("Rename", kAudio + kTag1,
                   [](TMp3& m) {
                     RenameMp3(m, TRenameSettings{"%2 by %1", "XX", "_"});
                   }),
      {"RenameByLink",
       [](const TScopedTempDir& dir, TTempFolder&) {
         const std::string path = dir.Write("song.mp3", kAudio);
         const std::string to = dir.Path() + "/new.mp3";
         return TPrepared{path, [=] { RenameNoReplaceByLink(path, to); }};
       }},
  };
}

// --- The test -----------------------------------------------------------------

struct TOutcome {
  std::string Folder;
  TSnapshot Files;
  std::vector<std::string> Errors;
  int Calls = 0;
  bool Injected = false;
  TSysCall InjectedCall = TSysCall::Open;
  bool Threw() const { return !Errors.empty(); }
};

TOutcome RunOnce(const TOperationRow& row, int failAt, TFault fault) {
  TScopedTempDir dir;
  TTempFolder covers;
  TPrepared prepared = row.Prepare(dir, covers);
  TOutcome outcome;
  TFaultHook hook(failAt, fault, row.NoUnnamedFiles);
  try {
    TSysCallHookScope scope(hook);
    prepared.Run();
  } catch (const eFileError& e) {
    outcome.Errors.push_back(e.what());
  } catch (const TFailures& f) {
    outcome.Errors = f.Messages;
  }
  // Each error names its file (for a rename, either of its names).
  for (std::string& error : outcome.Errors)
    if (error.find(prepared.Subject) == std::string::npos &&
        error.find(dir.Path()) == std::string::npos)
      error = "UNNAMED: " + error;
  outcome.Folder = dir.Path();
  outcome.Files = Snapshot(dir.Path());
  outcome.Calls = hook.Calls();
  outcome.Injected = hook.Injected();
  outcome.InjectedCall = hook.InjectedCall();
  return outcome;
}

// Names of a snapshot.
std::vector<std::string> Names(const TSnapshot& files) {
  std::vector<std::string> names;
  for (const auto& entry : files) names.push_back(entry.first);
  return names;
}

// Whether the files after a failing run are sound: the old or the new names
// (nothing else, no temporary file), each file whole, old or new, a file
// that no error names new, and every error naming its file. A flush that
// failed is never taken for success: the data may not be on disk.
bool Sound(const TOutcome& o, const TSnapshot& before, const TSnapshot& after,
           const std::string& folder) {
  const bool flush = o.InjectedCall == TSysCall::Sync || o.InjectedCall == TSysCall::SyncFolder;
  if (!o.Threw()) return o.Files == after && !flush;
  for (const std::string& error : o.Errors)
    if (error.starts_with("UNNAMED")) return false;
  const std::vector<std::string> names = Names(o.Files);
  if (names != Names(before) && names != Names(after)) return false;
  for (const auto& [name, bytes] : o.Files) {
    const bool isOld = before.count(name) && before.at(name) == bytes;
    const bool isNew = after.count(name) && after.at(name) == bytes;
    const std::string path = folder + "/" + name;
    const bool named = std::any_of(o.Errors.begin(), o.Errors.end(), [&](const std::string& e) {
      return e.find(path) != std::string::npos;
    });
    if (!isNew && !(isOld && named) && !(isOld && o.Files == before)) return false;
  }
  return true;
}

TSnapshot OldFiles(const TOperationRow& row) {
  TScopedTempDir dir;
  TTempFolder covers;
  row.Prepare(dir, covers);
  return Snapshot(dir.Path());
}

class FaultInjectionTest : public testing::TestWithParam<TOperationRow> {};

TEST_P(FaultInjectionTest, EveryFailingCallLeavesTheOldOrTheNewFiles) {
  const TOperationRow& row = GetParam();
  const TSnapshot before = OldFiles(row);
  const TOutcome clean = RunOnce(row, -1, TFault::NoSpace);
  ASSERT_FALSE(clean.Threw()) << clean.Errors.front();
  ASSERT_NE(clean.Files, before) << "the operation changes nothing";
  // The new files keep the audio whole.
  for (const auto& [name, bytes] : clean.Files) {
    if (name.ends_with(".mp3")) {
      EXPECT_NE(bytes.find(kAudio), std::string::npos) << name;
    }
  }

  int injected = 0, unsound = 0;
  for (TFault fault : kFaults) {
    for (int k = 0; k < clean.Calls; ++k) {
      const TOutcome o = RunOnce(row, k, fault);
      if (!o.Injected) continue;
      ++injected;
      const bool sound = Sound(o, before, clean.Files, o.Folder);
      unsound += !sound;
      EXPECT_TRUE(sound) << FaultName(fault) << " at call " << k << " of " << clean.Calls
                         << (o.Threw() ? ": failed: " + o.Errors.front() : ": no error")
                         << (o.Files == before        ? "; the old files"
                             : o.Files == clean.Files ? "; the new files"
                                                      : "; files neither old nor new");
    }
  }
  std::cout << row.Name << ": " << clean.Calls << " system calls, " << injected
            << " faults injected, " << unsound << " left unsound\n";
  RecordProperty("InjectedFaults", injected);
  RecordProperty("Unsound", unsound);
}

INSTANTIATE_TEST_SUITE_P(WritePaths, FaultInjectionTest, testing::ValuesIn(Operations()),
                         RowName<TOperationRow>);

// --- The repair of legacy text and its undo -------------------------------------
// A run over several files, each written its own way, with a journal beside
// them. Every failing call must leave each file its old or its new self, and
// the journal true: undoing it afterwards gives every file back.

const std::string kZhou = "\xD6\xDC\xBD\xDC\xC2\xD7";  // 周杰伦 in GBK
const std::string kQili = "\xC6\xDF\xC0\xEF\xCF\xE3";  // 七里香

std::string GbkTag(size_t padding) {
  return ID3v2Tag(
      3, ID3v2Frame(3, "TIT2", TextBody(0, kZhou)) + ID3v2Frame(3, "TPE1", TextBody(0, kQili)),
      padding);
}

// The files of the run, by name: one rewritten in place, one that grows,
// one whose ID3v1 tag alone holds the text (a new ID3v2 tag, the ID3v1 tag
// synced: both ends).
std::map<std::string, std::string> RepairFiles() {
  return {{"inplace.mp3", GbkTag(512) + kAudio},
          {"grows.mp3", GbkTag(0) + kAudio + ID3v1Tag(kZhou, kQili, "", "", "", 13)},
          {"v1only.mp3", kAudio + ID3v1Tag(kQili, kZhou, "\xD2\xB6\xBB\xDD\xC3\xC0", "", "", 13)}};
}

int Tool(const std::vector<std::string>& args, std::string* err = nullptr) {
  std::ostringstream out, errors;
  const int status = RunTagTool(args, out, errors);
  if (err) *err = errors.str();
  return status;
}

struct TRepairRow {
  std::string_view Name;
  bool Undo;  // the run under faults is the undo of a clean repair
};

class RepairFaultInjection : public testing::TestWithParam<TRepairRow> {};

// One run: the folder of files (repaired first, cleanly, for the undo row),
// then the run with call `failAt` failing.
struct TRepairOutcome {
  std::map<std::string, std::string> Files;
  std::vector<std::string> Others;  // anything else in the folder
  int Status = 0;
  std::string Error;
  int Calls = 0;
  bool Injected = false;
  TSysCall InjectedCall = TSysCall::Open;
  bool UndoneByJournal = true;  // a clean undo afterwards gave back the old files
};

TRepairOutcome RunRepairOnce(bool undo, int failAt, TFault fault) {
  TScopedTempDir dir;
  const std::string music = dir.Path() + "/music";
  fs::create_directory(music);
  for (const auto& [name, bytes] : RepairFiles()) dir.Write("music/" + name, bytes);
  const std::string journal = dir.Path() + "/journal.jsonl";
  const std::vector<std::string> repair = {"repair",    "--apply", "--v1", "sync",
                                           "--journal", journal,   music};
  const std::vector<std::string> undoArgs = {"repair", "--undo", journal};
  if (undo && Tool(repair) != 0) ADD_FAILURE() << "the clean repair failed";

  TRepairOutcome o;
  TFaultHook hook(failAt, fault);
  {
    TSysCallHookScope scope(hook);
    o.Status = Tool(undo ? undoArgs : repair, &o.Error);
  }
  o.Calls = hook.Calls();
  o.Injected = hook.Injected();
  o.InjectedCall = hook.InjectedCall();
  for (const auto& entry : fs::directory_iterator(music)) {
    const std::string name = entry.path().filename().string();
    if (RepairFiles().count(name))
      o.Files[name] = ReadFileBytes(entry.path().string());
    else
      o.Others.push_back(name);
  }
  // The journal is true: undoing it now gives back every old file.
  if (fs::exists(journal)) Tool(undoArgs);
  for (const auto& [name, bytes] : RepairFiles())
    o.UndoneByJournal = o.UndoneByJournal && ReadFileBytes(music + "/" + name) == bytes;
  return o;
}

TEST_P(RepairFaultInjection, EveryFailingCallLeavesEachFileOldOrNewAndTheJournalTrue) {
  const bool undo = GetParam().Undo;
  const TRepairOutcome clean = RunRepairOnce(undo, -1, TFault::NoSpace);
  ASSERT_EQ(clean.Status, 0) << clean.Error;
  const std::map<std::string, std::string> old = RepairFiles();
  std::map<std::string, std::string> repaired;  // the files as a clean repair leaves them
  {
    const TRepairOutcome r = RunRepairOnce(false, -1, TFault::NoSpace);
    repaired = r.Files;
  }
  for (const auto& [name, bytes] : repaired) ASSERT_NE(bytes, old.at(name)) << name;
  EXPECT_EQ(clean.Files, undo ? old : repaired);

  int injected = 0, unsound = 0;
  for (TFault fault : kFaults) {
    for (int k = 0; k < clean.Calls; ++k) {
      const TRepairOutcome o = RunRepairOnce(undo, k, fault);
      if (!o.Injected) continue;
      ++injected;
      std::string problem;
      for (const auto& [name, bytes] : o.Files)
        if (bytes != old.at(name) && bytes != repaired.at(name)) problem += name + " neither; ";
      if (o.Files.size() != old.size()) problem += "a file is missing; ";
      if (!o.Others.empty()) problem += "left behind: " + o.Others.front() + "; ";
      if (!o.UndoneByJournal) problem += "the journal does not undo it; ";
      const bool flush = o.InjectedCall == TSysCall::Sync || o.InjectedCall == TSysCall::SyncFolder;
      if (flush && o.Status == 0) problem += "a failed flush passed for success; ";
      if (o.Status != 0 && o.Error.find("/") == std::string::npos)
        problem += "an error that names no file; ";
      unsound += !problem.empty();
      EXPECT_TRUE(problem.empty())
          << FaultName(fault) << " at call " << k << " of " << clean.Calls << ": " << problem
          << "(status " << o.Status << ": " << o.Error << ")";
    }
  }
  std::cout << GetParam().Name << ": " << clean.Calls << " system calls, " << injected
            << " faults injected, " << unsound << " left unsound\n";
  RecordProperty("InjectedFaults", injected);
  RecordProperty("Unsound", unsound);
}

INSTANTIATE_TEST_SUITE_P(Repair, RepairFaultInjection,
                         testing::Values(TRepairRow{"RepairApply", false},
                                         TRepairRow{"RepairUndo", true}),
                         RowName<TRepairRow>);

}  // namespace
