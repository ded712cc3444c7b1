#pragma once
// TRepairReviewForm: the review of a repair of legacy tag text. While the
// scan reads the files, their values appear here folder by folder, one row
// each: the file, the field, what other players show today, the reading it
// would be written as, its encoding, how sure the detection is, a tick and a
// note. The user ticks rows (Space), picks another reading of a row from its
// drop-down, reads a whole folder in one encoding, chooses what becomes of
// the ID3v1 tag, and filters the rows that need review; the totals at the top
// follow. Apply closes the dialog accepted; what it writes is the review's
// Decided(). The dialog only shows and edits a TRepairReview.

#include <QAbstractTableModel>
#include <QDialog>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <array>
#include <string>
#include <vector>

#include "workflow/RepairReview.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

// The columns by index, with the names their widths are stored under.
enum TRepairColumn : int {
  colRepairCheck = 0,
  colRepairFile,
  colRepairField,
  colRepairShown,
  colRepairProposal,
  colRepairEncoding,
  colRepairConfidence,
  colRepairNote,
  RepairColumnCount
};
struct TRepairColumnInfo {
  const char* Name;
  const char* Caption;
  int DesignWidth;
};
inline constexpr std::array<TRepairColumnInfo, RepairColumnCount> RepairColumns = {{
    {"colRepairCheck", "", 28},
    {"colRepairFile", "文件", 190},
    {"colRepairField", "字段", 110},
    {"colRepairShown", "其他播放器显示", 170},
    {"colRepairProposal", "修复后", 170},
    {"colRepairEncoding", "编码", 104},
    {"colRepairConfidence", "可信度", 56},
    {"colRepairNote", "说明", 260},
}};

// The section of the settings that keeps the dialog's size and column widths.
inline constexpr char kRepairReviewSection[] = "RepairReview";

// Words of the review: an encoding's short name ("GBK", "Shift-JIS") and its
// title with the script it writes ("Big5（繁体中文）"); the confidence (高, 中,
// 待定); the field of a value ("歌名（TIT2）", "歌手（ID3v1）"); and the note
// of a row: why it is kept, waits, or where it goes.
QString EncodingName(TLegacyEncoding encoding);
QString EncodingTitle(TLegacyEncoding encoding);
QString ConfidenceWords(TConfidence confidence);
QString RepairFieldWords(const TRepairValue& value);
QString RepairNoteWords(const TRepairReview& review, size_t row);

// The rows of a review, for the view. Ticks and readings set here go into the
// review; the rows of the file they touch are shown anew.
class TRepairReviewModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TRepairReviewModel(TRepairReview& review, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // colRepairCheck with Qt::CheckStateRole: ticks or clears; colRepairProposal
  // with Qt::EditRole and an alternative's index: chooses that reading.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  TRepairReview& Review() const { return FReview; }
  // Adds the rows of a folder as read and judged.
  void AddFolder(std::string folder, std::vector<TFileRepair> files);
  // Ticks or clears rows (those that can be ticked).
  void SetChecked(const std::vector<size_t>& rows, bool checked);
  // A folder read in one encoding.
  void ChooseForFolder(size_t folder, TLegacyEncoding encoding);
  void SetID3v1Mode(TID3v1Mode mode);

 signals:
  // The totals may have changed.
  void TotalsChanged();

 private:
  void FileChanged(size_t file);
  void AllChanged();

  TRepairReview& FReview;
};

// Shows all rows, or only those that need review.
class TRepairFilter : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  void SetNeedsReviewOnly(bool only);
  bool NeedsReviewOnly() const { return FOnly; }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

 private:
  bool FOnly = false;
};

// The rows' view: whole rows selected; Space ticks the focused row and gives
// every selected row the same tick; F2 or a double click opens the readings
// of a row.
class TRepairReviewView : public QTableView {
  Q_OBJECT

 public:
  explicit TRepairReviewView(QWidget* parent = nullptr);
  // The review's rows of the selection (the focused row when none is selected).
  std::vector<size_t> SelectedReviewRows() const;
  // The review's row of the focused row, or -1.
  long CurrentReviewRow() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// The drop-down of a row's readings, and the check box of a row that cannot
// be ticked drawn disabled.
class TReadingDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

class TRepairReviewForm : public QDialog {
  Q_OBJECT

 public:
  // An empty review with these candidates and ID3v1 policy, its size and
  // column widths as the user left them.
  explicit TRepairReviewForm(const TRepairOptions& options, QWidget* parent = nullptr);
  // Stores the size and the column widths.
  ~TRepairReviewForm() override;

  TRepairReview& Review() { return FReview; }
  TRepairReviewModel* Model() const { return FModel; }
  TRepairFilter* Filter() const { return FFilter; }

  // The scan's progress: rows of a folder, files read so far of all.
  void AddFolder(std::string folder, std::vector<TFileRepair> files);
  void ShowScanProgress(int done, int total);
  // The scan ended (stopped by the user or not); `failures` are the files
  // it could not read, as sentences.
  void ScanFinished(bool stopped, const QStringList& failures);
  bool Scanning() const { return FScanning; }

  QLabel* lblTotals() const { return FTotals; }
  QLabel* lblScanFailures() const { return FFailures; }
  QProgressBar* ScanProgress() const { return FProgress; }
  TRepairReviewView* lvRepair() const { return FView; }
  QRadioButton* rbAll() const { return FAll; }
  QRadioButton* rbNeedsReview() const { return FNeedsReview; }
  QComboBox* cbbID3v1() const { return FID3v1; }
  QLabel* lblFolder() const { return FFolder; }
  QComboBox* cbbFolderEncoding() const { return FFolderEncoding; }
  QPushButton* btnFolderApply() const { return FFolderApply; }
  QPushButton* btnApply() const { return FApply; }
  QPushButton* btnCancel() const { return FCancel; }

 signals:
  // Esc (or the button) while the scan runs: stop it; the rows read stay.
  void StopScanRequested();

 public slots:
  void btnFolderApplyClick();
  void btnApplyClick();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateControls();
  void ShowTotals();
  // The folder bar follows the focused row.
  void ShowFolder();
  void ID3v1ModeChange(int index);

  TRepairReview FReview;
  TRepairReviewModel* FModel = nullptr;
  TRepairFilter* FFilter = nullptr;
  TRepairReviewView* FView = nullptr;
  QLabel* FTotals = nullptr;
  QLabel* FFailures = nullptr;
  QProgressBar* FProgress = nullptr;
  QRadioButton* FAll = nullptr;
  QRadioButton* FNeedsReview = nullptr;
  QComboBox* FID3v1 = nullptr;
  QLabel* FFolder = nullptr;
  QComboBox* FFolderEncoding = nullptr;
  QPushButton* FFolderApply = nullptr;
  QPushButton* FApply = nullptr;
  QPushButton* FCancel = nullptr;
  long FShownFolder = -1;
  bool FScanning = true;
  bool FStopped = false;
  int FScanned = 0, FToScan = 0;
};
