// The main window adding one folder, timed: from the add-folder command to the
// list painted with every row, and the memory the rows take. bench/bench.py
// runs it beside `lorvane-tag info` over the same files. With --batch, the
// window's batch run instead: the folder is added and every row checked
// (not timed), the title is taken from the file names as the title button's
// menu does it, and the clock runs from the click on "批处理" until the list
// has painted after the last row was shown anew; bench.py runs it beside
// `lorvane-tag batch --Title %F` over the same files.
//
// Usage: lorvane-window-bench [--batch] FOLDER
//
// Method:
//  - The real TMainForm with its real cache, model and view. Only the folder
//    picker is replaced (TFakeDialogs answers FOLDER at once), and the settings
//    go to a temporary folder so the user's column widths are left alone.
//  - The window is shown and its list painted once before anything is timed;
//    the resident size then is the empty window's.
//  - The clock starts just before the add-folder action is triggered, the way
//    the menu does it, and stops once the list's viewport has finished a paint
//    that came after the last rows were inserted. The viewport paints the rows
//    it shows (the first ones; the window does not scroll on adding), so this
//    is the moment the list on screen reflects every row: the counts, the
//    scroll bar and the visible cells.
//  - Memory (from /proc/self/status): the peak resident size, and the
//    resident size after adding, less the empty window's, less the bytes of
//    the rows' texts (the path's bytes plus each shown text's UTF-16
//    characters), divided by the rows. What is left is the cost of a row
//    beyond its texts: the row struct, string headers, the path index, the
//    view's per-row state, and whatever the adding left on the heap (the
//    records the cache dropped, for one), plus costs that do not grow with
//    the rows (the cache's 50 records), spread over them; bench.py takes the
//    difference between two folder sizes to separate those. The same figure
//    after malloc_trim(0) tells heap that was freed but kept from memory
//    still in use.
//
// Prints key=value lines: seconds, rows, the resident sizes in KiB (peak,
// empty window, after adding, after malloc_trim), the rows' text bytes and the
// bytes per row beyond them (row_bytes, row_bytes_trimmed); with --batch,
// seconds, rows and the rows whose title is the file name's (titled). Exits 1
// when the window reported an error or never painted.

#include <malloc.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <string>

#include "FakeDialogs.h"
#include "ui/BatchEditorFrm.h"
#include "ui/MainFrm.h"
#include "ui/Mp3ListModel.h"
#include "util/PathUtils.h"

namespace {

// How long to wait for a paint before giving up.
constexpr int kPaintTimeoutMs = 120000;

// A "VmRSS" or "VmHWM" line of /proc/self/status, in KiB. The peak is read
// here rather than from getrusage, whose figure survives exec and so may be
// the size of the process that started this one.
long StatusKiB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  return -1;
}

long ResidentKiB() {
  return StatusKiB("VmRSS");
}

long PeakResidentKiB() {
  return StatusKiB("VmHWM");
}

// The bytes of the texts a row holds.
size_t TextBytes(const TMp3Row& row) {
  size_t chars = 0;
  for (const QString* text :
       {&row.Title, &row.Artist, &row.Time, &row.Album, &row.Year, &row.Genre, &row.Comment})
    chars += static_cast<size_t>(text->size());
  return row.Path.size() + chars * sizeof(QChar);
}

// Watches the list: counts the insertions of rows (and rows shown anew),
// notes which insertion the latest finished paint of the viewport came
// after, and ends `loop` once the viewport has painted since the last one.
class TPaintWatch : public QObject {
 public:
  TPaintWatch(TMp3ListView& list, QEventLoop& loop) : FViewport(*list.viewport()), FLoop(loop) {
    FViewport.installEventFilter(this);
    connect(list.model(), &QAbstractItemModel::rowsInserted, this, [this] { ++FInsertions; });
    connect(list.model(), &QAbstractItemModel::dataChanged, this, [this] { ++FInsertions; });
  }
  bool PaintedSinceRows() const { return FPaintedAfter == FInsertions; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &FViewport && event->type() == QEvent::Paint) {
      // The filter sees the paint before it happens; this runs once the paint
      // and the flush to the screen are done. Rows inserted in between make
      // it stale.
      const long insertions = FInsertions;
      QTimer::singleShot(0, this, [this, insertions] {
        if (insertions != FInsertions) return;
        FPaintedAfter = insertions;
        FLoop.quit();
      });
    }
    return false;
  }

 private:
  QWidget& FViewport;
  QEventLoop& FLoop;
  long FInsertions = 0;
  long FPaintedAfter = -1;  // nothing painted yet
};

