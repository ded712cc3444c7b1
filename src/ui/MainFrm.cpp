#include "ui/MainFrm.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "ui/AboutFrm.h"
#include "ui/AppUtils.h"
#include "ui/AudioPreview.h"
#include "ui/BatchEditorFrm.h"
#include "ui/DialogUtils.h"
#include "ui/EncodingRepairer.h"
#include "ui/ErrorUtils.h"
#include "ui/FileRenamerFrm.h"
#include "ui/FormUtils.h"
#include "ui/ListFiller.h"
#include "ui/MainSplitter.h"
#include "ui/Mp3ListModel.h"
#include "ui/PageMnemonics.h"
#include "ui/SingleEditorFrm.h"
#include "ui/WaitingFrm.h"
#include "util/Playlist.h"

namespace {

const QString kAskExit = QStringLiteral("您确认要退出吗？");
const QString kAskClearList = QStringLiteral("您确认要清空列表吗？");
const QString kNotExported = QStringLiteral("播放列表未导出。");
const QString kNoBrowser =
    QStringLiteral("无法打开浏览器。帮助页面是这个文件，请用浏览器打开它：\n%1");
const QString kNoHelpPage = QStringLiteral("找不到帮助页面，它应当是这个文件：\n%1");
const QString kNoMailProgram = QStringLiteral("无法打开邮件程序。请把您的问题和建议写信到：\n%1");
// How long a note stays in the status bar.
constexpr int kStatusNoteMs = 10000;
// How often (ms) a run over the checked rows lets the window paint and take input.
constexpr qint64 kRunEventsEveryMs = 30;

// The menus of the menu bar, in their order, with their names and captions.
enum TMenuBarMenu : int { FileMenu, EditMenu, ExportMenu, HelpMenu };
struct TMenuRow {
  const char* Name;
  const char* Caption;
};
constexpr TMenuRow kMenus[] = {
    {"barFile", "文件(&F)"},
    {"barEdit", "编辑(&E)"},
    {"barExport", "导出(&X)"},
    {"barHelp", "帮助(&H)"},
};

// Where an action stands on the tool bar, besides a group number of its own:
// not there, or in the menu of the arrow of the last button before it.
constexpr int kNotOnToolBar = 0;
constexpr int kInButtonMenu = -1;

// One command of the window: its action's name, picture (none: its menu entry
// shows none), caption, shortcut key (0: none; one that works wherever the
// focus is in the window) and handler; where it stands: its menu and its group
// there, and its group on the tool bar (a separator stands between groups);
// and whether it changes the rows, so that it is disabled while a run over
// the checked rows relies on them. A new command is one row here and its
// handler.
struct TActionRow {
  const char* Name;
  std::optional<TActionPicture> Picture;
  const char* Caption;
  int Key;
  void (TMainForm::*Handler)();
  TMenuBarMenu Menu;
  int MenuGroup;
  int ToolGroup;
  bool ChangesRows;
};

// clang-format off
constexpr TActionRow kActions[] = {
//   Name                 Picture                        Caption                      Key         Handler                               Menu        MenuGroup ToolGroup      ChangesRows
    {"AddFileAction",     TActionPicture::AddFile,       "添加文件(&F)",              0,          &TMainForm::AddFileActionExecute,     FileMenu,   1,        1,             true},
    {"AddDirAction",      TActionPicture::AddFolder,     "添加目录(&D)",              0,          &TMainForm::AddDirActionExecute,      FileMenu,   1,        kInButtonMenu, true},
    {"AddDirTreeAction",  TActionPicture::AddFolderTree, "添加目录(含子目录)(&S)",    0,          &TMainForm::AddDirTreeActionExecute,  FileMenu,   1,        kInButtonMenu, true},
    {"AddListAction",     TActionPicture::AddPlaylist,   "添加Mp3列表文件&m3u",       0,          &TMainForm::AddListActionExecute,     FileMenu,   1,        kInButtonMenu, true},
    {"RemoveFileAction",  TActionPicture::Remove,        "删除文件(&R)",              0,          &TMainForm::RemoveFileActionExecute,  FileMenu,   2,        2,             true},
    {"ClearListAction",   TActionPicture::Clear,         "清空(&C)",                  0,          &TMainForm::ClearListActionExecute,   FileMenu,   2,        2,             true},
    {"ExitAction",        std::nullopt,                  "退出(&X)",                  0,          &TMainForm::ExitActionExecute,        FileMenu,   3,        kNotOnToolBar, false},
    {"CheckAllAction",    TActionPicture::CheckAll,      "全选(&A)",                  0,          &TMainForm::CheckAllActionExecute,    EditMenu,   1,        3,             false},
    {"CheckInvertAction", TActionPicture::CheckInvert,   "反选(&I)",                  0,          &TMainForm::CheckInvertActionExecute, EditMenu,   1,        3,             false},
    {"CheckCancelAction", TActionPicture::CheckNone,     "全不选(&C)",                0,          &TMainForm::CheckCancelActionExecute, EditMenu,   1,        3,             false},
    {"PlayAction",        TActionPicture::Play,          "试听(&P)",                  0,          &TMainForm::PlayActionExecute,        EditMenu,   2,        4,             false},
    {"RepairEncodingAction", TActionPicture::RepairText, "修复编码(&E)…",            0,          &TMainForm::RepairEncodingActionExecute, EditMenu, 3,      6,             true},
    {"UndoRepairAction",  TActionPicture::UndoRepair,    "撤销上次编码修复(&U)",      0,          &TMainForm::UndoRepairActionExecute,  EditMenu,   3,        kNotOnToolBar, true},
    {"ExportListAction",  TActionPicture::Export,        "导出成Mp3列表文件m3u (&E)", 0,          &TMainForm::ExportListActionExecute,  ExportMenu, 1,        5,             false},
    {"HomePageAction",    TActionPicture::Help,          "在线帮助(&P)",              Qt::Key_F1, &TMainForm::HomePageActionExecute,    HelpMenu,   1,        kNotOnToolBar, false},
    {"SupportAction",     std::nullopt,                  "支持与建议(&S)",            0,          &TMainForm::SupportActionExecute,     HelpMenu,   1,        kNotOnToolBar, false},
    {"AboutAction",       std::nullopt,                  "关于(&A)...",               0,          &TMainForm::AboutActionExecute,       HelpMenu,   2,        kNotOnToolBar, false},
};
// clang-format on

// A menu of a tool-bar button's arrow follows its button.
constexpr bool ButtonMenusFollowButtons() {
  for (const TActionRow& row : kActions) {
    if (row.ToolGroup == kInButtonMenu) return false;
    if (row.ToolGroup != kNotOnToolBar) return true;
  }
  return true;
}
static_assert(ButtonMenusFollowButtons(), "the first action on the tool bar must be a button");

// Dropped files are always taken as a copy, whatever the source proposes: a
// file manager deletes the originals after a move (Shift held while dragging).
void AcceptAsCopy(QDropEvent* event) {
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

}  // namespace

template <typename F>
void TMainForm::Guarded(F&& command) {
  FNotExported = false;
  try {
    command();
  } catch (const TAddingStopped&) {
  } catch (...) {
    QString message = ErrorMessage(std::current_exception());
    if (FNotExported) message += QStringLiteral("\n") + kNotExported;
    FDialogs.ShowError(this, message);
  }
  FNotExported = false;
}

// ---- FormCreate / FormDestroy ----------------------------------------------

TMainForm::TMainForm(TDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), FDialogs(dialogs), FMp3Cache(FCovers) {
  setObjectName("MainForm");
  setAcceptDrops(true);
  SetFormFont(*this);
  CreateActions();
  CreateMenus();
  CreateToolBar();
  CreateWorkArea();
  CreateStatusBar();
  SetUITexts();
  new TPageMnemonics(*this, *FMainPages);
  FFileRenamerPage->InitFileRenamerPage();
  FMp3TagEditorPage->InitSingleEditorPage();
  FUltraTagEditorPage->InitBatchEditorPage();
  MainPagesPageChanging(FMainPages->currentIndex());
  FConfigManager.LoadColumnWidths(kMp3ListSection, *FMp3List->horizontalHeader(),
                                  Mp3ListColumnNames(), FMp3List->DesignColumnWidths());
  PlaceWindow();
}

TMainForm::~TMainForm() {
  FPreview->Release();
  FConfigManager.SaveColumnWidths(kMp3ListSection, *FMp3List->horizontalHeader(),
                                  Mp3ListColumnNames());
  FConfigManager.SaveWindowPlace(kMainFormSection,
                                 {isMaximized() ? normalGeometry() : geometry(), isMaximized(),
                                  FSplitter->PagesHeight(), FSplitter->PagesClosed()});
}

// ---- The frame: actions, menus, tool bar ----------------------------------------

void TMainForm::CreateActions() {
  for (const TActionRow& row : kActions) {
    auto* action = new QAction(this);
    action->setObjectName(row.Name);
    if (row.Picture) action->setIcon(ActionIcon(*row.Picture));
    if (row.Key) {
      action->setShortcut(QKeySequence(row.Key));
      addAction(action);  // the key works wherever the focus is in the window
    }
    const auto handler = row.Handler;
    connect(action, &QAction::triggered, this,
            [this, handler] { Guarded([&] { (this->*handler)(); }); });
    FActions.push_back(action);
  }
}

QAction& TMainForm::Action(const char* name) const {
  for (size_t i = 0; i < std::size(kActions); ++i)
    if (std::string_view(kActions[i].Name) == name) return *FActions[i];
  throw std::logic_error(std::string("the window has no action ") + name);
}

void TMainForm::CreateMenus() {
  for (const TMenuRow& row : kMenus) {
    QMenu* menu = menuBar()->addMenu(QString());
    menu->setObjectName(row.Name);
    FMenus.push_back(menu);
  }
  std::vector<int> groups(std::size(kMenus), 0);  // the group each menu ends with
  for (size_t i = 0; i < std::size(kActions); ++i) {
    const TActionRow& row = kActions[i];
    QMenu* menu = FMenus[row.Menu];
    int& group = groups[row.Menu];
    if (group != 0 && group != row.MenuGroup) menu->addSeparator();
    group = row.MenuGroup;
    menu->addAction(FActions[i]);
  }
}

void TMainForm::CreateToolBar() {
  QToolBar* bar = addToolBar(QString());
  bar->setObjectName("barTools");
  bar->setIconSize(QSize(32, 32));
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->toggleViewAction()->setVisible(false);
  int group = 0;              // the group the bar ends with
  QAction* button = nullptr;  // the last button placed
  QMenu* buttonMenu = nullptr;
  for (size_t i = 0; i < std::size(kActions); ++i) {
    const TActionRow& row = kActions[i];
    if (row.ToolGroup == kNotOnToolBar) continue;
    if (row.ToolGroup == kInButtonMenu) {
      if (!buttonMenu) {
        // The button's arrow opens the menu; the button itself does its own command.
        buttonMenu = new QMenu(this);
        buttonMenu->setObjectName(QString(button->objectName()).replace("Action", "Menu"));
        auto* tool = qobject_cast<QToolButton*>(bar->widgetForAction(button));
        tool->setMenu(buttonMenu);
        tool->setPopupMode(QToolButton::MenuButtonPopup);
      }
      buttonMenu->addAction(FActions[i]);
      continue;
    }
    if (group != 0 && group != row.ToolGroup) bar->addSeparator();
    group = row.ToolGroup;
    button = FActions[i];
    buttonMenu = nullptr;
    bar->addAction(button);
  }
}

void TMainForm::SetUITexts() {
  setWindowTitle(ApplicationTitle());
  for (size_t i = 0; i < std::size(kMenus); ++i)
    FMenus[i]->setTitle(QString::fromUtf8(kMenus[i].Caption));
  // Tooltips without the accelerator marks; the preview's says what it does now.
  for (size_t i = 0; i < std::size(kActions); ++i) {
    FActions[i]->setText(QString::fromUtf8(kActions[i].Caption));
    FActions[i]->setToolTip(PlainCaption(FActions[i]->text()));
  }
  FPreview->ShowState();
  FMainPages->setTabText(FMainPages->indexOf(FFileRenamerPage), QStringLiteral("文件重命名(&R)"));
  FMainPages->setTabText(FMainPages->indexOf(FMp3TagEditorPage),
                         QStringLiteral("单首歌曲信息(&M)"));
  FMainPages->setTabText(FMainPages->indexOf(FUltraTagEditorPage),
                         QStringLiteral("高级批处理(&T)"));
  // The list's header texts come from its model's column table.
}

void TMainForm::PlaceWindow() {
  // A client area of 869 x 500 under the menu bar (the tool bar and status bar
  // lie inside it), centred on the screen. The smallest size, 780 x 530,
  // counts the caption and frame, which the window manager adds outside the
  // window here; so it is kept from growing the window beyond its start size.
  const QSize start(869, 500 + menuBar()->sizeHint().height());
  setMinimumSize(QSize(780, 530).boundedTo(start));
  resize(start);
  if (const QScreen* s = screen())
    move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  // Where the user left it last time, as far as the screens allow now.
  const std::optional<TWindowPlace> place = FConfigManager.LoadWindowPlace(kMainFormSection);
  if (!place) return;
  QList<QRect> screens;
  if (const QScreen* primary = QGuiApplication::primaryScreen())
    screens << primary->availableGeometry();
  for (const QScreen* s : QGuiApplication::screens())
    if (s != QGuiApplication::primaryScreen()) screens << s->availableGeometry();
  setGeometry(RestoredPlace(place->Normal, minimumSize(), screens));
  if (place->Maximized) setWindowState(windowState() | Qt::WindowMaximized);
  FSplitter->SetPages(place->PagesHeight, place->PagesClosed);
}

QMenu* TMainForm::createPopupMenu() {
  return nullptr;
}

// ---- The work area: the list, its filler, the pages, the preview ------------------

void TMainForm::CreateWorkArea() {
  FModel = new TMp3ListModel(this);
  FMp3List = new TMp3ListView;
  FMp3List->setModel(FModel);
  // The header's arrow shows only while the rows are in its order.
  connect(FModel, &TMp3ListModel::SortOrderLost, FMp3List,
          [this] { FMp3List->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder); });
  FWaitingPanel = new TWaitingPanel(FMp3List);
  connect(FWaitingPanel, &TWaitingPanel::StopRequested, this, [this] { FStopRun = true; });

