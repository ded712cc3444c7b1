#pragma once
// TMainSplitter: the splitter between the file list and the page area. A
// click on its handle (without dragging it) closes the page area; a second
// click opens it again at the height it had.

#include <QSplitter>

class QSplitterHandle;

class TMainSplitter : public QSplitter {
  Q_OBJECT

 public:
  // The list above, the page area below at its design height; the list takes
  // the height the window gains.
  TMainSplitter(QWidget* list, QWidget* pages, QWidget* parent = nullptr);
  // Closes the page area when it is open, opens it when it is closed.
  void TogglePages();
  bool PagesClosed() const;
  // The height the page area has, or opens at when it is closed.
  int PagesHeight() const;
  // Gives the page area that height, open or closed.
  void SetPages(int height, bool closed);

 protected:
  QSplitterHandle* createHandle() override;

 private:
  int FPagesHeight = 279;  // the height to open the page area at
};
