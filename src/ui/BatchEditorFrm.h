#pragma once
// TBatchEditorPage: writes chosen values into every checked file. Each field
// row is a check box (the field is written when ticked) and a value box; the
// title can come from the file name, the track from a running number, the
// lyrics from a text file named like the MP3 file, and the cover from one
// picture for all. Two check boxes remove a tag instead of writing it.

#include <QWidget>
#include <span>
#include <string>
#include <vector>

#include "ui/EditorUtils.h"
#include "ui/WaitingFrm.h"
#include "workflow/BatchEditor.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TCoverImage;
class TDialogs;

class TBatchEditorPage : public QWidget {
  Q_OBJECT

 public:
  TBatchEditorPage(TDialogs& dialogs, TRunLinks links, QWidget* parent = nullptr);

  // Texts, item lists, limits, ranges and enabling of the page at start.
  void InitBatchEditorPage();
  // The settings of a run as the page's controls hold them now.
  TBatchSettings Settings() const;

  QTabWidget* BatchPages() const { return FBatchPages; }
  // The field rows of the page: the ID3v1 side's, then the ID3v2 side's,
  // page by page.
  static std::span<const TFieldRow> Rows();
  QPushButton* RunButton() const { return btnBatch; }
  const std::string& BatchCoverFile() const { return FBatchCoverFile; }

 public slots:
  void btnBatchClick();
  void UpdateBatchID3v1Editing();
  void UpdateBatchID3v2Editing();
  void btnBBrowseClick();
  void btnBClearClick();
  void barBTrack2AutoIncClick();
  void barBTrack2FixClick();

 private:
  struct TRowControls {
    QCheckBox* Check = nullptr;
    QWidget* Box = nullptr;  // null for the track row, whose controls are below
  };
  void CreateID3v1Side(QWidget* host);
  void CreateID3v2Side(QWidget* host);
  QWidget* CreateFieldPage(int page);
  QWidget* CreateTrackControls();
  QWidget* CreateCoverPage();
  QToolButton* CreateMenuButton(const char* name, QCheckBox* check);
  void SetTrackNumbering(bool numbering);
  bool TrackNumberingShown() const;

  TDialogs& FDialogs;
  TRunLinks FLinks;

  QCheckBox* chkBID3v1 = nullptr;
  QCheckBox* chkBID3v2 = nullptr;
  QGroupBox* grpBID3v1 = nullptr;
  QGroupBox* grpBID3v2 = nullptr;
  QTabWidget* FBatchPages = nullptr;
  QPushButton* btnBatch = nullptr;
  // The field rows, in the order of the page's table.
  std::vector<TRowControls> FRows;
  std::vector<QWidget*> FPages;
  std::vector<QToolButton*> FMenuButtons;  // btnBTitle first, then the ID3v2 side's
  std::vector<QAction*> FMenuItems;

  // The track row.
  QLabel* lblBTrack2From = nullptr;
  QSpinBox* edtBTrack2From = nullptr;
  QLabel* lblBTrack2Add = nullptr;
  QSpinBox* edtBTrack2Add = nullptr;
  QLabel* lblBTrack2Format = nullptr;
  QComboBox* cbbBTrack2Format = nullptr;
  QLineEdit* edtBTrack2Fix = nullptr;

  // The cover row.
  QCheckBox* chkCover = nullptr;
  TCoverImage* BCoverImage = nullptr;
  QPushButton* btnBBrowse = nullptr;
  QPushButton* btnBClear = nullptr;
  std::string FBatchCoverFile;
};
