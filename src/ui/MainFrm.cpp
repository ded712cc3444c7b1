#include "ui/MainFrm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <optional>

#include "player/cmxMP3.h"
#include "ui/AboutFrm.h"
#include "ui/AppUtils.h"
#include "ui/BatchEditorFrm.h"
#include "ui/DialogUtils.h"
#include "ui/ErrorUtils.h"
#include "ui/FileRenamerFrm.h"
#include "ui/FormUtils.h"
#include "ui/Mp3ListModel.h"
#include "ui/SingleEditorFrm.h"
#include "ui/WaitingFrm.h"
#include "util/FileUtils.h"
#include "util/Playlist.h"
#include "workflow/RecordReader.h"

namespace {

const QString kAskExit = QStringLiteral("您确认要退出吗？");
const QString kAskClearList = QStringLiteral("您确认要清空列表吗？");
const QString kPreviewUnavailable =
    QStringLiteral("试听功能暂时不可用，可能是播放设备工作不正常或已被占用");
const QString kNotExported = QStringLiteral("播放列表未导出。");
const QString kNotAPlaylist = QStringLiteral("%1 不是有效的M3U播放列表");
const QString kSelectTreeTitle = QStringLiteral("选择目录(含子目录)");

// Thrown inside a long run of adding files once the user has confirmed closing
// the window: the run stops quietly.
struct TAddingStopped {};

// The handle of the main splitter: a grip in the middle, an arrow pointing the
// way a click moves the page area, and a click (a press and release without
// dragging) that opens or closes the page area.
class TMainSplitterHandle : public QSplitterHandle {
 public:
  TMainSplitterHandle(Qt::Orientation orientation, TMainSplitter* parent)
      : QSplitterHandle(orientation, parent), FSplitter(parent) {
    setCursor(Qt::SplitVCursor);
  }

 protected:
  // The handle follows the mouse while dragged, so its own coordinates stay
  // the same under the mouse: the distance is measured on the screen. Once
  // the mouse has gone a drag's distance the press is a drag, even if it comes
  // back to where it started.
  void mousePressEvent(QMouseEvent* event) override {
    FPressAt = event->globalPosition().toPoint();
    FDragged = false;
    QSplitterHandle::mousePressEvent(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if ((event->buttons() & Qt::LeftButton) &&
        (event->globalPosition().toPoint() - FPressAt).manhattanLength() >=
            QApplication::startDragDistance())
      FDragged = true;
    QSplitterHandle::mouseMoveEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    QSplitterHandle::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const bool click =
        !FDragged && (event->globalPosition().toPoint() - FPressAt).manhattanLength() <
                         QApplication::startDragDistance();
    FDragged = false;
    if (click) FSplitter->TogglePages();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().window());
    const QRect grip(width() / 2 - 30, 1, 60, height() - 2);
    p.setPen(palette().mid().color());
    p.setBrush(palette().button());
    p.drawRoundedRect(grip, 3, 3);
    // Down when a click closes the page area, up when it opens it.
    const bool closed = FSplitter->PagesClosed();
    const QPointF c = QRectF(grip).center();
    QPainterPath arrow;
    arrow.moveTo(c.x() - 4, closed ? c.y() + 2 : c.y() - 2);
    arrow.lineTo(c.x() + 4, closed ? c.y() + 2 : c.y() - 2);
    arrow.lineTo(c.x(), closed ? c.y() - 2 : c.y() + 2);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(palette().windowText());
    p.drawPath(arrow);
  }

