#include "ui/ListFiller.h"

#include <QCoreApplication>
#include <QString>
#include <algorithm>

#include "model/Mp3Cache.h"
#include "ui/AppUtils.h"
#include "ui/DialogUtils.h"
#include "ui/ErrorUtils.h"
#include "ui/Mp3ListModel.h"
#include "util/FileIO.h"
#include "util/FileUtils.h"
#include "util/Playlist.h"

namespace {

const QString kNotAPlaylist = QStringLiteral("%1 不是有效的M3U播放列表");
const QString kSelectTreeTitle = QStringLiteral("选择目录(含子目录)");

}  // namespace

// The records of an add: read ahead, taken from the cache when it holds
// the file, put into it otherwise. A web address among a playlist's entries
// is named as such, not as a missing file.
class TListFiller::TAddedRecords final : public TRecordSource {
 public:
  TAddedRecords(TTempFolder& covers, TMp3Cache& cache) : FRecords(covers, &cache) {}
  void ReadAhead(std::vector<std::string> files) { FRecords.ReadAhead(std::move(files)); }
  TMp3& Record(const std::string& path) override {
    try {
      return FRecords.Record(path);
    } catch (const std::exception&) {
      if (!IsWebAddress(path)) throw;
      throw eFileError(path, "is a web address, not a file on this computer", TFileOp::Open, 0,
                       TFileFault::WebAddress);
    }
  }
  void Forget(const std::string& path) override { FRecords.Forget(path); }

 private:
  TReadAheadRecords FRecords;
};

// Marks a run of adding files. The outermost run holds the records and the
// run that notes each item's outcome. Rows added during it wait in batches;
// when it ends, normally or by an error, the waiting rows are shown.
class TListFiller::TAddingRun {
 public:
  explicit TAddingRun(TListFiller& filler) : FFiller(filler) {
    if (FFiller.FAddingDepth++ > 0) return;
    FFiller.FSinceEvents.start();
    FFiller.FBatchRows = kBatchRows;
    FFiller.FRecords = std::make_unique<TAddedRecords>(FFiller.FCovers, FFiller.FMp3Cache);
    TRecordRun::TLinks links;
    links.FileDone = [this](const TFileOutcome&, const TMp3*, size_t) { FFiller.AfterFileAdded(); };
    FFiller.FRun = std::make_unique<TRecordRun>(*FFiller.FRecords, std::move(links));
  }
  ~TAddingRun() {
    if (--FFiller.FAddingDepth > 0) return;
    FFiller.FModel.Flush();
    FFiller.FRun.reset();
    FFiller.FRecords.reset();
    FFiller.FLinks.RunEnded();
  }
  bool Outermost() const { return FFiller.FAddingDepth == 1; }
  TAddingRun(const TAddingRun&) = delete;
  TAddingRun& operator=(const TAddingRun&) = delete;

 private:
  TListFiller& FFiller;
};

TListFiller::TListFiller(TMp3Cache& cache, TTempFolder& covers, TMp3ListModel& model,
                         TDialogs& dialogs, QWidget* owner, TListFillerLinks links)
    : FMp3Cache(cache),
      FCovers(covers),
      FModel(model),
      FDialogs(dialogs),
      FOwner(owner),
      FLinks(std::move(links)) {}

TListFiller::~TListFiller() = default;

template <typename F>
void TListFiller::Adding(F&& add) {
  TAddingRun run(*this);
  add();
  if (!run.Outermost()) return;
  FModel.Flush();
  const TRunReport report = FRun->Finish();
  if (report.Failed()) FDialogs.ShowError(FOwner, AddSummary(report));
}

void TListFiller::AfterFileAdded() {
  if (FLinks.CloseConfirmed()) throw TAddingStopped{};
  if (FModel.PendingCount() < FBatchRows && FSinceEvents.elapsed() < kEventsEveryMs) return;
  // The first rows show at once; later batches grow, so that a long run is
  // not spent laying out and painting the list.
  FBatchRows = std::min(2 * FBatchRows, kMaxBatchRows);
  FModel.Flush();
  QCoreApplication::processEvents();
  FSinceEvents.restart();
  if (FLinks.CloseConfirmed()) throw TAddingStopped{};
}

// ---- Adding ---------------------------------------------------------------------

void TListFiller::AddMp3ToList(const TMp3& record) {
  // A listed file gets no second row; its row shows the record as it is now
  // (read anew when another program changed the file).
  if (const int row = FModel.RowOfPath(record.FileName()); row >= 0) {
    FModel.UpdateRow(row, record);
    return;
  }
  FModel.Append(Mp3RowOf(record));
  if (FAddingDepth == 0) FModel.Flush();
}

