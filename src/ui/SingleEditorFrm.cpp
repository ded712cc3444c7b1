#include "ui/SingleEditorFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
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
#include "workflow/SingleEditorUtils.h"
#include "workflow/TagWriter.h"

namespace {

// The inner pages of the ID3v2 group, in their order.
enum TTag2Page : int {
  GeneralPage,
  CommentPage,
  ProfessionalPage,
  LyricPage,
  ExtraPage,
  CoverPage
};

constexpr const char* kTag2PageNames[] = {"GeneralPage", "CommentPage", "ProfessionalPage",
                                          "LyricPage",   "ExtraPage",   "CoverPage"};

enum class TBoxKind { Line, Track, Genre, Memo };

// One ID3v2 box: the field it shows and sets, its control and label, and where
// it stands (page, row, and column 0 or 1 of the page's two columns).
struct TTag2Box {
  TTag2Field Field;
  const char* Name;
  const char* Label;
  TTag2Page Page;
  int Row, Column;
  TBoxKind Kind;
};

// The labels are the program's own words: "作曲" holds the original artist
// (TOPE) and "制作" the composer (TCOM).
// clang-format off
constexpr TTag2Box kTag2Boxes[] = {
    {TTag2Field::Track2, "edtTrack2", "音轨", GeneralPage, 0, 1, TBoxKind::Track},
    {TTag2Field::Title2, "edtTitle2", "歌名", GeneralPage, 0, 0, TBoxKind::Line},
    {TTag2Field::Artist2, "edtArtist2", "歌手", GeneralPage, 1, 0, TBoxKind::Line},
    {TTag2Field::Album2, "edtAlbum2", "专辑", GeneralPage, 2, 0, TBoxKind::Line},
    {TTag2Field::Year2, "edtYear2", "年代", GeneralPage, 1, 1, TBoxKind::Line},
    {TTag2Field::Genre2, "cbbGenre2", "流派", GeneralPage, 2, 1, TBoxKind::Genre},
    {TTag2Field::Comment2, "memComment2", "备注", CommentPage, 0, 0, TBoxKind::Memo},
    {TTag2Field::OriginalArtist2, "edtOriginal2", "作曲", ProfessionalPage, 0, 0, TBoxKind::Line},
    {TTag2Field::OriginalLyricist2, "edtOriginalLyricist2", "歌词原创", ProfessionalPage, 1, 0, TBoxKind::Line},
    {TTag2Field::Lyricist2, "edtLyricist2", "填词", ProfessionalPage, 2, 0, TBoxKind::Line},
    {TTag2Field::Band2, "edtBand2", "演奏", ProfessionalPage, 0, 1, TBoxKind::Line},
    {TTag2Field::Composer2, "edtComposer2", "制作", ProfessionalPage, 1, 1, TBoxKind::Line},
    {TTag2Field::Conductor2, "edtConductor2", "指挥", ProfessionalPage, 2, 1, TBoxKind::Line},
    {TTag2Field::Lyric2, "memLyric2", "歌词", LyricPage, 0, 0, TBoxKind::Memo},
    {TTag2Field::Publisher2, "edtPublisher2", "发行商", ExtraPage, 0, 0, TBoxKind::Line},
    {TTag2Field::Encoder2, "edtEncoder2", "编码", ExtraPage, 1, 0, TBoxKind::Line},
    {TTag2Field::Copyright2, "edtCopyright2", "版权商", ExtraPage, 2, 0, TBoxKind::Line},
    {TTag2Field::CopyrightInfo2, "edtCopyrightInfo2", "版权信息", ExtraPage, 3, 0, TBoxKind::Line},
    {TTag2Field::CommercialInfo2, "edtCommercialInfo2", "商业信息", ExtraPage, 0, 1, TBoxKind::Line},
    {TTag2Field::RadioStationName2, "edtRadioStationName2", "下载站点", ExtraPage, 1, 1, TBoxKind::Line},
    {TTag2Field::FileWebpage2, "edtFileWebpage2", "网址", ExtraPage, 2, 1, TBoxKind::Line},
    {TTag2Field::ArtistWebpage2, "edtArtistWebpage2", "歌手官网", ExtraPage, 3, 1, TBoxKind::Line},
};
// clang-format on

// One ID3v1 box: its control and label, the record's field (whose width in
// bytes limits the box), and the ID3v2 field that the copy buttons pair it with.
struct TTag1Box {
  const char* Name;
  const char* Label;
  const TID3v1FieldInfo& Field;
  TTag2Field Twin;
};

const TTag1Box kTag1Boxes[] = {
    {"edtTitle", "歌名", *ID3v1FieldByName("Title"), TTag2Field::Title2},
    {"edtArtist", "歌手", *ID3v1FieldByName("Artist"), TTag2Field::Artist2},
    {"edtAlbum", "专辑", *ID3v1FieldByName("Album"), TTag2Field::Album2},
    {"edtYear", "年代", *ID3v1FieldByName("Year"), TTag2Field::Year2},
    {"cbbGenre", "流派", *ID3v1FieldByName("Genre"), TTag2Field::Genre2},
    {"edtComment", "备注", *ID3v1FieldByName("Comment"), TTag2Field::Comment2},
};

bool IsGenre(const TTag1Box& b) {
  return b.Field.Kind == TID3v1Kind::Genre;
}

// How many bytes of GBK a box may hold: its field's width; a genre is a name
// from the list, and a genre copied from the ID3v2 tag is cut as a text field.
size_t BoxBytes(const TTag1Box& b) {
  return IsGenre(b) ? kID3v1TextBytes : b.Field.Width;
}

QLabel* MakeLabel(const char* text, QWidget* buddy) {
  auto* label = new QLabel(QString::fromUtf8(text));
  label->setBuddy(buddy);
  return label;
}

}  // namespace

