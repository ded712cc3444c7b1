#pragma once
// The journal of a repair run, from which the run can be undone: for every
// file it changes, the file's identity and its old tags, on disk before the
// file changes. Undoing gives each file back byte for byte, and leaves alone
// (naming it) a file changed since.
//
// JSON lines (util/JsonLines.h):
//   {"Journal": "lorvane-tag repair", "Version": 1, "Created": "2026-12-01T10:00:00Z"}
// then, before a group of files changes, one line for each, flushed to disk
// before the first of them is touched:
//   {"File": PATH, "PathHex": HEX, "OldSize": N, "OldModified": NS, "NewSize": N,
//    "OldHeadLength": N, "OldHeadSha256": HEX, "OldHead": DELTA,
//    "NewHeadLength": N, "NewHeadSha256": HEX, "OldTail": HEX, "NewTail": HEX}
// and once a file has changed:
//   {"Done": PATHHEX, "Modified": NS}
// The head is the start of the file the repair rewrote (the ID3v2 tags and
// their padding), the tail its ID3v1 tag (128 bytes, or none). OldHead tells
// the old head by pieces of the new one (util/ByteDelta.h), so that a cover
// picture that moved along is not kept twice. PATH is the file's name as
// text for people (bytes that are not UTF-8 show as U+FFFD); PathHex is its
// exact bytes. Times are nanoseconds since 1970.
//
// A file without its "Done" line (a run that stopped between the two) is
// recognised by its size and the digest of its new head alone.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/Mp3Classes.h"
#include "util/FileIO.h"

struct TJournalEntry {
  std::string Path;
  int64_t OldSize = 0;
  int64_t OldModified = 0;
  int64_t NewSize = 0;
  int64_t OldHeadLength = 0;
  std::string OldHeadSha256;
  std::string OldHead;  // as a delta against the new head
  int64_t NewHeadLength = 0;
  std::string NewHeadSha256;
  std::string OldTail, NewTail;     // the bytes
  std::optional<int64_t> Modified;  // the file's time once changed (its Done line)
};

// The entry for a rewrite about to be applied.
TJournalEntry JournalEntryFor(const TTagRewrite& rewrite);

// The journal as it is written, one run at a time.
class TRepairJournal {
 public:
  // Creates the journal at `path`, which must not exist yet (its folder is
  // made when missing), and puts its first line on disk. Throws eFileError
  // naming the journal; eFileExists when the name is taken.
  explicit TRepairJournal(std::string path);
  TRepairJournal(const TRepairJournal&) = delete;
  TRepairJournal& operator=(const TRepairJournal&) = delete;

  const std::string& Path() const { return FPath; }

  // Writes the entries of rewrites about to be applied (and the Done lines
  // noted so far) and flushes the journal to disk: only then may those files
  // change. Throws eFileError naming the journal; after any failure the
  // journal takes nothing more (each later call throws), and what it holds
  // stays true: its end is cut back to the last complete line.
  void Plan(const std::vector<const TTagRewrite*>& rewrites);
  // Notes that a file changed as planned; `now` is its stamp afterwards.
  // Written with the next Plan or Finish.
  void Done(const std::string& path, const TFileStamp& now);
  // Writes what is noted and flushes the journal to disk. Throws as Plan.
  void Finish();

 private:
  void Append(const std::string& lines);
  void Flush();
  std::string FPath;
  std::optional<TFile> FFile;
  int64_t FEnd = 0;
  std::string FPending;  // Done lines not yet written
  bool FBroken = false;
};

// The journal's path when the user names none: "repair-YYYYMMDD-HHMMSS.jsonl"
// (local time) in $XDG_STATE_HOME/lorvane, or ~/.local/state/lorvane when
// that is not set. Nothing is made on disk.
std::string DefaultJournalPath();

// Reads a journal: its entries in order, each with its Done line's time.
// A line that cannot be read is skipped and told in `warnings` (a line cut
// short at the very end is what a run that stopped while writing it leaves:
// its file was not touched). Throws eFileError naming the journal when it
// cannot be read or is not a repair journal.
std::vector<TJournalEntry> ReadRepairJournal(const std::string& path,
                                             std::vector<std::string>& warnings);

enum class TUndoResult {
  Restored,   // the file has its old tags again (or is staged to, given a group)
  Unchanged,  // the file is as it was before the repair: nothing to do
};

// Gives the file of an entry back its old tags, byte for byte, through the
// model's rewrite (ApplyTagRewrite: in place, or replaced whole, staged in
// `group` when one is given). Throws eFileError naming the file when it was
// changed since the repair (its size, its tags or its modification time are
// not what the repair left) and leaves it as it is; likewise for a damaged
// entry.
TUndoResult UndoJournalEntry(const TJournalEntry& entry, TReplaceGroup* group = nullptr);