 private:
  TMainSplitter* FSplitter;
  QPoint FPressAt;  // on the screen
  bool FDragged = false;
};

// Dropped files are always taken as a copy, whatever the source proposes: a
// file manager deletes the originals after a move (Shift held while dragging).
void AcceptAsCopy(QDropEvent* event) {
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

}  // namespace

// ---- TMainSplitter ---------------------------------------------------------

TMainSplitter::TMainSplitter(QWidget* parent) : QSplitter(Qt::Vertical, parent) {
  setHandleWidth(8);
  setChildrenCollapsible(false);
}

QSplitterHandle* TMainSplitter::createHandle() {
  return new TMainSplitterHandle(orientation(), this);
}

bool TMainSplitter::PagesClosed() const {
  return count() > 1 && sizes().at(1) == 0;
}

void TMainSplitter::TogglePages() {
  if (count() < 2) return;
  QList<int> s = sizes();
  const int total = s[0] + s[1];
  if (s[1] > 0) {
    FPagesHeight = s[1];
    setCollapsible(1, true);
    setSizes({total, 0});
  } else {
    const int pages = std::min(FPagesHeight, total);
    setSizes({total - pages, pages});
    setCollapsible(1, false);
  }
  handle(1)->update();
}

// ---- Long runs of adding files ----------------------------------------------

// Marks a run of adding files. Rows added during the run wait in batches; when
// the outermost run ends, normally or by an error, the waiting rows are shown,
// so the rows added before a failing file stay.
class TMainForm::TAddingRun {
 public:
  explicit TAddingRun(TMainForm& form) : FForm(form) {
    if (FForm.FAddingDepth++ == 0) {
      FForm.FSinceEvents.start();
      FForm.FBatchRows = kBatchRows;
    }
  }
  ~TAddingRun() {
    if (--FForm.FAddingDepth > 0) return;
    FForm.FModel->Flush();
    // Closing was confirmed during the run: close now that it is over.
    if (FForm.FCloseConfirmed) QTimer::singleShot(0, &FForm, &QWidget::close);
  }
  TAddingRun(const TAddingRun&) = delete;
  TAddingRun& operator=(const TAddingRun&) = delete;