// ---- TSingleEditorPage: building the page --------------------------------------

TSingleEditorPage::TSingleEditorPage(TDialogs& dialogs, TSingleEditorLinks links, QWidget* parent)
    : QWidget(parent), FDialogs(dialogs), FLinks(std::move(links)) {
  setObjectName("Mp3TagEditorPage");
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
  int row = 1;
  for (const TTag1Box& b : kTag1Boxes) {
    QWidget* box;
    if (IsGenre(b)) {
      box = new QComboBox;
    } else {
      auto* edit = new QLineEdit;
      edit->setValidator(new TLegacyBytesValidator(BoxBytes(b), edit));
      box = edit;
    }
    box->setObjectName(b.Name);
    box->setFixedWidth(150);
    QLabel* label = MakeLabel(b.Label, box);
    FTag1Boxes.push_back(box);
    FTag1Labels.push_back(label);
    grid->addWidget(label, row, 0);
    grid->addWidget(box, row++, 1);
  }
  grid->setRowStretch(row, 1);
}

void TSingleEditorPage::CreateID3v2Group() {
  grpID3v2 = new QGroupBox;
  grpID3v2->setObjectName("grpID3v2");
  chkID3v2 = new QCheckBox;
  chkID3v2->setObjectName("chkID3v2");
  FSinglePages = new QTabWidget;
  FSinglePages->setObjectName("SinglePages");
  FTag2Boxes.assign(std::size(kTag2Boxes), nullptr);
  FTag2Labels.assign(std::size(kTag2Boxes), nullptr);
  for (int page = GeneralPage; page < CoverPage; ++page) FTag2Pages.push_back(CreateTag2Page(page));
  FTag2Pages.push_back(CreateCoverPage());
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
  for (size_t i = 0; i < std::size(kTag2Boxes); ++i) {
    const TTag2Box& b = kTag2Boxes[i];
    if (b.Page != page) continue;
    QWidget* box;
    switch (b.Kind) {
      case TBoxKind::Genre:
        box = new QComboBox;
        break;
      case TBoxKind::Memo:
        box = MakeMemo(b.Name);
        break;
      case TBoxKind::Track:
        box = MakeTrackEdit(b.Name);
        break;
      default:
        box = new QLineEdit;
    }
    box->setObjectName(b.Name);
    QLabel* label = MakeLabel(b.Label, box);
    label->setAlignment(b.Kind == TBoxKind::Memo ? Qt::AlignLeft | Qt::AlignTop
                                                 : Qt::AlignLeft | Qt::AlignVCenter);
    FTag2Boxes[i] = box;
    FTag2Labels[i] = label;
    grid->addWidget(label, b.Row, 2 * b.Column);
    grid->addWidget(box, b.Row, 2 * b.Column + 1);
    rows = std::max(rows, b.Row + 1);
  }
  // Two columns of boxes share the width; a memo takes all of it.
  const bool memoPage = page == CommentPage || page == LyricPage;
  grid->setColumnStretch(1, 3);
  if (!memoPage) grid->setColumnStretch(3, 2);
  if (page == GeneralPage) {
    btnCopyFrom = Named<QPushButton>("btnCopyFrom");
    btnCopyTo = Named<QPushButton>("btnCopyTo");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnCopyFrom);
    buttons->addWidget(btnCopyTo);
    grid->addLayout(buttons, rows++, 0, 1, 4);
  }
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
  for (size_t i = 0; i < FTag2Pages.size(); ++i)
    FSinglePages->setTabText(static_cast<int>(i), QString::fromUtf8(kTag2PageCaptions[i]));
  btnUpdate->setText(QStringLiteral("更新(&U)"));
  btnReset->setText(QStringLiteral("取消更新"));
  btnCopyFrom->setText(QStringLiteral("从ID3v1复制(&M)"));
  btnCopyTo->setText(QStringLiteral("复制到ID3v1(&O)"));
  btnBrowse->setText(QStringLiteral("打开"));
  btnSaveAs->setText(QStringLiteral("导出"));
  btnClear->setText(QStringLiteral("清除"));
  for (QWidget* box : FTag1Boxes)
    if (auto* combo = qobject_cast<QComboBox*>(box)) FillGenreBox(*combo);
  for (QWidget* box : FTag2Boxes)
    if (auto* combo = qobject_cast<QComboBox*>(box)) FillGenreBox(*combo);
  UpdateID3v1Editing();
  UpdateID3v2Editing();
}

