/*
 * Builds the batch tag page: an ID3v1 group on the left and a tabbed ID3v2 group on the right,
 * laid out from the kBatchRows table, where each row has a check box that puts its field into the
 * run and a value box that is enabled only while that check is ticked. The constructor creates and
 * connects the widgets; InitBatchEditorPage must run after it to give them their texts, genre
 * lists, menus and first enabled states. A click on the run button collects the ticked rows into
 * one TBatchSettings and applies it to every checked file of the list through the run links.
 */
#include "ui/BatchEditorFrm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/AppUtils.h"
#include "ui/DialogUtils.h"
#include "ui/EditorUtils.h"
#include "workflow/FileNameMask.h"
#include "workflow/SingleEditorUtils.h"
#include "workflow/TagWriter.h"

namespace {

// Indexed by a page's place value: the field pages use the entries from GeneralPage on and the
// cover page uses the entry at CoverPage.
constexpr const char* kBatchPageNames[] = {"BGeneralPage", "BCommentPage", "BProfessionalPage",
                                           "BLyricPage",   "BExtraPage",   "BCoverPage"};

// The field rows: a check box, the value box, and the drop-down button that
// stands for the caption, if any. Some names keep the spelling the program
// has always used for them (chkCommericialInfo2).
// clang-format off
constexpr TFieldRow kBatchRows[] = {
//   Field                          Box                       Kind             Place             Row Col Check                    MenuButton
    {TTag1Field::Title,             "edtBTitle",              TBoxKind::Line,  ID3v1Side,        0, 0, "chkTitle",              "btnBTitle"},
    {TTag1Field::Artist,            "edtBArtist",             TBoxKind::Line,  ID3v1Side,        1, 0, "chkArtist"},
    {TTag1Field::Album,             "edtBAlbum",              TBoxKind::Line,  ID3v1Side,        2, 0, "chkAlbum"},
    {TTag1Field::Year,              "edtBYear",               TBoxKind::Line,  ID3v1Side,        3, 0, "chkYear"},
    {TTag1Field::Genre,             "cbbBGenre",              TBoxKind::Genre, ID3v1Side,        4, 0, "chkGenre"},
    {TTag1Field::Comment,           "edtBComment",            TBoxKind::Line,  ID3v1Side,        5, 0, "chkComment"},
    {TTag2Field::Track2,            nullptr,                  TBoxKind::Track, GeneralPage,      0, 0, "chkTrack2",             "btnBTrack2"},
    {TTag2Field::Title2,            "edtBTitle2",             TBoxKind::Line,  GeneralPage,      1, 0, "chkTitle2",             "btnBTitle2"},
    {TTag2Field::Artist2,           "edtBArtist2",            TBoxKind::Line,  GeneralPage,      2, 0, "chkArtist2"},
    {TTag2Field::Album2,            "edtBAlbum2",             TBoxKind::Line,  GeneralPage,      3, 0, "chkAlbum2"},
    {TTag2Field::Year2,             "edtBYear2",              TBoxKind::Line,  GeneralPage,      1, 1, "chkYear2"},
    {TTag2Field::Genre2,            "cbbBGenre2",             TBoxKind::Genre, GeneralPage,      2, 1, "chkGenre2"},
    {TTag2Field::Comment2,          "memBComment2",           TBoxKind::Memo,  CommentPage,      0, 0, "chkComment2"},
    {TTag2Field::OriginalArtist2,   "edtBOriginal2",          TBoxKind::Line,  ProfessionalPage, 0, 0, "chkOriginal2"},
    {TTag2Field::OriginalLyricist2, "edtBOriginalLyricist2",  TBoxKind::Line,  ProfessionalPage, 1, 0, "chkOriginalLyricist2"},
    {TTag2Field::Lyricist2,         "edtBLyricist2",          TBoxKind::Line,  ProfessionalPage, 2, 0, "chkLyricist2"},
    {TTag2Field::Band2,             "edtBBand2",              TBoxKind::Line,  ProfessionalPage, 0, 1, "chkBand2"},
    {TTag2Field::Composer2,         "edtBComposer2",          TBoxKind::Line,  ProfessionalPage, 1, 1, "chkComposer2"},
    {TTag2Field::Conductor2,        "edtBConductor2",         TBoxKind::Line,  ProfessionalPage, 2, 1, "chkConductor2"},
    {TTag2Field::Lyric2,            "memBLyric",              TBoxKind::Memo,  LyricPage,        0, 0, "chkLyric",              "btnBLyric2"},
    {TTag2Field::Publisher2,        "edtBPublisher2",         TBoxKind::Line,  ExtraPage,        0, 0, "chkPublisher2"},
    {TTag2Field::Encoder2,          "edtBEncoder2",           TBoxKind::Line,  ExtraPage,        1, 0, "chkEncoder2"},
    {TTag2Field::Copyright2,        "edtBCopyright2",         TBoxKind::Line,  ExtraPage,        2, 0, "chkCopyright2"},
    {TTag2Field::CopyrightInfo2,    "edtBCopyrightInfo2",     TBoxKind::Line,  ExtraPage,        3, 0, "chkCopyrightInfo2"},
    {TTag2Field::CommercialInfo2,   "edtBCommericialInfo2",   TBoxKind::Line,  ExtraPage,        0, 1, "chkCommericialInfo2"},
    {TTag2Field::RadioStationName2, "edtBRadioStationName2",  TBoxKind::Line,  ExtraPage,        1, 1, "chkRadioStationName2"},
    {TTag2Field::FileWebpage2,      "edtBFileWebpage2",       TBoxKind::Line,  ExtraPage,        2, 1, "chkFileWebpage"},
    {TTag2Field::ArtistWebpage2,    "edtBArtistWebpage2",     TBoxKind::Line,  ExtraPage,        3, 1, "chkArtistWebpage"},
};
// clang-format on

// The items of the drop-down buttons' menus: the row whose button opens the
// menu, and what each item puts into that row.
enum class TMenuEffect { FileName, SmartFileName, TrackNumbering, TrackFixed, LyricFile };
// Each item names its row by field; RowOf finds that row, and the static assert below checks at
// compile time that the row has a drop-down button to hold the menu.
struct TMenuItem {
  TPageField Field;
  const char* Name;
  const char* Caption;
  TMenuEffect Effect;
};
// clang-format off
constexpr TMenuItem kMenuItems[] = {
    {TTag1Field::Title,  "barBTitleUseFileName",                "文件名作为歌名(&F)",             TMenuEffect::FileName},
    {TTag1Field::Title,  "barBTitleUseFileNameWithoutDigital",  "智能使用文件名作为歌名(&D)",     TMenuEffect::SmartFileName},
    {TTag2Field::Title2, "barBTitle2UseFileName",               "文件名作为歌名(&F)",             TMenuEffect::FileName},
    {TTag2Field::Title2, "barBTitle2UseFileNameWithoutDigital", "智能使用文件名作为歌名(&D)",     TMenuEffect::SmartFileName},
    {TTag2Field::Track2, "barBTrack2AutoInc",                   "音轨自动递增(&I)",               TMenuEffect::TrackNumbering},
    {TTag2Field::Track2, "barBTrack2Fix",                       "音轨统一为固定值(&F)",           TMenuEffect::TrackFixed},
    {TTag2Field::Lyric2, "barBLyric2SameName",                  "文件名同名文件作为歌词文件(&R)", TMenuEffect::LyricFile},
};
// clang-format on

// The index of the row of the field in kBatchRows.
constexpr size_t RowOf(TPageField field) {
  // A linear search over the table; a field that is not in the table gives the table's size, which
  // MenuItemsHaveButtons counts as a failure.
  for (size_t i = 0; i < std::size(kBatchRows); ++i)
    if (kBatchRows[i].Field == field) return i;
  return std::size(kBatchRows);
}

// Every menu item belongs to a row with a drop-down button.
constexpr bool MenuItemsHaveButtons() {
  for (const TMenuItem& item : kMenuItems)
    if (RowOf(item.Field) == std::size(kBatchRows) || !kBatchRows[RowOf(item.Field)].MenuButton)
      return false;
  return true;
}
// Without this check, a menu item for a row with no button would reach InitBatchEditorPage, which
// looks the button up by name and adds to its menu.
static_assert(MenuItemsHaveButtons(), "a menu item's row must have a drop-down button");

// A row's check box and the drop-down button that stands for its caption,
// side by side and centred on one line.
QWidget* CheckWithButton(QCheckBox* check, QToolButton* button) {
  // Made without a parent; the grid that receives it takes ownership.
  auto* pair = new QWidget;
  auto* layout = new QHBoxLayout(pair);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(check, 0, Qt::AlignVCenter);
  layout->addWidget(button, 0, Qt::AlignVCenter);
  // The stretch keeps the pair at the left of its cell instead of spreading the two apart.
  layout->addStretch(1);
  return pair;
}

}  // namespace

