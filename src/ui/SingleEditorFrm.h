#pragma once
// TSingleEditorPage: the page that edits the tags of the focused file: its
// audio information, its ID3v1 fields, its ID3v2 fields on six inner pages
// (lyrics and cover included), Update and Reset, and the two buttons that copy
// the common fields between the tags.
//
// The page reaches files only through the record the window gives it
// (GetMp3); it knows nothing of the list beyond the focused row's path.

#include <QStringList>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/EditorUtils.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TCoverImage;
class TDialogs;
class TMp3;

// What the page needs of the window that holds it.
struct TSingleEditorLinks {
  // The record of a file from the window's cache (throws eFileError).
  std::function<TMp3&(const std::string& path)> GetMp3;
  // The path of the focused row; nothing when no row is focused.
  std::function<std::optional<std::string>()> FocusedPath;
  // Rewrites the texts of the row of the record's file from the record.
  std::function<void(const TMp3&)> UpdateRowOf;
  // Shows a short note in the window's status bar.
  std::function<void(const QString&)> ShowStatus;
  // Stops a running preview, so that it does not hold the file (does nothing
  // when none runs).
  std::function<void()> StopPreview;
};

class TSingleEditorPage : public QWidget {
  Q_OBJECT

 public:
  TSingleEditorPage(TDialogs& dialogs, TSingleEditorLinks links, QWidget* parent = nullptr);

  // Texts, genre items, limits and enabling of the page at start.
  void InitSingleEditorPage();
  // Shows the audio information of the newly focused file and loads the page.
  void Mp3ListFocusedNodeChanged();
  // Loads every box of the page, and the audio information, from the focused
  // row's record as it is now (an empty page when no row is focused). An
  // error of GetMp3 passes to the caller.
  void ShowFocusedFile();

  // Whether the page holds typed work that was not written: a box, a tag's
  // tick box or the cover differs from what the page was loaded with.
  bool HasUnsavedEdits() const;
  // Before typed work would be dropped (another row focused, a run or Reset
  // about to reload the page, the window closing): when the page holds some,
  // asks "是否保存对“NAME”的修改？". 是 writes it as Update does, 否 drops it,
  // 取消 keeps it. True when the page may be left: nothing was typed, 否, or
  // 是 and the writing succeeded; false for 取消 or a failed write (whose
  // error box names the file).
  bool ConfirmLeave();
  // The file the page was loaded for (empty: none).
  const std::string& ShownPath() const { return FShownPath; }

  QTabWidget* SinglePages() const { return FSinglePages; }
  // The boxes of the page, one row each: the ID3v1 group's, then the ID3v2
  // group's, page by page.
  static std::span<const TFieldRow> Rows();
  // The picture file that Update gives the ID3v2 tag as its cover (empty: none).
  const std::string& CoverFile() const { return FCoverFile; }

 public slots:
  void btnUpdateClick();
  void btnResetClick();
  void btnCopyFromClick();
  void btnCopyToClick();
  void btnBrowseClick();
  void btnSaveAsClick();
  void btnClearClick();
  void UpdateID3v1Editing();
  void UpdateID3v2Editing();

 private:
  void CreateInfoGroup();
  void CreateID3v1Group();
  void CreateID3v2Group();
  QWidget* CreateTag2Page(int page);
  QWidget* CreateCoverPage();
  // The record of a file; nullptr when the file cannot be read any more (the
  // error box then names it and the reason).
  TMp3* RecordOf(const std::string& path);
  void LoadRecord(const TMp3& record);
  void ShowCover(const std::string& file);
  // Update on the file the page shows; false when it failed (the error box
  // names the file and the reason).
  bool WriteEdits();
  // The two halves of Update; each throws what its tag operation threw and
  // leaves the record holding what the file holds. Once written, the half's
  // boxes count as unchanged.
  void UpdateID3v1(TMp3& record);
  void UpdateID3v2(TMp3& record);
  // The boxes of rows `rows` now show what the record holds.
  void MarkWritten(const std::vector<size_t>& rows, const TMp3& record);
  // The value box i of Rows() gives its field.
  std::string BoxValue(size_t i) const;
  // The box of a field.
  QWidget* BoxOf(TPageField field) const;
  // The error box: `what` (the step that failed; empty when the error says it
  // all), then the error's own sentence.
  void ReportError(const QString& what, std::exception_ptr error);

  TDialogs& FDialogs;
  TSingleEditorLinks FLinks;

  QGroupBox* grpMp3Info = nullptr;
  QLabel* lblMp3Info = nullptr;
  QGroupBox* grpID3v1 = nullptr;
  QCheckBox* chkID3v1 = nullptr;
  QGroupBox* grpID3v2 = nullptr;
  QCheckBox* chkID3v2 = nullptr;
  QTabWidget* FSinglePages = nullptr;
  QPushButton* btnUpdate = nullptr;
  QPushButton* btnReset = nullptr;
  QPushButton* btnCopyFrom = nullptr;
  QPushButton* btnCopyTo = nullptr;
  QPushButton* btnBrowse = nullptr;
  QPushButton* btnSaveAs = nullptr;
  QPushButton* btnClear = nullptr;
  TCoverImage* CoverImage = nullptr;
  // The boxes, in the order of Rows().
  std::vector<QWidget*> FBoxes;
  std::vector<QWidget*> FTag2Pages;
  // What each box was loaded with, and the text it showed for it: a box that
  // still shows that text gives back the loaded value itself, so a value the
  // box cannot show exactly (a memo shows "\r\n" as "\n") is not taken as edited.
  std::vector<std::string> FLoaded;
  QStringList FShown;

  std::string FCoverFile;
  // Browse or Clear chose the cover since the file was shown; until then
  // Update leaves the file's cover as it is.
  bool FCoverChosen = false;

  // The file the page was loaded for, and whether it had each tag then.
  std::string FShownPath;
  bool FHadID3v1 = false;
  bool FHadID3v2 = false;
  // The user chose to drop the typed work; the page is about to be loaded anew.
  bool FEditsDropped = false;
};