 private:
  TMainForm& FForm;
};

void TMainForm::AfterFileAdded() {
  if (FCloseConfirmed) throw TAddingStopped{};
  if (FModel->PendingCount() < FBatchRows && FSinceEvents.elapsed() < kEventsEveryMs) return;
  // The first rows show at once; later batches grow, so that a long run is
  // not spent laying out and painting the list.
  FBatchRows = std::min(2 * FBatchRows, kMaxBatchRows);
  FModel->Flush();
  QCoreApplication::processEvents();
  FSinceEvents.restart();
  if (FCloseConfirmed) throw TAddingStopped{};
}

template <typename F>
void TMainForm::Guarded(F&& command) {
  FLeftOut.reset();
  FNotExported = false;
  try {
    command();
  } catch (const TAddingStopped&) {
  } catch (...) {
    QString message = ErrorMessage(std::current_exception());
    if (FLeftOut) message += QStringLiteral("\n") + LeftOutText(*FLeftOut);
    if (FNotExported) message += QStringLiteral("\n") + kNotExported;
    FDialogs.ShowError(this, message);
  }
  FLeftOut.reset();
  FNotExported = false;
}

template <typename F>
void TMainForm::AddEach(const std::vector<std::string>& items, F&& add) {
  for (size_t i = 0; i < items.size(); ++i) {
    try {
      add(items[i]);
    } catch (const TAddingStopped&) {
      throw;
    } catch (...) {
      NoteLeftOut(items.size() - i - 1);
      throw;
    }
    AfterFileAdded();
  }
}

void TMainForm::NoteLeftOut(size_t after) {
  FLeftOut = FLeftOut.value_or(1) + static_cast<int>(after);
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
  FFileRenamerPage->InitFileRenamerPage();
  FMp3TagEditorPage->InitSingleEditorPage();
  FUltraTagEditorPage->InitBatchEditorPage();
  MainPagesPageChanging(FMainPages->currentIndex());
  FConfigManager.LoadColumnWidths(kMp3ListSection, *FMp3List->horizontalHeader(),
                                  Mp3ListColumnNames(), FMp3List->DesignColumnWidths());
  PlaceWindow();
}

TMainForm::~TMainForm() {
  ReleasePlayer();
  FConfigManager.SaveColumnWidths(kMp3ListSection, *FMp3List->horizontalHeader(),
                                  Mp3ListColumnNames());
}

void TMainForm::CreateActions() {
  auto make = [this](const char* name, std::optional<TActionPicture> picture) {
    auto* action = new QAction(this);
    action->setObjectName(name);
    if (picture) action->setIcon(ActionIcon(*picture));
    return action;
  };
  AddFileAction = make("AddFileAction", TActionPicture::AddFile);
  AddDirAction = make("AddDirAction", TActionPicture::AddFolder);
  AddDirTreeAction = make("AddDirTreeAction", TActionPicture::AddFolderTree);
  AddListAction = make("AddListAction", TActionPicture::AddPlaylist);
  RemoveFileAction = make("RemoveFileAction", TActionPicture::Remove);
  ClearListAction = make("ClearListAction", TActionPicture::Clear);
  ExitAction = make("ExitAction", std::nullopt);
  CheckAllAction = make("CheckAllAction", TActionPicture::CheckAll);
  CheckInvertAction = make("CheckInvertAction", TActionPicture::CheckInvert);
  CheckCancelAction = make("CheckCancelAction", TActionPicture::CheckNone);
  PlayAction = make("PlayAction", TActionPicture::Play);
  ExportListAction = make("ExportListAction", TActionPicture::Export);
  HomePageAction = make("HomePageAction", TActionPicture::Help);
  SupportAction = make("SupportAction", std::nullopt);
  AboutAction = make("AboutAction", std::nullopt);
  HomePageAction->setShortcut(QKeySequence(Qt::Key_F1));
  addAction(HomePageAction);  // F1 works wherever the focus is in the window

  ConnectAction(AddFileAction, &TMainForm::AddFileActionExecute);
  ConnectAction(AddDirAction, &TMainForm::AddDirActionExecute);
  ConnectAction(AddDirTreeAction, &TMainForm::AddDirTreeActionExecute);
  ConnectAction(AddListAction, &TMainForm::AddListActionExecute);
  ConnectAction(RemoveFileAction, &TMainForm::RemoveFileActionExecute);
  ConnectAction(ClearListAction, &TMainForm::ClearListActionExecute);
  ConnectAction(ExitAction, &TMainForm::ExitActionExecute);
  ConnectAction(CheckAllAction, &TMainForm::CheckAllActionExecute);
  ConnectAction(CheckInvertAction, &TMainForm::CheckInvertActionExecute);
  ConnectAction(CheckCancelAction, &TMainForm::CheckCancelActionExecute);
  ConnectAction(PlayAction, &TMainForm::PlayActionExecute);
  ConnectAction(ExportListAction, &TMainForm::ExportListActionExecute);
  ConnectAction(HomePageAction, &TMainForm::HomePageActionExecute);
  ConnectAction(SupportAction, &TMainForm::SupportActionExecute);
  ConnectAction(AboutAction, &TMainForm::AboutActionExecute);
}

void TMainForm::ConnectAction(QAction* action, void (TMainForm::*handler)()) {
  connect(action, &QAction::triggered, this,
          [this, handler] { Guarded([&] { (this->*handler)(); }); });
}

void TMainForm::CreateMenus() {
  barFile = menuBar()->addMenu(QString());
  barFile->setObjectName("barFile");
  barFile->addActions({AddFileAction, AddDirAction, AddDirTreeAction, AddListAction});
  barFile->addSeparator();
  barFile->addActions({RemoveFileAction, ClearListAction});
  barFile->addSeparator();
  barFile->addAction(ExitAction);

  barEdit = menuBar()->addMenu(QString());
  barEdit->setObjectName("barEdit");
  barEdit->addActions({CheckAllAction, CheckInvertAction, CheckCancelAction});
  barEdit->addSeparator();
  barEdit->addAction(PlayAction);

  barExport = menuBar()->addMenu(QString());
  barExport->setObjectName("barExport");
  barExport->addAction(ExportListAction);

  barHelp = menuBar()->addMenu(QString());
  barHelp->setObjectName("barHelp");
  barHelp->addActions({HomePageAction, SupportAction});
  barHelp->addSeparator();
  barHelp->addAction(AboutAction);
}

void TMainForm::CreateToolBar() {
  FToolBar = addToolBar(QString());
  FToolBar->setObjectName("barTools");
  FToolBar->setIconSize(QSize(32, 32));
  FToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  FToolBar->setMovable(false);
  FToolBar->setFloatable(false);
  FToolBar->toggleViewAction()->setVisible(false);
  FToolBar->addAction(AddFileAction);
  FToolBar->addSeparator();
  FToolBar->addActions({RemoveFileAction, ClearListAction});
  FToolBar->addSeparator();
  FToolBar->addActions({CheckAllAction, CheckInvertAction, CheckCancelAction});
  FToolBar->addSeparator();
  FToolBar->addAction(PlayAction);
  FToolBar->addSeparator();
  FToolBar->addAction(ExportListAction);

  FAddFileMenu = new QMenu(this);
  FAddFileMenu->setObjectName("AddFileMenu");
  FAddFileMenu->addActions({AddDirAction, AddDirTreeAction, AddListAction});
  auto* button = qobject_cast<QToolButton*>(FToolBar->widgetForAction(AddFileAction));
  button->setMenu(FAddFileMenu);
  button->setPopupMode(QToolButton::MenuButtonPopup);
}

void TMainForm::CreateWorkArea() {
  FModel = new TMp3ListModel(this);
  FMp3List = new TMp3ListView;
  FMp3List->setModel(FModel);
  // The header's arrow shows only while the rows are in its order.
  connect(FModel, &TMp3ListModel::SortOrderLost, FMp3List,
          [this] { FMp3List->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder); });
  FWaitingPanel = new TWaitingPanel(FMp3List);
  connect(FWaitingPanel, &TWaitingPanel::StopRequested, this, [this] { FStopRun = true; });

