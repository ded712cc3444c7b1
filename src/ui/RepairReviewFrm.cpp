/*
 * Presents the review of legacy-encoded tag values as a dialog. A table model wraps a
 * TRepairReview, a filter can hide the rows that do not need review, a view handles ticks and
 * readings from the keyboard, and a delegate edits the proposal as a drop-down of readings. The
 * form owns the review, and AddFolder, ShowScanProgress and ScanFinished feed it rows and scan
 * state. Every change goes through the model, which edits the review and emits dataChanged and
 * TotalsChanged, so the form redraws its totals and folder line. Model row numbers are review row
 * numbers; the view works on filter rows and maps them back before touching the review.
 */
#include "ui/RepairReviewFrm.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "model/TagFields.h"
#include "settings/ConfigManagerClasses.h"
#include "settings/RegistryUtils.h"
#include "ui/AppUtils.h"
#include "ui/EditorUtils.h"
#include "ui/FormUtils.h"

namespace {

// Text colour of the note column, and of proposals in rows that will not be repaired.
constexpr QRgb kQuietColour = qRgb(120, 120, 120);
// The dialog's size when none is stored; the constructor raises it to at least 640×400 and cuts it
// to the screen.
constexpr int kDesignWidth = 1000;
constexpr int kDesignHeight = 620;

// Takes the view's length, so the text need not end in a zero byte.
QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A value on one line of a cell: line breaks shown as "↵", other control
// characters as a replacement mark.
QString OneLine(std::string_view text) {
  QString line = FromUtf8(text);
  // A CRLF pair becomes one mark first; otherwise it would show two. E.g. "a\r\nb\tc" becomes
  // "a↵b" followed by U+FFFD for the tab, then "c".
  line.replace(QStringLiteral("\r\n"), QStringLiteral("↵"));
  for (QChar& c : line) {
    if (c == '\n' || c == '\r')
      c = QChar(0x21B5);
    else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
      c = QChar(0xFFFD);
  }
  return line;
}

// "叶惠美/01.mp3": the file's folder and its name.
QString ShortFileName(const std::string& path) {
  // The folder is the last component of the parent path; for a bare "01.mp3" it is empty and only
  // the name is shown.
  const std::filesystem::path p(path);
  const std::string folder = p.parent_path().filename().native();
  const std::string name = p.filename().native();
  return folder.empty() ? DisplayPath(name) : DisplayPath(folder) + "/" + DisplayPath(name);
}

// Names and default widths follow RepairColumns' index order, the order in which LoadColumnWidths
// and SaveColumnWidths pair them with the columns.
QStringList ColumnNames() {
  QStringList names;
  for (const TRepairColumnInfo& c : RepairColumns) names << QString::fromLatin1(c.Name);
  return names;
}

QList<int> DesignWidths() {
  QList<int> widths;
  for (const TRepairColumnInfo& c : RepairColumns) widths << c.DesignWidth;
  return widths;
}

const char* ConfidenceTip(TConfidence confidence) {
  // Unclear, and any value outside the listed enumerators, leaves the switch and gets the last
  // text.
  switch (confidence) {
    case TConfidence::High:
      return "检测结果可靠：默认勾选";
    case TConfidence::Medium:
      return "检测结果较可靠，但不够确定：请您核对后勾选";
    case TConfidence::Unclear:
      break;
  }
  return "无法确定是哪种编码：请您从下拉列表中选择读法";
}

}  // namespace

// ---- Words --------------------------------------------------------------------------

QString EncodingName(TLegacyEncoding encoding) {
  // The last enumerator leaves the switch, so every path ends at the return below, also for a
  // value not listed.
  switch (encoding) {
    case TLegacyEncoding::Windows1252:
      return QStringLiteral("Windows-1252");
    case TLegacyEncoding::Utf8:
      return QStringLiteral("UTF-8");
    case TLegacyEncoding::Gbk:
      return QStringLiteral("GBK");
    case TLegacyEncoding::Big5:
      return QStringLiteral("Big5");
    case TLegacyEncoding::ShiftJis:
      return QStringLiteral("Shift-JIS");
    case TLegacyEncoding::EucKr:
      return QStringLiteral("EUC-KR");
    case TLegacyEncoding::Cp1251:
      break;
  }
  return QStringLiteral("CP1251");
}