  TListFillerLinks filler;
  filler.CloseConfirmed = [this] { return FCloseConfirmed; };
  // Closing was confirmed during the run: close now that it is over.
  filler.RunEnded = [this] {
    if (FCloseConfirmed) QTimer::singleShot(0, this, &QWidget::close);
  };
  FListFiller =
      std::make_unique<TListFiller>(FMp3Cache, FCovers, *FModel, FDialogs, this, std::move(filler));

  FMainPages = new QTabWidget;
  FMainPages->setObjectName("MainPages");
  CreateRunPages();
  CreateSingleEditorPage();
  FMainPages->addTab(FFileRenamerPage, QString());
  FMainPages->addTab(FMp3TagEditorPage, QString());
  FMainPages->addTab(FUltraTagEditorPage, QString());
  FMainPages->setCurrentWidget(FMp3TagEditorPage);

  FSplitter = new TMainSplitter(FMp3List, FMainPages);
  setCentralWidget(FSplitter);
  connect(FMainPages, &QTabWidget::currentChanged, this, &TMainForm::MainPagesPageChanging);

  FPreview = std::make_unique<TAudioPreview>(FDialogs, this, Action("PlayAction"),
                                             TPreviewLinks{[this] { return FocusedPath(); }});
  CreateRepairer();
}

