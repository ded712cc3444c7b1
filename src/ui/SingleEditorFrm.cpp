/*
 * Builds the tag editor page from the kEditorRows table, one box per row. FBoxes, FLoaded and
 * FShown are all indexed by the same row index. ShowFocusedFile and LoadRecord fill the boxes and
 * record each box's loaded value and shown text as a baseline. Update goes through WriteEdits,
 * which calls UpdateID3v1 and then UpdateID3v2, and MarkWritten then moves the baseline to what
 * was written. HasUnsavedEdits compares the boxes with that baseline, and ConfirmLeave asks before
 * work is dropped. The widgets are made in the constructor, but their texts, genre items and
 * enabling come only from InitSingleEditorPage, which must be called next.
 */
#include "ui/SingleEditorFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "model/Mp3Classes.h"
#include "ui/AppUtils.h"
#include "ui/DialogUtils.h"
#include "ui/EditorUtils.h"
#include "util/FileUtils.h"
#include "util/PathUtils.h"
#include "workflow/SingleEditorUtils.h"
#include "workflow/TagWriter.h"

namespace {

// Indexed by the page value (CreateTag2Page uses kTag2PageNames[page]), so the order here must
// match GeneralPage through CoverPage.
constexpr const char* kTag2PageNames[] = {"GeneralPage", "CommentPage", "ProfessionalPage",
                                          "LyricPage",   "ExtraPage",   "CoverPage"};

// The boxes of the page: the ID3v1 group's (under its check box) and the
// ID3v2 group's, page by page.
// clang-format off
constexpr TFieldRow kEditorRows[] = {
    {TTag1Field::Title,               "edtTitle",             TBoxKind::Line,  ID3v1Side,        1, 0},
    {TTag1Field::Artist,              "edtArtist",            TBoxKind::Line,  ID3v1Side,        2, 0},
    {TTag1Field::Album,               "edtAlbum",             TBoxKind::Line,  ID3v1Side,        3, 0},
    {TTag1Field::Year,                "edtYear",              TBoxKind::Line,  ID3v1Side,        4, 0},
    {TTag1Field::Genre,               "cbbGenre",             TBoxKind::Genre, ID3v1Side,        5, 0},
    {TTag1Field::Comment,             "edtComment",           TBoxKind::Line,  ID3v1Side,        6, 0},
    {TTag2Field::Track2,              "edtTrack2",            TBoxKind::Track, GeneralPage,      0, 1},
    {TTag2Field::Title2,              "edtTitle2",            TBoxKind::Line,  GeneralPage,      0, 0},
    {TTag2Field::Artist2,             "edtArtist2",           TBoxKind::Line,  GeneralPage,      1, 0},
    {TTag2Field::Album2,              "edtAlbum2",            TBoxKind::Line,  GeneralPage,      2, 0},
    {TTag2Field::Year2,               "edtYear2",             TBoxKind::Line,  GeneralPage,      1, 1},
    {TTag2Field::Genre2,              "cbbGenre2",            TBoxKind::Genre, GeneralPage,      2, 1},
    {TTag2Field::Comment2,            "memComment2",          TBoxKind::Memo,  CommentPage,      0, 0},
    {TTag2Field::OriginalArtist2,     "edtOriginal2",         TBoxKind::Line,  ProfessionalPage, 0, 0},
    {TTag2Field::OriginalLyricist2,   "edtOriginalLyricist2", TBoxKind::Line,  ProfessionalPage, 1, 0},
    {TTag2Field::Lyricist2,           "edtLyricist2",         TBoxKind::Line,  ProfessionalPage, 2, 0},
    {TTag2Field::Band2,               "edtBand2",             TBoxKind::Line,  ProfessionalPage, 0, 1},
    {TTag2Field::Composer2,           "edtComposer2",         TBoxKind::Line,  ProfessionalPage, 1, 1},
    {TTag2Field::Conductor2,          "edtConductor2",        TBoxKind::Line,  ProfessionalPage, 2, 1},
    {TTag2Field::Lyric2,              "memLyric2",            TBoxKind::Memo,  LyricPage,        0, 0},
    {TTag2Field::Publisher2,          "edtPublisher2",        TBoxKind::Line,  ExtraPage,        0, 0},
    {TTag2Field::Encoder2,            "edtEncoder2",          TBoxKind::Line,  ExtraPage,        1, 0},
    {TTag2Field::Copyright2,          "edtCopyright2",        TBoxKind::Line,  ExtraPage,        2, 0},
    {TTag2Field::CopyrightInfo2,      "edtCopyrightInfo2",    TBoxKind::Line,  ExtraPage,        3, 0},
    {TTag2Field::CommercialInfo2,     "edtCommercialInfo2",   TBoxKind::Line,  ExtraPage,        0, 1},
    {TTag2Field::RadioStationName2,   "edtRadioStationName2", TBoxKind::Line,  ExtraPage,        1, 1},
    {TTag2Field::FileWebpage2,        "edtFileWebpage2",      TBoxKind::Line,  ExtraPage,        2, 1},
    {TTag2Field::ArtistWebpage2,      "edtArtistWebpage2",    TBoxKind::Line,  ExtraPage,        3, 1},
};
// clang-format on

QLabel* MakeLabel(const TFieldRow& row, QWidget* buddy) {
  // With the box as buddy, a shortcut in the caption moves focus to the box.
  auto* label = new QLabel(FieldCaption(row.Field));
  label->setBuddy(buddy);
  return label;
}

// The indexes of kEditorRows of one tag.
std::vector<size_t> RowsOf(TTagKind tag) {
  // Splits the table by IsTag1, so each row lands in exactly one of the two lists, and the indexes
  // stay in table order.
  std::vector<size_t> rows;
  for (size_t i = 0; i < std::size(kEditorRows); ++i)
    if (kEditorRows[i].Field.IsTag1() == (tag == TTagKind::ID3v1)) rows.push_back(i);
  return rows;
}
// Computed once at start-up from the constexpr table. Every loop over one tag's boxes goes through
// these two lists.
const std::vector<size_t> kTag1Rows = RowsOf(TTagKind::ID3v1);
const std::vector<size_t> kTag2Rows = RowsOf(TTagKind::ID3v2);

// The question before typed work is dropped.
const QString kAskSave = QStringLiteral("是否保存对“%1”的修改？");
// The note when Copy To finds a genre that the ID3v1 tag cannot hold.
const QString kGenreNotInList = QStringLiteral(
    "流派“%1”不在 ID3v1 的流派列表中，ID3v1 的流派留空（ID3v1 标签只能保存列表中的流派）");
// The question when the name a cover is saved under gets the picture's
// extension and that file exists already.
const QString kAskReplace = QStringLiteral("文件“%1”已存在，要替换它吗？");

}  // namespace