QString EncodingTitle(TLegacyEncoding encoding) {
  switch (encoding) {
    case TLegacyEncoding::Windows1252:
      return QStringLiteral("Windows-1252（西文，保持原样）");
    case TLegacyEncoding::Utf8:
      return QStringLiteral("UTF-8（被当作 Latin-1 存放）");
    case TLegacyEncoding::Gbk:
      return QStringLiteral("GBK（简体中文）");
    case TLegacyEncoding::Big5:
      return QStringLiteral("Big5（繁体中文）");
    case TLegacyEncoding::ShiftJis:
      return QStringLiteral("Shift-JIS（日文）");
    case TLegacyEncoding::EucKr:
      return QStringLiteral("EUC-KR（韩文）");
    case TLegacyEncoding::Cp1251:
      break;
  }
  return QStringLiteral("CP1251（俄文）");
}

QString ConfidenceWords(TConfidence confidence) {
  switch (confidence) {
    case TConfidence::High:
      return QStringLiteral("高");
    case TConfidence::Medium:
      return QStringLiteral("中");
    case TConfidence::Unclear:
      break;
  }
  return QStringLiteral("待定");
}

QString RepairFieldWords(const TRepairValue& value) {
  const char* caption = nullptr;
  // An ID3v1 value is named by the caption of its field, found at Place.Index; .at throws for an
  // index outside ID3v1FieldTable. Without a caption the raw field name is shown.
  if (value.Place.InID3v1) {
    const TTag1Field field = ID3v1FieldTable.at(value.Place.Index).Field;
    if (const TFieldCaption* row = FieldCaptionRow(TPageField(field))) caption = row->Caption;
    return caption ? QString::fromUtf8(caption) + QStringLiteral("（ID3v1）")
                   : FromUtf8(value.Field);
  }
  // "TIT2", "TPE3 (2)", "COMM description", "COMM:说明", "TXXX:Label".
  const std::string& field = value.Field;
  // The frame ID ends at the first space or colon, or is the whole text: "TPE3 (2)" and "COMM:说明"
  // give "TPE3" and "COMM", and "TIT2" stays whole.
  const std::string id = field.substr(0, field.find_first_of(" :"));
  // Matches Id or, where it is set, Id22. The loop does not stop at a match, so the last matching
  // row with a caption names the field.
  for (const TFrameInfo& info : FrameTable)
    if (info.Id == id || (!info.Id22.empty() && info.Id22 == id))
      if (const TFieldCaption* row = FieldCaptionRow(TPageField(info.Field)))
        caption = row->Caption;
  QString raw = FromUtf8(field);
  // The raw name stays in brackets after the caption, e.g. "COMM description" shows as the caption
  // followed by "（COMM 描述）".
  raw.replace(QStringLiteral(" description"), QStringLiteral(" 描述"));
  return caption ? QString::fromUtf8(caption) + QStringLiteral("（") + raw + QStringLiteral("）")
                 : raw;
}

QString RepairNoteWords(const TRepairReview& review, size_t row) {
  QString words;
  switch (review.Why(row)) {
    case TRepairNote::None:
      // With no note, only a row whose action is Review and that has a chosen reading gets words.
      if (review.Action(row) == TRepairAction::Review && review.Chosen(row))
        words = QStringLiteral("未勾选：保持原样");
      break;
    case TRepairNote::NoReading:
      words = QStringLiteral("没有一种编码能读出它：保持原样");
      break;
    case TRepairNote::GenuineLatin1:
      words = QStringLiteral("本就是西文（Latin-1）文字：保持原样");
      break;
    case TRepairNote::OldTag:
      words = QStringLiteral("ID3v2.2 标签不能直接修改：请先在“单首歌曲信息”页保存一次");
      break;
    case TRepairNote::UnwritableFrame:
      words = QStringLiteral("所在的帧里有无法原样写回的文字：保持原样");
      break;
    case TRepairNote::SharesFrame:
      words = QStringLiteral("同一帧中还有未勾选的值：一并勾选后才会写入");
      break;
    case TRepairNote::ID3v1Kept:
      words = QStringLiteral("ID3v1 标签保持不变（可在上方改选）");
      break;
    case TRepairNote::ID3v1RemoveWaits:
      words = QStringLiteral("ID3v1 标签要等其中的值都勾选后才删除");
      break;
    case TRepairNote::IntoNewTag:
      words = QStringLiteral("写入新建的 ID3v2 标签");
      break;
    case TRepairNote::GbkAlready:
      words = QStringLiteral("ID3v1 中已是这些 GBK 字节：无需改动");
      break;
    case TRepairNote::GbkCannotHold:
      words = QStringLiteral("GBK 无法表示这些字符：ID3v1 字段保持不变");
      break;
    case TRepairNote::GbkReadsOtherwise:
      words = QStringLiteral("写成 GBK 后会被误读为其他编码：ID3v1 字段保持不变");
      break;
    case TRepairNote::NewTagOnlyCannotHold:
    case TRepairNote::NewTagOnlyReadsOtherwise:
      words = QStringLiteral("写入新建的 ID3v2 标签；ID3v1 字段保持不变");
      break;
  }
  // The note about a cut half character follows any other note after a "；", or stands alone.
  if (const TDecoding* chosen = review.Chosen(row); chosen && chosen->Cut)
    words += (words.isEmpty() ? QString() : QStringLiteral("；")) +
             QStringLiteral("末尾被截断的半个字已去掉");
  return words;
}