std::span<const TFieldRow> TBatchEditorPage::Rows() {
  return kBatchRows;
}

// ---- Building the page --------------------------------------------------------------

TBatchEditorPage::TBatchEditorPage(TDialogs& dialogs, TRunLinks links, QWidget* parent)
    : QWidget(parent), FDialogs(dialogs), FLinks(std::move(links)) {
  setObjectName("UltraTagEditorPage");
  // Sized before the sides are built, because the builders fill FRows by each row's index in
  // kBatchRows.
  FRows.resize(std::size(kBatchRows));
  auto* left = new QWidget;
  auto* right = new QWidget;
  CreateID3v1Side(left);
  CreateID3v2Side(right);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(left);
  // Only the ID3v2 side takes extra width; the ID3v1 side keeps the fixed widths of its boxes.
  layout->addWidget(right, 1);

  // Each row check is wired to both updates, and each update acts only on the rows of its own
  // side, so any toggle re-evaluates both sides.
  for (const TRowControls& row : FRows) {
    connect(row.Check, &QCheckBox::toggled, this, &TBatchEditorPage::UpdateBatchID3v1Editing);
    connect(row.Check, &QCheckBox::toggled, this, &TBatchEditorPage::UpdateBatchID3v2Editing);
  }
  // These three checks exist only once both sides are built, so they are connected here, after the
  // builders.
  for (QCheckBox* check : {chkBID3v1, chkBID3v2, chkCover}) {
    connect(check, &QCheckBox::toggled, this, &TBatchEditorPage::UpdateBatchID3v1Editing);
    connect(check, &QCheckBox::toggled, this, &TBatchEditorPage::UpdateBatchID3v2Editing);
  }
  connect(btnBatch, &QPushButton::clicked, this, &TBatchEditorPage::btnBatchClick);
  connect(btnBBrowse, &QPushButton::clicked, this, &TBatchEditorPage::btnBBrowseClick);
  connect(btnBClear, &QPushButton::clicked, this, &TBatchEditorPage::btnBClearClick);
}