// The span views the static table itself, so it stays valid for the whole program.
std::span<const TFieldRow> TSingleEditorPage::Rows() {
  return kEditorRows;
}

// ---- TSingleEditorPage: building the page --------------------------------------

TSingleEditorPage::TSingleEditorPage(TDialogs& dialogs, TSingleEditorLinks links, QWidget* parent)
    : QWidget(parent),
      FDialogs(dialogs),
      FLinks(std::move(links)),
      FBoxes(std::size(kEditorRows)),
      FLoaded(std::size(kEditorRows)),
      FShown(std::ssize(kEditorRows)) {
  setObjectName("Mp3TagEditorPage");
  // These calls create every widget that the layouts and connections below use, so they must come
  // first.
  CreateInfoGroup();
  CreateID3v1Group();
  CreateID3v2Group();

  auto* left = new QVBoxLayout;
  left->addWidget(grpMp3Info, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnUpdate);
  buttons->addWidget(btnReset);
  left->addLayout(buttons);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(grpID3v1);
  layout->addWidget(grpID3v2, 1);
  // Placed first but added last, so Tab goes through the tags' boxes before
  // it reaches Update and Reset.
  layout->insertLayout(0, left);

  // btnCopyFrom and btnCopyTo exist only because CreateTag2Page made them for the General page,
  // before these connections.
  connect(btnUpdate, &QPushButton::clicked, this, &TSingleEditorPage::btnUpdateClick);
  connect(btnReset, &QPushButton::clicked, this, &TSingleEditorPage::btnResetClick);
  connect(btnCopyFrom, &QPushButton::clicked, this, &TSingleEditorPage::btnCopyFromClick);
  connect(btnCopyTo, &QPushButton::clicked, this, &TSingleEditorPage::btnCopyToClick);
  connect(btnBrowse, &QPushButton::clicked, this, &TSingleEditorPage::btnBrowseClick);
  connect(btnSaveAs, &QPushButton::clicked, this, &TSingleEditorPage::btnSaveAsClick);
  connect(btnClear, &QPushButton::clicked, this, &TSingleEditorPage::btnClearClick);
  connect(chkID3v1, &QCheckBox::toggled, this, &TSingleEditorPage::UpdateID3v1Editing);
  connect(chkID3v2, &QCheckBox::toggled, this, &TSingleEditorPage::UpdateID3v2Editing);
}

