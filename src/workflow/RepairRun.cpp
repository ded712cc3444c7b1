/*
 * Runs the three stages of a repair for a caller that is told of each file through callback links.
 * GroupRepairFolders splits names by folder. TRepairScanner reads each folder's files, drops a
 * file already read under another name by its inode, size and modification time, and judges the
 * folder together. TRepairWriter takes decided files in batches: it plans each file, journals the
 * whole batch, then applies the rewrites, with staged versions renamed together on Commit.
 * UndoRepairEntries replays a journal backwards through the same kind of rename group. Stop
 * requests and journal failures stay set in flags, so later calls read or write no more files.
 */
#include "workflow/RepairRun.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "util/FileIO.h"
#include "util/FileUtils.h"

namespace {

// What a group of renames told of a failure, kept beyond the call: the file
// error itself where it is one (a caller words it from its operation and
// reason), else its message.
std::exception_ptr CopyError(const std::exception& error) {
  // The caught reference lives only during the callback, so a copy goes into the exception_ptr; an
  // eFileError keeps its type, and anything else becomes a runtime_error with the same message.
  if (const auto* fileError = dynamic_cast<const eFileError*>(&error))
    return std::make_exception_ptr(*fileError);
  return std::make_exception_ptr(std::runtime_error(error.what()));
}

void Tell(const TRepairFailed& failed, const std::string& fileName, std::exception_ptr error) {
  // An empty link drops the failure.
  if (failed) failed(fileName, std::move(error));
}

bool Asked(const std::function<bool()>& stop) {
  // No Stop link means the run never stops early.
  return stop && stop();
}

}  // namespace

std::vector<TRepairFolder> GroupRepairFolders(const std::vector<std::string>& files) {
  std::vector<TRepairFolder> folders;
  std::unordered_map<std::string, size_t> folderIndex;
  std::unordered_map<std::string, bool> seen;
  for (const std::string& file : files) {
    // Exact repeats of a name are skipped here; different names for one file are caught by the
    // scanner's stamps.
    if (!seen.emplace(file, true).second) continue;
    const std::string folder(ExtractFileDir(file));
    // Example: a/1, b/2, a/3 gives folder a holding 1 and 3, then folder b holding 2.
    auto [at, added] = folderIndex.emplace(folder, folders.size());
    if (added) folders.push_back(TRepairFolder{folder, {}});
    folders[at->second].Files.push_back(file);
  }
  return folders;
}

// --- Reading and judging -------------------------------------------------------------

TRepairScanner::TRepairScanner(TRepairOptions options, TLinks links)
    : FOptions(std::move(options)), FLinks(std::move(links)) {}

std::vector<TFileRepair> TRepairScanner::ScanFolder(const TRepairFolder& folder) {
  std::vector<TFileRepair> files;
  for (const std::string& name : folder.Files) {
    // FStopped stays set, so every later ScanFolder reads nothing.
    if (FStopped || Asked(FLinks.Stop)) {
      FStopped = true;
      break;
    }
    try {
      TFileRepair file = ScanRepairFile(name);
      const TFileStamp& s = file.Stamp;
      // The stamp acts as identity: a second name of a file already read is left out silently, not
      // reported as a failure.
      if (FSeen.insert({s.Inode, s.Size, s.ModifiedNs}).second) files.push_back(std::move(file));
    } catch (const std::exception&) {
      Tell(FLinks.Failed, name, std::current_exception());
    }
    // Called for read, skipped and failed files alike, so progress counts every name.
    if (FLinks.FileDone) FLinks.FileDone();
  }
  // Judged even when stopped part way, over the files read so far.
  JudgeRepairFolder(files, FOptions);
  return files;
}

size_t RepairedValues(const TFileRepair& file) {
  return static_cast<size_t>(
      std::count_if(file.Values.begin(), file.Values.end(),
                    [](const TRepairValue& v) { return v.Action == TRepairAction::Repair; }));
}

// --- Writing ---------------------------------------------------------------------------

TRepairWriter::TRepairWriter(std::string journal, TLinks links)
    : FJournalName(std::move(journal)), FLinks(std::move(links)) {}

std::optional<std::string> TRepairWriter::JournalPath() const {
  if (!FJournal) return std::nullopt;
  return FJournal->Path();
}

void TRepairWriter::Tell(size_t handledMore) {
  FHandled += handledMore;
  if (FLinks.Progress) FLinks.Progress(FHandled);
}