// ---- The model ----------------------------------------------------------------------

TRepairReviewModel::TRepairReviewModel(TRepairReview& review, QObject* parent)
    : QAbstractTableModel(parent), FReview(review) {}

int TRepairReviewModel::rowCount(const QModelIndex& parent) const {
  // A flat table: a valid parent index has no rows and no columns.
  return parent.isValid() ? 0 : static_cast<int>(FReview.RowCount());
}

int TRepairReviewModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : RepairColumnCount;
}

QVariant TRepairReviewModel::data(const QModelIndex& index, int role) const {
  // Refuses an index whose row lies beyond the review's current row count.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto row = static_cast<size_t>(index.row());
  const TRepairValue& value = FReview.Value(row);
  const TDecoding* chosen = FReview.Chosen(row);
  const int column = index.column();
  if (role == Qt::CheckStateRole) {
    if (column != colRepairCheck) return {};
    return FReview.Checked(row) ? Qt::Checked : Qt::Unchecked;
  }
  // The edit value is the index of the chosen reading among Alternatives, or 0 when none is
  // chosen. The delegate's combo uses the same numbering.
  if (role == Qt::EditRole && column == colRepairProposal)
    return static_cast<int>(FReview.Choice(row).value_or(0));
  if (role == Qt::ForegroundRole) {
    // Grey marks proposals whose row is not repaired, and the whole note column.
    const bool quiet =
        (column == colRepairProposal && FReview.Action(row) != TRepairAction::Repair) ||
        column == colRepairNote;
    return quiet ? QVariant(QColor(kQuietColour)) : QVariant();
  }
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const bool tip = role == Qt::ToolTipRole;
  switch (column) {
    case colRepairCheck:
      return {};
    case colRepairFile:
      // The tooltip holds the full path; the cell shows only the folder and the file name.
      return tip ? DisplayPath(FReview.File(row).FileName)
                 : ShortFileName(FReview.File(row).FileName);
    case colRepairField:
      return RepairFieldWords(value);
    case colRepairShown:
      return tip ? FromUtf8(value.Shown) : OneLine(value.Shown);
    case colRepairProposal:
      if (!chosen) return tip ? QVariant() : QVariant(QStringLiteral("—"));
      if (!tip) return OneLine(chosen->Text);
      // The hint appears only where flags makes the cell editable, that is, with more than one
      // reading.
      return FReview.Alternatives(row).size() > 1
                 ? FromUtf8(chosen->Text) + QStringLiteral("\n（双击或按 F2 选择其他读法）")
                 : FromUtf8(chosen->Text);
    case colRepairEncoding:
      if (!chosen) return tip ? QVariant() : QVariant(QStringLiteral("—"));
      return tip ? EncodingTitle(chosen->Encoding) : EncodingName(chosen->Encoding);
    case colRepairConfidence:
      // A reading picked by hand replaces the detected confidence in both the text and the
      // tooltip.
      if (FReview.ChosenByHand(row))
        return tip ? QStringLiteral("您选择的读法") : QStringLiteral("手选");
      return tip ? QString::fromUtf8(ConfidenceTip(value.Verdict.Confidence))
                 : ConfidenceWords(value.Verdict.Confidence);
    case colRepairNote:
      return RepairNoteWords(FReview, row);
    default:
      return {};
  }
}

QVariant TRepairReviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= RepairColumnCount) return {};
  if (role == Qt::DisplayRole) return QString::fromUtf8(RepairColumns[section].Caption);
  if (role == Qt::ToolTipRole && section == colRepairCheck)
    return QStringLiteral("勾选的值才会修复（空格键勾选或取消）");
  return {};
}

Qt::ItemFlags TRepairReviewModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  const auto row = static_cast<size_t>(index.row());
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // A row the review cannot tick gets no check flag; the delegate still draws it a greyed box.
  if (index.column() == colRepairCheck && FReview.Checkable(row)) f |= Qt::ItemIsUserCheckable;
  // With a single reading there is nothing to choose, so the cell does not open.
  if (index.column() == colRepairProposal && FReview.Alternatives(row).size() > 1)
    f |= Qt::ItemIsEditable;
  return f;
}