void TBatchEditorPage::CreateID3v1Side(QWidget* host) {
  chkBID3v1 = Named<QCheckBox>("chkBID3v1");
  grpBID3v1 = Named<QGroupBox>("grpBID3v1");
  auto* grid = new QGridLayout(grpBID3v1);
  grid->setContentsMargins(6, 4, 6, 4);
  grid->setVerticalSpacing(3);
  // Made in reading order, which is the order Tab goes through them.
  for (size_t i : ReadingOrder(kBatchRows, ID3v1Side)) {
    const TFieldRow& r = kBatchRows[i];
    FRows[i].Check = Named<QCheckBox>(r.Check);
    FRows[i].Box = MakeFieldBox(r);
    // The fixed 150-pixel width keeps all the ID3v1 boxes aligned in grid column 2.
    FRows[i].Box->setFixedWidth(150);
    if (r.MenuButton) {
      // A row with a drop-down button puts the pair, check then button, across the two caption
      // columns; other rows put the check alone there.
      grid->addWidget(
          CheckWithButton(FRows[i].Check, CreateMenuButton(r.MenuButton, FRows[i].Check)), r.Row, 0,
          1, 2);
    } else {
      grid->addWidget(FRows[i].Check, r.Row, 0, 1, 2);
    }
    grid->addWidget(FRows[i].Box, r.Row, 2);
  }
  // An empty stretching row after the last one keeps the rows packed at the top of the group.
  grid->setRowStretch(static_cast<int>(grid->rowCount()), 1);
  auto* layout = new QVBoxLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(3);
  layout->addWidget(chkBID3v1);
  layout->addWidget(grpBID3v1, 1);
}