void TMainForm::CreateRepairer() {
  TRepairLinks links;
  links.CheckedPaths = [this] {
    std::vector<std::string> paths;
    for (int row = 0; row < FModel->rowCount(); ++row)
      if (FModel->CheckMark(row) == 1) paths.push_back(FModel->PathAt(row));
    return paths;
  };
  links.CheckAll = [this] { CheckAllActionExecute(); };
  links.SetRunning = [this](bool running) {
    FRunning = running;
    if (running) FStopRun = false;
    EnableListChanges(!running);
    if (!running && FCloseConfirmed && !FListFiller->Adding())
      QTimer::singleShot(0, this, &QWidget::close);
  };
  links.StopRequested = [this] { return FStopRun || FCloseConfirmed; };
  // The record read anew, so that the row and the editor show the file as written.
  links.FileChanged = [this](const std::string& path) {
    FMp3Cache.Forget(path);
    const int row = FModel->RowOfPath(path);
    if (row < 0) return;
    try {
      FModel->UpdateRow(row, GetMp3(path));
    } catch (const std::exception&) {
      // The file cannot be read now: its row keeps what it showed.
    }
  };
  links.ShowFocusedFile = [this] { ShowFocusedFile(); };
  FRepairer = std::make_unique<TEncodingRepairer>(FDialogs, this, *FWaitingPanel, std::move(links));
}

