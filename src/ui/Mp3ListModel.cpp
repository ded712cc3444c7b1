/*
 * Keeps the file list's rows as TMp3Row values built from cached records and shows them through
 * TMp3ListModel, TMp3ListDelegate and TMp3ListView. Append queues new rows in FPending, and they
 * enter the model only on Flush, which sort, the check-all paths and RemoveRow call first.
 * FRowOfPath maps each path, pending or shown, to its row, so a path is listed once at most.
 * Changes to check marks keep FCheckedCount in step and emit CountsChanged. Changes that may break
 * the shown order pass through CheckSortOrder, which drops the sort column and emits
 * SortOrderLost. The view toggles marks itself on clicks in the check band and on Space, because
 * the model's flags make no cell checkable.
 */
#include "ui/Mp3ListModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <numeric>
#include <tuple>

#include "model/GenreNames.h"
#include "model/Mp3Classes.h"
#include "ui/AppUtils.h"
#include "util/TextUtils.h"

namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), text.size());
}

QString PathText(const std::string& path) {
  return DisplayPath(path);
}

// An ID3v2 value as one line of a cell.
QString OneLine(const std::string& text) {
  QString line = FromUtf8(text);
  for (QChar& c : line)
    if (c.unicode() < 0x20) c = QLatin1Char(' ');
  return line.trimmed();
}

// An ID3v2 genre as a name: "(17)", "(17)Rock" and "17" stand for genre 17.
QString Genre2Text(const std::string& genre) {
  // Group 1 is a number in parentheses, group 2 the text after it, and group 3 a bare number.
  // "(17)Rock" gives group 2 "Rock", while "(17)" and "17" give index 17.
  static const QRegularExpression numbered(QStringLiteral("^\\((\\d{1,3})\\)(.*)$|^(\\d{1,3})$"));
  const QString text = OneLine(genre);
  const QRegularExpressionMatch m = numbered.match(text);
  if (!m.hasMatch()) return text;
  // A name written after the parenthesized number wins over the number.
  if (!m.captured(2).trimmed().isEmpty()) return m.captured(2).trimmed();
  const int index = (m.captured(1).isEmpty() ? m.captured(3) : m.captured(1)).toInt();
  // A number past the end of GenreNames is shown as it was read.
  if (index < 0 || index >= static_cast<int>(GenreNames.size())) return text;
  return QString::fromLatin1(GenreNames[static_cast<size_t>(index)].data(),
                             static_cast<qsizetype>(GenreNames[static_cast<size_t>(index)].size()));
}

// This returns a reference, so unknown columns get the shared static empty string. The check and
// path columns fall there, which is why callers handle colPath themselves.
const QString& TextOf(const TMp3Row& row, int column) {
  static const QString none;
  switch (column) {
    case colTitle:
      return row.Title;
    case colArtist:
      return row.Artist;
    case colTime:
      return row.Time;
    case colAlbum:
      return row.Album;
    case colYear:
      return row.Year;
    case colGenre:
      return row.Genre;
    case colComment:
      return row.Comment;
    default:
      return none;
  }
}

// Whether a column is ordered by its text (as NameCollator orders names),
// not by a number.
bool IsTextColumn(int column) {
  // Only the check column and the time column are compared as numbers.
  return column != colSelected && column != colTime;
}

// The number a column that is not ordered by text is ordered by.
int NumberOf(const TMp3Row& row, int column) {
  // Time orders by Duration rather than its formatted text, so a long track never sorts before a
  // short one just because of how its digits read.
  return column == colSelected ? row.Checked : row.Duration;
}

}  // namespace

QString TMp3ListModel::SortText(const TMp3Row& row, int column) {
  // The path column is compared in its displayed form, as the cell shows it.
  return column == colPath ? PathText(row.Path) : TextOf(row, column);
}

bool TMp3ListModel::Less(const TMp3Row& a, const TMp3Row& b, int column) const {
  if (!IsTextColumn(column)) return NumberOf(a, column) < NumberOf(b, column);
  return FCollator.compare(SortText(a, column), SortText(b, column)) < 0;
}

