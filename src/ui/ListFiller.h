#pragma once
// TListFiller: the ways files enter the file list: chosen files, a folder with
// or without its subfolders, extended M3U playlists, and the files and
// folders dropped on the window (or named on the command line). Files are
// read ahead on reader threads; during a long run the rows wait in batches
// and the window gets to handle its events now and then, so that adding
// thousands of files stays quick and the window responsive.
//
// A file whose record cannot be built, a folder that cannot be listed or a
// playlist that cannot be read is skipped and the run goes on; when the run
// is over, one box names what was skipped and why.

#include <QElapsedTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workflow/RecordRun.h"

class QWidget;
class TDialogs;
class TMp3;
class TMp3Cache;
class TMp3ListModel;
class TTempFolder;

// Thrown inside a run of adding files once the user has confirmed closing the
// window: the run stops quietly.
struct TAddingStopped {};

// What the filler needs of the window that holds it.
struct TListFillerLinks {
  // Whether the user has confirmed closing the window during a run: the run
  // then stops at its next file.
  std::function<bool()> CloseConfirmed;
  // The outermost run of adding files has ended, however it ended.
  std::function<void()> RunEnded;
};

class TListFiller {
 public:
  // The records come from `cache` (their covers go into `covers`), the rows
  // go into `model`; the dialogs and boxes are owned by `owner`.
  TListFiller(TMp3Cache& cache, TTempFolder& covers, TMp3ListModel& model, TDialogs& dialogs,
              QWidget* owner, TListFillerLinks links);
  ~TListFiller();

  // Appends a row for the record unless a row with its path exists (that row
  // then shows the record as it is now).
  void AddMp3ToList(const TMp3& record);
  // The record of the file from the cache (an error passes on), then
  // AddMp3ToList (an error is ignored).
  void AddMp3File(const std::string& path);
  // Adds the MP3 files lying directly in `folder`, in name order (as
  // NameCollator orders names: pinyin, numbers by value).
  void AddMp3Dir(const std::string& folder);
  // Adds the MP3 files of `folder` and of every folder below it: each folder's
  // files in name order, then its folders in name order, each with what lies
  // below it. Links to folders are not followed.
  void AddMp3Tree(const std::string& folder);
  // Adds the files in order as AddMp3File does, their records read ahead on
  // reader threads (a file the cache holds is taken from it).
  void AddMp3Files(const std::vector<std::string>& paths);
  // Adds the entries of an extended M3U playlist. A file that does not start
  // with the header line gets an information box naming it, and adds nothing.
  void ImportM3U(const std::string& fileName);
  // Items dropped on the window, in order: folders are added with AddMp3Dir,
  // ".mp3" files as AddMp3File adds them (those between two folders read
  // ahead together), anything else is skipped.
  void AddPaths(const std::vector<std::string>& paths);

  // The commands: each asks for what to add, then adds it.
  void AddChosenFiles();
  void AddChosenFolder();
  void AddChosenFolderTree();
  void AddChosenPlaylists();

  // Whether a run of adding files is under way.
  bool Adding() const { return FAddingDepth > 0; }

  // How many rows wait before the first batch of a long run is shown (each
  // further batch may be twice as large, up to kMaxBatchRows), and how often
  // (ms) the window gets to handle its events meanwhile.
  static constexpr int kBatchRows = 256;
  static constexpr int kMaxBatchRows = 4096;
  static constexpr int kEventsEveryMs = 40;

 private:
  class TAddingRun;
  class TAddedRecords;

  // Runs `add` as a run of adding files; the outermost run ends with the box
  // that names the items it skipped.
  template <typename F>
  void Adding(F&& add);
  // After each item of a long run: shows the waiting rows and lets the window
  // handle its events now and then.
  void AfterFileAdded();

  TMp3Cache& FMp3Cache;
  TTempFolder& FCovers;
  TMp3ListModel& FModel;
  TDialogs& FDialogs;
  QWidget* FOwner;
  TListFillerLinks FLinks;

  // Long runs: how deeply they nest, how many rows the current run's next
  // batch holds, and when the window last handled its events.
  int FAddingDepth = 0;
  int FBatchRows = kBatchRows;
  QElapsedTimer FSinceEvents;
  // The outermost run's records and the run that notes every item's outcome.
  std::unique_ptr<TAddedRecords> FRecords;
  std::unique_ptr<TRecordRun> FRun;
};