  FMainPages = new QTabWidget;
  FMainPages->setObjectName("MainPages");
  CreateRunPages();
  CreateSingleEditorPage();
  FMainPages->addTab(FFileRenamerPage, QString());
  FMainPages->addTab(FMp3TagEditorPage, QString());
  FMainPages->addTab(FUltraTagEditorPage, QString());
  FMainPages->setCurrentWidget(FMp3TagEditorPage);

  FSplitter = new TMainSplitter;
  FSplitter->setObjectName("WorkSplitter");
  FSplitter->addWidget(FMp3List);
  FSplitter->addWidget(FMainPages);
  FSplitter->setStretchFactor(0, 1);
  FSplitter->setStretchFactor(1, 0);
  FSplitter->setSizes({220, 279});
  setCentralWidget(FSplitter);
  connect(FMainPages, &QTabWidget::currentChanged, this, &TMainForm::MainPagesPageChanging);
}

void TMainForm::CreateSingleEditorPage() {
  TSingleEditorLinks links;
  links.GetMp3 = [this](const std::string& path) -> TMp3& { return GetMp3(path); };
  links.FocusedPath = [this] { return FocusedPath(); };
  links.UpdateFocusedRow = [this](const TMp3& record) {
    if (const int row = FMp3List->SelectedRow(); row >= 0) FModel->UpdateRow(row, record);
  };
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
  links.RunOverCheckedRows = [this](const TRowWork& work) { return RunOverCheckedRows(work); };
  links.ShowFocusedFile = [this] { ShowFocusedFile(); };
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
  explicit TCheckedRun(TMainForm& form) : FForm(form) {
    FForm.FRunning = true;
    FForm.FStopRun = false;
    FForm.EnableListChanges(false);
    FForm.FWaitingPanel->ShowWaiting(FForm.CheckedCount());
  }
  ~TCheckedRun() {
    FForm.FWaitingPanel->HideWaiting();
    FForm.EnableListChanges(true);
    FForm.FRunning = false;
    if (FForm.FCloseConfirmed && FForm.FAddingDepth == 0)
      QTimer::singleShot(0, &FForm, &QWidget::close);
  }
  TCheckedRun(const TCheckedRun&) = delete;
  TCheckedRun& operator=(const TCheckedRun&) = delete;

 private:
  TMainForm& FForm;
};