bool TRepairReviewModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid()) return false;
  const auto row = static_cast<size_t>(index.row());
  if (index.column() == colRepairCheck && role == Qt::CheckStateRole) {
    // A tick goes through SetChecked, as the view's Space key does, so the file's rows and the
    // totals are redrawn.
    SetChecked({row}, value.toInt() == Qt::Checked);
    return true;
  }
  if (index.column() == colRepairProposal && role == Qt::EditRole) {
    const int alternative = value.toInt();
    // The number comes from the combo's index; a number outside the readings is refused.
    if (alternative < 0 || static_cast<size_t>(alternative) >= FReview.Alternatives(row).size())
      return false;
    FReview.Choose(row, static_cast<size_t>(alternative));
    // Repaints every row of the file and updates the totals, not only this cell.
    FileChanged(FReview.FileOf(row));
    return true;
  }
  return false;
}

void TRepairReviewModel::AddFolder(std::string folder, std::vector<TFileRepair> files) {
  size_t rows = 0;
  // Counted before the files are moved into the review. The new rows are announced at the end:
  // with 10 rows already there and files of 2, 0 and 4 values, they are rows 10 to 15.
  for (const TFileRepair& f : files) rows += f.Values.size();
  const int first = rowCount();
  // No insert is announced for zero rows, because the range would end before it begins; the totals
  // are still signalled.
  if (rows > 0) beginInsertRows({}, first, first + static_cast<int>(rows) - 1);
  FReview.AddFolder(std::move(folder), std::move(files));
  if (rows > 0) endInsertRows();
  emit TotalsChanged();
}

void TRepairReviewModel::SetChecked(const std::vector<size_t>& rows, bool checked) {
  // SetChecked returns the files whose rows it touched, and each of them is repainted.
  for (size_t file : FReview.SetChecked(rows, checked)) FileChanged(file);
  emit TotalsChanged();
}

void TRepairReviewModel::ChooseForFolder(size_t folder, TLegacyEncoding encoding) {
  FReview.ChooseForFolder(folder, encoding);
  // Only the folder's rows are repainted, from first to first+count-1.
  const auto [first, count] = FReview.RowsOfFolder(folder);
  if (count > 0)
    emit dataChanged(index(static_cast<int>(first), 0),
                     index(static_cast<int>(first + count) - 1, RepairColumnCount - 1));
  emit TotalsChanged();
}

void TRepairReviewModel::SetID3v1Mode(TID3v1Mode mode) {
  // The ID3v1 mode goes to the review as a whole, so every row is repainted.
  FReview.SetID3v1Mode(mode);
  AllChanged();
}

void TRepairReviewModel::FileChanged(size_t file) {
  const auto [first, count] = FReview.RowsOfFile(file);
  if (count > 0)
    emit dataChanged(index(static_cast<int>(first), 0),
                     index(static_cast<int>(first + count) - 1, RepairColumnCount - 1));
  emit TotalsChanged();
}

void TRepairReviewModel::AllChanged() {
  // An empty table gets no dataChanged, since index(-1, …) would be invalid.
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, RepairColumnCount - 1));
  emit TotalsChanged();
}

// ---- The filter -----------------------------------------------------------------------

void TRepairFilter::SetNeedsReviewOnly(bool only) {
  // An unchanged setting does not refilter.
  if (FOnly == only) return;
  FOnly = only;
  invalidateFilter();
}

bool TRepairFilter::filterAcceptsRow(int row, const QModelIndex& parent) const {
  // Source row numbers are review row numbers, so the review is asked about the row directly.
  if (!FOnly || parent.isValid()) return true;
  const auto* model = static_cast<const TRepairReviewModel*>(sourceModel());
  return model->Review().NeedsReview(static_cast<size_t>(row));
}

// ---- The view -------------------------------------------------------------------------

TRepairReviewView::TRepairReviewView(QWidget* parent) : QTableView(parent) {
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  setAlternatingRowColors(true);
  setWordWrap(false);
  setTabKeyNavigation(false);  // Tab leaves the list for the next control
  verticalHeader()->hide();
  // Each row is as high as the font's line height plus 8 pixels.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
  horizontalHeader()->setStretchLastSection(true);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsMovable(true);
}

std::vector<size_t> TRepairReviewView::SelectedReviewRows() const {
  // model() is the filter that the form sets; its rows are mapped back to review rows.
  const auto* filter = static_cast<const QSortFilterProxyModel*>(model());
  std::vector<size_t> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows())
    rows.push_back(static_cast<size_t>(filter->mapToSource(index).row()));
  // With nothing selected, the focused row stands for the selection. The result is in ascending
  // order.
  if (rows.empty() && currentIndex().isValid())
    rows.push_back(static_cast<size_t>(filter->mapToSource(currentIndex()).row()));
  std::sort(rows.begin(), rows.end());
  return rows;
}