void TSingleEditorPage::CreateInfoGroup() {
  grpMp3Info = new QGroupBox;
  grpMp3Info->setObjectName("grpMp3Info");
  lblMp3Info = new QLabel;
  lblMp3Info->setObjectName("lblMp3Info");
  lblMp3Info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblMp3Info->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblMp3Info->setFixedWidth(136);
  auto* layout = new QVBoxLayout(grpMp3Info);
  layout->setContentsMargins(6, 4, 6, 4);
  layout->addWidget(lblMp3Info);
  btnUpdate = Named<QPushButton>("btnUpdate");
  btnReset = Named<QPushButton>("btnReset");
  btnUpdate->setDefault(false);
}

void TSingleEditorPage::CreateID3v1Group() {
  grpID3v1 = new QGroupBox;
  grpID3v1->setObjectName("grpID3v1");
  chkID3v1 = new QCheckBox;
  chkID3v1->setObjectName("chkID3v1");
  auto* grid = new QGridLayout(grpID3v1);
  grid->setContentsMargins(6, 4, 6, 4);
  grid->setVerticalSpacing(3);
  grid->addWidget(chkID3v1, 0, 0, 1, 2);
  // Row 0 holds the tick box, so the boxes start at row 1. After the loop rows is one past the
  // last box row (7 for rows 1 to 6), and stretching that empty row keeps the boxes at the top.
  int rows = 1;
  for (size_t i : kTag1Rows) {
    const TFieldRow& r = kEditorRows[i];
    QWidget* box = MakeFieldBox(r);
    box->setFixedWidth(150);
    FBoxes[i] = box;
    grid->addWidget(MakeLabel(r, box), r.Row, 0);
    grid->addWidget(box, r.Row, 1);
    rows = std::max(rows, r.Row + 1);
  }
  grid->setRowStretch(rows, 1);
}

void TSingleEditorPage::CreateID3v2Group() {
  grpID3v2 = new QGroupBox;
  grpID3v2->setObjectName("grpID3v2");
  chkID3v2 = new QCheckBox;
  chkID3v2->setObjectName("chkID3v2");
  FSinglePages = new QTabWidget;
  FSinglePages->setObjectName("SinglePages");
  ShowAllTabs(*FSinglePages);
  // Each page before CoverPage comes from the table; the cover page is built by hand. Tab index i
  // is therefore page value i, which the captions in InitSingleEditorPage rely on.
  for (int page = GeneralPage; page < CoverPage; ++page) FTag2Pages.push_back(CreateTag2Page(page));
  FTag2Pages.push_back(CreateCoverPage());
  // The tabs start without text; InitSingleEditorPage sets their captions.
  for (QWidget* page : FTag2Pages) FSinglePages->addTab(page, QString());
  auto* layout = new QVBoxLayout(grpID3v2);
  layout->setContentsMargins(6, 4, 6, 6);
  layout->setSpacing(3);
  layout->addWidget(chkID3v2);
  layout->addWidget(FSinglePages);
}

