#pragma once
// TFileRenamerPage: renames every checked file after a mask of tag fields and
// free text (for example "%1 - %2": artist, a hyphen, title), in the file's
// own folder, with a preview of the names the mask gives.

#include <QWidget>

#include "ui/WaitingFrm.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDialogs;

// The hint beside the settings: the tokens of the mask language and how to use them.
QString RenamerHintText();

class TFileRenamerPage : public QWidget {
  Q_OBJECT

 public:
  TFileRenamerPage(TDialogs& dialogs, TRunLinks links, QWidget* parent = nullptr);

  // Texts and first choices of the page; the preview of the first mask.
  void InitFileRenamerPage();
  QPushButton* RunButton() const { return btnRename; }

 public slots:
  void cbbFileNameMaskPropertiesChange();
  void btnRenameClick();

 private:
  TDialogs& FDialogs;
  TRunLinks FLinks;

  QGroupBox* grpFileName;
  QLabel* lblFileNameMask;
  QComboBox* cbbFileNameMask;
  QLabel* lblPreview;
  QLineEdit* edtPreview;
  QLabel* lblTrackFormat;
  QComboBox* cbbTrackFormat;
  QLabel* lblReplace;
  QLineEdit* edtReplace;
  QPushButton* btnRename;
  QGroupBox* grpHint;
  QLabel* lblHint;
};