void TMainForm::CreateSingleEditorPage() {
  TSingleEditorLinks links;
  links.GetMp3 = [this](const std::string& path) -> TMp3& { return GetMp3(path); };
  links.FocusedPath = [this] { return FocusedPath(); };
  links.UpdateRowOf = [this](const TMp3& record) {
    if (const int row = FModel->RowOfPath(record.FileName()); row >= 0)
      FModel->UpdateRow(row, record);
  };
  links.ShowStatus = [this](const QString& text) { statusBar()->showMessage(text, kStatusNoteMs); };
  links.StopPreview = [this] { StopPreview(); };
  FMp3TagEditorPage = new TSingleEditorPage(FDialogs, std::move(links));

  // The editor follows the focused row: a click or a key in the list, a sort
  // that keeps it, a removal or a cleared list that takes it away.
  auto* selection = FMp3List->selectionModel();
  connect(selection, &QItemSelectionModel::selectionChanged, this,
          &TMainForm::FocusedRowMayHaveChanged);
  connect(FModel, &QAbstractItemModel::rowsRemoved, this, &TMainForm::FocusedRowMayHaveChanged,
          Qt::QueuedConnection);
  connect(FModel, &QAbstractItemModel::modelReset, this, &TMainForm::FocusedRowMayHaveChanged,
          Qt::QueuedConnection);
  connect(FModel, &QAbstractItemModel::dataChanged, this, &TMainForm::FocusedRowMayHaveChanged,
          Qt::QueuedConnection);
}