QWidget* TSingleEditorPage::CreateTag2Page(int page) {
  auto* widget = new QWidget;
  widget->setObjectName(kTag2PageNames[page]);
  auto* grid = new QGridLayout(widget);
  grid->setContentsMargins(6, 6, 6, 6);
  grid->setVerticalSpacing(3);
  int rows = 0;
  // Made in reading order, which is the order Tab goes through them.
  for (size_t i : ReadingOrder(kEditorRows, static_cast<TFieldPlace>(page))) {
    const TFieldRow& r = kEditorRows[i];
    QWidget* box = MakeFieldBox(r);
    QLabel* label = MakeLabel(r, box);
    label->setAlignment(r.Kind == TBoxKind::Memo ? Qt::AlignLeft | Qt::AlignTop
                                                 : Qt::AlignLeft | Qt::AlignVCenter);
    FBoxes[i] = box;
    // A table column c takes two grid columns: the label goes in 2c and the box in 2c+1. For
    // example, Year2 (row 1, column 1) puts its label at grid (1, 2) and its box at (1, 3).
    grid->addWidget(label, r.Row, 2 * r.Column);
    grid->addWidget(box, r.Row, 2 * r.Column + 1);
    rows = std::max(rows, r.Row + 1);
  }
  // Two columns of boxes share the width; a memo takes all of it.
  const bool memoPage = page == CommentPage || page == LyricPage;
  // The box columns 1 and 3 share the spare width 3:2. Memo pages only use column 0 of the table,
  // so only grid column 1 is stretched there.
  grid->setColumnStretch(1, 3);
  if (!memoPage) grid->setColumnStretch(3, 2);
  if (page == GeneralPage) {
    btnCopyFrom = Named<QPushButton>("btnCopyFrom");
    btnCopyTo = Named<QPushButton>("btnCopyTo");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnCopyFrom);
    buttons->addWidget(btnCopyTo);
    // The copy buttons take the row after the last box row and span all four grid columns. On the
    // General page the boxes use rows 0 to 2, so the buttons go on row 3 and the stretch row
    // becomes 4.
    grid->addLayout(buttons, rows++, 0, 1, 4);
  }
  // On memo pages no stretch row is added, so the memo box gets the height.
  if (!memoPage) grid->setRowStretch(rows, 1);
  return widget;
}

QWidget* TSingleEditorPage::CreateCoverPage() {
  auto* widget = new QWidget;
  widget->setObjectName(kTag2PageNames[CoverPage]);
  CoverImage = new TCoverImage;
  btnBrowse = Named<QPushButton>("btnBrowse");
  btnSaveAs = Named<QPushButton>("btnSaveAs");
  btnClear = Named<QPushButton>("btnClear");
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(btnBrowse);
  buttons->addWidget(btnSaveAs);
  buttons->addWidget(btnClear);
  buttons->addStretch(1);
  auto* layout = new QHBoxLayout(widget);
  layout->setContentsMargins(6, 6, 6, 6);
  // The picture takes all the width the button column leaves.
  layout->addWidget(CoverImage, 1);
  layout->addLayout(buttons);
  return widget;
}