// Runs events until the list has painted since its last insertion.
bool WaitForPaint(TPaintWatch& watch, QEventLoop& loop) {
  if (watch.PaintedSinceRows()) return true;
  QTimer timeout;
  timeout.setSingleShot(true);
  QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
  timeout.start(kPaintTimeoutMs);
  loop.exec();
  return watch.PaintedSinceRows();
}

}  // namespace

// The batch run: see the top of the file.
int RunBatch(TMainForm& form, TFakeDialogs& dialogs, TPaintWatch& watch, QEventLoop& loop,
             const QString& folder) {
  dialogs.FolderAnswers.push_back(folder);
  form.findChild<QAction*>("AddDirAction")->trigger();
  form.findChild<QAction*>("CheckAllAction")->trigger();
  form.MainPages()->setCurrentWidget(form.BatchEditor());
  form.findChild<QAction*>("barBTitleUseFileName")->trigger();  // "%F" into the ID3v1 title
  if (!WaitForPaint(watch, loop)) {
    std::fprintf(stderr, "the list was not painted after adding\n");
    return 1;
  }
  QPushButton* run = form.findChild<QPushButton*>("btnBatch");
  QElapsedTimer clock;
  clock.start();
  run->click();
  const bool painted = WaitForPaint(watch, loop);
  const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;

  for (const TFakeDialogs::TShown& shown : dialogs.Shown)
    std::fprintf(stderr, "box shown: %s\n", shown.Text.toUtf8().constData());
  if (!painted) std::fprintf(stderr, "the list was not painted after the run\n");
  if (!painted || !dialogs.Shown.empty()) return 1;
  const TMp3ListModel& model = *form.Mp3ListModel();
  int titled = 0;
  for (int r = 0; r < model.rowCount(); ++r) {
    const std::string_view name = ExtractFileName(model.PathAt(r));
    titled += model.Row(r).Title.toStdString() == name.substr(0, name.size() - 4);
  }
  std::printf("seconds=%.6f\n", seconds);
  std::printf("rows=%d\n", model.rowCount());
  std::printf("titled=%d\n", titled);
  return 0;
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool batch = argc == 3 && std::string(argv[1]) == "--batch";
  if (argc != 2 && !batch) {
    std::fprintf(stderr, "usage: %s [--batch] FOLDER\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[argc - 1]);
  QTemporaryDir settings(QDir::tempPath() + "/lorvane-bench-settings-XXXXXX");
  if (!settings.isValid()) {
    std::fprintf(stderr, "cannot make a temporary folder for the settings\n");
    return 1;
  }
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());

  TFakeDialogs dialogs;
  TMainForm form(dialogs);
  QEventLoop loop;
  TPaintWatch watch(*form.Mp3List(), loop);
  form.show();
  if (!WaitForPaint(watch, loop)) {
    std::fprintf(stderr, "the empty list was never painted\n");
    return 1;
  }
  if (batch) return RunBatch(form, dialogs, watch, loop, folder);
  const long emptyKiB = ResidentKiB();

  dialogs.FolderAnswers.push_back(folder);
  QAction* addDir = form.findChild<QAction*>("AddDirAction");
  QElapsedTimer clock;
  clock.start();
  addDir->trigger();
  const bool painted = WaitForPaint(watch, loop);
  const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;

  for (const QString& error : dialogs.Texts(TFakeDialogs::TKind::Error))
    std::fprintf(stderr, "error shown: %s\n", error.toUtf8().constData());
  if (!painted) std::fprintf(stderr, "the list was not painted after the last rows\n");
  if (!painted || !dialogs.Texts(TFakeDialogs::TKind::Error).isEmpty()) return 1;

  const TMp3ListModel& model = *form.Mp3ListModel();
  const int rows = model.rowCount();
  size_t textBytes = 0;
  for (int r = 0; r < rows; ++r) textBytes += TextBytes(model.Row(r));
  const long fullKiB = ResidentKiB();
  const long peakKiB = PeakResidentKiB();
  malloc_trim(0);
  const long trimmedKiB = ResidentKiB();

  std::printf("seconds=%.6f\n", seconds);
  std::printf("rows=%d\n", rows);
  std::printf("peak_rss_kib=%ld\n", peakKiB);
  std::printf("empty_rss_kib=%ld\n", emptyKiB);
  std::printf("full_rss_kib=%ld\n", fullKiB);
  std::printf("trimmed_rss_kib=%ld\n", trimmedKiB);
  std::printf("text_bytes=%zu\n", textBytes);
  if (rows > 0) {
    const double text = static_cast<double>(textBytes);
    std::printf("row_bytes=%.0f\n", (static_cast<double>(fullKiB - emptyKiB) * 1024 - text) / rows);
    std::printf("row_bytes_trimmed=%.0f\n",
                (static_cast<double>(trimmedKiB - emptyKiB) * 1024 - text) / rows);
  }
  return 0;
}
