/*
 * Repairs mis-encoded tag text in the checked files, and undoes the last repair. RepairChecked
 * starts a worker thread that scans folder by folder into the shared TScan. A timer runs PollScan,
 * which moves finished folders into the review dialog and calls FinishScan once the worker reports
 * Done. When the dialog closes, ReviewFinished stops any scan and, if the dialog was accepted with
 * decided files, schedules Apply. Apply writes those files on the GUI thread and stores the
 * journal path through the settings. UndoLast reads that journal back to restore the files. FBusy,
 * cleared only by Finished, keeps a repair and an undo from overlapping.
 */
#include "ui/EncodingRepairer.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "settings/RegistryUtils.h"
#include "ui/AppUtils.h"
#include "ui/DialogUtils.h"
#include "ui/ErrorUtils.h"
#include "ui/RepairReviewFrm.h"
#include "ui/WaitingFrm.h"

namespace {

// The two arguments are the files handled so far and the total.
const QString kScanning = QStringLiteral("正在扫描 %1/%2, 请稍候...");
const QString kRepairing = QStringLiteral("正在修复 %1/%2, 请稍候...");
const QString kUndoing = QStringLiteral("正在撤销 %1/%2, 请稍候...");

// How often (ms) a write or an undo lets the window paint and take input (Esc).
constexpr qint64 kEventsEveryMs = 30;

// The boxes of a run's summary (failures first, as every run over files
// words them), with `counts` (what was done) told last: in the information
// box of a stopped run, or in a box of its own.
void ShowSummary(TDialogs& dialogs, QWidget* owner, std::vector<TSummaryBox> boxes,
                 const QString& counts) {
  // Counts are appended to the first non-error box. Only when every box is an error do they get a
  // box of their own. Boxes are shown in list order, so errors placed earlier appear first.
  auto info =
      std::find_if(boxes.begin(), boxes.end(), [](const TSummaryBox& b) { return !b.Error; });
  if (info != boxes.end())
    info->Text += QStringLiteral("\n\n") + counts;
  else
    boxes.push_back({false, counts});
  for (const TSummaryBox& box : boxes) {
    if (box.Error)
      dialogs.ShowError(owner, box.Text);
    else
      dialogs.ShowInfo(owner, box.Text);
  }
}

// Passing an empty path is how callers record that nothing is left to undo. LastJournal converts
// the stored string back with ToFsPath.
void SetLastJournal(const std::string& journal) {
  WriteRegString(kRepairSection, kLastJournalName, FromFsPath(journal));
}

}  // namespace

// The scan's shared state: the worker thread reads and judges the folders and
// leaves each folder's files here; the window takes them in now and then.
struct TEncodingRepairer::TScan {
  std::thread Worker;
  std::mutex Mutex;
  // The worker appends whole folders and the window swaps them out, both under Mutex. Read, Stop
  // and Done are atomics read without the lock.
  std::deque<std::pair<std::string, std::vector<TFileRepair>>> Ready;  // guarded
  std::vector<std::exception_ptr> Failures;                            // guarded
  std::atomic<size_t> Read{0};
  std::atomic<bool> Stop{false};
  std::atomic<bool> Done{false};
  // Written before the thread starts and only read afterwards, so it needs no guard.
  size_t Total = 0;

  // Per-file errors arrive through links.Failed. An exception escaping the scanner ends the
  // remaining folders. Stop is checked between folders and, through links.Stop, inside the
  // scanner.
  void Run(std::vector<TRepairFolder> folders, TRepairOptions options) {
    TRepairScanner::TLinks links;
    links.Failed = [this](const std::string&, std::exception_ptr error) {
      std::lock_guard lock(Mutex);
      Failures.push_back(std::move(error));
    };
    links.FileDone = [this] { ++Read; };
    links.Stop = [this] { return Stop.load(); };
    try {
      TRepairScanner scanner(std::move(options), std::move(links));
      for (const TRepairFolder& folder : folders) {
        if (Stop) break;
        std::vector<TFileRepair> files = scanner.ScanFolder(folder);
        std::lock_guard lock(Mutex);
        Ready.emplace_back(folder.Name, std::move(files));
      }
    } catch (...) {
      std::lock_guard lock(Mutex);
      Failures.push_back(std::current_exception());
    }
    // Set after the try in every case, so PollScan always reaches FinishScan even after an escaped
    // exception.
    Done = true;
  }
};