void TSingleEditorPage::InitSingleEditorPage() {
  grpMp3Info->setTitle(QStringLiteral("MPEG信息"));
  grpID3v1->setTitle(QStringLiteral("ID3v1"));
  chkID3v1->setText(QStringLiteral("ID3v&1标签"));
  grpID3v2->setTitle(QStringLiteral("ID3v2"));
  chkID3v2->setText(QStringLiteral("ID3v&2标签"));
  // This relies on the tabs having been added in page order, so tab i gets caption i.
  for (size_t i = 0; i < FTag2Pages.size(); ++i)
    FSinglePages->setTabText(static_cast<int>(i), QString::fromUtf8(kTag2PageCaptions[i]));
  btnUpdate->setText(QStringLiteral("更新(&U)"));
  btnReset->setText(QStringLiteral("取消更新"));
  btnCopyFrom->setText(QStringLiteral("从ID3v1复制(&M)"));
  btnCopyTo->setText(QStringLiteral("复制到ID3v1(&O)"));
  btnBrowse->setText(QStringLiteral("打开"));
  btnSaveAs->setText(QStringLiteral("导出"));
  btnClear->setText(QStringLiteral("清除"));
  // Only the boxes that are combo boxes are filled with genre items.
  for (QWidget* box : FBoxes)
    if (auto* combo = qobject_cast<QComboBox*>(box)) FillGenreBox(*combo);
  // toggled is not emitted for the initial state, so the enabling is brought in line with the tick
  // boxes here.
  UpdateID3v1Editing();
  UpdateID3v2Editing();
}

void TSingleEditorPage::UpdateID3v1Editing() {
  // Only the boxes follow the tick; the tick box itself stays usable so the tag can be switched
  // back on.
  for (size_t i : kTag1Rows) FBoxes[i]->setEnabled(chkID3v1->isChecked());
}

void TSingleEditorPage::UpdateID3v2Editing() {
  const bool on = chkID3v2->isChecked();
  for (size_t i : kTag2Rows) FBoxes[i]->setEnabled(on);
  // The copy and cover buttons change ID3v2 boxes or the cover, so they follow the ID3v2 tick as
  // well.
  for (QPushButton* b : {btnCopyFrom, btnCopyTo, btnBrowse, btnSaveAs, btnClear}) b->setEnabled(on);
}

// ---- Loading -----------------------------------------------------------------------

void TSingleEditorPage::Mp3ListFocusedNodeChanged() {
  // A file that cannot be read any more is named in the error box; the page
  // keeps what it showed.
  try {
    ShowFocusedFile();
  } catch (...) {
    ReportError(QString(), std::current_exception());
  }
}

TMp3* TSingleEditorPage::RecordOf(const std::string& path) {
  try {
    // GetMp3 may throw; any exception is reported with no step name, and the caller gets nullptr.
    return &FLinks.GetMp3(path);
  } catch (...) {
    ReportError(QString(), std::current_exception());
    return nullptr;
  }
}

void TSingleEditorPage::ShowFocusedFile() {
  const std::optional<std::string> path = FLinks.FocusedPath();
  // With no focused row, a default-constructed record is loaded, so the boxes do not keep the last
  // file's values.
  if (!path) {
    lblMp3Info->clear();
    const TMp3 empty;
    LoadRecord(empty);
    return;
  }
  // An exception from GetMp3 leaves this function before the label or any box changes.
  const TMp3& record = FLinks.GetMp3(*path);
  lblMp3Info->setText(QString::fromStdString(Mp3InfoText(record)));
  LoadRecord(record);
}

void TSingleEditorPage::LoadRecord(const TMp3& record) {
  // The baseline of the tick boxes and the path is set from the record. FEditsDropped is cleared
  // because a new load ends the earlier Discard choice.
  FShownPath = record.FileName();
  FHadID3v1 = record.HasID3v1();
  FHadID3v2 = record.HasID3v2();
  FEditsDropped = false;
  // Each box shows its field; what it showed is kept beside the value.
  auto load = [&](size_t i) {
    const TPageField field = kEditorRows[i].Field;
    // The value is set first and then read back, so FShown holds what the box really shows, which
    // can differ from FLoaded.
    FLoaded[i] =
        field.IsTag1() ? record.Field(ID3v1FieldInfo(field.Tag1())) : record.Field(field.Tag2());
    SetBoxText(FBoxes[i], QString::fromStdString(FLoaded[i]));
    FShown[i] = BoxText(FBoxes[i]);
  };
  // The tick is set before that tag's boxes are loaded. setChecked emits toggled when the state
  // changes, which runs the matching Update…Editing slot.
  chkID3v1->setChecked(record.HasID3v1());
  for (size_t i : kTag1Rows) load(i);
  chkID3v2->setChecked(record.HasID3v2());
  for (size_t i : kTag2Rows) load(i);
  // A cover that cannot be read (the file changed since it was listed) shows
  // no picture; Update then leaves the file's cover as it is.
  FCoverChosen = false;
  try {
    FCoverFile = record.CoverFile();
  } catch (...) {
    FCoverFile.clear();
  }
  ShowCover(FCoverFile);
}