void TListFiller::AddMp3File(const std::string& path) {
  const TMp3& record = FMp3Cache.GetMp3(path);
  try {
    AddMp3ToList(record);
  } catch (const std::exception&) {
    // A row whose cells cannot be set is left out; the command goes on.
  }
}

void TListFiller::AddMp3Dir(const std::string& folder) {
  Adding([&] {
    std::vector<std::string> files;
    try {
      files = FindFilesByExt(folder, ".Mp3");
      SortByName(files);
    } catch (const std::exception&) {
      FRun->Skip(folder, TItemKind::Folder, std::current_exception());
      return;
    }
    AddMp3Files(files);
  });
}

void TListFiller::AddMp3Tree(const std::string& folder) {
  Adding([&] {
    std::vector<std::string> pending{folder};  // folders still to add, the next one last
    while (!pending.empty()) {
      const std::string current = std::move(pending.back());
      pending.pop_back();
      try {
        std::vector<std::string> below = FindSubfolders(current);
        SortByName(below);
        pending.insert(pending.end(), below.rbegin(), below.rend());
      } catch (const std::exception&) {
        // A folder that cannot be listed is skipped with what lies below it.
        FRun->Skip(current, TItemKind::Folder, std::current_exception());
        continue;
      }
      AddMp3Dir(current);
      AfterFileAdded();
    }
  });
}

void TListFiller::ImportM3U(const std::string& fileName) {
  Adding([&] {
    std::vector<std::string> entries;
    try {
      const std::string bytes = ReadWholeFile(fileName);
      if (!HasM3UHeader(bytes)) {
        FDialogs.ShowInfo(FOwner, kNotAPlaylist.arg(DisplayPath(fileName)));
        return;
      }
      entries = ParseM3UFile(fileName, bytes);
    } catch (const std::exception&) {
      FRun->Skip(fileName, TItemKind::Playlist, std::current_exception());
      return;
    }
    AddMp3Files(entries);
  });
}

void TListFiller::AddMp3Files(const std::vector<std::string>& paths) {
  Adding([&] {
    std::vector<TRecordRun::TItem> items;
    items.reserve(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) items.push_back({paths[i], i});
    FRecords->ReadAhead(paths);
    FRun->Run(items, [this](TMp3& record, size_t, std::vector<TRunNote>&, TReplaceGroup&) {
      try {
        AddMp3ToList(record);
      } catch (const std::exception&) {
        // A row whose cells cannot be set is left out; the command goes on.
      }
    });
  });
}

void TListFiller::AddPaths(const std::vector<std::string>& paths) {
  // What is added, in order: each folder on its own, and the ".mp3" files
  // between folders together, so that their records are read ahead.
  struct TGroup {
    bool Folder;
    std::vector<std::string> Paths;
  };
  std::vector<TGroup> groups;
  for (const std::string& path : paths) {
    const bool folder = IsFolder(path);
    if (!folder && !HasFileExt(path, ".mp3")) continue;
    if (folder || groups.empty() || groups.back().Folder) groups.push_back({folder, {}});
    groups.back().Paths.push_back(path);
  }
  Adding([&] {
    for (const TGroup& g : groups) {
      if (g.Folder)
        AddMp3Dir(g.Paths.front());
      else
        AddMp3Files(g.Paths);
      AfterFileAdded();
    }
  });
}

// ---- The commands -----------------------------------------------------------------

void TListFiller::AddChosenFiles() {
  std::vector<std::string> paths;
  for (std::string& path : FDialogs.OpenMp3Files(FOwner))
    if (HasFileExt(path, ".mp3")) paths.push_back(std::move(path));
  AddMp3Files(paths);
}

void TListFiller::AddChosenFolder() {
  if (const auto folder = FDialogs.SelectFolder(FOwner, QString::fromUtf8(kSelectFolderTitle)))
    AddMp3Dir(ToFsPath(*folder));
}

void TListFiller::AddChosenFolderTree() {
  if (const auto folder = FDialogs.SelectFolder(FOwner, kSelectTreeTitle))
    AddMp3Tree(ToFsPath(*folder));
}

void TListFiller::AddChosenPlaylists() {
  std::vector<std::string> lists;
  for (const QString& file : FDialogs.OpenPlaylistFiles(FOwner))
    if (std::string path = ToFsPath(file); HasFileExt(path, ".m3u")) lists.push_back(path);
  Adding([&] {
    for (const std::string& list : lists) {
      ImportM3U(list);
      AfterFileAdded();
    }
  });
}