void TBatchEditorPage::CreateID3v2Side(QWidget* host) {
  chkBID3v2 = Named<QCheckBox>("chkBID3v2");
  grpBID3v2 = Named<QGroupBox>("grpBID3v2");
  FBatchPages = Named<QTabWidget>("BatchPages");
  ShowAllTabs(*FBatchPages);
  // The field pages are added in place order and the cover page last; the tabs stay uncaptioned
  // until InitBatchEditorPage.
  for (int page = GeneralPage; page < CoverPage; ++page) FPages.push_back(CreateFieldPage(page));
  FPages.push_back(CreateCoverPage());
  for (QWidget* page : FPages) FBatchPages->addTab(page, QString());
  auto* group = new QVBoxLayout(grpBID3v2);
  group->setContentsMargins(6, 4, 6, 6);
  group->addWidget(FBatchPages);
  auto* layout = new QVBoxLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(3);
  // The run button stands at the top right, beside the ID3v2 side's check box.
  btnBatch = Named<QPushButton>("btnBatch");
  auto* top = new QHBoxLayout;
  top->addWidget(chkBID3v2);
  top->addStretch(1);
  top->addWidget(btnBatch);
  layout->addLayout(top);
  layout->addWidget(grpBID3v2, 1);
}

QWidget* TBatchEditorPage::CreateFieldPage(int page) {
  auto* widget = Named<QWidget>(kBatchPageNames[page]);
  auto* grid = new QGridLayout(widget);
  grid->setContentsMargins(6, 6, 6, 6);
  grid->setVerticalSpacing(3);
  bool memo = false;
  for (size_t i : ReadingOrder(kBatchRows, static_cast<TFieldPlace>(page))) {
    const TFieldRow& r = kBatchRows[i];
    // Each table column takes three grid columns, two for the caption and one for the box, so
    // table column 0 puts its box in grid column 2 and table column 1 in grid column 5.
    const int column = 3 * r.Column;
    FRows[i].Check = Named<QCheckBox>(r.Check);
    if (r.MenuButton) {
      // Beside a memo the pair stands at the top, side by side.
      grid->addWidget(
          CheckWithButton(FRows[i].Check, CreateMenuButton(r.MenuButton, FRows[i].Check)), r.Row,
          column, 1, 2, r.Kind == TBoxKind::Memo ? Qt::AlignTop : Qt::Alignment());
    } else {
      grid->addWidget(FRows[i].Check, r.Row, column, 1, 2,
                      r.Kind == TBoxKind::Memo ? Qt::AlignTop : Qt::Alignment());
    }
    // The track row has no single box: its controls span grid columns 2 to 5, and FRows keeps a
    // null Box for it, which the enabling and collecting code test for.
    if (r.Kind == TBoxKind::Track) {
      grid->addWidget(CreateTrackControls(), r.Row, column + 2, 1, 4);
      continue;
    }
    FRows[i].Box = MakeFieldBox(r);
    grid->addWidget(FRows[i].Box, r.Row, column + 2);
    memo = memo || r.Kind == TBoxKind::Memo;
  }
  // The first box column takes three parts of any extra width; on pages without a memo the second
  // box column takes two.
  grid->setColumnStretch(2, 3);
  // Pages with a memo get no closing stretch row, so no empty row competes with the memo for
  // height.
  if (!memo) {
    grid->setColumnStretch(5, 2);
    grid->setRowStretch(grid->rowCount(), 1);
  }
  return widget;
}

