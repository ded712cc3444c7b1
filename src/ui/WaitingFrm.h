#pragma once
// TWaitingPanel: the panel that a batch or rename run shows over the file
// list: "正在更新 3/12, 请稍候..." and a progress bar. Esc on the panel asks
// the run to stop after the file it is working on.

#include <QFrame>
#include <functional>
#include <vector>

#include "workflow/FileRun.h"

class QGroupBox;
class QLabel;
class QProgressBar;
class TMp3;
class TReplaceGroup;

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
// thrown here, or noted in `run`, is named in the run's summary. Files written
// anew may be staged in `group`, whose files are flushed to disk together;
// such a row is shown anew, and counted, once the group has renamed its file.
using TRowWork =
    std::function<void(TMp3& record, size_t position, TFileRun& run, TReplaceGroup& group)>;

// What the run pages need of the window that holds them.
struct TRunLinks {
  // The number of checked rows.
  std::function<int()> CheckedCount;
  // Checks every row (the check-all command).
  std::function<void()> CheckAll;
  // Runs `work` over the checked rows in list order, with the waiting panel
  // shown and the commands that change the list disabled; each row is shown
  // anew from its record afterwards. Returns the files that failed.
  std::function<std::vector<TFileFailure>(const TRowWork& work)> RunOverCheckedRows;
  // Loads the single-file editor from the focused row's record.
  std::function<void()> ShowFocusedFile;
};

// The end of a run's summary box: each failure on a line of its own (an
// exception worded by ErrorMessage, in Chinese), the first `shown` of them,
// then how many more there are.
QString FailureList(const std::vector<TFileFailure>& failures, size_t shown = 15);
