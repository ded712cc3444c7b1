#pragma once
// The runs of the repair of legacy text, shared by the command line and the
// window: reading and judging the files folder by folder, writing the files
// decided with their journal, and undoing a journal. Each run tells its
// caller of every file through links, and asks it whether to stop before the
// next file; the caller words failures and shows progress in its own way.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "workflow/EncodingRepair.h"
#include "workflow/RepairJournal.h"

// The files of one folder (an album), in the order first named.
struct TRepairFolder {
  std::string Name;
  std::vector<std::string> Files;
};

// The files grouped by the folder they lie in, folders in the order first
// met; a name given twice counts once. (A file reached by two names is
// noticed when it is read.)
std::vector<TRepairFolder> GroupRepairFolders(const std::vector<std::string>& files);

// Called with a file that failed and what was thrown (an eFileError names the
// file and the reason).
using TRepairFailed = std::function<void(const std::string& fileName, std::exception_ptr error)>;

// Reads and judges folders one at a time. A file read before under another
// name (the same inode, size and modification time) is left out the second
// time, so no file is judged or written twice.
class TRepairScanner {
 public:
  struct TLinks {
    TRepairFailed Failed;
    // After each file (read, left out or failed).
    std::function<void()> FileDone;
    // Asked before each file: true stops the scan there.
    std::function<bool()> Stop;
  };

  TRepairScanner(TRepairOptions options, TLinks links);

  // The files of the folder read (ScanRepairFile) and judged together
  // (JudgeRepairFolder); the files that failed are told and left out. When
  // the scan is stopped part way, the files read so far are judged.
  std::vector<TFileRepair> ScanFolder(const TRepairFolder& folder);
  bool Stopped() const { return FStopped; }

 private:
  TRepairOptions FOptions;
  TLinks FLinks;
  std::set<std::tuple<uint64_t, int64_t, int64_t>> FSeen;  // the files read, by their stamps
  bool FStopped = false;
};

// The number of values of a file that are repaired.
size_t RepairedValues(const TFileRepair& file);

// Writes decided files (DecideRepairActions) as `repair --apply` does, a
// batch at a time: each file of the batch is planned (read again and checked
// unchanged since it was judged), the batch's entries go into the journal and
// onto the disk, and only then are the files written, in place or staged in
// a group of new versions renamed over the old ones together.
class TRepairWriter {
 public:
  struct TLinks {
    // The file has its new tags on disk (for a new version: once renamed).
    std::function<void(const TFileRepair& file)> Written;
    // The file was not written, or its new version not put in place.
    TRepairFailed Failed;
    // The journal was made at this path (before anything is written).
    std::function<void(const std::string& journal)> JournalOpened;
    // The journal could not be made or written: nothing more is written.
    TRepairFailed JournalFailed;
    // Asked before each file is planned: true writes no further file (the
    // files planned already are written).
    std::function<bool()> Stop;
    // Now and then (after each file is planned or has had its turn), with the
    // number of files that have had their turn.
    std::function<void(size_t handled)> Progress;
  };

  // `journal`: the journal's path, which must not exist yet; empty: a new
  // file in the default folder (DefaultJournalPath).
  TRepairWriter(std::string journal, TLinks links);
  TRepairWriter(const TRepairWriter&) = delete;
  TRepairWriter& operator=(const TRepairWriter&) = delete;

  // Writes those of the files that want a write. False once the journal
  // failed (told through JournalFailed): then nothing more is written.
  bool Write(const std::vector<const TFileRepair*>& files);
  // Puts what the journal still holds back on the disk; a failure is told
  // through JournalFailed.
  void Finish();

  // The journal's path, once it was made.
  std::optional<std::string> JournalPath() const;
  bool Stopped() const { return FStopped; }
  // Files that have had their turn: written, failed, or found with nothing
  // to change.
  size_t Handled() const { return FHandled; }

  // Files planned and journaled together, and the bytes of their tags that
  // one batch may hold at most.
  static constexpr size_t kBatchFiles = 64;
  static constexpr size_t kBatchBytes = size_t{64} << 20;

 private:
  bool Journal(const std::vector<TTagRewrite>& plans);
  void OpenJournal();
  void Tell(size_t handledMore);

  std::string FJournalName;
  TLinks FLinks;
  std::optional<TRepairJournal> FJournal;
  bool FJournalBroken = false;
  bool FStopped = false;
  size_t FHandled = 0;
};

// Gives the files of a journal's entries back their old tags, the last
// change first (so that a file named twice ends as it first was), through
// UndoJournalEntry with the new versions renamed together.
struct TUndoLinks {
  std::function<void(const std::string& fileName)> Restored;
  // The file is as it was before the repair: nothing to do.
  std::function<void(const std::string& fileName)> Unchanged;
  // Changed since the repair (left as it is), or could not be written.
  TRepairFailed Failed;
  // Asked before each file: true gives no further file back.
  std::function<bool()> Stop;
  // After each file's turn, with the number of files that have had theirs.
  std::function<void(size_t handled)> Progress;
};
// Returns whether the undo went through every entry (false: stopped).
bool UndoRepairEntries(const std::vector<TJournalEntry>& entries, const TUndoLinks& links);