TEncodingRepairer::TEncodingRepairer(TDialogs& dialogs, QWidget* owner, TWaitingPanel& waiting,
                                     TRepairLinks links)
    : FDialogs(dialogs),
      FOwner(owner),
      FWaiting(waiting),
      FLinks(std::move(links)),
      FPoll(new QTimer(this)) {
  // The timer is a child of this object, so it stops existing with the repairer.
  FPoll->setInterval(kPollMs);
  connect(FPoll, &QTimer::timeout, this, &TEncodingRepairer::PollScan);
}

TEncodingRepairer::~TEncodingRepairer() {
  // The worker must be joined before TScan is freed: a joinable std::thread destroyed with the
  // object calls std::terminate.
  StopScan();
}

TRepairReviewForm* TEncodingRepairer::ReviewForm() const {
  return FForm;
}

std::string TEncodingRepairer::LastJournal() {
  return ToFsPath(ReadRegString(kRepairSection, kLastJournalName));
}

// ---- The scan and the review ------------------------------------------------------

void TEncodingRepairer::RepairChecked() {
  if (FBusy) return;
  std::vector<std::string> paths = FLinks.CheckedPaths();
  // With nothing checked, the user may tick every file. Declining returns with nothing changed.
  if (paths.empty()) {
    if (!FDialogs.AskSelectAll(FOwner)) return;
    FLinks.CheckAll();
    paths = FLinks.CheckedPaths();
  }
  std::vector<TRepairFolder> folders = GroupRepairFolders(paths);
  size_t total = 0;
  for (const TRepairFolder& f : folders) total += f.Files.size();

  FBusy = true;
  FLinks.SetRunning(true);
  FWaiting.ShowWaiting(static_cast<int>(total));
  FWaiting.ShowProgress(kScanning, 0, static_cast<int>(total));

  const TRepairOptions options;
  // The same options value goes to the dialog and, by copy, to the worker.
  FForm = new TRepairReviewForm(options, FOwner);
  connect(FForm, &TRepairReviewForm::StopScanRequested, this, [this] {
    // Only sets the atomic flag. The worker sees it at its next check, and the scan still ends
    // through PollScan and FinishScan.
    if (FScan) FScan->Stop = true;
  });
  connect(FForm, &QDialog::finished, this, &TEncodingRepairer::ReviewFinished);
  FForm->ShowScanProgress(0, static_cast<int>(total));

  FScan = std::make_unique<TScan>();
  // Total is set before the thread starts so the worker never races with it. The thread gets a raw
  // pointer to TScan, which is why every path joins before reset().
  FScan->Total = total;
  FScan->Worker = std::thread(&TScan::Run, FScan.get(), std::move(folders), options);
  FPoll->start();
  FForm->open();
}

void TEncodingRepairer::PollScan() {
  if (!FScan) return;
  const bool done = FScan->Done;  // before taking the folders: none comes after Done
  std::deque<std::pair<std::string, std::vector<TFileRepair>>> ready;
  {
    std::lock_guard lock(FScan->Mutex);
    // The swap holds the lock only briefly. Adding folders to the dialog happens outside it, so
    // the worker is not held up by the GUI.
    ready.swap(FScan->Ready);
  }
  const int read = static_cast<int>(FScan->Read.load());
  const int total = static_cast<int>(FScan->Total);
  if (FForm) {
    for (auto& [folder, files] : ready) FForm->AddFolder(std::move(folder), std::move(files));
    FForm->ShowScanProgress(read, total);
  }
  FWaiting.ShowProgress(kScanning, read, total);
  if (done) FinishScan();
}

void TEncodingRepairer::FinishScan() {
  // Done was already seen, so the join returns promptly. Failures are moved only after the join,
  // once the worker can no longer push to them.
  const bool stopped = FScan->Stop;
  std::vector<std::exception_ptr> failures;
  FScan->Worker.join();
  failures = std::move(FScan->Failures);
  FScan.reset();
  FPoll->stop();
  FWaiting.HideWaiting();
  if (FForm) {
    QStringList lines;
    for (const std::exception_ptr& e : failures) lines << ErrorMessage(e);
    // The dialog gets the stop state and one message line per failure. The scan's own errors are
    // shown there, not in a separate box.
    FForm->ScanFinished(stopped, lines);
  }
}

void TEncodingRepairer::StopScan() {
  if (!FScan) return;
  FScan->Stop = true;
  // Unlike FinishScan, this does not report to the dialog. It serves the closing dialog and the
  // destructor, where no report is wanted.
  if (FScan->Worker.joinable()) FScan->Worker.join();
  FScan.reset();
  FPoll->stop();
}

