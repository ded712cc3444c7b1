/*
 * A panel shown over a list while a batch update runs. It is hidden on construction. ShowWaiting
 * resets the text and bar to 0 of total, shows and raises the panel and gives it focus, so Escape
 * reaches it and emits StopRequested. ShowProgress updates the label and bar, and HideWaiting
 * hides the panel again. WaitingText builds the same default sentence without a panel.
 */
#include "ui/WaitingFrm.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>

QString WaitingText(int done, int total) {
  return QStringLiteral("正在更新 %1/%2, 请稍候...").arg(done).arg(total);
}

TWaitingPanel::TWaitingPanel(QWidget* list)
    : QFrame(list),
      FGroup(new QGroupBox(this)),
      FInfo(new QLabel(FGroup)),
      FBar(new QProgressBar(FGroup)) {
  setObjectName("WaitingPanel");
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Raised);
  setAutoFillBackground(true);
  // The panel must be able to take focus, or it would never receive the Escape key.
  setFocusPolicy(Qt::StrongFocus);
  // The design's 316 x 89 panel, a little taller for the progress bar.
  setGeometry(272, 27, 316, 108);
  FGroup->setObjectName("GroupBox1");
  FGroup->setGeometry(13, 13, 291, 82);

  FInfo->setObjectName("lblWaitingInfo");
  QFont font(QStringList{"MS Sans Serif", "Microsoft Sans Serif", "DejaVu Sans"});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(8);
  font.setBold(true);
  FInfo->setFont(font);
  FInfo->setGeometry(10, 20, 272, std::max(13, FInfo->fontMetrics().height() + 2));

  FBar->setObjectName("WaitingProgress");
  FBar->setGeometry(10, 48, 272, 18);
  FBar->setTextVisible(false);
  hide();
}

void TWaitingPanel::ShowWaiting(int total) {
  ShowProgress(0, total);
  show();
  raise();
  setFocus();
}

void TWaitingPanel::ShowProgress(int done, int total) {
  ShowProgress(QStringLiteral("正在更新 %1/%2, 请稍候..."), done, total);
}

void TWaitingPanel::ShowProgress(const QString& format, int done, int total) {
  FInfo->setText(format.arg(done).arg(total));
  // A total of 0 becomes a range of 0 to 1 instead of 0 to 0. done is capped at that top: done 5
  // of total 3 shows a full bar at 3, and 0 of 0 shows an empty bar.
  FBar->setRange(0, std::max(total, 1));
  FBar->setValue(std::min(done, std::max(total, 1)));
}

void TWaitingPanel::HideWaiting() {
  hide();
}

void TWaitingPanel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    emit StopRequested();
    event->accept();
    return;
  }
  // Other keys go to QFrame's own handling.
  QFrame::keyPressEvent(event);
}