std::optional<std::string> TMainForm::FocusedPath() const {
  const int row = FMp3List->SelectedRow();
  if (row < 0) return std::nullopt;
  return FModel->PathAt(row);
}

void TMainForm::FocusedRowMayHaveChanged() {
  const std::string path = FocusedPath().value_or(std::string());
  if (path == FEditorPath && !path.empty()) return;
  // While the question below is open, or its row is being focused again, the
  // list's changes wait.
  if (FAskingToLeaveEditor || FRefocusingEditorRow) return;
  // Typed work in the editor is written or dropped first, as the user says.
  FAskingToLeaveEditor = true;
  const bool leave = FMp3TagEditorPage->ConfirmLeave();
  FAskingToLeaveEditor = false;
  if (!leave && FModel->RowOfPath(FEditorPath) >= 0) {
    // 取消: the editor's row is focused again, once the list has finished
    // the change it is making (a key press or a click may still select).
    FRefocusingEditorRow = true;
    QTimer::singleShot(0, this, [this] {
      FRefocusingEditorRow = false;
      if (const int row = FModel->RowOfPath(FEditorPath); row >= 0) FMp3List->selectRow(row);
      FocusedRowMayHaveChanged();
    });
    return;
  }
  const bool wasEmpty = FEditorPath.empty();
  FEditorPath = path;
  if (path.empty() && wasEmpty) return;
  FMp3TagEditorPage->Mp3ListFocusedNodeChanged();
}

void TMainForm::ShowFocusedFile() {
  FMp3TagEditorPage->ShowFocusedFile();
}

void TMainForm::MainPagesPageChanging(int index) {
  FMp3TagEditorPage->SinglePages()->setEnabled(FMainPages->widget(index) == FMp3TagEditorPage);
  FUltraTagEditorPage->BatchPages()->setEnabled(FMainPages->widget(index) == FUltraTagEditorPage);
}

// ---- Runs over the checked rows ------------------------------------------------

void TMainForm::CreateRunPages() {
  TRunLinks links;
  links.CheckedCount = [this] { return CheckedCount(); };
  links.CheckAll = [this] { CheckAllActionExecute(); };
  // A run changes the files and reloads the editor: typed work in it is
  // written or dropped first, as the user says; 取消 calls the run off and
  // leaves the editor as it is.
  links.RunOverCheckedRows = [this](const TRowWork& work) -> TRunReport {
    FRunCalledOff = !FMp3TagEditorPage->ConfirmLeave();
    if (FRunCalledOff) return {};
    return RunOverCheckedRows(work);
  };
  links.ShowFocusedFile = [this] {
    if (!std::exchange(FRunCalledOff, false)) ShowFocusedFile();
  };
  FFileRenamerPage = new TFileRenamerPage(FDialogs, links);
  FUltraTagEditorPage = new TBatchEditorPage(FDialogs, links);
}

int TMainForm::CheckedCount() const {
  return FModel->CheckedCount();
}