QWidget* TBatchEditorPage::CreateTrackControls() {
  auto* host = new QWidget;
  lblBTrack2From = Named<QLabel>("lblBTrack2From");
  edtBTrack2From = Named<QSpinBox>("edtBTrack2From");
  lblBTrack2Add = Named<QLabel>("lblBTrack2Add");
  edtBTrack2Add = Named<QSpinBox>("edtBTrack2Add");
  lblBTrack2Format = Named<QLabel>("lblBTrack2Format");
  cbbBTrack2Format = Named<QComboBox>("cbbBTrack2Format");
  // The fixed-value edit shares the row with the numbering controls, and SetTrackNumbering shows
  // one or the other.
  edtBTrack2Fix = MakeTrackEdit("edtBTrack2Fix");
  for (QSpinBox* spin : {edtBTrack2From, edtBTrack2Add}) {
    // The arrows are hidden so the 52-pixel boxes show only the number.
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spin->setFixedWidth(52);
  }
  edtBTrack2Fix->setFixedWidth(60);
  auto* layout = new QHBoxLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  for (QWidget* w :
       std::initializer_list<QWidget*>{lblBTrack2From, edtBTrack2From, lblBTrack2Add, edtBTrack2Add,
                                       lblBTrack2Format, cbbBTrack2Format, edtBTrack2Fix})
    layout->addWidget(w);
  layout->addStretch(1);
  return host;
}

QWidget* TBatchEditorPage::CreateCoverPage() {
  auto* widget = Named<QWidget>(kBatchPageNames[CoverPage]);
  chkCover = Named<QCheckBox>("chkCover");
  // Made without a parent until the layout below adopts it into the page.
  BCoverImage = new TCoverImage;
  BCoverImage->setObjectName("BCoverImage");
  btnBBrowse = Named<QPushButton>("btnBBrowse");
  btnBClear = Named<QPushButton>("btnBClear");
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(chkCover);
  buttons->addWidget(btnBBrowse);
  buttons->addWidget(btnBClear);
  buttons->addStretch(1);
  auto* layout = new QHBoxLayout(widget);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(BCoverImage, 1);
  layout->addLayout(buttons);
  return widget;
}

// A drop-down button standing for a row's caption: its main part toggles the
// row's check box, its arrow (or Alt+Down) opens the menu of computed values.
QToolButton* TBatchEditorPage::CreateMenuButton(const char* name, QCheckBox* check) {
  auto* button = Named<TDropDownButton>(name);
  // The menu is a child of the button and starts empty; InitBatchEditorPage fills it from
  // kMenuItems.
  auto* menu = new QMenu(button);
  button->setMenu(menu);
  connect(button, &QToolButton::clicked, check, &QCheckBox::toggle);
  // Remembered so that InitBatchEditorPage can caption the buttons and reset their menus.
  FMenuButtons.push_back(button);
  return button;
}

// ---- Start-up and enabling --------------------------------------------------------------