// -1 when no row has the focus.
long TRepairReviewView::CurrentReviewRow() const {
  const auto* filter = static_cast<const QSortFilterProxyModel*>(model());
  const QModelIndex current = currentIndex();
  return current.isValid() ? filter->mapToSource(current).row() : -1;
}

void TRepairReviewView::keyPressEvent(QKeyEvent* event) {
  const auto* filter = static_cast<const QSortFilterProxyModel*>(model());
  auto* source = static_cast<TRepairReviewModel*>(filter->sourceModel());
  // Shift may be held; Space with Ctrl or Alt goes to the base handling.
  const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (event->key() == Qt::Key_Space && plain && currentIndex().isValid()) {
    // The focused row's tick turns over; every selected row takes it.
    const long current = CurrentReviewRow();
    const bool tick = !source->Review().Checked(static_cast<size_t>(current));
    std::vector<size_t> rows = SelectedReviewRows();
    // When the focused row is not among the selected ones, only the focused row changes.
    if (std::find(rows.begin(), rows.end(), static_cast<size_t>(current)) == rows.end())
      rows = {static_cast<size_t>(current)};
    source->SetChecked(rows, tick);
    event->accept();
    return;
  }
  // F2, or Alt+Down as on a drop-down: the focused row's readings.
  if ((event->key() == Qt::Key_F2 ||
       (event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier)) &&
      currentIndex().isValid()) {
    // The focused row's proposal cell; Qt opens it only where flags mark it editable.
    edit(model()->index(currentIndex().row(), colRepairProposal));
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

// ---- The delegate ---------------------------------------------------------------------

QWidget* TReadingDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  // Other columns get the default editor.
  if (index.column() != colRepairProposal)
    return QStyledItemDelegate::createEditor(parent, option, index);
  const auto* filter = static_cast<const QSortFilterProxyModel*>(index.model());
  const auto* source = static_cast<const TRepairReviewModel*>(filter->sourceModel());
  const auto row = static_cast<size_t>(filter->mapToSource(index).row());
  auto* combo = new QComboBox(parent);
  combo->setObjectName("cbbReading");
  // The items follow Alternatives in order, so the combo's index is the alternative's index that
  // setData takes.
  for (const TDecoding& d : source->Review().Alternatives(row))
    combo->addItem(OneLine(d.Text) + QStringLiteral("　（") + EncodingName(d.Encoding) +
                   QStringLiteral("）"));
  // createEditor is const, but emitting the delegate's signals needs a non-const sender.
  auto* self = const_cast<TReadingDelegate*>(this);
  // A pick commits and closes at once, without waiting for the cell to lose the focus.
  connect(combo, &QComboBox::activated, self, [self, combo] {
    emit self->commitData(combo);
    emit self->closeEditor(combo);
  });
  // The readings drop down at once, as a click on a drop-down does.
  QTimer::singleShot(0, combo, [combo] {
    // The timer runs after the view has placed and shown the editor. A combo already hidden opens
    // nothing, and a destroyed combo, being the timer's context, cancels the call.
    if (combo->isVisible()) combo->showPopup();
  });
  return combo;
}

void TReadingDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    // Starts on the chosen reading: EditRole gives its index, or 0 when none is chosen.
    combo->setCurrentIndex(index.data(Qt::EditRole).toInt());
    return;
  }
  QStyledItemDelegate::setEditorData(editor, index);
}

void TReadingDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const {
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    // setData checks the index and refuses one outside the readings.
    model->setData(index, combo->currentIndex(), Qt::EditRole);
    return;
  }
  QStyledItemDelegate::setModelData(editor, model, index);
}

void TReadingDelegate::initStyleOption(QStyleOptionViewItem* option,
                                       const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  if (index.column() == colRepairCheck && !(index.flags() & Qt::ItemIsUserCheckable)) {
    // A value that cannot be written: its box is drawn disabled.
    option->features |= QStyleOptionViewItem::HasCheckIndicator;
    // Always drawn unticked, whatever the review holds for the row.
    option->checkState = Qt::Unchecked;
    option->state &= ~QStyle::State_Enabled;
  }
}

// ---- The form -------------------------------------------------------------------------