// Marks a run over the checked rows: the waiting panel shows and the commands
// that change the list are disabled until it ends, however it ends.
class TMainForm::TCheckedRun {
 public:
  TCheckedRun(TMainForm& form, int total) : FForm(form) {
    FForm.FRunning = true;
    FForm.FStopRun = false;
    FForm.EnableListChanges(false);
    FForm.FWaitingPanel->ShowWaiting(total);
  }
  ~TCheckedRun() {
    FForm.FWaitingPanel->HideWaiting();
    FForm.EnableListChanges(true);
    FForm.FRunning = false;
    if (FForm.FCloseConfirmed && !FForm.FListFiller->Adding())
      QTimer::singleShot(0, &FForm, &QWidget::close);
  }
  TCheckedRun(const TCheckedRun&) = delete;
  TCheckedRun& operator=(const TCheckedRun&) = delete;

 private:
  TMainForm& FForm;
};

TRunReport TMainForm::RunOverCheckedRows(const TRowWork& work) {
  // The run's files are the rows checked when it starts. Nothing moves a row
  // while it runs (what would is disabled), so a file's position is its row.
  std::vector<TRecordRun::TItem> items;
  for (int row = 0; row < FModel->rowCount(); ++row)
    if (FModel->CheckMark(row) == 1)
      items.push_back({FModel->PathAt(row), static_cast<size_t>(row)});
  const int total = static_cast<int>(items.size());
  TCheckedRun running(*this, total);
  QElapsedTimer sinceEvents;
  sinceEvents.start();
  TRecordRun::TLinks links;
  // Each file is counted, and its row shown anew, as soon as its work is
  // done; the window paints and takes input (Esc) a few dozen times a
  // second rather than after every file, which would cost more than the
  // work.
  links.FileDone = [&](const TFileOutcome& outcome, const TMp3* record, size_t done) {
    if (record) FModel->UpdateRow(static_cast<int>(outcome.Position), *record);
    FWaitingPanel->ShowProgress(static_cast<int>(done), total);
    if (sinceEvents.elapsed() < kRunEventsEveryMs) return;
    QCoreApplication::processEvents();
    sinceEvents.restart();
  };
  // A file whose new version could not be put in place: its row shows the
  // file as it is (the source has forgotten the record that held the new
  // version).
  links.FileFailed = [this](const TFileOutcome& outcome) {
    try {
      FModel->UpdateRow(static_cast<int>(outcome.Position), GetMp3(outcome.FileName));
    } catch (const std::exception&) {
      // The file cannot be read now: its row keeps what it showed.
    }
  };
  links.StopRequested = [this] { return FStopRun || FCloseConfirmed; };
  TCachedRecords records(FMp3Cache);
  TRecordRun run(records, std::move(links));
  run.Run(items, work);
  TRunReport report = run.Finish();
  FWaitingPanel->ShowProgress(static_cast<int>(report.Done()), total);
  return report;
}

void TMainForm::EnableListChanges(bool enable) {
  for (size_t i = 0; i < std::size(kActions); ++i)
    if (kActions[i].ChangesRows) FActions[i]->setEnabled(enable);
  FFileRenamerPage->RunButton()->setEnabled(enable);
  FUltraTagEditorPage->RunButton()->setEnabled(enable);
  FMp3List->horizontalHeader()->setSectionsClickable(enable);  // no sorting
}

void TMainForm::CreateStatusBar() {
  // No panels: one line of text with the row counts, kept up to date cheaply
  // (the model counts its checked rows as they change).
  FCounts = new QLabel;
  FCounts->setObjectName("lblCounts");
  statusBar()->addWidget(FCounts, 1);
  connect(FModel, &TMp3ListModel::CountsChanged, this, &TMainForm::ShowCounts);
  ShowCounts();
}

void TMainForm::ShowCounts() {
  FCounts->setText(FModel->rowCount() == 0 ? QString()
                                           : QStringLiteral("共 %1 个文件，已勾选 %2 个")
                                                 .arg(FModel->rowCount())
                                                 .arg(FModel->CheckedCount()));
}

// ---- The file list -----------------------------------------------------------

TMp3& TMainForm::GetMp3(const std::string& path) {
  return FMp3Cache.GetMp3(path);
}