TMp3Row Mp3RowOf(const TMp3& record) {
  TMp3Row row;
  // The ID3v1 value; where it is empty, the ID3v2 value, marked as such.
  auto cell = [&row](int column, const std::string& tag1, const QString& tag2) {
    // Example: an empty ID3v1 title with an ID3v2 title "Song" gives "Song" and sets bit colTitle
    // in FromTag2. When both are empty, the empty ID3v1 value is kept and no bit is set.
    if (!tag1.empty() || tag2.isEmpty()) return FromUtf8(tag1);
    row.FromTag2 |= 1u << column;
    return tag2;
  };
  row.Path = record.FileName();
  row.Title = cell(colTitle, record.Title(), OneLine(record.Title2()));
  row.Artist = cell(colArtist, record.Artist(), OneLine(record.Artist2()));
  // Time comes only from the duration, so its FromTag2 bit is never set.
  row.Time = QString::fromStdString(FormatPlayTime(record.Duration()));
  row.Album = cell(colAlbum, record.Album(), OneLine(record.Album2()));
  row.Year = cell(colYear, record.Year(), OneLine(record.Year2()));
  row.Genre = cell(colGenre, record.Genre(), Genre2Text(record.Genre2()));
  row.Comment = cell(colComment, record.Comment(), OneLine(record.Comment2()));
  row.Duration = record.Duration();
  return row;
}

// ---- TMp3ListModel ---------------------------------------------------------

TMp3ListModel::TMp3ListModel(QObject* parent)
    : QAbstractTableModel(parent), FCollator(NameCollator()) {}

int TMp3ListModel::rowCount(const QModelIndex& parent) const {
  // The table is flat, so a valid parent has no children. Pending rows are not counted until
  // Flush.
  return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TMp3ListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Mp3ColumnCount;
}

QVariant TMp3ListModel::data(const QModelIndex& index, int role) const {
  // Indexes outside FRows yield an empty value instead of reading past the vector.
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= Mp3ColumnCount) return {};
  const TMp3Row& row = FRows[static_cast<size_t>(index.row())];
  const int column = index.column();
  if (column == colSelected) {
    // The check column shows no text, only a check state. Any mark other than 1 shows as
    // unchecked.
    if (role == Qt::CheckStateRole) return row.Checked == 1 ? Qt::Checked : Qt::Unchecked;
    return {};
  }
  if (role == Qt::DisplayRole) return column == colPath ? PathText(row.Path) : TextOf(row, column);
  // Values taken from ID3v2 are drawn in their own colour and carry a tooltip, which the
  // delegate's helpEvent adds to its tip.
  if (row.IsFromTag2(column)) {
    if (role == Qt::ForegroundRole) return QColor(kFromTag2Colour);
    if (role == Qt::ToolTipRole) return QString::fromUtf8(kFromTag2Tip);
  }
  return {};
}

QVariant TMp3ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
      section < Mp3ColumnCount)
    return ColumnCaption(section);
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TMp3ListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Not editable and not checkable by the view: the check mark changes only
  // through the check commands and the check band.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QString TMp3ListModel::ColumnCaption(int column) {
  return column >= 0 && column < Mp3ColumnCount ? QString::fromUtf8(Mp3Columns[column].Caption)
                                                : QString();
}

QStringList Mp3ListColumnNames() {
  QStringList names;
  for (const TMp3ColumnInfo& column : Mp3Columns) names << QString::fromUtf8(column.Name);
  return names;
}

