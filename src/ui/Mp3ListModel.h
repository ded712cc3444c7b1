#pragma once
// The file list Mp3List: the rows (display texts and a check mark, keyed by the
// file's path), the view that shows them and the delegate that paints them.
//
// Rows added during a long run wait in a batch and are shown together by
// Flush(), so adding thousands of files does not lay out the view once per row.

#include <QAbstractTableModel>
#include <QCollator>
#include <QStyledItemDelegate>
#include <QTableView>
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

class TMp3;

// The columns by index. Moving a column in the view does not change its index.
enum TMp3Column : int {
  colSelected = 0,  // check mark: 1 checked, 0 unchecked
  colTitle,
  colArtist,
  colTime,
  colPath,  // the row's key
  colAlbum,
  colYear,
  colGenre,
  colComment,
  Mp3ColumnCount
};

// The columns' names (under which their widths are stored) and header texts,
// by index: one row of this table per column.
struct TMp3ColumnInfo {
  const char* Name;
  const char* Caption;
};
inline constexpr std::array<TMp3ColumnInfo, Mp3ColumnCount> Mp3Columns = {{
    {"colSelected", ""},
    {"colTitle", "歌名"},
    {"colArtist", "歌手"},
    {"colTime", "时长"},
    {"colPath", "文件路径"},
    {"colAlbum", "专辑"},
    {"colYear", "年代"},
    {"colGenre", "流派"},
    {"colComment", "备注"},
}};
// The names of Mp3Columns, in index order, as the settings store takes them.
QStringList Mp3ListColumnNames();

// One row: what the list shows of a file.
struct TMp3Row {
  std::string Path;  // the file system's bytes, compared byte for byte
  QString Title, Artist, Time, Album, Year, Genre, Comment;
  int Duration = 0;  // seconds, for sorting the play time
  int Checked = 0;
  // The cells (bit 1 << column) that show the ID3v2 value because the ID3v1
  // value is empty.
  unsigned FromTag2 = 0;
  bool IsFromTag2(int column) const { return (FromTag2 >> column) & 1u; }
};

// The row of a record: its ID3v1 texts, its play time and its path, unchecked.
// A title, artist, album, year, genre or comment that is empty in the ID3v1
// tag shows the ID3v2 value instead, when there is one (marked in FromTag2).
TMp3Row Mp3RowOf(const TMp3& record);

// The tooltip of a cell that shows an ID3v2 value, and its text colour.
inline constexpr char kFromTag2Tip[] = "此值来自 ID3v2 标签（ID3v1 标签中为空）";
inline constexpr QRgb kFromTag2Colour = qRgb(128, 128, 128);

class TMp3ListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TMp3ListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Sorts the shown rows by a column: the check marks and the play time by
  // their numbers, the other columns by the texts shown, as NameCollator
  // orders names (pinyin, numbers by value); rows of equal value keep their
  // order. A column below 0 only forgets the last sort.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  // The column the rows are sorted by, or -1 once they are not (any more).
  int SortColumn() const { return FSortColumn; }

  // The header text of a column ("" for the check column).
  static QString ColumnCaption(int column);

  // Appends a row unless a row with its path exists, shown or waiting; false
  // when nothing was added. The row waits for the next Flush().
  bool Append(TMp3Row row);
  // Shows the waiting rows at the end of the list.
  void Flush();
  int PendingCount() const { return static_cast<int>(FPending.size()); }

  // The shown row with this path, or -1. Does not walk the rows.
  int RowOfPath(const std::string& path) const;
  bool Contains(const std::string& path) const { return FRowOfPath.count(path) != 0; }

  const TMp3Row& Row(int row) const { return FRows.at(static_cast<size_t>(row)); }
  const std::string& PathAt(int row) const { return Row(row).Path; }
  // The cell's text as the list shows it ("1"/"0" for the check column).
  QString CellText(int row, int column) const;
  // Rewrites the texts of a shown row from its record (after a tag update or a
  // rename, or when the file was read anew), keeping its check mark. Nothing
  // happens when the texts are the same.
  void UpdateRow(int row, const TMp3& record);

  int CheckMark(int row) const { return Row(row).Checked; }
  void SetCheckMark(int row, int value);
  // 0 becomes 1, anything else 0.
  void ToggleCheckMark(int row);
  void CheckAll();
  void CheckNone();
  void InvertChecks();
  int CheckedCount() const { return FCheckedCount; }

  void RemoveRow(int row);
  void Clear();

 signals:
  // The number of rows or of checked rows changed.
  void CountsChanged();
  // The rows are no longer in the order of the last sort (rows were added at
  // the end, or a value in the sorted column changed).
  void SortOrderLost();

 private:
  // The text a column is ordered by; whether a row comes before another in it.
  static QString SortText(const TMp3Row& row, int column);
  bool Less(const TMp3Row& a, const TMp3Row& b, int column) const;
  void SetAllCheckMarks(int (*mark)(int));
  void ReindexFrom(int first);
  // Forgets the sort when rows first..last (and the row before first) are
  // out of its order.
  void CheckSortOrder(int first, int last);

  std::vector<TMp3Row> FRows;
  std::vector<TMp3Row> FPending;
  // Path -> row for shown rows; waiting rows are kept with the row they will get.
  std::unordered_map<std::string, int> FRowOfPath;
  int FCheckedCount = 0;
  int FSortColumn = -1;
  QCollator FCollator;
  Qt::SortOrder FSortOrder = Qt::AscendingOrder;
};

// Paints the rows: alternating white and RGB(242,242,242), the selected row
// RGB(215,215,255) with the normal text colour whether or not the list has the
// focus (grey for values from the ID3v2 tag). A cell whose text is cut off
// shows its full text as a tooltip; one that shows an ID3v2 value says so.
class TMp3ListDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  // Whether the text of the cell at `index` does not fit its cell.
  bool IsElided(const QStyleOptionViewItem& option, const QModelIndex& index) const;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// The list control: one selected row, no editing, sorting by a header click,
// movable and resizable columns, and the check band: every left press in the
// strip at the list's left edge as wide as the check column (wherever that
// column now stands), the second press of a double-click included, toggles the
// check mark of the row under it. Space toggles the check mark of the focused
// row, and gives every selected row the same mark.
class TMp3ListView : public QTableView {
  Q_OBJECT

 public:
  explicit TMp3ListView(QWidget* parent = nullptr);

  // The row whose check mark a press at `pos` (viewport coordinates) with
  // `button` toggles, or -1.
  int CheckBandRow(Qt::MouseButton button, const QPoint& pos) const;
  // The selected row, or -1.
  int SelectedRow() const;
  // The widths the columns get when none is stored: the check column just fits
  // its box, the path column is wide, the others fit their usual contents.
  QList<int> DesignColumnWidths() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void FitRowHeight();
  // Toggles the check mark of the row under a left press in the band.
  void ToggleInBand(const QMouseEvent& event);

  bool FPressToggled = false;  // the press being handled has toggled already
};

// The row colours.
inline constexpr QRgb kEvenRowColour = qRgb(255, 255, 255);
inline constexpr QRgb kOddRowColour = qRgb(242, 242, 242);
inline constexpr QRgb kSelectedRowColour = qRgb(215, 215, 255);