TRepairReviewForm::TRepairReviewForm(const TRepairOptions& options, QWidget* parent)
    : QDialog(parent), FReview(options) {
  setObjectName("RepairReviewForm");
  SetFormFont(*this);
  setWindowTitle(QStringLiteral("修复编码"));
  setSizeGripEnabled(true);
  CreateControls();

  // The stored size (default 1000×620) is raised to at least 640×400, then cut to the available
  // area of the parent's screen or of the primary screen.
  const QSize smallest(640, 400);
  setMinimumSize(smallest);
  QSize size(ReadRegInteger(kRepairReviewSection, "FormWidth", kDesignWidth),
             ReadRegInteger(kRepairReviewSection, "FormHeight", kDesignHeight));
  size = size.expandedTo(smallest);
  if (const QScreen* s = parent ? parent->screen() : QGuiApplication::primaryScreen())
    size = size.boundedTo(s->availableGeometry().size());
  resize(size);
  // Needs FView from CreateControls; stored widths are matched to columns by name, with the design
  // widths as defaults.
  TConfigManager().LoadColumnWidths(kRepairReviewSection, *FView->horizontalHeader(), ColumnNames(),
                                    DesignWidths());
  // Gives the totals label its text before the first scan report.
  ShowTotals();
}

TRepairReviewForm::~TRepairReviewForm() {
  // Stores the size and the column widths that the constructor reads back.
  WriteRegInteger(kRepairReviewSection, "FormWidth", width());
  WriteRegInteger(kRepairReviewSection, "FormHeight", height());
  TConfigManager().SaveColumnWidths(kRepairReviewSection, *FView->horizontalHeader(),
                                    ColumnNames());
}

