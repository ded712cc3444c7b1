#pragma once
// TSelectInfoForm: asked when a batch run starts without any checked file. It
// offers to check every file ("全选", the default button) or to cancel ("取消",
// also Esc and the close box).

#include <QDialog>

class QLabel;
class QPixmap;
class QPushButton;

class TSelectInfoForm : public QDialog {
  Q_OBJECT

 public:
  // Builds the dialog with its font and texts (the preparation step).
  explicit TSelectInfoForm(QWidget* parent = nullptr);

  QLabel* lblInfo() const { return FInfo; }
  QPushButton* btnSelectAll() const { return FSelectAll; }
  QPushButton* btnCancel() const { return FCancel; }

  // Shows a fresh dialog modally over `parent`; true when "全选" was chosen.
  static bool AskSelectAll(QWidget* parent);

 private slots:
  void btnSelectAllClick();
  void btnCancelClick();

 private:
  QLabel* FImage;
  QLabel* FInfo;
  QPushButton* FSelectAll;
  QPushButton* FCancel;
};

// The text with every 【…】 in it kept on one line: a label that wraps breaks
// the line before or after it, never inside ("【全选】").
QString KeptTogether(const QString& text);

// The information symbol of the dialog, drawn by the program: a blue disc
// with a white "i", `size` pixels square.
QPixmap InformationPicture(int size);