std::vector<TFileFailure> TMainForm::RunOverCheckedRows(const TRowWork& work) {
  TFileRun run;
  TCheckedRun running(*this);
  int done = 0;
  // A file the work handed to the group (written anew, or written in place)
  // is done once the group has it on disk. The group tells that in the
  // middle of another file's work, while that file's record is in use: the
  // cache must not change then, so those files wait here and are shown once
  // that work is over.
  struct TRenamed {
    std::string Path;
    std::string Failure;  // empty when the rename succeeded
    std::exception_ptr Error;
  };
  std::vector<TRenamed> renamed;
  TReplaceGroup group([&](const std::string& path, const std::exception* error) {
    if (!error) return renamed.push_back({path, {}, {}});
    const auto* fileError = dynamic_cast<const eFileError*>(error);
    renamed.push_back({path, FailureMessage(path, *error),
                       fileError ? std::make_exception_ptr(*fileError) : std::exception_ptr()});
  });
  // When a rename failed, the record (which already held the new version) is
  // dropped, so that the row shows the file as it is.
  auto showRenamed = [&] {
    for (const TRenamed& r : renamed) {
      if (!r.Failure.empty()) {
        run.Note(r.Path, r.Failure, r.Error);
        FMp3Cache.Forget(r.Path);
      }
      const TMp3* record = nullptr;
      try {
        record = &GetMp3(r.Path);
      } catch (const std::exception&) {
        // The file cannot be read now: its row keeps what it showed.
      }
      FinishRunRow(FModel->RowOfPath(r.Path), record, done);
    }
    renamed.clear();
  };
  try {
    for (int row = 0; row < FModel->rowCount() && !FStopRun && !FCloseConfirmed; ++row) {
      if (FModel->CheckMark(row) != 1) continue;
      const std::string path = FModel->PathAt(row);
      TMp3* record = nullptr;
      try {
        record = &GetMp3(path);
      } catch (const std::exception& e) {
        // A file that cannot be read any more ends the run here.
        run.Note(path, FailureMessage(path, e) + "（其后的文件未处理）", std::current_exception(),
                 "（其后的文件未处理）");
        break;
      }
      const uint64_t staged = group.StagedTotal();
      run.Run(path, [&] { work(*record, static_cast<size_t>(row), run, group); });
      if (group.StagedTotal() == staged) FinishRunRow(row, record, done);
      showRenamed();
      QCoreApplication::processEvents();
    }
  } catch (...) {
    group.Commit();  // the files staged so far are written, as their records say
    showRenamed();
    throw;
  }
  group.Commit();
  showRenamed();
  return run.Failures();
}

void TMainForm::FinishRunRow(int row, const TMp3* record, int& done) {
  if (row >= 0 && record) FModel->UpdateRow(row, *record);
  ++done;
  FWaitingPanel->ShowProgress(done, CheckedCount());
}