bool TRepairWriter::Write(const std::vector<const TFileRepair*>& files) {
  std::vector<const TFileRepair*> pending;
  for (const TFileRepair* file : files)
    if (file->WantsWrite) pending.push_back(file);
  for (size_t next = 0; next < pending.size();) {
    // A journal broken in an earlier call or batch ends all writing.
    if (FJournalBroken) return false;
    std::vector<TTagRewrite> plans;
    std::map<std::string, const TFileRepair*> byName;
    size_t bytes = 0;
    // The byte limit is checked before each file, so a batch may pass 64 MiB by the tags of its
    // last file.
    for (; next < pending.size() && plans.size() < kBatchFiles && bytes < kBatchBytes; ++next) {
      if (FStopped || Asked(FLinks.Stop)) {
        FStopped = true;
        break;
      }
      const TFileRepair& file = *pending[next];
      try {
        TTagRewrite plan = PlanRepair(file);
        if (!plan.Changes()) {
          // A file with nothing to change has had its turn without any journal entry.
          Tell(1);
          continue;
        }
        bytes += plan.OldHead.size() + plan.NewHead.size();
        byName[file.FileName] = &file;
        plans.push_back(std::move(plan));
        // Progress only; the planned file's turn is counted once it is applied below.
        Tell(0);
      } catch (const std::exception&) {
        ::Tell(FLinks.Failed, file.FileName, std::current_exception());
        Tell(1);
      }
    }
    if (!plans.empty()) {
      // Nothing of the batch is written unless its entries are in the journal first.
      if (!Journal(plans)) return false;
      auto written = [&](const std::string& path) {
        const TFileRepair& file = *byName.at(path);
        TFileStamp now;
        // The journal records the file's new stamp only when that stamp can be read.
        if (PathStamp(path, now)) FJournal->Done(path, now);
        if (FLinks.Written) FLinks.Written(file);
      };
      // Staged files are reported from this callback when the group renames them on Commit.
      TReplaceGroup group([&](const std::string& path, const std::exception* error) {
        if (error)
          ::Tell(FLinks.Failed, path, CopyError(*error));
        else
          written(path);
      });
      for (const TTagRewrite& plan : plans) {
        const uint64_t staged = group.StagedTotal();
        try {
          ApplyTagRewrite(plan, &group);
          // Nothing was staged, so the rewrite went in place and the file counts as written now.
          if (group.StagedTotal() == staged) written(plan.FileName);
        } catch (const std::exception&) {
          ::Tell(FLinks.Failed, plan.FileName, std::current_exception());
        }
        Tell(1);
      }
      // All staged versions of the batch are renamed over their files together.
      group.Commit();
      if (FLinks.Progress) FLinks.Progress(FHandled);
    }
    // Files planned before the stop are still written; no further batch starts.
    if (FStopped) break;
  }
  return !FJournalBroken;
}

bool TRepairWriter::Journal(const std::vector<TTagRewrite>& plans) {
  try {
    if (!FJournal) {
      OpenJournal();
      // The journal is made only once a batch has changes, so a run with nothing to change leaves
      // none.
      if (FLinks.JournalOpened) FLinks.JournalOpened(FJournal->Path());
    }
    std::vector<const TTagRewrite*> entries;
    for (const TTagRewrite& plan : plans) entries.push_back(&plan);
    FJournal->Plan(entries);
    return true;
  } catch (const std::exception&) {
    // Stays set: this and every later Write returns false.
    FJournalBroken = true;
    // Names the journal for the message even when it could not be opened.
    const std::string journal = FJournal               ? FJournal->Path()
                                : FJournalName.empty() ? std::string("the journal")
                                                       : FJournalName;
    ::Tell(FLinks.JournalFailed, journal, std::current_exception());
    return false;
  }
}

void TRepairWriter::OpenJournal() {
  if (!FJournalName.empty()) {
    FJournal.emplace(FJournalName);
    return;
  }
  // Two runs within one second get names of their own.
  const std::string path = DefaultJournalPath();
  const std::string stem = path.substr(0, path.size() - 6);  // without ".jsonl"
  for (int n = 1;; ++n) {
    try {
      // Example: a stem x tries x.jsonl, then x-2.jsonl, x-3.jsonl and so on.
      FJournal.emplace(n == 1 ? path : stem + "-" + std::to_string(n) + ".jsonl");
      return;
    } catch (const eFileExists&) {
      // After the hundredth name is taken, the clash goes on to Journal, which marks the journal
      // broken.
      if (n == 100) throw;
    }
  }
}

void TRepairWriter::Finish() {
  // No journal was made when nothing was written, so there is nothing to finish.
  if (!FJournal) return;
  try {
    FJournal->Finish();
  } catch (const std::exception&) {
    ::Tell(FLinks.JournalFailed, FJournal->Path(), std::current_exception());
  }
}

// --- Undoing ---------------------------------------------------------------------------

bool UndoRepairEntries(const std::vector<TJournalEntry>& entries, const TUndoLinks& links) {
  size_t handled = 0;
  auto progress = [&] {
    ++handled;
    if (links.Progress) links.Progress(handled);
  };
  TReplaceGroup group([&](const std::string& path, const std::exception* error) {
    if (error)
      Tell(links.Failed, path, CopyError(*error));
    else if (links.Restored)
      links.Restored(path);
  });
  bool complete = true;
  // Last entry first, so a file named twice ends with the tags it had before its first change.
  for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
    // On stop, restores already staged are still committed below.
    if (Asked(links.Stop)) {
      complete = false;
      break;
    }
    // A staged version of this same path is committed first, so this earlier entry is undone on
    // top of it.
    group.CommitIfHolds(e->Path);
    try {
      const uint64_t staged = group.StagedTotal();
      if (UndoJournalEntry(*e, &group) == TUndoResult::Unchanged) {
        if (links.Unchanged) links.Unchanged(e->Path);
      } else if (group.StagedTotal() == staged && links.Restored) {
        links.Restored(e->Path);
      }
    } catch (const std::exception&) {
      Tell(links.Failed, e->Path, std::current_exception());
    }
    // Counted after every entry, failed ones included.
    progress();
  }
  group.Commit();
  return complete;
}