void TBatchEditorPage::InitBatchEditorPage() {
  chkBID3v1->setText(QStringLiteral("删除ID3v&1"));
  chkBID3v2->setText(QStringLiteral("删除ID3v&2"));
  grpBID3v1->setTitle(QStringLiteral("ID3v1标签"));
  grpBID3v2->setTitle(QStringLiteral("ID3v2标签"));
  // Tab i takes caption i of kTag2PageCaptions, so that array must hold at least as many captions
  // as there are pages, in tab order.
  for (size_t i = 0; i < FPages.size(); ++i)
    FBatchPages->setTabText(static_cast<int>(i), QString::fromUtf8(kTag2PageCaptions[i]));
  btnBatch->setText(QStringLiteral("批处理(&B)"));
  for (size_t i = 0; i < FRows.size(); ++i) {
    const TFieldRow& r = kBatchRows[i];
    const QString caption = FieldCaption(r.Field);
    // A row whose caption is its drop-down button shows the caption there only.
    FRows[i].Check->setText(r.MenuButton ? QString() : caption);
    // The accessible name keeps the caption for screen readers even when the check itself shows no
    // text.
    FRows[i].Check->setAccessibleName(caption);
    // Any row whose box is a combo box gets the genre list.
    if (auto* combo = qobject_cast<QComboBox*>(FRows[i].Box)) FillGenreBox(*combo);
  }
  for (QToolButton* button : FMenuButtons) {
    for (const TFieldRow& r : kBatchRows)
      if (r.MenuButton && button->objectName() == r.MenuButton)
        button->setText(FieldCaption(r.Field));
    // The menus are emptied before the items below are added, so calling this again does not
    // double them.
    button->menu()->clear();
  }
  for (const TMenuItem& item : kMenuItems) {
    const size_t index = RowOf(item.Field);
    // The static assert above ensures this row has a button name; the button is found among the
    // page's children under that name.
    auto* button = findChild<QToolButton*>(kBatchRows[index].MenuButton);
    QAction* action = button->menu()->addAction(QString::fromUtf8(item.Caption));
    action->setObjectName(item.Name);
    QCheckBox* check = FRows[index].Check;
    QWidget* box = FRows[index].Box;
    // The item is copied into the lambda and the check and box pointers are fixed now, so a later
    // trigger needs no table lookup; ticking the check first makes sure the row takes part in the
    // next run.
    connect(action, &QAction::triggered, this, [this, item, check, box] {
      check->setChecked(true);
      switch (item.Effect) {
        case TMenuEffect::FileName:
          // The box receives mask text rather than a name: %F for the plain file-name item and %f
          // for the smart one.
          SetBoxText(box, QStringLiteral("%F"));
          break;
        case TMenuEffect::SmartFileName:
          SetBoxText(box, QStringLiteral("%f"));
          break;
        case TMenuEffect::LyricFile:
          // The lyric item names a same-named .lrc file through the same %F mask.
          SetBoxText(box, QStringLiteral("%F.lrc"));
          break;
        case TMenuEffect::TrackNumbering:
          // The track items only switch which track controls are shown; the ticked check is what
          // makes the choice count.
          barBTrack2AutoIncClick();
          break;
        case TMenuEffect::TrackFixed:
          barBTrack2FixClick();
          break;
      }
    });
  }
  lblBTrack2From->setText(QStringLiteral("从"));
  lblBTrack2Add->setText(QStringLiteral("开始，每首歌递增"));
  lblBTrack2Format->setText(QStringLiteral("音轨格式"));
  // The starting number and the step both run from 1 to 9999.
  for (QSpinBox* spin : {edtBTrack2From, edtBTrack2Add}) spin->setRange(1, 9999);
  cbbBTrack2Format->clear();
  for (std::string_view format : TrackFormats)
    cbbBTrack2Format->addItem(
        QString::fromUtf8(format.data(), static_cast<qsizetype>(format.size())));
  // The first format is the default choice.
  cbbBTrack2Format->setCurrentIndex(0);
  chkCover->setText(QStringLiteral("封面(&V)"));
  btnBBrowse->setText(QStringLiteral("打开"));
  btnBClear->setText(QStringLiteral("清除"));
  // Numbering is shown first, then both sides' enabling is worked out so that the boxes start out
  // matching their checks.
  SetTrackNumbering(true);
  UpdateBatchID3v1Editing();
  UpdateBatchID3v2Editing();
}

void TBatchEditorPage::UpdateBatchID3v1Editing() {
  // Ticking "删除ID3v1" removes that tag, so its fields are locked; a box opens only when the tag
  // stays and its row is ticked.
  const bool on = !chkBID3v1->isChecked();
  for (size_t i = 0; i < FRows.size(); ++i) {
    if (kBatchRows[i].Place != ID3v1Side) continue;
    FRows[i].Check->setEnabled(on);
    FRows[i].Box->setEnabled(on && FRows[i].Check->isChecked());
  }
  // The title's drop-down button is the only one on this side.
  findChild<QToolButton*>("btnBTitle")->setEnabled(on);
}

void TBatchEditorPage::UpdateBatchID3v2Editing() {
  const bool on = !chkBID3v2->isChecked();
  for (size_t i = 0; i < FRows.size(); ++i) {
    if (kBatchRows[i].Place == ID3v1Side) continue;
    const bool ticked = on && FRows[i].Check->isChecked();
    FRows[i].Check->setEnabled(on);
    // A null Box marks the track row, whose seven controls all follow its check together.
    if (FRows[i].Box) {
      FRows[i].Box->setEnabled(ticked);
    } else {  // the track row's controls
      for (QWidget* w : std::initializer_list<QWidget*>{
               lblBTrack2From, edtBTrack2From, lblBTrack2Add, edtBTrack2Add, lblBTrack2Format,
               cbbBTrack2Format, edtBTrack2Fix})
        w->setEnabled(ticked);
    }
  }
  // The ID3v2 side's three drop-down buttons, found by name; they stay usable while their row is
  // unticked, since choosing a menu item ticks it.
  for (const char* name : {"btnBTrack2", "btnBTitle2", "btnBLyric2"})
    findChild<QToolButton*>(name)->setEnabled(on);
  chkCover->setEnabled(on);
  // The cover buttons follow the cover check the way the boxes follow their row checks.
  btnBBrowse->setEnabled(on && chkCover->isChecked());
  btnBClear->setEnabled(on && chkCover->isChecked());
}