void TSingleEditorPage::UpdateID3v1Editing() {
  for (QWidget* box : FTag1Boxes) box->setEnabled(chkID3v1->isChecked());
}

void TSingleEditorPage::UpdateID3v2Editing() {
  const bool on = chkID3v2->isChecked();
  for (QWidget* box : FTag2Boxes) box->setEnabled(on);
  for (QPushButton* b : {btnCopyFrom, btnCopyTo, btnBrowse, btnSaveAs, btnClear}) b->setEnabled(on);
}

// ---- Loading -----------------------------------------------------------------------

void TSingleEditorPage::Mp3ListFocusedNodeChanged() {
  const std::optional<std::string> path = FLinks.FocusedPath();
  if (!path) {
    ShowFocusedFile();
    return;
  }
  const TMp3* record = RecordOf(*path);
  if (!record) return;
  try {
    lblMp3Info->setText(QString::fromStdString(Mp3InfoText(*record)));
    ShowFocusedFile();
  } catch (...) {
    // What could be shown is shown; a record that was just read cannot fail here.
  }
}

TMp3* TSingleEditorPage::RecordOf(const std::string& path) {
  try {
    return &FLinks.GetMp3(path);
  } catch (...) {
    ReportError(QString(), std::current_exception());
    return nullptr;
  }
}

void TSingleEditorPage::ShowFocusedFile() {
  const std::optional<std::string> path = FLinks.FocusedPath();
  if (path) {
    LoadRecord(FLinks.GetMp3(*path));
  } else {
    const TMp3 empty;
    LoadRecord(empty);
  }
}

void TSingleEditorPage::LoadRecord(const TMp3& record) {
  chkID3v1->setChecked(record.HasID3v1());
  FTag1Loaded.clear();
  FTag1Shown.clear();
  for (size_t i = 0; i < FTag1Boxes.size(); ++i) {
    FTag1Loaded.push_back(record.Field(kTag1Boxes[i].Field));
    SetBoxText(FTag1Boxes[i], QString::fromStdString(FTag1Loaded.back()));
    FTag1Shown << BoxText(FTag1Boxes[i]);
  }
  chkID3v2->setChecked(record.HasID3v2());
  FTag2Loaded.clear();
  FTag2Shown.clear();
  for (size_t i = 0; i < FTag2Boxes.size(); ++i) {
    FTag2Loaded.push_back(record.Field(kTag2Boxes[i].Field));
    SetBoxText(FTag2Boxes[i], QString::fromStdString(FTag2Loaded.back()));
    FTag2Shown << BoxText(FTag2Boxes[i]);
  }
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
  if (!file.empty()) {
    QFile picture(FromFsPath(file));
    if (picture.open(QIODevice::ReadOnly)) bytes = picture.readAll();
  }
  if (!CoverImage->LoadPicture(bytes)) CoverImage->Clear();
}

namespace {

// The value box i gives its field: the loaded value itself while the box
// still shows what it showed for it, else the box's text.
std::string BoxValue(const std::vector<QWidget*>& boxes, const QStringList& shown,
                     const std::vector<std::string>& loaded, size_t i) {
  const QString text = BoxText(boxes[i]);
  const auto at = static_cast<qsizetype>(i);
  return at < shown.size() && text == shown[at] ? loaded[i] : text.toStdString();
}

}  // namespace

std::string TSingleEditorPage::Tag1Value(size_t i) const {
  return BoxValue(FTag1Boxes, FTag1Shown, FTag1Loaded, i);
}

