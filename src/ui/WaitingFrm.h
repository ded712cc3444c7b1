#pragma once
// TWaitingPanel: the panel that a batch or rename run shows over the file
// list: "正在更新 3/12, 请稍候..." and a progress bar. Esc on the panel asks
// the run to stop after the file it is working on.

#include <QFrame>
#include <functional>
#include <vector>

#include "workflow/RecordRun.h"

class QGroupBox;
class QLabel;
class QProgressBar;

// The progress text for `done` of `total` checked files.
QString WaitingText(int done, int total);

class TWaitingPanel : public QFrame {
  Q_OBJECT

 public:
  // A hidden panel over `list` (its child), at its design place.
  explicit TWaitingPanel(QWidget* list);

  // ShowWaiting: the text for 0 of `total`; the panel shows and takes the focus.
  void ShowWaiting(int total);
  // The progress step's text and bar.
  void ShowProgress(int done, int total);
  // The same with a text of the run's own ("正在扫描 %1/%2, 请稍候...": done, total).
  void ShowProgress(const QString& format, int done, int total);
  // HideWaiting: the panel hides and keeps its last text.
  void HideWaiting();

  QLabel* lblWaitingInfo() const { return FInfo; }
  QProgressBar* ProgressBar() const { return FBar; }

 signals:
  // The user pressed Esc on the panel.
  void StopRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QGroupBox* FGroup;
  QLabel* FInfo;
  QProgressBar* FBar;
};

// ---- Runs over the checked rows ------------------------------------------------

// What a run does with the record of one checked row; `position` is the row's
// place in the whole list (0 for the first row, checked or not). A failure
// thrown here is named in the run's summary, as is a note added to `notes`.
// Files written anew may be staged in `group`, whose files are flushed to
// disk together.
using TRowWork = TRecordRun::TWork;

// What the run pages need of the window that holds them.
struct TRunLinks {
  // The number of checked rows.
  std::function<int()> CheckedCount;
  // Checks every row (the check-all command).
  std::function<void()> CheckAll;
  // Runs `work` over the checked rows in list order, with the waiting panel
  // shown and the commands that change the list disabled; each row is shown
  // anew from its record afterwards. Returns what became of each file.
  std::function<TRunReport(const TRowWork& work)> RunOverCheckedRows;
  // Loads the single-file editor from the focused row's record.
  std::function<void()> ShowFocusedFile;
};