void TMainForm::ExportM3U(const std::string& fileName) {
  std::vector<TPlaylistEntry> entries;
  entries.reserve(static_cast<size_t>(FModel->rowCount()));
  for (int row = 0; row < FModel->rowCount(); ++row) {
    const TMp3& record = GetMp3(FModel->PathAt(row));
    entries.push_back({record.Duration(), record.Artist(), record.Title(), record.FileName()});
  }
  WriteM3UFile(fileName, entries);
}

void TMainForm::WMDropFiles(const std::vector<std::string>& paths) {
  Guarded([&] { FListFiller->AddPaths(paths); });
}

// ---- Drag and drop -------------------------------------------------------------

// No drop is taken while a run over the checked rows relies on the rows.
void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls() && !FRunning) AcceptAsCopy(event);
}

void TMainForm::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls() && !FRunning) AcceptAsCopy(event);
}

void TMainForm::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths.push_back(ToFsPath(url.toLocalFile()));
  AcceptAsCopy(event);
  // Handled once the drop is over, so the file manager is not kept waiting.
  QTimer::singleShot(0, this, [this, paths] { WMDropFiles(paths); });
}

// ---- Commands ------------------------------------------------------------------

void TMainForm::AddFileActionExecute() {
  FListFiller->AddChosenFiles();
}

void TMainForm::AddDirActionExecute() {
  FListFiller->AddChosenFolder();
}

void TMainForm::AddDirTreeActionExecute() {
  FListFiller->AddChosenFolderTree();
}

void TMainForm::AddListActionExecute() {
  FListFiller->AddChosenPlaylists();
}

void TMainForm::RemoveFileActionExecute() {
  const int row = FMp3List->SelectedRow();
  // The editor's typed work goes with its row only as the user says.
  if (row >= 0 && FModel->PathAt(row) == FEditorPath && !FMp3TagEditorPage->ConfirmLeave()) return;
  FModel->RemoveRow(row);
}

void TMainForm::ClearListActionExecute() {
  if (FDialogs.AskYesNo(this, kAskClearList) && FMp3TagEditorPage->ConfirmLeave()) FModel->Clear();
}

void TMainForm::ExitActionExecute() {
  close();
}

void TMainForm::CheckAllActionExecute() {
  FModel->CheckAll();
}

void TMainForm::CheckInvertActionExecute() {
  FModel->InvertChecks();
}

void TMainForm::CheckCancelActionExecute() {
  FModel->CheckNone();
}

void TMainForm::ExportListActionExecute() {
  const auto file = FDialogs.SavePlaylistFile(this);
  if (!file) return;
  try {
    ExportM3U(ToFsPath(*file));
  } catch (...) {
    FNotExported = true;
    throw;
  }
}

void TMainForm::HomePageActionExecute() {
  // Without a browser the user is told where the page is, to open it himself.
  const QUrl page = HelpPageUrl();
  if (QDesktopServices::openUrl(page)) return;
  const QString path = QDir::toNativeSeparators(page.toLocalFile());
  FDialogs.ShowInfo(this,
                    (QFileInfo::exists(page.toLocalFile()) ? kNoBrowser : kNoHelpPage).arg(path));
}

void TMainForm::SupportActionExecute() {
  const QUrl mail = SupportMailUrl();
  if (!QDesktopServices::openUrl(mail)) FDialogs.ShowInfo(this, kNoMailProgram.arg(mail.path()));
}

void TMainForm::AboutActionExecute() {
  TAboutForm::ShowModal(this);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!FCloseConfirmed &&
      (!FDialogs.AskYesNo(nullptr, kAskExit) || !FMp3TagEditorPage->ConfirmLeave())) {
    event->ignore();
    return;
  }
  if (FListFiller->Adding() || FRunning) {
    FCloseConfirmed = true;  // the run stops at its next file and closes the window then
    event->ignore();
    return;
  }
  FCloseConfirmed = false;
  FPreview->Release();  // the preview ends with the window
  event->accept();
}

// ---- Audio preview -------------------------------------------------------------

void TMainForm::RepairEncodingActionExecute() {
  FRepairer->RepairChecked();
}

void TMainForm::UndoRepairActionExecute() {
  FRepairer->UndoLast();
}

void TMainForm::PlayActionExecute() {
  FPreview->Toggle();
}

void TMainForm::StopPreview() {
  FPreview->Stop();
}

bool TMainForm::Playing() const {
  return FPreview->Playing();
}
