#include "ui/MainSplitter.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSplitterHandle>

namespace {

// The handle of the main splitter: a grip in the middle, an arrow pointing the
// way a click moves the page area, and a click (a press and release without
// dragging) that opens or closes the page area.
class TMainSplitterHandle : public QSplitterHandle {
 public:
  TMainSplitterHandle(Qt::Orientation orientation, TMainSplitter* parent)
      : QSplitterHandle(orientation, parent), FSplitter(parent) {
    setCursor(Qt::SplitVCursor);
  }

 protected:
  // The handle follows the mouse while dragged, so its own coordinates stay
  // the same under the mouse: the distance is measured on the screen. Once
  // the mouse has gone a drag's distance the press is a drag, even if it comes
  // back to where it started.
  void mousePressEvent(QMouseEvent* event) override {
    FPressAt = event->globalPosition().toPoint();
    FDragged = false;
    QSplitterHandle::mousePressEvent(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if ((event->buttons() & Qt::LeftButton) &&
        (event->globalPosition().toPoint() - FPressAt).manhattanLength() >=
            QApplication::startDragDistance())
      FDragged = true;
    QSplitterHandle::mouseMoveEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    QSplitterHandle::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const bool click =
        !FDragged && (event->globalPosition().toPoint() - FPressAt).manhattanLength() <
                         QApplication::startDragDistance();
    FDragged = false;
    if (click) FSplitter->TogglePages();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().window());
    const QRect grip(width() / 2 - 30, 1, 60, height() - 2);
    p.setPen(palette().mid().color());
    p.setBrush(palette().button());
    p.drawRoundedRect(grip, 3, 3);
    // Down when a click closes the page area, up when it opens it.
    const bool closed = FSplitter->PagesClosed();
    const QPointF c = QRectF(grip).center();
    QPainterPath arrow;
    arrow.moveTo(c.x() - 4, closed ? c.y() + 2 : c.y() - 2);
    arrow.lineTo(c.x() + 4, closed ? c.y() + 2 : c.y() - 2);
    arrow.lineTo(c.x(), closed ? c.y() - 2 : c.y() + 2);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(palette().windowText());
    p.drawPath(arrow);
  }

 private:
  TMainSplitter* FSplitter;
  QPoint FPressAt;  // on the screen
  bool FDragged = false;
};

}  // namespace

TMainSplitter::TMainSplitter(QWidget* list, QWidget* pages, QWidget* parent)
    : QSplitter(Qt::Vertical, parent) {
  setObjectName("WorkSplitter");
  setHandleWidth(8);
  setChildrenCollapsible(false);
  addWidget(list);
  addWidget(pages);
  setStretchFactor(0, 1);
  setStretchFactor(1, 0);
  setSizes({220, FPagesHeight});
}

QSplitterHandle* TMainSplitter::createHandle() {
  return new TMainSplitterHandle(orientation(), this);
}

bool TMainSplitter::PagesClosed() const {
  return count() > 1 && sizes().at(1) == 0;
}

void TMainSplitter::TogglePages() {
  if (count() < 2) return;
  QList<int> s = sizes();
  const int total = s[0] + s[1];
  if (s[1] > 0) {
    FPagesHeight = s[1];
    setCollapsible(1, true);
    setSizes({total, 0});
  } else {
    const int pages = std::min(FPagesHeight, total);
    setSizes({total - pages, pages});
    setCollapsible(1, false);
  }
  handle(1)->update();
}

int TMainSplitter::PagesHeight() const {
  return PagesClosed() || count() < 2 ? FPagesHeight : sizes().at(1);
}

void TMainSplitter::SetPages(int height, bool closed) {
  if (count() < 2) return;
  const int total = std::max(sizes().at(0) + sizes().at(1), height + 1);
  FPagesHeight = height;
  setCollapsible(1, closed);
  setSizes(closed ? QList<int>{total, 0} : QList<int>{total - height, height});
  handle(1)->update();
}