void TSingleEditorPage::ShowCover(const std::string& file) {
  QByteArray bytes;
  // An empty name or a file that cannot be opened leaves bytes empty. When LoadPicture returns
  // false the picture is cleared, so no earlier cover stays on show.
  if (!file.empty()) {
    QFile picture(FromFsPath(file));
    if (picture.open(QIODevice::ReadOnly)) bytes = picture.readAll();
  }
  if (!CoverImage->LoadPicture(bytes)) CoverImage->Clear();
}

// The value box i gives its field: the loaded value itself while the box
// still shows what it showed for it, else the box's text.
std::string TSingleEditorPage::BoxValue(size_t i) const {
  const QString text = BoxText(FBoxes[i]);
  // Example: a memo loaded with "a\r\nb" shows "a\nb", and FShown holds "a\nb". Left untouched,
  // the box gives back "a\r\nb"; edited to "a\nc", it gives "a\nc".
  return text == FShown[i] ? FLoaded[i] : text.toStdString();
}

// ---- Update and Reset ------------------------------------------------------------

void TSingleEditorPage::btnUpdateClick() {
  const std::optional<std::string> path = FLinks.FocusedPath();
  // With no focused row there is nothing to write to.
  if (!path) return;
  // The boxes hold another file's values when the focused one could not be
  // read: they are never written into it. It is read again (or named again).
  if (*path != FShownPath) {
    Mp3ListFocusedNodeChanged();
    return;
  }
  WriteEdits();
}

bool TSingleEditorPage::WriteEdits() {
  // An empty FShownPath means no file was loaded, so there is nothing to write.
  if (FShownPath.empty()) return false;
  FLinks.StopPreview();
  TMp3* record = RecordOf(FShownPath);
  if (!record) return false;
  // What is written before an error stays written; the error ends Update.
  // Either way the record holds what the file holds, and the row shows it
  // (its ID3v2 values too, where the ID3v1 ones are empty).
  try {
    // ID3v1 is written first. If it fails, ID3v2 is not attempted, and because MarkWritten ran for
    // neither half, all their edited boxes still count as unsaved.
    UpdateID3v1(*record);
  } catch (...) {
    FLinks.UpdateRowOf(*record);
    ReportError(QStringLiteral("无法更新 ID3v1 标签"), std::current_exception());
    return false;
  }
  try {
    UpdateID3v2(*record);
  } catch (...) {
    FLinks.UpdateRowOf(*record);
    ReportError(QStringLiteral("无法更新 ID3v2 标签"), std::current_exception());
    return false;
  }
  // The row is refreshed only after both halves succeed; the catch blocks above refresh it on
  // failure.
  FLinks.UpdateRowOf(*record);
  // The file changed: its size, and with it the audio information.
  lblMp3Info->setText(QString::fromStdString(Mp3InfoText(*record)));
  return true;
}

void TSingleEditorPage::MarkWritten(const std::vector<size_t>& rows, const TMp3& record) {
  // FLoaded takes the record's value after the write, and FShown the box's current text. If the
  // record holds something other than what was typed, the box keeps the typed text but BoxValue
  // now gives the record's value until the box is edited again.
  for (size_t i : rows) {
    const TPageField field = kEditorRows[i].Field;
    FLoaded[i] =
        field.IsTag1() ? record.Field(ID3v1FieldInfo(field.Tag1())) : record.Field(field.Tag2());
    FShown[i] = BoxText(FBoxes[i]);
  }
}