std::string TSingleEditorPage::Tag2Value(size_t i) const {
  return BoxValue(FTag2Boxes, FTag2Shown, FTag2Loaded, i);
}

// ---- Update and Reset ------------------------------------------------------------

void TSingleEditorPage::btnUpdateClick() {
  const std::optional<std::string> path = FLinks.FocusedPath();
  if (!path) return;
  FLinks.StopPreview();
  TMp3* record = RecordOf(*path);
  if (!record) return;
  // What is written before an error stays written; the error ends Update.
  try {
    UpdateID3v1(*record);
  } catch (...) {
    ReportError(QStringLiteral("无法更新 ID3v1 标签"), std::current_exception());
    return;
  }
  try {
    UpdateID3v2(*record);
  } catch (...) {
    ReportError(QStringLiteral("无法更新 ID3v2 标签"), std::current_exception());
  }
}

// Both halves write through WriteTag, which leaves the record holding what
// the file holds when the write fails, so the row and Reset tell the truth.
void TSingleEditorPage::UpdateID3v1(TMp3& record) {
  if (!chkID3v1->isChecked()) {
    record.RemoveID3v1();
    return;
  }
  std::vector<TFieldAssignment> values;
  for (size_t i = 0; i < FTag1Boxes.size(); ++i)
    values.push_back({Tag1Field(kTag1Boxes[i].Field.Name), Tag1Value(i)});
  WriteTag(record, TTagKind::ID3v1, values);
  FLinks.UpdateFocusedRow(record);
}

void TSingleEditorPage::UpdateID3v2(TMp3& record) {
  if (!chkID3v2->isChecked()) {
    record.RemoveID3v2();
    return;
  }
  std::vector<TFieldAssignment> values;
  for (size_t i = 0; i < FTag2Boxes.size(); ++i)
    values.push_back({Tag2Field(kTag2Boxes[i].Field), Tag2Value(i)});
  if (FCoverChosen) values.push_back({CoverField(), FCoverFile});
  WriteTag(record, TTagKind::ID3v2, values);
  FCoverChosen = false;
}

void TSingleEditorPage::btnResetClick() {
  try {
    ShowFocusedFile();
  } catch (...) {
    ReportError(QString(), std::current_exception());
  }
}

void TSingleEditorPage::ReportError(const QString& what, std::exception_ptr error) {
  // The error's own sentence names the file and the reason; `what` says which
  // step of the page it ended.
  const QString message = ErrorMessage(error);
  FDialogs.ShowError(this, what.isEmpty() ? message : what + QStringLiteral("。") + message);
}

// ---- Copying between the tags ----------------------------------------------------

namespace {

QWidget* Tag2BoxOf(const std::vector<QWidget*>& boxes, TTag2Field field) {
  for (size_t i = 0; i < std::size(kTag2Boxes); ++i)
    if (kTag2Boxes[i].Field == field) return boxes[i];
  return nullptr;
}

}  // namespace

void TSingleEditorPage::btnCopyFromClick() {
  for (size_t i = 0; i < FTag1Boxes.size(); ++i)
    SetBoxText(Tag2BoxOf(FTag2Boxes, kTag1Boxes[i].Twin), BoxText(FTag1Boxes[i]));
}

void TSingleEditorPage::btnCopyToClick() {
  for (size_t i = 0; i < FTag1Boxes.size(); ++i) {
    const QString from = BoxText(Tag2BoxOf(FTag2Boxes, kTag1Boxes[i].Twin));
    SetBoxText(FTag1Boxes[i], QString::fromStdString(
                                  CutToLegacyBytes(from.toStdString(), BoxBytes(kTag1Boxes[i]))));
  }
}

// ---- The cover ------------------------------------------------------------------------

void TSingleEditorPage::btnBrowseClick() {
  const std::optional<TChosenCover> cover = BrowseCover(FDialogs, this);
  if (!cover) return;
  FCoverFile = cover->Path;
  FCoverChosen = true;
  CoverImage->LoadPicture(cover->Bytes);
}

void TSingleEditorPage::btnSaveAsClick() {
  if (CoverImage->IsEmpty()) return;
  const std::optional<QString> chosen = FDialogs.SaveCoverFile(this);
  if (!chosen) return;
  try {
    const QByteArray& bytes = CoverImage->PictureBytes();
    WriteFileBytes(ToFsPath(*chosen),
                   std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  } catch (...) {
    ReportError(QStringLiteral("无法保存封面"), std::current_exception());
  }
}

void TSingleEditorPage::btnClearClick() {
  FCoverFile.clear();
  FCoverChosen = true;
  CoverImage->Clear();
}