void TMp3ListModel::sort(int column, Qt::SortOrder order) {
  // A column outside the table leaves the rows as they are and only forgets the sort, so later
  // changes are not checked against it.
  if (column < 0 || column >= Mp3ColumnCount) {
    FSortColumn = -1;
    return;
  }
  FSortColumn = column;
  FSortOrder = order;
  // Pending rows are flushed first so they are sorted with the rest and every persistent index
  // refers to a row in FRows.
  Flush();
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // After the sort, order_[i] is the old row that moves to place i. Example: marks 0,1,0 sorted
  // descending give order_ {1,0,2}, and newRowOf becomes {1,0,2}.
  std::vector<int> order_(FRows.size());
  std::iota(order_.begin(), order_.end(), 0);
  // Texts are compared by their sort keys, made once per row: thousands of
  // rows sort without a collation per comparison.
  std::vector<QCollatorSortKey> keys;
  if (IsTextColumn(column)) {
    keys.reserve(FRows.size());
    for (const TMp3Row& row : FRows) keys.push_back(FCollator.sortKey(SortText(row, column)));
  }
  auto less = [&](int a, int b) {
    if (!keys.empty())
      return keys[static_cast<size_t>(a)].compare(keys[static_cast<size_t>(b)]) < 0;
    return NumberOf(FRows[static_cast<size_t>(a)], column) <
           NumberOf(FRows[static_cast<size_t>(b)], column);
  };
  std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
    // Descending swaps the arguments instead of reversing the result, so rows that compare equal
    // keep their relative order in both directions.
    return order == Qt::AscendingOrder ? less(a, b) : less(b, a);
  });
  std::vector<TMp3Row> sorted;
  sorted.reserve(FRows.size());
  std::vector<int> newRowOf(FRows.size());
  for (size_t i = 0; i < order_.size(); ++i) {
    sorted.push_back(std::move(FRows[static_cast<size_t>(order_[i])]));
    newRowOf[static_cast<size_t>(order_[i])] = static_cast<int>(i);
  }
  FRows = std::move(sorted);
  // Any row may have moved, so every path's row number is rewritten.
  ReindexFrom(0);
  // The view's current and selected indexes move with their rows, so the selection stays on the
  // same file after sorting.
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& i : before)
    after << index(newRowOf[static_cast<size_t>(i.row())], i.column());
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

bool TMp3ListModel::Append(TMp3Row row) {
  // The row number counts pending rows, so the map already points where the row will land, while
  // RowOfPath keeps it hidden until Flush. emplace fails for a path already shown or pending, and
  // the row is then dropped with false.
  const int future = static_cast<int>(FRows.size() + FPending.size());
  if (!FRowOfPath.emplace(row.Path, future).second) return false;
  FPending.push_back(std::move(row));
  return true;
}

void TMp3ListModel::Flush() {
  if (FPending.empty()) return;
  const int first = rowCount();
  // The whole batch is announced as one insertion, with its count read before the loop moves the
  // rows out.
  beginInsertRows({}, first, first + PendingCount() - 1);
  for (TMp3Row& row : FPending) {
    if (row.Checked == 1) ++FCheckedCount;
    FRows.push_back(std::move(row));
  }
  FPending.clear();
  endInsertRows();
  emit CountsChanged();
  // Only the new rows and their boundary with the old last row can be out of order.
  CheckSortOrder(first, rowCount() - 1);
}

void TMp3ListModel::CheckSortOrder(int first, int last) {
  if (FSortColumn < 0) return;
  // Each row from first to last+1 (clamped to the table) is compared with the row above it,
  // covering both edges of the changed range. A change to row 5 checks rows 4–5 and 5–6. Less is
  // strict, so equal neighbours never count as out of order.
  for (int i = std::max(first, 1); i <= std::min(last + 1, rowCount() - 1); ++i) {
    const TMp3Row& before = FRows[static_cast<size_t>(i - 1)];
    const TMp3Row& row = FRows[static_cast<size_t>(i)];
    if (FSortOrder == Qt::AscendingOrder ? Less(row, before, FSortColumn)
                                         : Less(before, row, FSortColumn)) {
      // The sort is given up rather than redone, so an edited row does not jump to another place.
      FSortColumn = -1;
      emit SortOrderLost();
      return;
    }
  }
}

int TMp3ListModel::RowOfPath(const std::string& path) const {
  auto it = FRowOfPath.find(path);
  // A pending path has a number at or past rowCount and reads as -1 until it is flushed.
  return it != FRowOfPath.end() && it->second < rowCount() ? it->second : -1;
}