bool TSingleEditorPage::HasUnsavedEdits() const {
  // Nothing is unsaved when no file was loaded or after Discard. FEditsDropped stays set until the
  // next LoadRecord.
  if (FShownPath.empty() || FEditsDropped) return false;
  // A tick that differs from whether the file had the tag, or a Browse or Clear not yet written,
  // counts as an edit even when every box is unchanged.
  if (chkID3v1->isChecked() != FHadID3v1 || chkID3v2->isChecked() != FHadID3v2 || FCoverChosen)
    return true;
  // Every box is compared, including the disabled boxes of an unticked tag.
  for (size_t i = 0; i < FBoxes.size(); ++i)
    if (BoxText(FBoxes[i]) != FShown[i]) return true;
  return false;
}

bool TSingleEditorPage::ConfirmLeave() {
  if (!HasUnsavedEdits()) return true;
  // Only the file name, not its folder, is put into the question.
  const QString name = DisplayPath(ExtractFileName(FShownPath));
  switch (FDialogs.AskSaveChanges(this, kAskSave.arg(name))) {
    case TDialogs::TSaveAnswer::Save:
      // A failed write returns false, so the caller stays on the page with the edits still there.
      return WriteEdits();
    case TDialogs::TSaveAnswer::Discard:
      // Later calls return true without asking again, until the page is loaded anew.
      FEditsDropped = true;
      return true;
    case TDialogs::TSaveAnswer::Cancel:
      break;
  }
  return false;
}

// Both halves write through WriteTag, which leaves the record holding what
// the file holds when the write fails, so the row and Reset tell the truth.
void TSingleEditorPage::UpdateID3v1(TMp3& record) {
  // With the tag unticked, the file's ID3v1 tag is removed and the box values are not written.
  // FHadID3v1 then matches the tick again.
  if (!chkID3v1->isChecked()) {
    record.RemoveID3v1();
    FHadID3v1 = false;
    return;
  }
  std::vector<TFieldAssignment> values;
  // One assignment per ID3v1 row, each value taken through BoxValue.
  for (size_t i : kTag1Rows) values.push_back({kEditorRows[i].Field.TagField(), BoxValue(i)});
  // If WriteTag throws, FHadID3v1 and MarkWritten are skipped, so this half still counts as
  // unsaved.
  WriteTag(record, TTagKind::ID3v1, values);
  FHadID3v1 = true;
  MarkWritten(kTag1Rows, record);
}

void TSingleEditorPage::UpdateID3v2(TMp3& record) {
  if (!chkID3v2->isChecked()) {
    record.RemoveID3v2();
    FHadID3v2 = false;
    return;
  }
  std::vector<TFieldAssignment> values;
  for (size_t i : kTag2Rows) values.push_back({kEditorRows[i].Field.TagField(), BoxValue(i)});
  // The cover goes into the tag only after Browse or Clear; after Clear it is an empty path.
  if (FCoverChosen) values.push_back({CoverField(), FCoverFile});
  WriteTag(record, TTagKind::ID3v2, values);
  // Reset only after the write succeeded, so the next Update leaves the cover alone unless it is
  // chosen again.
  FCoverChosen = false;
  FHadID3v2 = true;
  MarkWritten(kTag2Rows, record);
}

void TSingleEditorPage::btnResetClick() {
  // Cancel or a failed save keeps the page as it is. 是 writes the page first, and then the reload
  // shows what was written.
  if (!ConfirmLeave()) return;
  try {
    // The reload calls GetMp3, whose errors end up in the error box instead of reaching the slot's
    // caller.
    ShowFocusedFile();
  } catch (...) {
    ReportError(QString(), std::current_exception());
  }
}

void TSingleEditorPage::ReportError(const QString& what, std::exception_ptr error) {
  // The error's own sentence names the file and the reason; `what` says which
  // step of the page it ended.
  const QString message = ErrorMessage(error);
  // Example: what "无法更新 ID3v1 标签" with message M gives "无法更新 ID3v1 标签。M"; with an empty what, only
  // M is shown.
  FDialogs.ShowError(this, what.isEmpty() ? message : what + QStringLiteral("。") + message);
}

