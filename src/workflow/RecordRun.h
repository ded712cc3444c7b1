#pragma once
// TRecordRun: one run over many files, for the window and the command line
// alike. Each file's record comes from a record source (the window's cache,
// or records read ahead), the work is done on it, and the file gets an
// outcome: done, done with a note (a lyric file that was not there), or
// failed with the reason. A failure of one file never ends the run: a file
// that cannot be read any more fails like any other. Files written anew are
// staged in a flush group and flushed to disk together; a file is counted as
// soon as its work is done, and one whose new version then cannot be put in
// place is told of again as failed. The caller shows the progress and the
// summary: the window in its panel and boxes, the command line on its
// streams.

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/Mp3Classes.h"
#include "util/FileIO.h"

class TMp3Cache;
class TRecordReader;

// Something worth telling about a file whose work was done all the same.
enum class TNoteKind {
  LyricFileMissing,  // the lyric file the settings name does not exist: the lyrics stay
};

struct TRunNote {
  TNoteKind Kind = TNoteKind::LyricFileMissing;
  std::string Subject;  // what it is about: the lyric file that was looked for
  std::string Message;  // in English, naming the file: for the command line
};

// What an item of a run is: the window's adds also skip folders and
// playlists that cannot be read.
enum class TItemKind { File, Folder, Playlist };

// What became of one item of a run.
struct TFileOutcome {
  enum TKind { Done, Noted, Failed };
  TKind Kind = Done;
  TItemKind Item = TItemKind::File;
  std::string FileName;  // as the run was given it
  size_t Position = 0;   // the item's place, as the run was given it (a row of the list)
  std::vector<TRunNote> Notes;
  // Failed: what was thrown (an eFileError carries the operation, the
  // system's error number or the program's own reason, for a caller that
  // words it itself) and its message in English, naming the file.
  std::exception_ptr Error;
  std::string Message;
};

// The message of a failure of `fileName` in English: an eFileError names its
// file already; another failure, or one naming another file (the lyric file,
// say), gets the file's name put in front.
std::string FailureMessage(const std::string& fileName, const std::exception& e);

// The outcome of an item at `position` that failed with `error`, its message
// as FailureMessage words it.
TFileOutcome FailedOutcome(const std::string& path, size_t position, std::exception_ptr error);

// What a run did, in the order of its items.
struct TRunReport {
  std::vector<TFileOutcome> Outcomes;  // one for each item reached
  size_t Total = 0;                    // the items the run was given
  bool Stopped = false;                // stopped on request before the last item
  size_t Done() const { return Outcomes.size(); }
  size_t Count(TFileOutcome::TKind kind) const;
  bool Failed() const { return Count(TFileOutcome::Failed) > 0; }
};

// Where a run gets the record of each file.
class TRecordSource {
 public:
  virtual ~TRecordSource() = default;
  // The record of the file at `path`, valid until the next call; throws
  // (eFileError naming the file and the reason) when it cannot be read.
  virtual TMp3& Record(const std::string& path) = 0;
  // The record of `path` holds what the file does not (its staged new
  // version could not be put in place): the next Record reads the file anew.
  virtual void Forget(const std::string& path) = 0;
};

// The window's record cache as a source.
class TCachedRecords final : public TRecordSource {
 public:
  explicit TCachedRecords(TMp3Cache& cache) : FCache(cache) {}
  TMp3& Record(const std::string& path) override;
  void Forget(const std::string& path) override;

 private:
  TMp3Cache& FCache;
};

// Records read ahead on reader threads (TRecordReader), asked for in the
// order of the files given. Without a cache, a file named a second time is
// read anew then (the run may have written it in between); for a run that
// writes, so is a file whose size, time or inode changed since it was read
// (another name of a file written meanwhile). With a cache (the window's
// adds), a file the cache holds is taken from it, and each record read goes
// into it.
class TReadAheadRecords final : public TRecordSource {
 public:
  enum class TUse { Reading, Writing };
  explicit TReadAheadRecords(TTempFolder& covers, TMp3Cache* cache = nullptr,
                             TUse use = TUse::Reading);
  ~TReadAheadRecords() override;
  // Starts reading these files; Record is then asked for them in this order.
  // `inMemoryThreads` is as for TRecordReader (the tests make the readers
  // run ahead with it).
  void ReadAhead(std::vector<std::string> files, size_t inMemoryThreads = 0);
  TMp3& Record(const std::string& path) override;
  void Forget(const std::string& path) override;

 private:
  TTempFolder& FCovers;
  TMp3Cache* FCache;
  TUse FUse;
  std::unique_ptr<TRecordReader> FReader;
  std::optional<TMp3> FCurrent;
  std::unordered_set<std::string> FHandedOut;  // without a cache: the files handed out
};

class TRecordRun {
 public:
  // One file of a run: its path and its position (for the window, its row,
  // which running track numbers count from).
  struct TItem {
    std::string Path;
    size_t Position = 0;
  };
  // The work on one file. A std::exception thrown here fails the file with
  // that reason; notes added to `notes` make it done with a note. A file
  // written anew may be staged in `group`, which flushes the run's new
  // versions together.
  using TWork = std::function<void(TMp3& record, size_t position, std::vector<TRunNote>& notes,
                                   TReplaceGroup& group)>;

  // What the caller is told while the run goes on, between two files. An
  // exception thrown by these passes on and ends the run (what is staged is
  // committed first).
  struct TLinks {
    // A file's work is over, and it is counted (`done` items so far): its
    // outcome, and its record as it is now (null when none could be read).
    std::function<void(const TFileOutcome& outcome, const TMp3* record, size_t done)> FileDone;
    // A file counted before failed after all: its new version could not be
    // put in place. The source has forgotten its record.
    std::function<void(const TFileOutcome& outcome)> FileFailed;
    // Asked before each file: true ends the run there.
    std::function<bool()> StopRequested;
  };

  TRecordRun(TRecordSource& source, TLinks links = {}, TReplaceLimits limits = {});
  // Commits what is still staged (when Finish was not called).
  ~TRecordRun();
  TRecordRun(const TRecordRun&) = delete;
  TRecordRun& operator=(const TRecordRun&) = delete;

  // Runs `work` over the items in order; may be called again with more
  // items (the window's adds go folder after folder). Nothing is run once
  // the run was stopped.
  void Run(const std::vector<TItem>& items, const TWork& work);
  // An item that failed without a record: a folder or a playlist that
  // cannot be read.
  void Skip(const std::string& path, TItemKind kind, std::exception_ptr error);
  // Flushes and renames what is staged and returns what the run did.
  TRunReport Finish();

  size_t Done() const { return FReport.Outcomes.size(); }
  bool Stopped() const { return FReport.Stopped; }

 private:
  void RunOne(const TItem& item, const TWork& work);
  void Tell(const TFileOutcome& outcome, const TMp3* record);
  // Takes in the outcomes of the group's renames told since the last call.
  void SettleFlushes();

  TRecordSource& FSource;
  TLinks FLinks;
  TRunReport FReport;
  // Outcomes the group told of, not yet taken in: the path and, for a
  // failure, the error.
  std::vector<std::pair<std::string, std::exception_ptr>> FFlushed;
  // The outcome of each file staged and not yet renamed, by its path.
  std::unordered_map<std::string, size_t> FStaged;
  TReplaceGroup FGroup;  // last: destroyed first, while the rest still lives
  bool FFinished = false;
};