QString TMp3ListModel::CellText(int row, int column) const {
  const TMp3Row& r = Row(row);
  // The check column gives its mark as a number.
  if (column == colSelected) return QString::number(r.Checked);
  if (column == colPath) return PathText(r.Path);
  return TextOf(r, column);
}

void TMp3ListModel::UpdateRow(int row, const TMp3& record) {
  TMp3Row& r = FRows.at(static_cast<size_t>(row));
  TMp3Row fresh = Mp3RowOf(record);
  // The check mark belongs to the list, not to the record, so it is carried over.
  fresh.Checked = r.Checked;
  // All shown fields are compared together. Checked is left out because it was just copied.
  const auto texts = [](const TMp3Row& x) {
    return std::tie(x.Path, x.Title, x.Artist, x.Time, x.Album, x.Year, x.Genre, x.Comment,
                    x.Duration, x.FromTag2);
  };
  if (texts(fresh) == texts(r)) return;  // nothing to show anew
  if (fresh.Path != r.Path) {
    // When the record now names a path that another row holds, this row is left as it was.
    if (Contains(fresh.Path)) return;  // two rows never share a path
    FRowOfPath.erase(r.Path);
    FRowOfPath.emplace(fresh.Path, row);
  }
  r = std::move(fresh);
  emit dataChanged(index(row, 0), index(row, Mp3ColumnCount - 1));
  CheckSortOrder(row, row);
}

void TMp3ListModel::SetCheckMark(int row, int value) {
  TMp3Row& r = FRows.at(static_cast<size_t>(row));
  if (r.Checked == value) return;
  // The count moves by the change: 0 to 1 adds one, and 1 to 0 takes one away. Marks other than 1
  // count as unchecked.
  FCheckedCount += (value == 1) - (r.Checked == 1);
  r.Checked = value;
  const QModelIndex cell = index(row, colSelected);
  emit dataChanged(cell, cell, {Qt::CheckStateRole});
  emit CountsChanged();
  // A new mark can break an order on the check column.
  CheckSortOrder(row, row);
}

void TMp3ListModel::ToggleCheckMark(int row) {
  SetCheckMark(row, CheckMark(row) == 0 ? 1 : 0);
}

void TMp3ListModel::CheckAll() {
  SetAllCheckMarks([](int) { return 1; });
}

void TMp3ListModel::CheckNone() {
  SetAllCheckMarks([](int) { return 0; });
}

void TMp3ListModel::InvertChecks() {
  SetAllCheckMarks([](int mark) { return mark == 0 ? 1 : 0; });
}

// A plain function pointer accepts only captureless lambdas, like the three above. The count is
// rebuilt from scratch rather than adjusted.
void TMp3ListModel::SetAllCheckMarks(int (*mark)(int)) {
  Flush();
  if (FRows.empty()) return;
  FCheckedCount = 0;
  for (TMp3Row& r : FRows) {
    r.Checked = mark(r.Checked);
    FCheckedCount += r.Checked == 1;
  }
  // One signal covers the whole check column instead of one per row.
  emit dataChanged(index(0, colSelected), index(rowCount() - 1, colSelected), {Qt::CheckStateRole});
  emit CountsChanged();
  CheckSortOrder(0, rowCount() - 1);
}

void TMp3ListModel::RemoveRow(int row) {
  // ReindexFrom renumbers only FRows, so unflushed rows would keep numbers one too high after the
  // erase. Flushing first avoids that.
  Flush();
  if (row < 0 || row >= rowCount()) return;
  beginRemoveRows({}, row, row);
  FRowOfPath.erase(FRows[static_cast<size_t>(row)].Path);
  FCheckedCount -= FRows[static_cast<size_t>(row)].Checked == 1;
  FRows.erase(FRows.begin() + row);
  // Rows below the removed one move up by one, so their path entries are rewritten.
  ReindexFrom(row);
  endRemoveRows();
  emit CountsChanged();
}