void TEncodingRepairer::ReviewFinished(int result) {
  TRepairReviewForm* form = FForm;
  // FForm is cleared first so PollScan and FinishScan no longer touch a dialog that is closing.
  FForm = nullptr;
  StopScan();
  FWaiting.HideWaiting();
  std::vector<TFileRepair> decided;
  // Files are written only when the dialog was accepted. A rejected dialog, or an empty decision,
  // goes straight to Finished.
  if (result == QDialog::Accepted && form) decided = form->Review().Decided();
  // deleteLater, because this runs inside the dialog's own finished signal.
  if (form) form->deleteLater();
  if (decided.empty()) {
    Finished();
    return;
  }
  // Written once the dialog is gone.
  QTimer::singleShot(0, this, [this, decided = std::move(decided)] {
    RunGuarded(FDialogs, FOwner, [&] { Apply(decided); });
    // Finished runs after Apply in the same deferred call, so FBusy stays set for the whole write.
    Finished();
  });
}

void TEncodingRepairer::Finished() {
  FWaiting.HideWaiting();
  FLinks.SetRunning(false);
  FBusy = false;
}

void TEncodingRepairer::Breathe(const QString& format, size_t done, size_t total) {
  // Each file is counted at once; the window paints and takes Esc a few
  // dozen times a second, as the batch runs do.
  FWaiting.ShowProgress(format, static_cast<int>(done), static_cast<int>(total));
  // With calls at 0, 10, 25 and 40 ms, events are processed at 0 (the timer is invalid) and at 40;
  // the calls at 10 and 25 only update the progress.
  if (FSinceEvents.isValid() && FSinceEvents.elapsed() < kEventsEveryMs) return;
  QCoreApplication::processEvents();
  FSinceEvents.start();
}

// ---- Apply ------------------------------------------------------------------------------

void TEncodingRepairer::Apply(const std::vector<TFileRepair>& files) {
  const size_t total = files.size();
  size_t repaired = 0;
  TRunReport report;
  report.Total = total;
  std::exception_ptr journalFailure;
  std::string journal;

  TRepairWriter::TLinks links;
  links.Written = [&](const TFileRepair& file) {
    // Adds repaired values, not files; the file count comes later from the Done outcomes. Position
    // is the outcome's index in the report.
    repaired += RepairedValues(file);
    TFileOutcome done;
    done.FileName = file.FileName;
    done.Position = report.Outcomes.size();
    report.Outcomes.push_back(std::move(done));
    FLinks.FileChanged(file.FileName);
  };
  links.Failed = [&](const std::string& path, std::exception_ptr error) {
    report.Outcomes.push_back(FailedOutcome(path, report.Outcomes.size(), std::move(error)));
    FLinks.FileChanged(path);  // the row shows the file as it is
  };
  links.JournalOpened = [&](const std::string& path) {
    journal = path;
    SetLastJournal(path);  // known before any file changes
  };
  links.JournalFailed = [&](const std::string&, std::exception_ptr error) {
    journalFailure = std::move(error);
  };
  // Checked by the writer, so a stop request ends the run between files; report.Stopped records
  // it.
  links.Stop = [this] { return FLinks.StopRequested(); };
  links.Progress = [&](size_t handled) { Breathe(kRepairing, handled, total); };

  FWaiting.ShowWaiting(static_cast<int>(total));
  FWaiting.ShowProgress(kRepairing, 0, static_cast<int>(total));
  // Invalidating makes the first Progress call process events at once.
  FSinceEvents.invalidate();
  std::vector<const TFileRepair*> pending;
  // The pointers point into `files`, which outlives the writer within this call.
  for (const TFileRepair& f : files) pending.push_back(&f);
  TRepairWriter writer(std::string(), links);
  writer.Write(pending);
  writer.Finish();
  report.Stopped = writer.Stopped();
  // Shows the real handled count, which is below total when the run stopped.
  FWaiting.ShowProgress(kRepairing, static_cast<int>(writer.Handled()), static_cast<int>(total));
  FWaiting.HideWaiting();
  RunGuarded(FDialogs, FOwner, [&] { FLinks.ShowFocusedFile(); });

  std::vector<TSummaryBox> boxes = RunSummary(report, QStringLiteral("以下文件未能修复："));
  // A journal failure is put first as an error box, ahead of the per-file failures.
  if (journalFailure)
    boxes.insert(boxes.begin(),
                 {true, QStringLiteral("无法写入修复日志，此后没有修改任何文件：\n") +
                            ErrorMessage(journalFailure)});
  const size_t changed = report.Count(TFileOutcome::Done);
  QString counts =
      changed == 0 ? QStringLiteral("没有修改任何文件。")
                   : QStringLiteral("已修复 %1 个文件中的 %2 个值。").arg(changed).arg(repaired);
  // The journal path and the undo hint appear only when a journal was opened and at least one file
  // changed. For example, 3 changed files with 7 values.
  if (!journal.empty() && changed > 0)
    counts += QStringLiteral("\n修复日志：") + DisplayPath(journal) +
              QStringLiteral("\n要撤销这次修复，请选择“编辑”菜单中的“撤销上次编码修复”。");
  ShowSummary(FDialogs, FOwner, std::move(boxes), counts);
}