// ---- Copying between the tags ----------------------------------------------------

QWidget* TSingleEditorPage::BoxOf(TPageField field) const {
  // A linear search of the table; it returns nullptr when no row has the field.
  for (size_t i = 0; i < std::size(kEditorRows); ++i)
    if (kEditorRows[i].Field == field) return FBoxes[i];
  return nullptr;
}

void TSingleEditorPage::btnCopyFromClick() {
  // Copies the texts as the boxes show them, without asking. Nothing is written until Update.
  for (size_t i : kTag1Rows) {
    const TTag1Field field = kEditorRows[i].Field.Tag1();
    SetBoxText(BoxOf(Tag1Twin(field)), BoxText(FBoxes[i]));
  }
}

void TSingleEditorPage::btnCopyToClick() {
  for (size_t i : kTag1Rows) {
    const QString from = BoxText(BoxOf(Tag1Twin(kEditorRows[i].Field.Tag1())));
    // Text other than a genre is cut to the byte limit LegacyBoxBytes gives for that row.
    if (kEditorRows[i].Kind != TBoxKind::Genre) {
      SetBoxText(FBoxes[i], QString::fromStdString(CutToLegacyBytes(
                                from.toStdString(), LegacyBoxBytes(kEditorRows[i]))));
      continue;
    }
    // The tag stores a genre's number: only a genre of the list goes there.
    const std::optional<std::string_view> name = ID3v1GenreOf(from.toStdString());
    // The string_view is converted with its explicit length, so no terminating null is assumed.
    SetBoxText(FBoxes[i], name ? QString::fromUtf8(name->data(), std::ssize(*name)) : QString());
    // Example: "Foo", a genre not in the list, empties the ID3v1 genre box and puts "Foo" into the
    // status note. Text that is only blank also empties the box, but without a note.
    if (!name && !from.trimmed().isEmpty()) FLinks.ShowStatus(kGenreNotInList.arg(from.trimmed()));
  }
}

// ---- The cover ------------------------------------------------------------------------

void TSingleEditorPage::btnBrowseClick() {
  const std::optional<TChosenCover> cover = BrowseCover(FDialogs, this);
  // A cancelled choice changes nothing. A chosen file is only recorded and shown; Update writes
  // it.
  if (!cover) return;
  FCoverFile = cover->Path;
  FCoverChosen = true;
  CoverImage->LoadPicture(cover->Bytes);
}

void TSingleEditorPage::btnSaveAsClick() {
  // With no picture shown there is nothing to export.
  if (CoverImage->IsEmpty()) return;
  const std::optional<QString> chosen = FDialogs.SaveCoverFile(this);
  if (!chosen) return;
  // These are the shown picture's bytes, which may be a browsed picture not yet written to the
  // file.
  const QByteArray& bytes = CoverImage->PictureBytes();
  // A name typed without an extension gets the picture's own; the dialog
  // asked about replacing the name as typed, so the longer one is asked here.
  std::string path = ToFsPath(*chosen);
  // Example: typed "cover" becomes "cover" plus PictureExtension(bytes). If that file exists and
  // the answer is no, nothing is written. A name typed with an extension is written as typed,
  // without a further question here.
  if (ExtractFileExt(path).empty()) {
    path += PictureExtension(bytes);
    if (QFileInfo::exists(FromFsPath(path)) &&
        !FDialogs.AskYesNo(this, kAskReplace.arg(DisplayPath(path))))
      return;
  }
  try {
    WriteFileBytes(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  } catch (...) {
    ReportError(QStringLiteral("无法保存封面"), std::current_exception());
  }
}

void TSingleEditorPage::btnClearClick() {
  // The cleared cover is only chosen: the next Update writes an empty cover value, and until then
  // the page counts as unsaved.
  FCoverFile.clear();
  FCoverChosen = true;
  CoverImage->Clear();
}