void TMp3ListModel::Clear() {
  beginResetModel();
  // Pending rows are dropped unseen, with no insertion signalled for them.
  FRows.clear();
  FPending.clear();
  FRowOfPath.clear();
  FCheckedCount = 0;
  endResetModel();
  emit CountsChanged();
}

void TMp3ListModel::ReindexFrom(int first) {
  for (size_t i = static_cast<size_t>(first); i < FRows.size(); ++i)
    FRowOfPath[FRows[i].Path] = static_cast<int>(i);
}

// ---- TMp3ListDelegate ------------------------------------------------------

void TMp3ListDelegate::initStyleOption(QStyleOptionViewItem* option,
                                       const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  // The selected row keeps the normal text colour on its own background,
  // focused or not; the other rows alternate by their place in the list.
  const bool odd = index.row() % 2 == 1;
  // Row colours are set here by row parity, and the style's own alternation is switched off so it
  // does not paint over them.
  option->backgroundBrush = QColor(odd ? kOddRowColour : kEvenRowColour);
  option->features &= ~QStyleOptionViewItem::Alternate;
  if (option->state & QStyle::State_Selected) {
    option->backgroundBrush = QColor(kSelectedRowColour);
    // Selection shows only as a background colour. Clearing State_Selected keeps the style from
    // using highlighted text colours, and clearing State_HasFocus drops the focus frame.
    option->state &= ~QStyle::State_Selected;
  }
  option->state &= ~QStyle::State_HasFocus;
}

bool TMp3ListDelegate::IsElided(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  // A copy is used so the caller's option stays untouched, while initStyleOption fills in this
  // cell's text and font.
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  if (opt.text.isEmpty()) return false;
  const QWidget* widget = opt.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  // The text counts as cut off when its full width exceeds the text rectangle less the style's
  // margin on both sides.
  return opt.fontMetrics.horizontalAdvance(opt.text) > textRect.width() - 2 * margin;
}

bool TMp3ListDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
  // Only tooltips are handled here. Other help events go to the base class.
  if (event->type() != QEvent::ToolTip || !index.isValid())
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  // The full text of a cut-off cell, and where a value comes from.
  QStringList tip;
  if (IsElided(option, index)) tip << index.data(Qt::DisplayRole).toString();
  if (const QString from = index.data(Qt::ToolTipRole).toString(); !from.isEmpty()) tip << from;
  // The tip is hidden when there is nothing to say, so a tip from another cell does not linger.
  // Returning true keeps the base class from showing the model's tooltip on its own.
  if (tip.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(event->globalPos(), tip.join(QLatin1Char('\n')), view, option.rect);
  return true;
}

// ---- TMp3ListView ----------------------------------------------------------

TMp3ListView::TMp3ListView(QWidget* parent) : QTableView(parent) {
  setObjectName("Mp3List");
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  setCornerButtonEnabled(false);
  // Tab and Shift+Tab leave the list for the next control; arrows move in it.
  setTabKeyNavigation(false);
  setItemDelegate(new TMp3ListDelegate(this));
  verticalHeader()->hide();
  // Rows all have one height, so the view never measures rows one by one.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The row height follows the font, and changeEvent fits it again whenever the font changes.
  FitRowHeight();
  horizontalHeader()->setSectionsMovable(true);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);  // rows stay in added order
  setSortingEnabled(true);
}

int TMp3ListView::CheckBandRow(Qt::MouseButton button, const QPoint& pos) const {
  // The band is the strip at the view's left edge as wide as the check column. Buttons other than
  // the left give -1, and rowAt gives -1 below the last row.
  if (button != Qt::LeftButton || pos.x() > columnWidth(colSelected)) return -1;
  return rowAt(pos.y());
}