// The track row shows either the numbering controls or the fixed value.
void TBatchEditorPage::SetTrackNumbering(bool numbering) {
  for (QWidget* w :
       std::initializer_list<QWidget*>{lblBTrack2From, edtBTrack2From, lblBTrack2Add, edtBTrack2Add,
                                       lblBTrack2Format, cbbBTrack2Format})
    w->setVisible(numbering);
  edtBTrack2Fix->setVisible(!numbering);
}

bool TBatchEditorPage::TrackNumberingShown() const {
  // isHidden reports what SetTrackNumbering asked for even while the page or window is off screen,
  // where isVisible would give false for both parts.
  return edtBTrack2Fix->isHidden();
}

void TBatchEditorPage::barBTrack2AutoIncClick() {
  SetTrackNumbering(true);
}

void TBatchEditorPage::barBTrack2FixClick() {
  SetTrackNumbering(false);
}

// ---- The run ---------------------------------------------------------------------------

TBatchSettings TBatchEditorPage::Settings() const {
  TBatchSettings settings;
  settings.RemoveID3v1 = chkBID3v1->isChecked();
  settings.RemoveID3v2 = chkBID3v2->isChecked();
  for (size_t i = 0; i < FRows.size(); ++i) {
    if (!FRows[i].Check->isChecked()) continue;
    const TTagField field = kBatchRows[i].Field.TagField();
    if (kBatchRows[i].Kind != TBoxKind::Track) {
      // Values are taken as the box shows them, masks included, and converted to UTF-8 bytes.
      settings.Fields.push_back({field, BoxText(FRows[i].Box).toStdString()});
    } else if (TrackNumberingShown()) {
      settings.TrackNumbering = TTrackNumbering{edtBTrack2From->value(), edtBTrack2Add->value(),
                                                cbbBTrack2Format->currentText().toStdString()};
    } else {
      settings.Fields.push_back({field, edtBTrack2Fix->text().toStdString()});
    }
  }
  // The cover goes in as one more field carrying the chosen file's path, which is empty after the
  // clear button.
  if (chkCover->isChecked()) settings.Fields.push_back({CoverField(), FBatchCoverFile});
  return settings;
}

void TBatchEditorPage::btnBatchClick() {
  // With no file checked, the user is asked whether to check them all; declining ends the click
  // here without a run.
  if (FLinks.CheckedCount() == 0) {
    if (!FDialogs.AskSelectAll(this)) return;
    FLinks.CheckAll();
  }
  // Read once before the run, so every file gets the same values.
  const TBatchSettings settings = Settings();
  const TRunReport report = FLinks.RunOverCheckedRows(
      [&](TMp3& record, size_t position, std::vector<TRunNote>& notes, TReplaceGroup& group) {
        // The file's position in the run is passed on together with its notes and group.
        ApplyBatch(record, settings, position, notes, &group);
      });
  // ShowFocusedFile runs through RunGuarded with the page's dialogs, and then the summary lists
  // the files that could not be fully processed.
  RunGuarded(FDialogs, this, [&] { FLinks.ShowFocusedFile(); });
  ShowRunSummary(FDialogs, this, report, QStringLiteral("以下文件未能全部处理："));
}

// ---- The cover -------------------------------------------------------------------------

void TBatchEditorPage::btnBBrowseClick() {
  const std::optional<TChosenCover> cover = BrowseCover(FDialogs, this);
  // Cancelling the browse leaves the earlier cover as it was.
  if (!cover) return;
  // The path is kept for the run; the bytes only feed the preview picture.
  FBatchCoverFile = cover->Path;
  BCoverImage->LoadPicture(cover->Bytes);
}

void TBatchEditorPage::btnBClearClick() {
  // The path for the run and the preview are cleared together.
  FBatchCoverFile.clear();
  BCoverImage->Clear();
}