// ---- Undo -------------------------------------------------------------------------------

void TEncodingRepairer::UndoLast() {
  if (FBusy) return;
  // An empty stored path means there is nothing to undo.
  const std::string journal = LastJournal();
  if (journal.empty()) {
    FDialogs.ShowInfo(FOwner, QStringLiteral("没有可以撤销的编码修复。"));
    return;
  }
  std::vector<std::string> warnings;
  const std::vector<TJournalEntry> entries = ReadRepairJournal(journal, warnings);
  // A journal with no readable entries is forgotten, so the next undo reports nothing to undo
  // straight away.
  if (entries.empty()) {
    SetLastJournal({});
    FDialogs.ShowInfo(FOwner, QStringLiteral("上次编码修复没有改动任何文件。"));
    return;
  }
  if (!FDialogs.AskYesNo(FOwner, QStringLiteral("要撤销上次编码修复，把它改动的 %1 "
                                                "个文件恢复为修复前的样子吗？\n修复日志：%2")
                                     .arg(entries.size())
                                     .arg(DisplayPath(journal))))
    return;

  FBusy = true;
  FLinks.SetRunning(true);
  const size_t total = entries.size();
  size_t restored = 0, unchanged = 0;
  TRunReport report;
  report.Total = total;
  TUndoLinks links;
  // Restored and unchanged files both count as done outcomes. Only restored ones refresh their
  // row, since the others were not touched.
  links.Restored = [&](const std::string& path) {
    ++restored;
    TFileOutcome done;
    done.FileName = path;
    done.Position = report.Outcomes.size();
    report.Outcomes.push_back(std::move(done));
    FLinks.FileChanged(path);
  };
  links.Unchanged = [&](const std::string& path) {
    ++unchanged;
    TFileOutcome done;
    done.FileName = path;
    done.Position = report.Outcomes.size();
    report.Outcomes.push_back(std::move(done));
  };
  links.Failed = [&](const std::string& path, std::exception_ptr error) {
    report.Outcomes.push_back(FailedOutcome(path, report.Outcomes.size(), std::move(error)));
  };
  links.Stop = [this] { return FLinks.StopRequested(); };
  links.Progress = [&](size_t handled) { Breathe(kUndoing, handled, total); };
  bool complete = false;
  FWaiting.ShowWaiting(static_cast<int>(total));
  FWaiting.ShowProgress(kUndoing, 0, static_cast<int>(total));
  FSinceEvents.invalidate();
  // On an exception, Finished clears FBusy and the running state before rethrowing, so the window
  // is not left locked.
  try {
    complete = UndoRepairEntries(entries, links);
  } catch (...) {
    Finished();
    throw;
  }
  Finished();
  RunGuarded(FDialogs, FOwner, [&] { FLinks.ShowFocusedFile(); });
  report.Stopped = !complete;
  // Undone whole: nothing is left to undo. Otherwise it can be tried again
  // (the files given back already are found as they were).
  if (complete && !report.Failed()) SetLastJournal({});

  std::vector<TSummaryBox> boxes = RunSummary(report, QStringLiteral("以下文件没有恢复："));
  QString counts = QStringLiteral("已恢复 %1 个文件。").arg(restored);
  // Extra lines are added in order: files that already matched, a retry hint when the undo stopped
  // early, and one line per unreadable journal line found while reading.
  if (unchanged > 0) counts += QStringLiteral("\n%1 个文件本来就是修复前的样子。").arg(unchanged);
  if (!complete) counts += QStringLiteral("\n可以再次选择“撤销上次编码修复”，恢复其余的文件。");
  for (const std::string& w : warnings)
    counts += QStringLiteral("\n修复日志中有一行无法读取：") + QString::fromStdString(w);
  ShowSummary(FDialogs, FOwner, std::move(boxes), counts);
}