QList<int> TMp3ListView::DesignColumnWidths() const {
  const QFontMetrics fm = fontMetrics();
  // The focus frame margin plus one pixel on each side, and 8 pixels more.
  const int padding =
      2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 8;
  // Room for a header's caption and its sort arrow.
  auto fit = [&](int column, const QString& sample, int least) {
    const int header = fm.horizontalAdvance(TMp3ListModel::ColumnCaption(column)) + 24;
    // A column gets the widest of its least width, the sample text plus padding, and the caption
    // plus 24 pixels.
    return std::max({least, fm.horizontalAdvance(sample) + padding, header});
  };
  QStyleOptionViewItem box;
  box.initFrom(this);
  box.features = QStyleOptionViewItem::HasCheckIndicator;
  const int check =
      style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &box, this).width();
  QList<int> widths(Mp3ColumnCount);
  // The check column fits whichever of the style's two indicator measures is wider, plus the
  // padding.
  widths[colSelected] = std::max(check, style()->pixelMetric(QStyle::PM_IndicatorWidth)) + padding;
  widths[colTitle] = fit(colTitle, QStringLiteral("一二三四五六七八九十一二"), 159);
  widths[colArtist] = fit(colArtist, QStringLiteral("一二三四五六七八"), 80);
  widths[colTime] = fit(colTime, QStringLiteral("00:00:00"), 64);
  widths[colPath] = fit(colPath, QString(48, QLatin1Char('n')), 300);
  widths[colAlbum] = fit(colAlbum, QStringLiteral("一二三四五六七八九十"), 100);
  widths[colYear] = fit(colYear, QStringLiteral("0000"), 48);
  widths[colGenre] = fit(colGenre, QStringLiteral("Classic Rock"), 80);
  widths[colComment] = fit(colComment, QStringLiteral("一二三四五六七八九十"), 100);
  return widths;
}

int TMp3ListView::SelectedRow() const {
  const QModelIndexList rows =
      selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
  // Single selection allows at most one selected row, so the first is the row.
  return rows.isEmpty() ? -1 : rows.first().row();
}

void TMp3ListView::FitRowHeight() {
  // The row is the font's height plus 6 pixels.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

void TMp3ListView::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::FontChange) FitRowHeight();
}

void TMp3ListView::ToggleInBand(const QMouseEvent& event) {
  const int row = CheckBandRow(event.button(), event.position().toPoint());
  if (row >= 0)
    if (auto* list = qobject_cast<TMp3ListModel*>(model())) list->ToggleCheckMark(row);
}

void TMp3ListView::keyPressEvent(QKeyEvent* event) {
  auto* list = qobject_cast<TMp3ListModel*>(model());
  // Only Space with no modifier (a keypad flag allowed) sets marks. Every other key goes to the
  // table view.
  if (!list || event->key() != Qt::Key_Space ||
      (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
    return QTableView::keyPressEvent(event);
  event->accept();
  std::vector<int> rows;
  // The current row comes first and decides the new mark, and each selected row is added once.
  // When the current row is checked, every listed row becomes unchecked.
  if (currentIndex().isValid()) rows.push_back(currentIndex().row());
  for (const QModelIndex& selected : selectionModel()->selectedRows())
    if (std::find(rows.begin(), rows.end(), selected.row()) == rows.end())
      rows.push_back(selected.row());
  if (rows.empty()) return;
  const int mark = list->CheckMark(rows.front()) == 0 ? 1 : 0;
  for (int row : rows) list->SetCheckMark(row, mark);
}

void TMp3ListView::mousePressEvent(QMouseEvent* event) {
  // The flag is set only while mouseDoubleClickEvent hands the event on, so that press does not
  // toggle a second time.
  if (!FPressToggled) ToggleInBand(*event);
  QTableView::mousePressEvent(event);  // focusing and selecting go on as usual
}

void TMp3ListView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double-click comes here instead of to
  // mousePressEvent; in the band it toggles like any other press. The view
  // may hand the event on to mousePressEvent, which must not toggle again.
  ToggleInBand(*event);
  // The rollback restores the flag when the function returns, even if the base class throws.
  const QScopedValueRollback<bool> toggled(FPressToggled, true);
  QTableView::mouseDoubleClickEvent(event);
}