void TMainForm::EnableListChanges(bool enable) {
  for (QAction* a : {AddFileAction, AddDirAction, AddDirTreeAction, AddListAction, RemoveFileAction,
                     ClearListAction})
    a->setEnabled(enable);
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

void TMainForm::SetUITexts() {
  setWindowTitle(ApplicationTitle());
  barFile->setTitle(QStringLiteral("文件(&F)"));
  barEdit->setTitle(QStringLiteral("编辑(&E)"));
  barExport->setTitle(QStringLiteral("导出(&X)"));
  barHelp->setTitle(QStringLiteral("帮助(&H)"));
  AddFileAction->setText(QStringLiteral("添加文件(&F)"));
  AddDirAction->setText(QStringLiteral("添加目录(&D)"));
  AddDirTreeAction->setText(QStringLiteral("添加目录(含子目录)"));
  AddListAction->setText(QStringLiteral("添加Mp3列表文件&m3u"));
  RemoveFileAction->setText(QStringLiteral("删除文件(&R)"));
  ClearListAction->setText(QStringLiteral("清空(&C)"));
  ExitAction->setText(QStringLiteral("退出(&X)"));
  CheckAllAction->setText(QStringLiteral("全选(&A)"));
  CheckInvertAction->setText(QStringLiteral("反选(&I)"));
  CheckCancelAction->setText(QStringLiteral("全不选(&C)"));
  PlayAction->setText(QStringLiteral("试听(&P)"));
  ShowPreviewState();
  ExportListAction->setText(QStringLiteral("导出成Mp3列表文件m3u (&E)"));
  HomePageAction->setText(QStringLiteral("在线帮助(&P)"));
  SupportAction->setText(QStringLiteral("支持与建议(&S)"));
  AboutAction->setText(QStringLiteral("关于(&A)..."));
  FMainPages->setTabText(FMainPages->indexOf(FFileRenamerPage), QStringLiteral("文件重命名(&R)"));
  FMainPages->setTabText(FMainPages->indexOf(FMp3TagEditorPage),
                         QStringLiteral("单首歌曲信息(&M)"));
  FMainPages->setTabText(FMainPages->indexOf(FUltraTagEditorPage),
                         QStringLiteral("高级批处理(&T)"));
  // Tooltips without the accelerator marks; the preview's says what it does now.
  for (QAction* action : findChildren<QAction*>(Qt::FindDirectChildrenOnly))
    if (action != PlayAction) action->setToolTip(PlainCaption(action->text()));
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
}

QMenu* TMainForm::createPopupMenu() {
  return nullptr;
}

// ---- The file list -----------------------------------------------------------

TMp3& TMainForm::GetMp3(const std::string& path) {
  return FMp3Cache.GetMp3(path);
}

void TMainForm::AddMp3ToList(const TMp3& record) {
  // A listed file gets no second row; its row shows the record as it is now
  // (read anew when another program changed the file).
  if (const int row = FModel->RowOfPath(record.FileName()); row >= 0) {
    FModel->UpdateRow(row, record);
    return;
  }
  FModel->Append(Mp3RowOf(record));
  if (FAddingDepth == 0) FModel->Flush();
}

void TMainForm::AddMp3File(const std::string& path) {
  const TMp3& record = GetMp3(path);
  try {
    AddMp3ToList(record);
  } catch (const std::exception&) {
    // A row whose cells cannot be set is left out; the command goes on.
  }
}

void TMainForm::AddMp3Dir(const std::string& folder) {
  AddMp3Files(FindFilesByExt(folder, ".Mp3"));
}

void TMainForm::AddMp3Tree(const std::string& folder) {
  TAddingRun run(*this);
  std::vector<std::string> pending{folder};  // folders still to add, the next one last
  while (!pending.empty()) {
    const std::string current = std::move(pending.back());
    pending.pop_back();
    try {
      const std::vector<std::string> below = FindSubfolders(current);
      pending.insert(pending.end(), below.rbegin(), below.rend());
      AddMp3Dir(current);
    } catch (const TAddingStopped&) {
      throw;
    } catch (...) {
      NoteLeftOut(pending.size());
      throw;
    }
    AfterFileAdded();
  }
}

void TMainForm::ImportM3U(const std::string& fileName) {
  const std::string bytes = ReadWholeFile(fileName);
  if (!HasM3UHeader(bytes)) {
    FDialogs.ShowInfo(this, kNotAPlaylist.arg(DisplayPath(fileName)));
    return;
  }
  AddMp3Files(ParseM3UFile(fileName, bytes));
}

void TMainForm::AddMp3Files(const std::vector<std::string>& paths) {
  TAddingRun run(*this);
  TRecordReader reader(paths, FCovers);
  size_t index = 0;
  while (std::optional<TRecordReader::TResult> read = reader.Next()) {
    try {
      AddReadRecord(*read);
    } catch (...) {
      NoteLeftOut(paths.size() - index - 1);
      throw;
    }
    ++index;
    AfterFileAdded();
  }
}

void TMainForm::AddReadRecord(TRecordReader::TResult& read) {
  const TMp3* record = nullptr;
  if (FMp3Cache.Holds(read.FileName))
    record = &GetMp3(read.FileName);  // read anew when the file changed since
  else if (IsWebAddress(read.FileName))
    throw eFileError(read.FileName, "is a web address, not a file on this computer", TFileOp::Open,
                     0, TFileFault::WebAddress);
  else if (read.Error)
    std::rethrow_exception(read.Error);
  else
    record = &FMp3Cache.Add(std::move(*read.Record));
  try {
    AddMp3ToList(*record);
  } catch (const std::exception&) {
    // A row whose cells cannot be set is left out; the command goes on.
  }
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

void TMainForm::AddPaths(const std::vector<std::string>& paths) {
  // What is added, in order: each folder on its own, and the ".mp3" files
  // between folders together, so that their records are read ahead.
  struct TGroup {
    bool Folder;
    std::vector<std::string> Paths;
  };
  std::vector<TGroup> groups;
  size_t total = 0;
  for (const std::string& path : paths) {
    const bool folder = IsFolder(path);
    if (!folder && !HasFileExt(path, ".mp3")) continue;
    if (folder || groups.empty() || groups.back().Folder) groups.push_back({folder, {}});
    groups.back().Paths.push_back(path);
    ++total;
  }
  TAddingRun run(*this);
  size_t done = 0;  // items of the groups added so far
  for (const TGroup& g : groups) {
    done += g.Paths.size();
    try {
      if (g.Folder)
        AddMp3Dir(g.Paths.front());
      else
        AddMp3Files(g.Paths);
    } catch (const TAddingStopped&) {
      throw;
    } catch (...) {
      NoteLeftOut(total - done);
      throw;
    }
    AfterFileAdded();
  }
}

void TMainForm::WMDropFiles(const std::vector<std::string>& paths) {
  Guarded([&] { AddPaths(paths); });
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
  std::vector<std::string> paths;
  for (const QString& file : FDialogs.OpenMp3Files(this))
    if (std::string path = ToFsPath(file); HasFileExt(path, ".mp3")) paths.push_back(path);
  AddMp3Files(paths);
}

void TMainForm::AddDirActionExecute() {
  if (const auto folder = FDialogs.SelectFolder(this, QString::fromUtf8(kSelectFolderTitle)))
    AddMp3Dir(ToFsPath(*folder));
}

void TMainForm::AddDirTreeActionExecute() {
  if (const auto folder = FDialogs.SelectFolder(this, kSelectTreeTitle))
    AddMp3Tree(ToFsPath(*folder));
}

void TMainForm::AddListActionExecute() {
  std::vector<std::string> lists;
  for (const QString& file : FDialogs.OpenPlaylistFiles(this))
    if (std::string path = ToFsPath(file); HasFileExt(path, ".m3u")) lists.push_back(path);
  TAddingRun run(*this);
  AddEach(lists, [this](const std::string& path) { ImportM3U(path); });
}

void TMainForm::RemoveFileActionExecute() {
  FModel->RemoveRow(FMp3List->SelectedRow());
}

void TMainForm::ClearListActionExecute() {
  if (FDialogs.AskYesNo(this, kAskClearList)) FModel->Clear();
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
  QDesktopServices::openUrl(HelpPageUrl());
}

void TMainForm::SupportActionExecute() {
  QDesktopServices::openUrl(SupportMailUrl());
}

void TMainForm::AboutActionExecute() {
  TAboutForm::ShowModal(this);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!FCloseConfirmed && !FDialogs.AskYesNo(nullptr, kAskExit)) {
    event->ignore();
    return;
  }
  if (FAddingDepth > 0 || FRunning) {
    FCloseConfirmed = true;  // the run stops at its next file and closes the window then
    event->ignore();
    return;
  }
  FCloseConfirmed = false;
  ReleasePlayer();  // the preview ends with the window
  event->accept();
}

// ---- Audio preview -------------------------------------------------------------

void TMainForm::PlayActionExecute() {
  try {
    if (FPlaying) {
      FPlayer->Stop();
      FPlayer.reset();
      FPlaying = false;
    } else if (const int row = FMp3List->SelectedRow(); row >= 0) {
      const std::string path = FModel->PathAt(row);
      if (FileExists(path)) {
        FPlayer = std::make_unique<TcmxMP3>(path);
        FPlaying = true;
        FPlayer->SetOnPlayEnd([this](std::exception_ptr error) { PreviewEnded(error); });
        FPlayer->Play();
      }
    }
  } catch (...) {
    FDialogs.ShowInfo(this, kPreviewUnavailable);
  }
  ShowPreviewState();
}

void TMainForm::StopPreview() {
  if (FPlaying) PlayActionExecute();
}

void TMainForm::PreviewEnded(std::exception_ptr error) {
  // The window is idle at once. The finished player is freed, and a failure
  // to stop it reported, once the player's own notification handling has
  // returned.
  FPlaying = false;
  ShowPreviewState();
  auto ended = std::shared_ptr<TcmxMP3>(std::move(FPlayer));
  QTimer::singleShot(0, this, [this, ended, error]() mutable {
    ended.reset();
    if (error) FDialogs.ShowError(this, ErrorMessage(error));
  });
}

void TMainForm::ShowPreviewState() {
  PlayAction->setIcon(ActionIcon(FPlaying ? TActionPicture::Stop : TActionPicture::Play));
  PlayAction->setToolTip(FPlaying ? QStringLiteral("停止试听") : QStringLiteral("试听选中的歌曲"));
}

void TMainForm::ReleasePlayer() noexcept {
  if (FPlayer) {
    try {
      FPlayer->Stop();
    } catch (...) {
      // Freeing the player below releases the device all the same.
    }
  }
  FPlayer.reset();
  FPlaying = false;
}
