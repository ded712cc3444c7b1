#include "ui/ListFiller.h"

#include <QCoreApplication>
#include <QString>
#include <algorithm>

#include "model/Mp3Cache.h"
#include "ui/AppUtils.h"
#include "ui/DialogUtils.h"
#include "ui/Mp3ListModel.h"
#include "util/FileIO.h"
#include "util/FileUtils.h"
#include "util/Playlist.h"

namespace {

const QString kNotAPlaylist = QStringLiteral("%1 不是有效的M3U播放列表");
const QString kSelectTreeTitle = QStringLiteral("选择目录(含子目录)");

}  // namespace

// Marks a run of adding files. Rows added during the run wait in batches; when
// the outermost run ends, normally or by an error, the waiting rows are shown,
// so the rows added before a failing file stay.
class TListFiller::TAddingRun {
 public:
  explicit TAddingRun(TListFiller& filler) : FFiller(filler) {
    if (FFiller.FAddingDepth++ == 0) {
      FFiller.FSinceEvents.start();
      FFiller.FBatchRows = kBatchRows;
    }
  }
  ~TAddingRun() {
    if (--FFiller.FAddingDepth > 0) return;
    FFiller.FModel.Flush();
    FFiller.FLinks.RunEnded();
  }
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

template <typename F>
void TListFiller::AddEach(const std::vector<std::string>& items, F&& add) {
  for (size_t i = 0; i < items.size(); ++i) {
    try {
      add(items[i]);
    } catch (const TAddingStopped&) {
      throw;
    } catch (...) {
      NoteLeftOut(items.size() - i - 1);
      throw;
    }
    AfterFileAdded();
  }
}

void TListFiller::NoteLeftOut(size_t after) {
  FLeftOut = FLeftOut.value_or(1) + static_cast<int>(after);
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
  AddMp3Files(FindFilesByExt(folder, ".Mp3"));
}

void TListFiller::AddMp3Tree(const std::string& folder) {
  TAddingRun run(*this);
  std::vector<std::string> pending{folder};  // folders still to add, the next one last
  while (!pending.empty()) {
    const std::string current = std::move(pending.back());
    pending.pop_back();
    try {
      const std::vector<std::string> below = FindSubfolders(current);
      pending.insert(pending.end(), below.rbegin(), below.rend());
      AddMp3Dir(current);
    } catch (const TAddingStopped&) {
      throw;
    } catch (...) {
      NoteLeftOut(pending.size());
      throw;
    }
    AfterFileAdded();
  }
}

void TListFiller::ImportM3U(const std::string& fileName) {
  const std::string bytes = ReadWholeFile(fileName);
  if (!HasM3UHeader(bytes)) {
    FDialogs.ShowInfo(FOwner, kNotAPlaylist.arg(DisplayPath(fileName)));
    return;
  }
  AddMp3Files(ParseM3UFile(fileName, bytes));
}

void TListFiller::AddMp3Files(const std::vector<std::string>& paths) {
  TAddingRun run(*this);
  TRecordReader reader(paths, FCovers);
  size_t index = 0;
  while (std::optional<TRecordReader::TResult> read = reader.Next()) {
    try {
      AddReadRecord(*read);
    } catch (...) {
      NoteLeftOut(paths.size() - index - 1);
      throw;
    }
    ++index;
    AfterFileAdded();
  }
}

void TListFiller::AddReadRecord(TRecordReader::TResult& read) {
  const TMp3* record = nullptr;
  if (FMp3Cache.Holds(read.FileName))
    record = &FMp3Cache.GetMp3(read.FileName);  // read anew when the file changed since
  else if (IsWebAddress(read.FileName))
    throw eFileError(read.FileName, "is a web address, not a file on this computer", TFileOp::Open,
                     0, TFileFault::WebAddress);
  else if (read.Error)
    std::rethrow_exception(read.Error);
  else
    record = &FMp3Cache.Add(std::move(*read.Record));
  try {
    AddMp3ToList(*record);
  } catch (const std::exception&) {
    // A row whose cells cannot be set is left out; the command goes on.
  }
}

void TListFiller::AddPaths(const std::vector<std::string>& paths) {
  // What is added, in order: each folder on its own, and the ".mp3" files
  // between folders together, so that their records are read ahead.
  struct TGroup {
    bool Folder;
    std::vector<std::string> Paths;
  };
  std::vector<TGroup> groups;
  size_t total = 0;
  for (const std::string& path : paths) {
    const bool folder = IsFolder(path);
    if (!folder && !HasFileExt(path, ".mp3")) continue;
    if (folder || groups.empty() || groups.back().Folder) groups.push_back({folder, {}});
    groups.back().Paths.push_back(path);
    ++total;
  }
  TAddingRun run(*this);
  size_t done = 0;  // items of the groups added so far
  for (const TGroup& g : groups) {
    done += g.Paths.size();
    try {
      if (g.Folder)
        AddMp3Dir(g.Paths.front());
      else
        AddMp3Files(g.Paths);
    } catch (const TAddingStopped&) {
      throw;
    } catch (...) {
      NoteLeftOut(total - done);
      throw;
    }
    AfterFileAdded();
  }
}

// ---- The commands -----------------------------------------------------------------

void TListFiller::AddChosenFiles() {
  std::vector<std::string> paths;
  for (const QString& file : FDialogs.OpenMp3Files(FOwner))
    if (std::string path = ToFsPath(file); HasFileExt(path, ".mp3")) paths.push_back(path);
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
  TAddingRun run(*this);
  AddEach(lists, [this](const std::string& path) { ImportM3U(path); });
}
