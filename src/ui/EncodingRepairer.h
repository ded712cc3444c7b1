#pragma once
// TEncodingRepairer: the window's repair of legacy tag text, and its undo.
//
// The repair works on the checked rows (asking, as the batch editor does,
// when none is checked). A worker thread reads and judges their files folder
// by folder (TRepairScanner) while the review dialog shows the folders as
// they come and the waiting panel counts the files; Esc stops the scan. The
// worker only reads files: the window's records and rows are touched on the
// user-interface thread alone. Apply writes the files the review decides
// through the repair's writer (a journal first, as `lorvane-tag repair
// --apply` keeps it), with the waiting panel and Esc, shows each written
// file's row anew from a fresh record, and ends with one summary naming each
// file that failed and why. The undo gives back the files of the last repair
// made here from its journal, and names each file changed since (which it
// leaves as it is).

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "workflow/RepairRun.h"

class QTimer;
class QWidget;
class TDialogs;
class TRepairReviewForm;
class TWaitingPanel;

// What the repair needs of the window that holds it.
struct TRepairLinks {
  // The paths of the checked rows, in list order.
  std::function<std::vector<std::string>()> CheckedPaths;
  // Checks every row (the check-all command).
  std::function<void()> CheckAll;
  // A run begins (true: the commands that change the rows are disabled until
  // it ends) or ends.
  std::function<void(bool running)> SetRunning;
  // The user asked the run to stop: Esc on the waiting panel, or closing
  // the window.
  std::function<bool()> StopRequested;
  // The file was written: its row is shown anew from a record read anew.
  std::function<void(const std::string& path)> FileChanged;
  // The single-file editor shows the focused file anew.
  std::function<void()> ShowFocusedFile;
};

// The section and name under which the journal of the last repair is kept.
inline constexpr char kRepairSection[] = "EncodingRepair";
inline constexpr char kLastJournalName[] = "LastJournal";

class TEncodingRepairer : public QObject {
  Q_OBJECT

 public:
  TEncodingRepairer(TDialogs& dialogs, QWidget* owner, TWaitingPanel& waiting, TRepairLinks links);
  // Stops a running scan and waits for its thread.
  ~TEncodingRepairer() override;

  // The command "修复编码": scans the checked files into the review dialog;
  // returns at once, the dialog open.
  void RepairChecked();
  // The command "撤销上次编码修复".
  void UndoLast();

  // A scan, review, write or undo is under way.
  bool Busy() const { return FBusy; }
  // The review dialog while it is open.
  TRepairReviewForm* ReviewForm() const;
  // The journal of the last repair made in the window that was not undone
  // whole; empty when there is none.
  static std::string LastJournal();

  // How often (ms) the window takes in what the scan has read.
  static constexpr int kPollMs = 40;

 private:
  struct TScan;
  void PollScan();
  void FinishScan();
  void StopScan();
  void ReviewFinished(int result);
  void Apply(const std::vector<TFileRepair>& files);
  void Breathe(const QString& format, size_t done, size_t total);
  void Finished();

  TDialogs& FDialogs;
  QWidget* FOwner;
  TWaitingPanel& FWaiting;
  TRepairLinks FLinks;
  QTimer* FPoll;
  std::unique_ptr<TScan> FScan;
  QPointer<TRepairReviewForm> FForm;
  QElapsedTimer FSinceEvents;  // since the window last took its events
  bool FBusy = false;
};