void TRepairReviewForm::CreateControls() {
  // The model edits FReview through a reference; the review is a member of the form.
  FModel = new TRepairReviewModel(FReview, this);
  FFilter = new TRepairFilter(this);
  FFilter->setSourceModel(FModel);

  FTotals = new QLabel(this);
  FTotals->setObjectName("lblTotals");
  FTotals->setWordWrap(true);
  FProgress = new QProgressBar(this);
  FProgress->setObjectName("pbScan");
  FProgress->setTextVisible(false);
  FProgress->setMaximumHeight(14);
  FFailures = new QLabel(this);
  FFailures->setObjectName("lblScanFailures");
  FFailures->setWordWrap(true);
  FFailures->setTextFormat(Qt::PlainText);
  FFailures->hide();

  FAll = new QRadioButton(QStringLiteral("全部(&L)"), this);
  FAll->setObjectName("rbAll");
  FAll->setChecked(true);
  FNeedsReview = new QRadioButton(QStringLiteral("需要复核的(&R)"), this);
  FNeedsReview->setObjectName("rbNeedsReview");
  FNeedsReview->setToolTip(QStringLiteral("只列出检测不够确定（可信度为中或待定）的值"));
  auto* showLabel = new QLabel(QStringLiteral("显示："), this);

  FID3v1 = new QComboBox(this);
  FID3v1->setObjectName("cbbID3v1");
  FID3v1->addItem(QStringLiteral("保持不变"), static_cast<int>(TID3v1Mode::Keep));
  FID3v1->addItem(QStringLiteral("按修复结果以 GBK 重写"), static_cast<int>(TID3v1Mode::Sync));
  FID3v1->addItem(QStringLiteral("删除（其值先写入 ID3v2 标签）"),
                  static_cast<int>(TID3v1Mode::Remove));
  // Set before currentIndexChanged is connected at the end, so this first choice does not call
  // ID3v1ModeChange.
  FID3v1->setCurrentIndex(FID3v1->findData(static_cast<int>(FReview.ID3v1Mode())));
  FID3v1->setToolTip(
      QStringLiteral("只读 ID3v1 标签的旧车载音响等设备要求其中是 GBK 文字，所以默认保持不变"));
  auto* id3v1Label = new QLabel(QStringLiteral("ID3v1 标签(&1)："), this);
  id3v1Label->setBuddy(FID3v1);

  FView = new TRepairReviewView(this);
  FView->setObjectName("lvRepair");
  FView->setModel(FFilter);
  FView->setItemDelegate(new TReadingDelegate(FView));

  FFolder = new QLabel(this);
  FFolder->setObjectName("lblFolder");
  FFolder->setTextFormat(Qt::PlainText);
  FFolder->setMinimumWidth(120);
  // The ignored width lets a long folder name be cut off instead of widening the dialog.
  FFolder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  FFolderEncoding = new QComboBox(this);
  FFolderEncoding->setObjectName("cbbFolderEncoding");
  // The placeholder shows while no item is current, which ShowFolder sets when the folder has no
  // common encoding.
  FFolderEncoding->setPlaceholderText(QStringLiteral("（各行不一）"));
  FFolderEncoding->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  auto* folderLabel = new QLabel(QStringLiteral("整个目录按此编码读(&N)："), this);
  folderLabel->setBuddy(FFolderEncoding);
  FFolderApply = new QPushButton(QStringLiteral("应用到该目录(&D)"), this);
  FFolderApply->setObjectName("btnFolderApply");
  FFolderApply->setAutoDefault(false);

  FApply = new QPushButton(QStringLiteral("修复勾选的值(&P)"), this);
  FApply->setObjectName("btnApply");
  FApply->setAutoDefault(false);
  FCancel = new QPushButton(QStringLiteral("取消"), this);
  FCancel->setObjectName("btnCancel");
  FCancel->setAutoDefault(false);

  auto* top = new QVBoxLayout(this);
  top->addWidget(FTotals);
  top->addWidget(FProgress);
  top->addWidget(FFailures);
  auto* options = new QHBoxLayout;
  options->addWidget(showLabel);
  options->addWidget(FAll);
  options->addWidget(FNeedsReview);
  options->addStretch(1);
  options->addWidget(id3v1Label);
  options->addWidget(FID3v1);
  top->addLayout(options);
  top->addWidget(FView, 1);
  auto* folder = new QHBoxLayout;
  folder->addWidget(FFolder, 1);
  folder->addWidget(folderLabel);
  folder->addWidget(FFolderEncoding);
  folder->addWidget(FFolderApply);
  top->addLayout(folder);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(FApply);
  buttons->addWidget(FCancel);
  top->addLayout(buttons);

  // Tab goes from the list through the options and the folder row to the buttons.
  setTabOrder(FView, FAll);
  setTabOrder(FAll, FNeedsReview);
  setTabOrder(FNeedsReview, FID3v1);
  setTabOrder(FID3v1, FFolderEncoding);
  setTabOrder(FFolderEncoding, FFolderApply);
  setTabOrder(FFolderApply, FApply);
  setTabOrder(FApply, FCancel);
  FView->setFocus();

  connect(FModel, &TRepairReviewModel::TotalsChanged, this, &TRepairReviewForm::ShowTotals);
  // Redraws the folder line whenever rows change, so its encoding shown follows the folder's
  // current common encoding.
  connect(FModel, &QAbstractItemModel::dataChanged, this, [this] { ShowFolder(); });
  connect(FView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { ShowFolder(); });
  // The focused row stays focused where the filter keeps it; else the first row takes the focus.
  connect(FNeedsReview, &QRadioButton::toggled, this, [this](bool only) {
    // Taken before refiltering, while the view's current index still refers to the old filter
    // rows.
    const long before = FView->CurrentReviewRow();
    FFilter->SetNeedsReviewOnly(only);
    QModelIndex current;
    if (before >= 0)
      current = FFilter->mapFromSource(FModel->index(static_cast<int>(before), colRepairCheck));
    if (!current.isValid() && FFilter->rowCount() > 0) current = FFilter->index(0, colRepairCheck);
    if (current.isValid()) FView->setCurrentIndex(current);
    ShowFolder();
  });
  connect(FID3v1, &QComboBox::currentIndexChanged, this, &TRepairReviewForm::ID3v1ModeChange);
  connect(FFolderApply, &QPushButton::clicked, this, &TRepairReviewForm::btnFolderApplyClick);
  connect(FApply, &QPushButton::clicked, this, &TRepairReviewForm::btnApplyClick);
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TRepairReviewForm::AddFolder(std::string folder, std::vector<TFileRepair> files) {
  // Whether the table was empty before this folder.
  const bool first = FModel->rowCount() == 0;
  FModel->AddFolder(std::move(folder), std::move(files));
  // The first rows: the focus starts on the first one.
  if (first && FFilter->rowCount() > 0 && !FView->currentIndex().isValid())
    FView->setCurrentIndex(FFilter->index(0, colRepairCheck));
}

void TRepairReviewForm::ShowScanProgress(int done, int total) {
  FScanned = done;
  FToScan = total;
  // The range is at least 0..1: with a total of 0 the bar would otherwise get the range 0..0,
  // which QProgressBar shows as busy. The value is kept within the range.
  FProgress->setRange(0, std::max(total, 1));
  FProgress->setValue(std::min(done, std::max(total, 1)));
  ShowTotals();
}

void TRepairReviewForm::ScanFinished(bool stopped, const QStringList& failures) {
  FScanning = false;
  FStopped = stopped;
  FProgress->hide();
  if (!failures.isEmpty()) {
    constexpr int kShown = 5;
    // At most five names go in the label: with 8 failures it lists five, then "……另有 3 个文件". The
    // tooltip holds up to 50 names.
    QStringList lines = failures.mid(0, kShown);
    if (failures.size() > kShown)
      lines << QStringLiteral("……另有 %1 个文件").arg(failures.size() - kShown);
    FFailures->setText(QStringLiteral("有 %1 个文件无法读取，未列出：\n").arg(failures.size()) +
                       lines.join('\n'));
    FFailures->setToolTip(failures.mid(0, 50).join('\n'));
    FFailures->show();
  }
  ShowTotals();
}

void TRepairReviewForm::ShowTotals() {
  const TReviewTotals& t = FReview.Totals();
  QString scan;
  // Three states: scanning, stopped, or finished.
  if (FScanning)
    scan =
        QStringLiteral("正在扫描：已读 %1/%2 个文件（按 Esc 停止）。").arg(FScanned).arg(FToScan);
  else if (FStopped)
    scan = QStringLiteral("扫描已停止：读了 %1/%2 个文件。").arg(FScanned).arg(FToScan);
  else
    scan = QStringLiteral("已扫描 %1 个文件。").arg(FScanned);
  QString values;
  // While a scan has found no values yet, nothing is said about values.
  if (t.Values == 0)
    values = FScanning ? QString() : QStringLiteral("没有发现旧编码的文字，无需修复。");
  else
    values = QStringLiteral(
                 "共 %1 个值：将修复 %2 个（%3 个文件），留待复核 %4 个，保持原样 %5 个。"
                 "检测不够确定的 %6 个。")
                 .arg(t.Values)
                 .arg(t.Repaired)
                 .arg(t.FilesToWrite)
                 .arg(t.ForReview)
                 .arg(t.Kept)
                 .arg(t.Unsure);
  FTotals->setText(scan + values);
  // The same condition that btnApplyClick checks.
  FApply->setEnabled(!FScanning && t.Repaired > 0);
}

void TRepairReviewForm::ShowFolder() {
  const long row = FView->CurrentReviewRow();
  // With no focused row, the folder line is emptied and disabled; FShownFolder -1 makes the next
  // row refill the combo.
  if (row < 0) {
    FShownFolder = -1;
    FFolder->clear();
    FFolderEncoding->clear();
    FFolderEncoding->setEnabled(false);
    FFolderApply->setEnabled(false);
    return;
  }
  const size_t folder = FReview.FolderOf(static_cast<size_t>(row));
  const QString name = DisplayPath(FReview.FolderName(folder));
  FFolder->setText(QStringLiteral("目录：") + name);
  FFolder->setToolTip(name);
  const std::optional<TLegacyEncoding> common = FReview.FolderEncoding(folder);
  // The combo is refilled only when the focused row moves to another folder, so moving within a
  // folder keeps its items.
  if (static_cast<long>(folder) != FShownFolder) {
    FShownFolder = static_cast<long>(folder);
    FFolderEncoding->clear();
    for (TLegacyEncoding e : FReview.FolderEncodings(folder))
      FFolderEncoding->addItem(EncodingTitle(e), static_cast<int>(e));
  }
  // The index -1 shows the placeholder when the folder's rows have no common encoding.
  FFolderEncoding->setCurrentIndex(common ? FFolderEncoding->findData(static_cast<int>(*common))
                                          : -1);
  FFolderEncoding->setEnabled(FFolderEncoding->count() > 0);
  FFolderApply->setEnabled(FFolderEncoding->count() > 0);
}

void TRepairReviewForm::btnFolderApplyClick() {
  const long row = FView->CurrentReviewRow();
  if (row < 0 || FFolderEncoding->currentIndex() < 0) return;
  // currentIndex was checked to be at least 0, so currentData holds an encoding number that
  // ShowFolder stored.
  const auto encoding = static_cast<TLegacyEncoding>(FFolderEncoding->currentData().toInt());
  FModel->ChooseForFolder(FReview.FolderOf(static_cast<size_t>(row)), encoding);
  // Shows the folder line again with the folder's new common encoding.
  ShowFolder();
}

void TRepairReviewForm::btnApplyClick() {
  // The same condition that enables FApply in ShowTotals, checked again at the click.
  if (FScanning || FReview.Totals().Repaired == 0) return;
  accept();
}

void TRepairReviewForm::ID3v1ModeChange(int index) {
  // -1 comes when the combo has no current item; nothing changes then.
  if (index < 0) return;
  // Changing the mode can take a while, since it goes through the whole review; the cursor waits
  // meanwhile.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FModel->SetID3v1Mode(static_cast<TID3v1Mode>(FID3v1->itemData(index).toInt()));
  QApplication::restoreOverrideCursor();
}

void TRepairReviewForm::keyPressEvent(QKeyEvent* event) {
  // While scanning, Esc stops the scan instead of closing the dialog; once the scan is over, Esc
  // goes to QDialog, which rejects.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && FScanning) {
    emit StopScanRequested();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
