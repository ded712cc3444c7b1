// The main window: adding files, folders, drops and playlists, the list
// commands, the check band, the column widths, the close question, the
// splitter and the About box. Runs under QT_QPA_PLATFORM=offscreen on files
// made in code in temporary folders.

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "FakeDialogs.h"
#include "Mp3Builder.h"
#include "Unprivileged.h"
#include "model/Mp3Cache.h"
#include "settings/ConfigManagerClasses.h"
#include "ui/AboutFrm.h"
#include "ui/AppUtils.h"
#include "ui/BatchEditorFrm.h"
#include "ui/ListFiller.h"
#include "ui/MainFrm.h"
#include "ui/MainSplitter.h"
#include "ui/Mp3ListModel.h"
#include "ui/PageMnemonics.h"
#include "ui/SingleEditorFrm.h"
#include "util/TextCodec.h"

namespace {

using TKind = TFakeDialogs::TKind;

// One MP3 file of the fixtures. Texts are UTF-8 and stored in the ID3v1 tag
// as GBK, the way the files this program meets carry them.
struct TTrack {
  QString Title{}, Artist{}, Album{}, Year{}, Comment{};
  int Genre = 12;    // "Other"
  int Seconds = 1;   // play time, from a Xing frame count
  bool Tag1 = true;  // write an ID3v1 tag
};

// Converts the fixture's text to the legacy byte form that the ID3v1 tags and GBK playlists use.
// EncodeLegacy takes UTF-8, so the QString goes through toStdString first.
std::string Gbk(const QString& text) {
  return EncodeLegacy(text.toStdString());
}

// Builds one file's bytes in three parts: a Xing frame that carries the frame count, then four
// MPEG frames, then the ID3v1 tag if Tag1 is set. Tests that need only an ID3v2 tag put their own
// tag in front of these bytes.
std::string Mp3Bytes(const TTrack& t) {
  const TFrameSpec frame;  // MPEG-1 Layer III, 44100 Hz
  // The frame count is rounded up from the sample count, at 1152 samples per frame. For 1 second,
  // (44100 + 1151) / 1152 = 39 frames. For 3725 seconds, 164273651 / 1152 = 142598 frames, which
  // the list shows as 01:02:05.
  const auto frames = static_cast<uint32_t>((t.Seconds * 44100 + 1151) / 1152);
  std::string bytes = XingFrame(frame, "Xing", frames, 0x01) + MpegFrames(frame, 4);
  // The ID3v1 tag goes last in the file, and each text field is stored in legacy bytes. A row that
  // shows the Chinese text again therefore proves that the program decodes those bytes.
  if (t.Tag1)
    bytes += ID3v1Tag(Gbk(t.Title), Gbk(t.Artist), Gbk(t.Album), Gbk(t.Year), Gbk(t.Comment),
                      static_cast<uint8_t>(t.Genre));
  return bytes;
}

// The reverse of toStdString: the test folder's paths and the model's paths are UTF-8
// std::strings, and the comparisons need QString.
QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// Counts the events of one type that reach a widget.
class TEventCounter : public QObject {
 public:
  // The filter is installed on construction and never removed. The counter must not outlive the
  // widget it watches, so tests keep it as a local inside the test body.
  TEventCounter(QWidget* target, QEvent::Type type) : FType(type) {
    target->installEventFilter(this);
  }
  int Count = 0;

 protected:
  // Returning false lets every event go on to the widget, so counting never changes what the view
  // does with the event.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == FType) ++Count;
    return false;
  }

 private:
  QEvent::Type FType;
};

// Records the URLs the program asks the desktop to open.
class TUrlRecorder : public QObject {
  Q_OBJECT

 public:
  // Filled by Open in the order the program asks for the URLs, so index 0 is the first address
  // opened.
  QList<QUrl> Urls;
 public slots:
  // QDesktopServices calls a URL handler by method name through the meta-object system. That is
  // why this is a slot in a Q_OBJECT class and not a plain method.
  void Open(const QUrl& url) { Urls << url; }
};

}  // namespace

// Every test slot starts from a fresh settings folder, a fresh temporary folder of fixture files,
// fresh fake dialogs and a new main window, all made in init. A test queues its answers in
// FDialogs before it triggers an action, then reads the rows through the model.
class TMainFormTest : public QObject {
  Q_OBJECT

 private:
  // The folder that QSettings writes to for the whole run. It is emptied before each test, so
  // stored column widths and window places never leak from one test to the next.
  std::unique_ptr<QTemporaryDir> FConfig;
  std::unique_ptr<TScopedTempDir> FDir;
  // The form keeps a reference to these dialogs. It must therefore be built after them and
  // destroyed before them, as init and cleanup do.
  std::unique_ptr<TFakeDialogs> FDialogs;
  std::unique_ptr<TMainForm> FForm;

  // The model and the view belong to the current form, so these references go stale after NewForm.
  // Call the accessors again rather than keeping what they return.
  TMp3ListModel& Model() { return *FForm->Mp3ListModel(); }
  TMp3ListView& List() { return *FForm->Mp3List(); }

  // A file in the test folder (sub folders are made as needed).
  std::string File(const QString& name, const TTrack& track = {}) {
    // u8path reads the name as UTF-8. Chinese names therefore become UTF-8 bytes on disk, and the
    // returned native string is what the model later shows.
    const std::filesystem::path path =
        std::filesystem::u8path(FDir->Path() + "/" + name.toStdString());
    // Parent folders are made on demand, so a name such as "dir/sub/x.mp3" needs no earlier Folder
    // call.
    std::filesystem::create_directories(path.parent_path());
    const std::string p = path.string();
    const std::string bytes = Mp3Bytes(track);
    FILE* f = std::fopen(p.c_str(), "wb");
    // qFatal ends the whole run, not just the test: without its fixture file no later assertion
    // would mean anything.
    if (!f) qFatal("cannot write %s", p.c_str());
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return p;
  }
  // Writes raw bytes with no MP3 framing. This is used for playlists and for files that only
  // pretend to be MP3s.
  std::string TextFile(const QString& name, const std::string& bytes) {
    return FDir->Write(name.toStdString(), bytes);
  }
  // Makes an empty folder, including its parents. A name that ends in .mp3 gives a folder the
  // adder must skip.
  std::string Folder(const QString& name) {
    const std::string p = FDir->Path() + "/" + name.toStdString();
    std::filesystem::create_directories(p);
    return p;
  }
  // Only builds the path and creates nothing. Tests use it for files that must be missing, or that
  // are written later.
  std::string PathOf(const QString& name) const { return FDir->Path() + "/" + name.toStdString(); }

  // The names (path without the test folder) of the rows, in list order.
  QStringList RowNames() {
    QStringList names;
    // The rows hold absolute paths. Cutting off the folder prefix leaves names such as "dir/a.mp3"
    // that the data tables can list. The prefix length is counted in QString characters, so it
    // relies on the folder path itself being plain text.
    const QString prefix = Q(FDir->Path()) + "/";
    for (int r = 0; r < Model().rowCount(); ++r)
      names << Model().CellText(r, colPath).remove(0, prefix.size());
    return names;
  }
  QList<int> Marks() {
    QList<int> marks;
    for (int r = 0; r < Model().rowCount(); ++r) marks << Model().CheckMark(r);
    return marks;
  }
  // Actions are found by object name among all the form's children. A misspelt name gives null,
  // which Trigger reports by name instead of crashing.
  QAction* Action(const char* name) { return FForm->findChild<QAction*>(name); }
  void Trigger(const char* name) {
    QAction* a = Action(name);
    // QVERIFY2 returns from this helper only, not from the calling test. The caller's next
    // assertions then fail on their own, with the name already reported.
    QVERIFY2(a, name);
    a->trigger();
  }
  // Stands in for the add-file dialog: the chosen names become absolute paths and are queued as
  // that dialog's one answer before the action runs. A missing file can be chosen too, since
  // nothing here checks that it exists.
  void AddFiles(const QStringList& names) {
    QStringList paths;
    for (const QString& n : names) paths << Q(PathOf(n));
    FDialogs->Mp3FileAnswers.push_back(paths);
    Trigger("AddFileAction");
  }
  // What the window answered a drag of files: the action the source proposed
  // and the one the window accepted (IgnoreAction when it refused), for the
  // enter, the move and the drop.
  struct TDropAnswers {
    // Each list holds three entries, one each for the enter, move and drop events, in that order.
    QList<Qt::DropAction> Proposed, Accepted;
  };
  // Drops `paths` on the window the way a file manager does: enter, move,
  // drop, each offering `offered` with the keys `keys` held (Shift proposes a
  // move, Ctrl+Shift a link).
  TDropAnswers Drop(const QStringList& paths, Qt::DropActions offered = Qt::CopyAction,
                    Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    QMimeData mime;
    mime.setUrls(urls);
    // Any point inside the window will do, since the window, not a child, is expected to take
    // drops. The centre keeps the point clear of the frame.
    const QPoint at = FForm->rect().center();
    TDropAnswers answers;
    // The proposed action is read before sending, because the handler may call setDropAction. The
    // accepted action is read after sending, and it counts only if the event was accepted.
    auto send = [&](auto&& event) {
      answers.Proposed << event.proposedAction();
      QCoreApplication::sendEvent(FForm.get(), &event);
      answers.Accepted << (event.isAccepted() ? event.dropAction() : Qt::IgnoreAction);
    };
    // All three events share one mime object, which lives on this stack frame until the drop has
    // been handled.
    send(QDragEnterEvent(at, offered, &mime, Qt::LeftButton, keys));
    send(QDragMoveEvent(at, offered, &mime, Qt::LeftButton, keys));
    send(QDropEvent(at, offered, &mime, Qt::LeftButton, keys));
    // Only after this call are the rows in the model, so callers may read RowNames directly
    // afterwards.
    QCoreApplication::processEvents();  // the drop is handled once it is over
    return answers;
  }
  QStringList Errors() const { return FDialogs->Texts(TKind::Error); }
  // The old form is destroyed before the new one is built. Whatever it stores on the way out is
  // then in the settings when the new form reads them, and only one form exists at a time.
  void NewForm() {
    FForm.reset();
    FForm = std::make_unique<TMainForm>(*FDialogs);
  }
  // The visual rect is in viewport coordinates, the same coordinates the help events and viewport
  // mouse events use.
  QPoint CellCentre(int row, int column) {
    return List().visualRect(Model().index(row, column)).center();
  }

 private slots:
  void initTestCase() {
    // The XXXXXX part is filled in by QTemporaryDir. Pointing the user-scope native QSettings at
    // this folder keeps the run away from the real user settings.
    FConfig = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/lorvane-config-XXXXXX");
    QVERIFY(FConfig->isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FConfig->path());
    // The application name feeds into QSettings paths. Setting it before any form exists keeps
    // every form's settings in the temporary folder.
    QCoreApplication::setApplicationName("lorvane-test");
    SetApplicationTitle(QString::fromUtf8(kApplicationTitle));
  }

  void init() {
    // The folder is removed and made again. Each test then starts as a first start, with an
    // existing but empty settings location.
    QDir(FConfig->path()).removeRecursively();
    QDir().mkpath(FConfig->path());
    FDir = std::make_unique<TScopedTempDir>();
    FDialogs = std::make_unique<TFakeDialogs>();
    FForm = std::make_unique<TMainForm>(*FDialogs);
  }

  // The form goes first because it holds a reference to the fake dialogs. The fixture folder goes
  // last, after nothing uses its files any more.
  void cleanup() {
    FForm.reset();
    FDialogs.reset();
    FDir.reset();
  }

  // ---- The frame ----------------------------------------------------------

  void menusAndToolBarHoldTheActionsInOrder() {
    // Separators show as "-" and every other entry as name=text, so one comparison checks order,
    // object names and captions together, including the & accelerators.
    auto entries = [](const QList<QAction*>& actions) {
      QStringList out;
      for (QAction* a : actions)
        out << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + "=" + a->text());
      return out;
    };
    QStringList menus;
    for (QAction* m : FForm->menuBar()->actions())
      menus << m->menu()->objectName() + "=" + m->text();
    QCOMPARE(menus, (QStringList{"barFile=文件(&F)", "barEdit=编辑(&E)", "barExport=导出(&X)",
                                 "barHelp=帮助(&H)"}));
    // bars[0] to bars[3] follow the menu order just compared: File, Edit, Export, Help.
    const QList<QAction*> bars = FForm->menuBar()->actions();
    QCOMPARE(entries(bars[0]->menu()->actions()),
             (QStringList{"AddFileAction=添加文件(&F)", "AddDirAction=添加目录(&D)",
                          "AddDirTreeAction=添加目录(含子目录)(&S)",
                          "AddListAction=添加Mp3列表文件&m3u", "-", "RemoveFileAction=删除文件(&R)",
                          "ClearListAction=清空(&C)", "-", "ExitAction=退出(&X)"}));
    QCOMPARE(entries(bars[1]->menu()->actions()),
             (QStringList{"CheckAllAction=全选(&A)", "CheckInvertAction=反选(&I)",
                          "CheckCancelAction=全不选(&C)", "-", "PlayAction=试听(&P)", "-",
                          "RepairEncodingAction=修复编码(&E)…",
                          "UndoRepairAction=撤销上次编码修复(&U)"}));
    QCOMPARE(entries(bars[2]->menu()->actions()),
             (QStringList{"ExportListAction=导出成Mp3列表文件m3u (&E)"}));
    QCOMPARE(entries(bars[3]->menu()->actions()),
             (QStringList{"HomePageAction=在线帮助(&P)", "SupportAction=支持与建议(&S)", "-",
                          "AboutAction=关于(&A)..."}));
    QCOMPARE(Action("HomePageAction")->shortcut(), QKeySequence(Qt::Key_F1));
    // These three actions must have no icon, while every tool bar action checked below must have
    // one.
    for (const char* bare : {"ExitAction", "SupportAction", "AboutAction"})
      QVERIFY2(Action(bare)->icon().isNull(), bare);

    auto* bar = FForm->findChild<QToolBar*>("barTools");
    QVERIFY(bar);
    QCOMPARE(bar->iconSize(), QSize(32, 32));
    QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QStringList tools;
    for (QAction* a : bar->actions()) tools << (a->isSeparator() ? "-" : a->objectName());
    QCOMPARE(tools,
             (QStringList{"AddFileAction", "-", "RemoveFileAction", "ClearListAction", "-",
                          "CheckAllAction", "CheckInvertAction", "CheckCancelAction", "-",
                          "PlayAction", "-", "RepairEncodingAction", "-", "ExportListAction"}));
    for (QAction* a : bar->actions())
      if (!a->isSeparator()) QVERIFY2(!a->icon().isNull(), qPrintable(a->objectName()));
    // The add-file button carries the other three add commands in a drop-down. MenuButtonPopup
    // keeps a plain click on the button as add-file itself.
    auto* addFile = qobject_cast<QToolButton*>(bar->widgetForAction(Action("AddFileAction")));
    QVERIFY(addFile && addFile->menu());
    QCOMPARE(addFile->popupMode(), QToolButton::MenuButtonPopup);
    QCOMPARE(addFile->menu()->actions(),
             (QList<QAction*>{Action("AddDirAction"), Action("AddDirTreeAction"),
                              Action("AddListAction")}));
    QVERIFY(!Action("AddDirTreeAction")->icon().isNull());
    // Tooltips carry no accelerator marks.
    QCOMPARE(Action("ClearListAction")->toolTip(), QStringLiteral("清空"));
    QCOMPARE(Action("AddListAction")->toolTip(), QStringLiteral("添加Mp3列表文件m3u"));
    QCOMPARE(Action("ExportListAction")->toolTip(), QStringLiteral("导出成Mp3列表文件m3u"));
    QCOMPARE(Action("AddDirTreeAction")->toolTip(), QStringLiteral("添加目录(含子目录)"));
    QCOMPARE(Action("AboutAction")->toolTip(), QStringLiteral("关于"));
  }

  void windowStartsWithItsPagesAndSize() {
    QCOMPARE(FForm->windowTitle(), QStringLiteral("Lorvane " LORVANE_VERSION));
    // A client area of 869 x 500 under the menu bar, tool bar and status bar
    // included; the minimum never makes the start size grow.
    FForm->show();
    // Sizes are only final once the window has been exposed, under the offscreen platform too.
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    const QWidget* menu = FForm->menuBar();
    QCOMPARE(menu->y(), 0);
    QCOMPARE(FForm->size(), QSize(869, 500 + menu->height()));
    QCOMPARE(FForm->minimumWidth(), 780);
    // The minimum is 530 high unless the start height is smaller. In that case it equals the start
    // height, so that the minimum never makes the window grow.
    QCOMPARE(FForm->minimumHeight(), std::min(530, FForm->height()));
    QTabWidget* pages = FForm->MainPages();
    QStringList tabs;
    for (int i = 0; i < pages->count(); ++i)
      tabs << pages->widget(i)->objectName() + "=" + pages->tabText(i);
    QCOMPARE(tabs,
             (QStringList{"FileRenamerPage=文件重命名(&R)", "Mp3TagEditorPage=单首歌曲信息(&M)",
                          "UltraTagEditorPage=高级批处理(&T)"}));
    // The single-song editor page, the second tab, is the one shown at start.
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("Mp3TagEditorPage"));
    QCOMPARE(FForm->WorkSplitter()->handleWidth(), 8);
    QStringList headers;
    for (int c = 0; c < Mp3ColumnCount; ++c)
      headers << Model().headerData(c, Qt::Horizontal).toString();
    // Column 0 is the check column and has an empty caption. The others follow the colXxx order
    // that the tests use as indexes.
    QCOMPARE(headers,
             (QStringList{"", "歌名", "歌手", "时长", "文件路径", "专辑", "年代", "流派", "备注"}));
    // All commands are there on an empty list.
    for (QAction* a : FForm->findChildren<QAction*>(QRegularExpression("Action$")))
      QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
  }

  void everyTabShowsAtTheMinimumSize_data() {
    QTest::addColumn<QString>("tabs");
    // Each row names a tab widget by object name. The inner ones are shown by switching the main
    // pages below.
    QTest::newRow("the main pages") << "MainPages";
    QTest::newRow("the editor's pages") << "SinglePages";
    QTest::newRow("the batch editor's pages") << "BatchPages";
  }

  void everyTabShowsAtTheMinimumSize() {
    // No tab hides behind scroll arrows, at the smallest size the window has.
    QFETCH(QString, tabs);
    // The smallest size the window allows is the worst case for the tab bars' widths.
    FForm->resize(FForm->minimumSize());
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    auto* pages = FForm->findChild<QTabWidget*>(tabs);
    // A tab widget on a hidden page is not laid out. Its main page is made current first, and
    // processEvents lets the layout run before anything is measured.
    if (tabs == "SinglePages") FForm->MainPages()->setCurrentWidget(FForm->SingleEditor());
    if (tabs == "BatchPages") FForm->MainPages()->setCurrentWidget(FForm->BatchEditor());
    QApplication::processEvents();
    QTabBar* bar = pages->tabBar();
    QVERIFY(bar->isVisible());
    // If the last tab's right edge lies inside the bar, every tab fits. Scroll arrows would show
    // up as visible QToolButton children of the bar.
    const QRect last = bar->tabRect(bar->count() - 1);
    QVERIFY2(last.right() < bar->width(),
             qPrintable(QString("%1 > %2").arg(last.right()).arg(bar->width())));
    for (QToolButton* arrow : bar->findChildren<QToolButton*>())
      QVERIFY2(!arrow->isVisible(), "the tabs scroll");
    // Nothing is squeezed below the size it needs to show.
    QWidget* area = FForm->centralWidget();
    // The minimum size hint is what the layouts need. A narrower central widget would clip
    // controls even without scroll arrows.
    QVERIFY2(
        area->width() >= area->minimumSizeHint().width(),
        qPrintable(QString("%1 < %2").arg(area->width()).arg(area->minimumSizeHint().width())));
  }

  void splitterHandleClickTogglesAndDragResizes_data() {
    // Offsets in pixels, downward from the press point, sent one after another as mouse moves. The
    // last one is also where the release happens.
    QTest::addColumn<QList<int>>("moves");  // where the mouse goes, down from the press
    QTest::addColumn<bool>("click");        // whether the gesture is a click
    // One pixel less than the start-drag distance stays a click by the platform's own rule, in
    // either direction.
    const int within = QApplication::startDragDistance() - 1;
    QTest::newRow("a click") << QList<int>{} << true;
    QTest::newRow("a press that wobbles less than a drag")
        << QList<int>{within, -within, 0} << true;
    QTest::newRow("dragging up") << QList<int>{-10, -40} << false;
    // The page area can shrink only down to what its controls need.
    QTest::newRow("dragging down") << QList<int>{10, 20} << false;
    // The handle ends where it started, yet a drag happened: the size is unchanged and the pages
    // stay open.
    QTest::newRow("dragging away and back") << QList<int>{-40, 0} << false;
  }

  void splitterHandleClickTogglesAndDragResizes() {
    // A click (a press and release without dragging) closes the page area and
    // a second click opens it again; a drag moves the handle and never toggles.
    // The handle moves under the mouse while dragged, so the mouse goes through
    // the window, as the window system sends it.
    QFETCH(QList<int>, moves);
    QFETCH(bool, click);
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    QWindow* window = FForm->windowHandle();
    TMainSplitter* splitter = FForm->WorkSplitter();
    QSplitterHandle* handle = splitter->handle(1);
    // The page area is the splitter's second widget, below the handle. It must start open for the
    // click to have something to close.
    const int open = splitter->sizes().at(1);
    QVERIFY(open > 0);
    // Handle coordinates are mapped to the form, because the events go through the QWindow the way
    // the window system sends them.
    const QPoint press = handle->mapTo(FForm.get(), handle->rect().center());
    QTest::mousePress(window, Qt::LeftButton, {}, press);
    for (int dy : moves) QTest::mouseMove(window, press + QPoint(0, dy));
    const int last = moves.isEmpty() ? 0 : moves.last();
    QTest::mouseRelease(window, Qt::LeftButton, {}, press + QPoint(0, last));
    if (!click) {
      // A drag of `last` pixels down moves the handle down and shrinks the page area by the same
      // amount. For {-10, -40} the area grows by 40.
      QCOMPARE(splitter->sizes().at(1), open - last);
      QVERIFY(!splitter->PagesClosed());
      return;
    }
    // A click closes the page area to 0 height, while the list still keeps a visible height.
    QCOMPARE(splitter->sizes().at(1), 0);
    QVERIFY(FForm->Mp3List()->height() > 0);
    QTest::mouseClick(window, Qt::LeftButton, {},
                      handle->mapTo(FForm.get(), handle->rect().center()));
    QCOMPARE(splitter->sizes().at(1), open);
  }

  // ---- Adding files -----------------------------------------------------------

  void rowsShowTheID3v1ValuesAndPlayTime() {
    TTrack t;
    t.Title = "中文歌名";
    t.Artist = "歌手甲";
    t.Album = "专辑";
    t.Year = "1999";
    t.Comment = "备注";
    // Genre 17 is the one the row shows as "Rock", per the expected cells below.
    t.Genre = 17;  // Rock
    // 3725 seconds is 1 hour, 2 minutes and 5 seconds, which the time column shows as 01:02:05.
    t.Seconds = 3725;
    File("song.mp3", t);
    AddFiles({"song.mp3"});
    QCOMPARE(Model().rowCount(), 1);
    QStringList cells;
    for (int c = 0; c < Mp3ColumnCount; ++c) cells << Model().CellText(0, c);
    QCOMPARE(cells, (QStringList{"0", "中文歌名", "歌手甲", "01:02:05", Q(PathOf("song.mp3")),
                                 "专辑", "1999", "Rock", "备注"}));
    // A new row starts unchecked, and no cell has a foreground colour, since every value here
    // comes from the ID3v1 tag.
    QCOMPARE(Model().data(Model().index(0, colSelected), Qt::CheckStateRole).toInt(),
             int(Qt::Unchecked));
    for (int c = 0; c < Mp3ColumnCount; ++c)
      QVERIFY(!Model().data(Model().index(0, c), Qt::ForegroundRole).isValid());
    QVERIFY(Errors().isEmpty());
  }

  void emptyID3v1CellsShowTheID3v2ValueInGrey() {
    // An ID3v2.3 tag with title, artist, genre and year frames. TCON "(17)" is the numbered form
    // of a genre, shown as Rock.
    const std::string v2 = ID3v2Tag(3, ID3v2Frame(3, "TIT2", TextBody(0, "v2 title")) +
                                           ID3v2Frame(3, "TPE1", TextBody(0, "v2")) +
                                           ID3v2Frame(3, "TCON", TextBody(0, "(17)")) +
                                           ID3v2Frame(3, "TYER", TextBody(0, "2001")));
    // TTrack{.Tag1 = false} gives a file with no ID3v1 tag, so every shown value has to come from
    // the ID3v2 tag in front.
    FDir->Write("only-v2.mp3", v2 + Mp3Bytes(TTrack{.Tag1 = false}));
    // Both tags: the ID3v1 title wins, its empty artist and year give way.
    FDir->Write("both.mp3", v2 + Mp3Bytes(TTrack{.Title = "v1 title", .Album = "专辑"}));
    AddFiles({"only-v2.mp3", "both.mp3"});
    // A "*" marks a cell drawn in the ID3v2 colour. One comparison then checks both the text and
    // where it came from.
    auto cells = [&](int row) {
      QStringList out;
      for (int c : {colTitle, colArtist, colYear, colGenre, colAlbum, colComment})
        out << Model().CellText(row, c) +
                   (Model().data(Model().index(row, c), Qt::ForegroundRole).isValid() ? "*" : "");
      return out;
    };
    QCOMPARE(cells(0), (QStringList{"v2 title*", "v2*", "2001*", "Rock*", "", ""}));
    // Row 1's genre is "Other": the default ID3v1 genre byte (12) is a set value, so it does not
    // give way to the ID3v2 genre.
    QCOMPARE(cells(1), (QStringList{"v1 title", "v2*", "2001*", "Other", "专辑", ""}));
    const QModelIndex grey = Model().index(0, colTitle);
    QCOMPARE(grey.data(Qt::ForegroundRole).value<QColor>(), QColor(kFromTag2Colour));
    QVERIFY(grey.data(Qt::ToolTipRole).toString().contains("ID3v2"));
    QVERIFY(!Model().index(1, colTitle).data(Qt::ToolTipRole).isValid());
    // The record and its export keep the ID3v1 values.
    QCOMPARE(Q(FForm->GetMp3(PathOf("only-v2.mp3")).Title()), QString());
    const std::string list = PathOf("v.m3u");
    FDialogs->SavePlaylistAnswers.push_back(Q(list));
    Trigger("ExportListAction");
    // The export's title for the untagged file is its file name stem, not the grey ID3v2 title.
    QVERIFY(Q(ReadFileBytes(list)).contains("#EXTINF:1,only-v2.mp3\r\n"));
    // Sorting goes by the text shown.
    List().sortByColumn(colTitle, Qt::DescendingOrder);
    QCOMPARE(Model().CellText(0, colTitle), QStringLiteral("v2 title"));
    // The tooltip says where the value comes from.
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    const QPoint at = CellCentre(0, colTitle);
    // A tooltip help event is sent straight to the viewport with matching local and global points,
    // just as hovering would deliver it.
    QHelpEvent help(QEvent::ToolTip, at, List().viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(List().viewport(), &help);
    QVERIFY(QToolTip::isVisible());
    QVERIFY2(QToolTip::text().contains("ID3v2"), qPrintable(QToolTip::text()));
  }

  void addFiles_data() {
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("rows");
    // When set, the error box must be the single "1 file not added" box naming this file as
    // missing.
    QTest::addColumn<QString>("error");  // a file the error box names, or empty
    QTest::newRow("mp3 in any case, other files skipped")
        << QStringList{"a.mp3", "b.txt", "C.MP3", "d.Mp3", "e.mp3x", "f.mp"}
        << QStringList{"a.mp3", "C.MP3", "d.Mp3"} << "";
    QTest::newRow("a path already listed adds no row")
        << QStringList{"a.mp3", "C.MP3", "a.mp3"} << QStringList{"a.mp3", "C.MP3"} << "";
    QTest::newRow("a file that cannot be opened is skipped")
        << QStringList{"a.mp3", "missing.mp3", "C.MP3"} << QStringList{"a.mp3", "C.MP3"}
        << "missing.mp3";
    QTest::newRow("Chinese, blanks, # and % in names")
        << QStringList{"中文 歌曲#1 100%.mp3"} << QStringList{"中文 歌曲#1 100%.mp3"} << "";
  }

  void addFiles() {
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, rows);
    QFETCH(QString, error);
    // missing.mp3 is chosen in the dialog but never created, so the add tries to open a file that
    // does not exist.
    for (const QString& name : chosen)
      if (name != "missing.mp3") File(name);
    AddFiles(chosen);
    QCOMPARE(RowNames(), rows);
    // Every added row starts with mark 0, whatever the row count.
    QCOMPARE(Marks(), QList<int>(rows.size(), 0));
    if (error.isEmpty()) {
      QVERIFY(Errors().isEmpty());
    } else {
      QCOMPARE(Errors(), QStringList{"有 1 个文件未添加：\n无法打开文件 " + Q(PathOf(error)) +
                                     "：文件不存在"});
    }
  }

  void addingAListedFileStillMovesItsRecordToTheFront() {
    File("a.mp3");
    File("b.mp3");
    AddFiles({"a.mp3", "b.mp3"});
    // Slot(0) is the cache's front record. After a then b it is b, the last one added.
    QCOMPARE(Q(FForm->Mp3Cache().Slot(0).FileName()), Q(PathOf("b.mp3")));
    AddFiles({"a.mp3"});
    QCOMPARE(Model().rowCount(), 2);
    // Adding a again adds no row, yet its record goes to the front of the cache.
    QCOMPARE(Q(FForm->Mp3Cache().Slot(0).FileName()), Q(PathOf("a.mp3")));
  }

  void addFolder_data() {
    // A name ending in "/" becomes a folder inside dir. Every other name becomes an MP3 file
    // there.
    QTest::addColumn<QStringList>("files");  // "/" at the end makes a folder
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("error");
    QTest::newRow("files directly in the folder, by name")
        << QStringList{"c.Mp3", "A.MP3", "b.mp3", "song.mp3x", "song.mp", "note.txt", "sub/d.mp3"}
        << true << QStringList{"dir/A.MP3", "dir/b.mp3", "dir/c.Mp3"} << false;
    QTest::newRow("Chinese names by pinyin, numbers by their value")
        << QStringList{"张.mp3", "阿.mp3", "白.mp3", "专辑10.mp3", "专辑2.mp3", "专辑1.mp3"} << true
        << QStringList{"dir/阿.mp3",    "dir/白.mp3",    "dir/张.mp3",
                       "dir/专辑1.mp3", "dir/专辑2.mp3", "dir/专辑10.mp3"}
        << false;
    QTest::newRow("a sub folder named like an MP3 file is skipped")
        << QStringList{"a.mp3", "m.mp3/", "z.mp3"} << true << QStringList{"dir/a.mp3", "dir/z.mp3"}
        << true;
    QTest::newRow("a folder without MP3 files adds nothing")
        << QStringList{"note.txt"} << true << QStringList{} << false;
    // The picker answers nullopt. The title is still recorded, but no rows and no box follow.
    QTest::newRow("cancelled") << QStringList{"a.mp3"} << false << QStringList{} << false;
  }

  void addFolder() {
    QFETCH(QStringList, files);
    QFETCH(bool, chosen);
    QFETCH(QStringList, rows);
    QFETCH(bool, error);
    const std::string dir = Folder("dir");
    for (const QString& f : files)
      f.endsWith('/') ? (void)Folder("dir/" + f) : (void)File("dir/" + f);
    FDialogs->FolderAnswers.push_back(chosen ? std::optional<QString>(Q(dir)) : std::nullopt);
    Trigger("AddDirAction");
    // The picker was asked exactly once, with this title, in every case, including the cancelled
    // one.
    QCOMPARE(FDialogs->FolderTitles, QStringList{"选择目录"});
    QCOMPARE(RowNames(), rows);
    QCOMPARE(Errors().size(), error ? 1 : 0);
    if (error) QVERIFY2(Errors()[0].contains("m.mp3"), qPrintable(Errors()[0]));
  }

  void addFolderReadAheadKeepsTheOrderTheCacheAndTheSkip() {
    // Many files, so that the readers run well ahead of the rows.
    QStringList expected;
    QStringList titles;
    // 120 names from 000 to 119, zero-padded so that name order equals number order. Number 90 is
    // a folder, which leaves 119 rows.
    for (int i = 0; i < 120; ++i) {
      const QString name = QString("dir/%1.mp3").arg(i, 3, 10, QChar('0'));
      if (i == 90) {
        Folder(name);  // named like an MP3 file: skipped
        continue;
      }
      // Titles T0 to T119 are collected only for the files that exist. titles[r] therefore stays
      // aligned with row r even after 90 is skipped.
      File(name, TTrack{.Title = QString("T%1").arg(i)});
      expected << name;
      titles << QString("T%1").arg(i);
    }
    // A record the cache holds for an unchanged file is taken as it is, not
    // read again (a value it holds only in memory shows).
    const std::string cached = PathOf("dir/005.mp3");
    // GetMp3 loads 005's record into the cache. SetTitle changes it in memory only, so the file on
    // disk still says T5.
    FForm->GetMp3(cached).SetTitle("held by the cache");
    FDialogs->FolderAnswers.push_back(Q(PathOf("dir")));
    Trigger("AddDirAction");
    QCOMPARE(RowNames(), expected);
    for (int r = 0; r < Model().rowCount(); ++r)
      QCOMPARE(Model().CellText(r, colTitle), r == 5 ? QString("held by the cache") : titles[r]);
    QCOMPARE(Errors().size(), 1);
    QVERIFY2(Errors()[0].contains("090.mp3"), qPrintable(Errors()[0]));
    // The last file read, 119, ends up at the cache front, so reading ahead must not change the
    // order in which records reach the cache.
    QCOMPARE(Q(FForm->Mp3Cache().Slot(0).FileName()), Q(PathOf("dir/119.mp3")));
  }

  void drop_data() {
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("error");
    QTest::newRow("folder, file and text file, in order")
        << QStringList{"dir", "x.MP3", "note.txt"} << QStringList{"dir/a.mp3", "dir/b.mp3", "x.MP3"}
        << false;
    QTest::newRow("file before folder")
        << QStringList{"x.MP3", "dir"} << QStringList{"x.MP3", "dir/a.mp3", "dir/b.mp3"} << false;
    QTest::newRow("a failing file is skipped")
        << QStringList{"x.MP3", "gone.mp3", "dir"} << QStringList{"x.MP3", "dir/a.mp3", "dir/b.mp3"}
        << true;
    QTest::newRow("files on both sides of a folder, one listed twice")
        << QStringList{"x.MP3", "dir/b.mp3", "dir", "note.txt", "x.MP3"}
        << QStringList{"x.MP3", "dir/b.mp3", "dir/a.mp3"} << false;
    QTest::newRow("a failing file after a folder")
        << QStringList{"dir", "x.MP3", "gone.mp3", "dir/b.mp3"}
        << QStringList{"dir/a.mp3", "dir/b.mp3", "x.MP3"} << true;
    QTest::newRow("a read-only, hidden folder is still a folder")
        << QStringList{".hidden"} << QStringList{".hidden/h.mp3"} << false;
  }

  void drop() {
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, rows);
    QFETCH(bool, error);
    File("dir/b.mp3");
    File("dir/a.mp3");
    File("x.MP3");
    File(".hidden/h.mp3");
    // Owner read and execute only. Listing still works, but nothing can be written inside. Full
    // rights come back before the rows are checked, so the fixture folder can be deleted at
    // cleanup.
    std::filesystem::permissions(
        PathOf(".hidden"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    FDir->Write("note.txt", "text");
    QStringList paths;
    for (const QString& d : dropped) paths << Q(PathOf(d));
    // Enter, move and drop must each be accepted as a copy, whatever the files are.
    QCOMPARE(Drop(paths).Accepted, QList<Qt::DropAction>(3, Qt::CopyAction));
    std::filesystem::permissions(PathOf(".hidden"), std::filesystem::perms::owner_all);
    QCOMPARE(RowNames(), rows);
    QCOMPARE(Errors().size(), error ? 1 : 0);
    if (error) QVERIFY2(Errors()[0].contains(Q(PathOf("gone.mp3"))), qPrintable(Errors()[0]));
  }

  void dropsAlwaysCopy_data() {
    QTest::addColumn<int>("offered");
    QTest::addColumn<int>("keys");
    QTest::addColumn<int>("proposed");
    // Plain ints so that the data table can hold them. They are turned back into Qt flag types in
    // the test body.
    const int copy = Qt::CopyAction, move = Qt::MoveAction, link = Qt::LinkAction;
    QTest::newRow("copy proposed") << (copy | move) << int(Qt::NoModifier) << copy;
    QTest::newRow("Shift held proposes a move") << (copy | move) << int(Qt::ShiftModifier) << move;
    QTest::newRow("Ctrl+Shift held proposes a link")
        << (copy | move | link) << int(Qt::ControlModifier | Qt::ShiftModifier) << link;
  }

  void dropsAlwaysCopy() {
    // A file manager deletes its files after a move: whatever it proposes,
    // the window answers with a copy, and still takes the files.
    QFETCH(int, offered);
    QFETCH(int, keys);
    QFETCH(int, proposed);
    const QString path = Q(File("kept.mp3"));
    const TDropAnswers answers =
        Drop({path}, Qt::DropActions(offered), Qt::KeyboardModifiers(keys));
    // The proposal is Qt's own choice from the offered actions and the held keys. It is checked so
    // that the table really sends a move or a link proposal.
    QCOMPARE(answers.Proposed, QList<Qt::DropAction>(3, Qt::DropAction(proposed)));
    // Even when a move or link was proposed, all three answers are Copy, and the file is still
    // listed.
    QCOMPARE(answers.Accepted, QList<Qt::DropAction>(3, Qt::CopyAction));
    QCOMPARE(RowNames(), QStringList{"kept.mp3"});
  }

  void aDragWithoutFilesIsRefused() {
    QMimeData mime;
    // Mime data with text and no URLs. The enter event must stay unaccepted, so no drop follows.
    mime.setText("some text");
    QDragEnterEvent enter(FForm->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(FForm.get(), &enter);
    QVERIFY(!enter.isAccepted());
  }

  void longPathsAreNotCut() {
    QString name = "long";
    while (name.size() < 300) name += "/" + QString(60, QChar('d'));
    const std::string path = File(name + "/song.mp3");
    Drop({Q(path)});
    QCOMPARE(Model().rowCount(), 1);
    // The path cell must hold the whole path, unchanged.
    QCOMPARE(Model().CellText(0, colPath), Q(path));
  }

  void manyFilesAppearInBatchesWhileTheWindowHandlesEvents() {
    // Three batches' worth of files. Names are four digits, zero-padded, so name order equals
    // number order.
    const int count = 3 * TListFiller::kBatchRows;
    for (int i = 0; i < count; ++i) File(QString("many/%1.mp3").arg(i, 4, 10, QChar('0')));
    QSignalSpy inserts(&Model(), &QAbstractItemModel::rowsInserted);
    bool eventsHandled = false;
    int rowsWhenHandled = -1;
    // A zero-time timer runs only once the event loop runs. Because Trigger returns only after the
    // add is done, its firing proves the add processed events along the way, and rowCount then
    // shows how far it had got.
    QTimer::singleShot(0, FForm.get(), [&] {
      eventsHandled = true;
      rowsWhenHandled = Model().rowCount();
    });
    FDialogs->FolderAnswers.push_back(Q(PathOf("many")));
    Trigger("AddDirAction");
    QCOMPARE(Model().rowCount(), count);
    QVERIFY(eventsHandled);            // the window handled events while adding,
    QVERIFY(rowsWhenHandled > 0);      // with rows already shown by then,
    QVERIFY(inserts.count() > 1);      // which came in batches,
    QVERIFY(inserts.count() < count);  // not one by one.
    // File 0500 sits at row 500 because the rows follow name order.
    QCOMPARE(Model().RowOfPath(PathOf("many/0500.mp3")), 500);
    QCOMPARE(FForm->findChild<QLabel*>("lblCounts")->text(),
             QStringLiteral("共 %1 个文件，已勾选 0 个").arg(count));
  }

  void closingWhileAddingStopsTheRunAndThenCloses() {
    // Two batches, so that the close can arrive with rows still to come.
    const int count = 2 * TListFiller::kBatchRows;
    for (int i = 0; i < count; ++i) File(QString("many/%1.mp3").arg(i, 4, 10, QChar('0')));
    FForm->show();
    // The close question is answered Yes exactly once. Any second question would fall back to No
    // through the empty queue.
    FDialogs->YesNoAnswers = {true};
    // The close fires from the event loop while the add runs, so it lands in the middle of the
    // run.
    QTimer::singleShot(0, FForm.get(), [&] { FForm->close(); });
    FDialogs->FolderAnswers.push_back(Q(PathOf("many")));
    Trigger("AddDirAction");
    // Fewer rows than files proves the run stopped early. No error box is shown for the files left
    // out.
    QVERIFY(Model().rowCount() < count);
    QVERIFY(Errors().isEmpty());
    QCOMPARE(FDialogs->Texts(TKind::Question), QStringList{"您确认要退出吗？"});
    // The window hides only after the stopped run has unwound, so the check waits for it.
    QTRY_VERIFY(!FForm->isVisible());
    QCOMPARE(FDialogs->Texts(TKind::Question).size(), 1);  // asked once
  }

  // ---- List commands -----------------------------------------------------------

  void checkBand_data() {
    QTest::addColumn<int>("button");
    // -1 and -2 are resolved against the check column's width in the test body, and -3 to a point
    // inside the check column after it has been moved.
    QTest::addColumn<int>("x");           // -1: the band's right edge; -2: right of the band
    QTest::addColumn<int>("row");         // 3: below the last row
    QTest::addColumn<int>("checkWidth");  // 0: as loaded
    QTest::addColumn<int>("checkAt");     // visual place of the check column
    QTest::addColumn<int>("presses");     // 1: a click; 2: a double-click
    QTest::addColumn<int>("toggles");     // check marks changed by the presses
    QTest::addColumn<QList<int>>("marks");
    QTest::addColumn<int>("selected");
    const int left = Qt::LeftButton, right = Qt::RightButton;
    // Row 1, 5 pixels from the left edge: the mark toggles and row 1 is selected.
    QTest::newRow("left press in the band")
        << left << 5 << 1 << 0 << 0 << 1 << 1 << QList<int>{0, 1, 0} << 1;
    // x equals the check column's width, the first pixel past its cells, and this still counts as
    // the band.
    QTest::newRow("left press on the band's edge")
        << left << -1 << 2 << 0 << 0 << 1 << 1 << QList<int>{0, 0, 1} << 2;
    // A right press selects the row without touching its mark.
    QTest::newRow("right press in the band")
        << right << 5 << 1 << 0 << 0 << 1 << 0 << QList<int>{0, 0, 0} << 1;
    QTest::newRow("left press right of the band only selects")
        << left << -2 << 1 << 0 << 0 << 1 << 0 << QList<int>{0, 0, 0} << 1;
    // A press below the last row hits no row: no mark changes and no row is selected (-1).
    QTest::newRow("below the last row")
        << left << 5 << 3 << 0 << 0 << 1 << 0 << QList<int>{0, 0, 0} << -1;
    // The check column is widened to 120, so x = 110 is still inside the band and toggles row 0.
    QTest::newRow("widened check column")
        << left << 110 << 0 << 120 << 0 << 1 << 1 << QList<int>{1, 0, 0} << 0;
    // The check column is moved to visual place 3, yet the left-edge band still toggles.
    QTest::newRow("check column moved: the band stays at the left edge")
        << left << 5 << 1 << 0 << 3 << 1 << 1 << QList<int>{0, 1, 0} << 1;
    QTest::newRow("check column moved: pressing on it elsewhere does not toggle")
        << left << -3 << 1 << 0 << 3 << 1 << 0 << QList<int>{0, 0, 0} << 1;
    // Each of the two presses toggles, so the mark ends where it began and dataChanged fires
    // twice.
    QTest::newRow("double-click in the band: each press toggles")
        << left << 5 << 1 << 0 << 0 << 2 << 2 << QList<int>{0, 0, 0} << 1;
    QTest::newRow("double-click right of the band only selects")
        << left << -2 << 1 << 0 << 0 << 2 << 0 << QList<int>{0, 0, 0} << 1;
  }

  void checkBand() {
    QFETCH(int, button);
    QFETCH(int, x);
    QFETCH(int, row);
    QFETCH(int, checkWidth);
    QFETCH(int, checkAt);
    QFETCH(int, presses);
    QFETCH(int, toggles);
    QFETCH(QList<int>, marks);
    QFETCH(int, selected);
    for (const char* n : {"a.mp3", "b.mp3", "c.mp3"}) File(n);
    AddFiles({"a.mp3", "b.mp3", "c.mp3"});
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    QHeaderView* header = List().horizontalHeader();
    // A width of 0 keeps the width the form loaded. moveSection runs every time, but with checkAt
    // 0 it leaves the column in place.
    if (checkWidth) header->resizeSection(colSelected, checkWidth);
    header->moveSection(header->visualIndex(colSelected), checkAt);
    // The band's width is the check column's width. That is the limit -1 and -2 are measured from.
    const int band = List().columnWidth(colSelected);
    const int px = x == -1   ? band
                   : x == -2 ? band + 10
                   : x == -3 ? List().columnViewportPosition(colSelected) + 5
                             : x;
    // Makes sure the moved column's point really lies to the right of the band, so the no-toggle
    // case tests something.
    if (x == -3) QVERIFY(px > band);
    const int rowHeight = List().rowHeight(0);
    // Row 3 means one row height below the bottom of row 2. The check that follows keeps that
    // point inside the viewport, so the press still reaches the view.
    const int py = row < 3 ? List().rowViewportPosition(row) + rowHeight / 2
                           : List().rowViewportPosition(2) + rowHeight * 2;
    QVERIFY(py < List().viewport()->height());
    // The mouse goes through the window, as the window system sends it: the
    // second press of a double-click arrives as a double-click event.
    QWindow* window = FForm->windowHandle();
    const QPoint at = List().viewport()->mapTo(FForm.get(), QPoint(px, py));
    QSignalSpy changes(&Model(), &QAbstractItemModel::dataChanged);
    QSignalSpy doubleClicks(&List(), &QAbstractItemView::doubleClicked);
    // mouseDClick sends press, release, double-click and release, as a real double-click arrives.
    if (presses == 2)
      QTest::mouseDClick(window, Qt::MouseButton(button), {}, at);
    else
      QTest::mouseClick(window, Qt::MouseButton(button), {}, at);
    // One dataChanged per toggled mark, so the count equals the number of toggles.
    QCOMPARE(changes.count(), toggles);
    QCOMPARE(Marks(), marks);
    QCOMPARE(List().SelectedRow(), selected);
    // A double-click on a row is still one, in the band or not.
    QCOMPARE(doubleClicks.count(), presses == 2 ? 1 : 0);
    // A second press toggles back.
    if (marks.contains(1)) {
      QTest::mouseClick(window, Qt::MouseButton(button), {}, at);
      QCOMPARE(Marks(), QList<int>(3, 0));
    }
  }

  void aDoubleClickAcrossTwoRowsTogglesEachRowOnce() {
    // The two presses of a double-click may fall on two rows near their
    // border; the view then handles the second as a press of its own.
    for (const char* n : {"a.mp3", "b.mp3", "c.mp3"}) File(n);
    AddFiles({"a.mp3", "b.mp3", "c.mp3"});
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    QWindow* window = FForm->windowHandle();
    // The top edge of row 1. The first press is 2 pixels above it, in row 0, and the second 1
    // pixel below it, in row 1.
    const int border = List().rowViewportPosition(1);
    const QPoint first = List().viewport()->mapTo(FForm.get(), QPoint(5, border - 2));
    const QPoint second = List().viewport()->mapTo(FForm.get(), QPoint(5, border + 1));
    // The counter sits on the viewport because the view receives the double-click event there.
    TEventCounter doubleClicks(List().viewport(), QEvent::MouseButtonDblClick);
    QTest::mouseClick(window, Qt::LeftButton, {}, first);
    // The second press follows at once, as in a double-click.
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
    QTest::mouseClick(window, Qt::LeftButton, {}, second);
    QCOMPARE(doubleClicks.Count, 1);
    // Each row is toggled once, by its own press, and the second row ends up selected.
    QCOMPARE(Marks(), (QList<int>{1, 1, 0}));
    QCOMPARE(List().SelectedRow(), 1);
  }

  void spaceTicksTheFocusedRow() {
    // Without a mouse: arrows move the focus, Space toggles its row's mark.
    for (const char* n : {"a.mp3", "b.mp3", "c.mp3"}) File(n);
    AddFiles({"a.mp3", "b.mp3", "c.mp3"});
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    // Focus goes to the view itself, so keys reach it directly, and row 0 is where the arrows
    // start.
    List().setFocus();
    List().selectRow(0);
    QTest::keyClick(&List(), Qt::Key_Down);
    QTest::keyClick(&List(), Qt::Key_Space);
    QCOMPARE(Marks(), (QList<int>{0, 1, 0}));
    QTest::keyClick(&List(), Qt::Key_Down);
    QTest::keyClick(&List(), Qt::Key_Space);
    QCOMPARE(Marks(), (QList<int>{0, 1, 1}));
    // A second Space on row 2 clears its mark, and the focus does not move.
    QTest::keyClick(&List(), Qt::Key_Space);
    QCOMPARE(Marks(), (QList<int>{0, 1, 0}));
    QCOMPARE(List().SelectedRow(), 2);  // the focus stays where it was
    // The counts label follows the marks at once: 3 rows, 1 checked.
    QCOMPARE(FForm->findChild<QLabel*>("lblCounts")->text(),
             QStringLiteral("共 3 个文件，已勾选 1 个"));
  }

  void checkCommands_data() {
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<QList<int>>("after");
    QTest::newRow("all") << QByteArray("CheckAllAction") << QList<int>{1, 0, 1}
                         << QList<int>{1, 1, 1};
    QTest::newRow("invert") << QByteArray("CheckInvertAction") << QList<int>{1, 0, 1}
                            << QList<int>{0, 1, 0};
    QTest::newRow("none") << QByteArray("CheckCancelAction") << QList<int>{1, 0, 1}
                          << QList<int>{0, 0, 0};
    QTest::newRow("invert an empty list")
        << QByteArray("CheckInvertAction") << QList<int>{} << QList<int>{};
  }

  void checkCommands() {
    QFETCH(QByteArray, action);
    QFETCH(QList<int>, before);
    QFETCH(QList<int>, after);
    QStringList names;
    // One file per entry of `before`, named by index, so row i takes mark before[i].
    for (int i = 0; i < before.size(); ++i) names << QString("%1.mp3").arg(i);
    for (const QString& n : names) File(n);
    AddFiles(names);
    // The marks are set straight through the model, so only the command under test changes them.
    for (int i = 0; i < before.size(); ++i) Model().SetCheckMark(i, before[i]);
    Trigger(action.constData());
    QCOMPARE(Marks(), after);
    // The model's checked count must match the number of 1s after each command.
    QCOMPARE(Model().CheckedCount(), int(after.count(1)));
  }

  void removeFileRemovesTheSelectedRowOnly() {
    for (const char* n : {"a.mp3", "b.mp3", "c.mp3"}) File(n);
    AddFiles({"a.mp3", "b.mp3", "c.mp3"});
    // With no selection, the command removes nothing and asks nothing.
    Trigger("RemoveFileAction");  // nothing selected
    QCOMPARE(Model().rowCount(), 3);
    Model().SetCheckMark(1, 1);
    List().selectRow(1);
    Trigger("RemoveFileAction");
    QCOMPARE(RowNames(), (QStringList{"a.mp3", "c.mp3"}));
    // The removed row was the checked one, so nothing stays checked.
    QCOMPARE(Model().CheckedCount(), 0);
    // Added again, it comes back unchecked at the end.
    AddFiles({"b.mp3"});
    QCOMPARE(RowNames(), (QStringList{"a.mp3", "c.mp3", "b.mp3"}));
    QCOMPARE(Marks(), (QList<int>{0, 0, 0}));
    QVERIFY(FDialogs->Shown.empty());  // removing does not ask
  }

  void clearList_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("rowsAfter");
    QTest::newRow("yes") << 2 << true << 0;
    QTest::newRow("no") << 2 << false << 2;
    QTest::newRow("an empty list still asks") << 0 << true << 0;
  }

  void clearList() {
    QFETCH(int, files);
    QFETCH(bool, answer);
    QFETCH(int, rowsAfter);
    QStringList names;
    for (int i = 0; i < files; ++i) names << QString("%1.mp3").arg(i);
    for (const QString& n : names) File(n);
    AddFiles(names);
    // Slot(0) is taken before clearing so that its address can be compared afterwards.
    const TMp3* front = &FForm->Mp3Cache().Slot(0);
    FDialogs->YesNoAnswers = {answer};
    Trigger("ClearListAction");
    QCOMPARE(FDialogs->Texts(TKind::Question), QStringList{"您确认要清空列表吗？"});
    // The box is owned by the main window.
    QCOMPARE(FDialogs->Shown.back().Owner, FForm.get());
    QCOMPARE(Model().rowCount(), rowsAfter);
    // The same object stays at the cache front, so clearing the list neither empties nor reorders
    // the cache.
    QCOMPARE(&FForm->Mp3Cache().Slot(0), front);  // the cache is left alone
    // The paths are free again after clearing.
    if (answer && files) {
      // The same paths can be added again to the same number of rows, so clearing also dropped
      // them from the model's path lookup.
      AddFiles(names);
      QCOMPARE(Model().rowCount(), files);
    }
  }

  void aRowFollowsItsRecordAfterAnEditOrARename() {
    const std::string a = File("a.mp3", TTrack{.Title = "old"});
    const std::string b = File("b.mp3");
    // Called directly rather than through an action, with no dialog involved.
    FForm->ListFiller()->AddMp3File(a);  // outside a command the row shows at once
    FForm->ListFiller()->AddMp3File(b);
    QCOMPARE(Model().rowCount(), 2);
    // The check mark is set first to show that UpdateRow keeps it.
    Model().SetCheckMark(0, 1);
    TMp3& record = FForm->GetMp3(a);
    record.SetTitle("new");
    record.SetFileName(PathOf("renamed.mp3"));
    // UpdateRow takes both the new title and the new path from the record, and moves the row's
    // path entry so that RowOfPath finds the new name and not the old one.
    Model().UpdateRow(0, record);
    QCOMPARE(Model().CellText(0, colTitle), QStringLiteral("new"));
    QCOMPARE(RowNames(), (QStringList{"renamed.mp3", "b.mp3"}));
    QCOMPARE(Model().CheckMark(0), 1);
    QCOMPARE(Model().RowOfPath(PathOf("renamed.mp3")), 0);
    QCOMPARE(Model().RowOfPath(a), -1);
    // A rename onto a path another row holds leaves the row alone: paths stay unique.
    record.SetFileName(b);
    Model().UpdateRow(0, record);
    QCOMPARE(RowNames(), (QStringList{"renamed.mp3", "b.mp3"}));
  }

  void dropsOnTheListReachTheWindow() {
    // Drops go to the nearest widget that accepts them; none inside may take
    // them before the window does.
    for (QWidget* w : {static_cast<QWidget*>(&List()), List().viewport(),
                       static_cast<QWidget*>(FForm->MainPages())})
      QVERIFY2(!w->acceptDrops(), qPrintable(w->objectName()));
    QVERIFY(FForm->acceptDrops());
  }

  void headerClickSortsAndLookupsFollow() {
    // Files 1, 2 and 3 hold the titles b, a and c, so the title order differs from the file order.
    TTrack b{.Title = "b"}, a{.Title = "a"}, c{.Title = "c"};
    File("1.mp3", b);
    File("2.mp3", a);
    File("3.mp3", c);
    AddFiles({"1.mp3", "2.mp3", "3.mp3"});
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    QHeaderView* header = List().horizontalHeader();
    // 5 pixels into the title section, halfway down the header, in header-viewport coordinates.
    const QPoint title(header->sectionViewportPosition(colTitle) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
    // The first click sorts ascending by title: a (2), b (1), c (3). The second click sorts
    // descending: 3, 1, 2.
    QCOMPARE(RowNames(), (QStringList{"2.mp3", "1.mp3", "3.mp3"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
    QCOMPARE(RowNames(), (QStringList{"3.mp3", "1.mp3", "2.mp3"}));
    // After sorting, the path lookup returns the new row, 2, for 2.mp3.
    QCOMPARE(Model().RowOfPath(PathOf("2.mp3")), 2);
    // 3.mp3 is already listed at row 0 after the sort, and adding it again adds no row.
    AddFiles({"3.mp3"});  // still no duplicate after sorting
    QCOMPARE(Model().rowCount(), 3);
    Trigger("CheckAllAction");
    QCOMPARE(Marks(), (QList<int>{1, 1, 1}));
  }

  void sortingFollowsPinyinAndNumbers_data() {
    QTest::addColumn<int>("column");
    // For the path column the values are file names. Otherwise files are named 0.mp3, 1.mp3 and so
    // on, and each value goes into the title or album tag.
    QTest::addColumn<QStringList>("values");  // one row's value each, in the order added
    QTest::addColumn<QStringList>("sorted");
    QTest::newRow("titles: pinyin, not code points")
        << int(colTitle) << QStringList{"张", "陈", "阿", "白"}
        << QStringList{"阿", "白", "陈", "张"};
    QTest::newRow("albums: numbers by their value")
        << int(colAlbum) << QStringList{"专辑10", "专辑2", "专辑1"}
        << QStringList{"专辑1", "专辑2", "专辑10"};
    QTest::newRow("paths: file names the same way")
        << int(colPath) << QStringList{"10.mp3", "9.mp3", "张.mp3", "阿.mp3"}
        << QStringList{"9.mp3", "10.mp3", "阿.mp3", "张.mp3"};
  }

  void sortingFollowsPinyinAndNumbers() {
    QFETCH(int, column);
    QFETCH(QStringList, values);
    QFETCH(QStringList, sorted);
    QStringList names;
    for (int i = 0; i < values.size(); ++i) {
      const QString name = column == colPath ? values[i] : QString("%1.mp3").arg(i);
      TTrack track;
      (column == colAlbum ? track.Album : track.Title) = values[i];
      File(name, track);
      names << name;
    }
    AddFiles(names);
    List().sortByColumn(column, Qt::AscendingOrder);
    QStringList shown;
    for (int r = 0; r < Model().rowCount(); ++r)
      shown << (column == colPath ? RowNames()[r] : Model().CellText(r, column));
    QCOMPARE(shown, sorted);
    List().sortByColumn(column, Qt::DescendingOrder);
    // The descending order must be the exact reverse of the ascending one.
    std::reverse(sorted.begin(), sorted.end());
    shown.clear();
    for (int r = 0; r < Model().rowCount(); ++r)
      shown << (column == colPath ? RowNames()[r] : Model().CellText(r, column));
    QCOMPARE(shown, sorted);
  }

  void rowColoursAndTooltips() {
    // The long title is what makes the tooltip case below possible: its shown text is wider than
    // the title column.
    TTrack longTitle{.Title = QString(15, QChar(u'长'))};  // all 30 bytes of the tag's title
    File("0.mp3", longTitle);
    File("1.mp3");
    File("2.mp3");
    AddFiles({"0.mp3", "1.mp3", "2.mp3"});
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    // Row 2 is selected and focus is cleared, so the selection colour is checked for an unfocused
    // view first and, after setFocus, for a focused one.
    List().selectRow(2);
    List().clearFocus();
    auto colourAt = [&](int row) {
      const QImage shot = List().viewport()->grab().toImage();
      // The artist cell is empty here, so the pixel at its centre is row background and not text.
      const QRect cell = List().visualRect(Model().index(row, colArtist));  // an empty cell
      // Alpha is masked off so that only RGB is compared, against the constants masked the same
      // way.
      return QColor(shot.pixel(cell.center())).rgb() & 0xFFFFFF;
    };
    QCOMPARE(colourAt(0), kEvenRowColour & 0xFFFFFF);
    QCOMPARE(colourAt(1), kOddRowColour & 0xFFFFFF);
    QCOMPARE(colourAt(2), kSelectedRowColour & 0xFFFFFF);
    List().setFocus();
    QCOMPARE(colourAt(2), kSelectedRowColour & 0xFFFFFF);

    // The cut-off title shows its full text as a tooltip; a fitting one does not.
    auto tipAt = [&](int row, int column) {
      // An earlier tooltip is hidden and the test waits until it is gone. Otherwise a failed
      // request would seem to succeed by finding the old tip still visible.
      QToolTip::hideText();
      (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); });
      const QPoint at = CellCentre(row, column);
      QHelpEvent help(QEvent::ToolTip, at, List().viewport()->mapToGlobal(at));
      QCoreApplication::sendEvent(List().viewport(), &help);
      return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const QString title = Model().CellText(0, colTitle);
    // Makes sure the title really is cut off at this width, so the tooltip check means something.
    QVERIFY(List().fontMetrics().horizontalAdvance(title) > List().columnWidth(colTitle));
    QCOMPARE(tipAt(0, colTitle), title);
    // The time cell's text fits, so no tooltip appears and the helper returns an empty string.
    QCOMPARE(tipAt(1, colTime), QString());
  }

  // ---- Column widths --------------------------------------------------------------

  void columnWidthsAreStoredAndFoundAgain() {
    // The first start: the settings file is there (empty), and the columns
    // have their design widths: the check column just fits its box, the path
    // column is the widest, the others fit their usual contents.
    QVERIFY(QFileInfo::exists(QSettings("VelmoraSoft", "Tools/Quellon").fileName()));
    QHeaderView* header = List().horizontalHeader();
    const QFontMetrics fm = List().fontMetrics();
    const int box = List().style()->pixelMetric(QStyle::PM_IndicatorWidth);
    // The check column must fit the check box and spare at most 24 pixels.
    QVERIFY2(
        header->sectionSize(colSelected) >= box && header->sectionSize(colSelected) <= box + 24,
        qPrintable(QString::number(header->sectionSize(colSelected))));
    for (int c = colTitle; c < Mp3ColumnCount; ++c) {
      if (c != colPath) QVERIFY(header->sectionSize(colPath) > header->sectionSize(c));
      // Each column is wider than its caption, and the path column is wider than every other.
      QVERIFY(header->sectionSize(c) > fm.horizontalAdvance(Model().ColumnCaption(c)));
    }
    QVERIFY(header->sectionSize(colTime) > fm.horizontalAdvance("00:00:00"));
    QVERIFY(header->sectionSize(colTitle) >= 159);
    QVERIFY(header->sectionSize(colPath) >= 300);
    // The start width of the path column is exactly its design width.
    QCOMPARE(header->sectionSize(colPath), List().DesignColumnWidths()[colPath]);
    // Stored widths win over them.
    for (int c = 0; c < Mp3ColumnCount; ++c) header->resizeSection(c, 40 + 7 * c);
    NewForm();
    QHeaderView* again = List().horizontalHeader();
    // The new form reads the stored widths back exactly, not the design widths.
    for (int c = 0; c < Mp3ColumnCount; ++c) QCOMPARE(again->sectionSize(c), 40 + 7 * c);
    // They are stored under the columns' names.
    QSettings settings("VelmoraSoft", "Tools/Quellon");
    // The key is the column's name, colComment, not its index. The value is 40 + 7·8 = 96.
    QCOMPARE(settings.value("Mp3List/colComment").toInt(), 40 + 7 * 8);
    QCOMPARE(settings.value("Mp3List/colSelected").toInt(), 40);
  }

  void windowPlaceAndPageAreaAreFoundAgain() {
    // Like the column widths: the window's place and size, maximised or not,
    // and the page area's height, open or closed.
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    const QRect screen = FForm->screen()->availableGeometry();
    // A 784 × 545 rectangle set slightly in from the screen's corner. The check below makes sure
    // it fits the offscreen screen, so the window system will not move it.
    const QRect place(screen.x() + 8, screen.y() + 21, 784, 545);
    QVERIFY2(screen.contains(place),
             qPrintable(QString("%1x%2").arg(screen.width()).arg(screen.height())));
    FForm->setGeometry(place);
    TMainSplitter* splitter = FForm->WorkSplitter();
    const int total = splitter->sizes()[0] + splitter->sizes()[1];
    // The page area is asked for 250 pixels. The size it really got is read back, since the
    // splitter may adjust it.
    splitter->setSizes({total - 250, 250});
    const int pages = splitter->sizes()[1];
    NewForm();
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    QCOMPARE(FForm->geometry(), place);
    QCOMPARE(FForm->WorkSplitter()->sizes()[1], pages);

    // The page area is closed and the window maximised before the next NewForm, so both states are
    // stored together.
    FForm->WorkSplitter()->TogglePages();
    FForm->showMaximized();
    NewForm();
    QVERIFY(FForm->windowState() & Qt::WindowMaximized);
    QVERIFY(FForm->WorkSplitter()->PagesClosed());
    FForm->showNormal();
    // showNormal gives back the size stored from before the window was maximised.
    QCOMPARE(FForm->geometry().size(), place.size());
    // Reopening brings back the page height from before it was closed.
    FForm->WorkSplitter()->TogglePages();  // opens at the height it had
    QCOMPARE(FForm->WorkSplitter()->sizes()[1], pages);
    QSettings settings("VelmoraSoft", "Tools/Quellon");
    // The width is stored under MainForm/Width as 784, the normal width, even though the form was
    // last maximised.
    QCOMPARE(settings.value("MainForm/Width").toInt(), 784);
  }

  // ---- Playlists ----------------------------------------------------------------

  void exportedPlaylistImportsToTheSameRows() {
    // 200 seconds of play time, because #EXTINF carries the time in whole seconds.
    TTrack full{.Title = "T", .Artist = "A", .Seconds = 200};
    TTrack artistOnly{.Artist = "歌手", .Seconds = 3};
    // A file without an ID3v1 tag. Its #EXTINF title is built from its file name.
    TTrack untagged{.Seconds = 5, .Tag1 = false};
    File("歌曲/一.mp3", full);
    File("歌曲/二.mp3", artistOnly);
    File("歌曲/abcdefghijklmnopqrstuvwxyz0123456789.mp3", untagged);
    AddFiles({"歌曲/一.mp3", "歌曲/二.mp3", "歌曲/abcdefghijklmnopqrstuvwxyz0123456789.mp3"});
    // A mark is set so that the import below can show that marks do not travel through a playlist.
    Model().SetCheckMark(1, 1);
    const QStringList rows = RowNames();

    const std::string list = PathOf("列表.m3u");
    FDialogs->SavePlaylistAnswers.push_back(Q(list));
    Trigger("ExportListAction");
    QVERIFY(Errors().isEmpty());
    const std::string text = ReadFileBytes(list);
    // The export uses CR LF line ends and titles of the form "artist - title". An artist with no
    // title ends in "- ". An untagged file gives the first 30 characters of its name stem, which
    // is the size of an ID3v1 title.
    const std::string expected = "#EXTM3U\r\n#EXTINF:200,A - T\r\n" + PathOf("歌曲/一.mp3") +
                                 "\r\n#EXTINF:3,歌手 - \r\n" + PathOf("歌曲/二.mp3") +
                                 "\r\n#EXTINF:5,abcdefghijklmnopqrstuvwxyz0123\r\n" +
                                 PathOf("歌曲/abcdefghijklmnopqrstuvwxyz0123456789.mp3") + "\r\n";
    QCOMPARE(Q(text), Q(expected));

    // The clear question is answered Yes, so the list is empty before the import.
    FDialogs->YesNoAnswers = {true};
    Trigger("ClearListAction");
    FDialogs->PlaylistFileAnswers.push_back({Q(list)});
    Trigger("AddListAction");
    QCOMPARE(RowNames(), rows);
    // The rows come back in the same order, but all unchecked.
    QCOMPARE(Marks(), (QList<int>{0, 0, 0}));
  }

  void exportingAnEmptyListWritesTheHeaderOnly() {
    const std::string list = PathOf("empty.m3u");
    FDialogs->SavePlaylistAnswers.push_back(Q(list));
    Trigger("ExportListAction");
    QCOMPARE(Q(ReadFileBytes(list)), QStringLiteral("#EXTM3U\r\n"));
    // The save queue is empty now, so the fake picker cancels, and no box of any kind follows.
    Trigger("ExportListAction");  // cancelled: nothing happens
    QVERIFY(FDialogs->Shown.empty());
  }

  void exportStopsBeforeWritingWhenARowsFileIsGone() {
    std::vector<std::string> files;
    for (int i = 0; i < 51; ++i) files.push_back(File(QString("f%1.mp3").arg(i)));
    QStringList names;
    for (int i = 0; i < 51; ++i) names << QString("f%1.mp3").arg(i);
    // Fifty-one files are added. f0 is deleted only afterwards, so it is listed but gone from disk
    // when the export runs.
    AddFiles(names);  // f0's record has left the cache
    std::filesystem::remove(files[0]);
    // The playlist file already exists with known bytes, so the check at the end can show that
    // nothing was written.
    const std::string list = TextFile("old.m3u", "old contents");
    FDialogs->SavePlaylistAnswers.push_back(Q(list));
    Trigger("ExportListAction");
    QCOMPARE(Errors().size(), 1);
    QVERIFY2(Errors()[0].contains(Q(files[0])), qPrintable(Errors()[0]));
    QVERIFY2(Errors()[0].endsWith(QStringLiteral("\n播放列表未导出。")), qPrintable(Errors()[0]));
    // The old contents are still there, so the export stopped before opening the file for writing.
    QCOMPARE(Q(ReadFileBytes(list)), QStringLiteral("old contents"));
  }

  void importPlaylist_data() {
    // {a}, {b} and {c} are replaced with absolute UTF-8 paths in the test body. A trailing "!gbk"
    // marks a case that is written in legacy bytes instead.
    QTest::addColumn<QByteArray>("text");  // {a}, {b}, {c}: paths of the fixture files
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("box");  // "info", the name an error box names, or empty
    QTest::newRow("CR LF") << QByteArray("#EXTM3U\r\n#EXTINF:1,x\r\n{a}\r\n#EXTINF:1,y\r\n{b}\r\n")
                           << QStringList{"a.mp3", "b.mp3"} << "";
    QTest::newRow("LF") << QByteArray("#EXTM3U\n#EXTINF:1,x\n{a}\n#EXTINF:1,y\n{b}\n")
                        << QStringList{"a.mp3", "b.mp3"} << "";
    QTest::newRow("CR") << QByteArray("#EXTM3U\r#EXTINF:1,x\r{a}\r#EXTINF:1,y\r{b}")
                        << QStringList{"a.mp3", "b.mp3"} << "";
    // The header must be exactly #EXTM3U, in capitals and with nothing after it. Otherwise an info
    // box calls the file an invalid playlist and nothing is added.
    QTest::newRow("header in small letters")
        << QByteArray("#extm3u\r\n#EXTINF:1,x\r\n{a}\r\n") << QStringList{} << "info";
    QTest::newRow("header with a trailing blank")
        << QByteArray("#EXTM3U \r\n#EXTINF:1,x\r\n{a}\r\n") << QStringList{} << "info";
    QTest::newRow("empty file") << QByteArray() << QStringList{} << "info";
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:1,x\r\n{a}\r\n")
                                     << QStringList{"a.mp3"} << "";
    QTest::newRow("relative paths, beside the playlist and above it")
        << QByteArray(
               "#EXTM3U\n#EXTINF:1,x\nin.mp3\n#EXTINF:1,y\n../中文/歌.mp3\n"
               "#EXTINF:1,z\n.././b.mp3\n")
        << QStringList{"lists/in.mp3", "中文/歌.mp3", "b.mp3"} << "";
    QTest::newRow("a relative path to a missing file is skipped")
        << QByteArray("#EXTM3U\n#EXTINF:1,x\n{a}\n#EXTINF:1,y\nmusic/b.mp3\n#EXTINF:1,z\n{b}\n")
        << QStringList{"a.mp3", "b.mp3"} << "music/b.mp3";
    QTest::newRow("a web address is skipped, named")
        << QByteArray(
               "#EXTM3U\n#EXTINF:1,x\n{a}\n#EXTINF:1,y\nhttp://radio.example/x.mp3\n"
               "#EXTINF:1,z\n{b}\n")
        << QStringList{"a.mp3", "b.mp3"} << "http://radio.example/x.mp3";
    QTest::newRow("file addresses")
        << QByteArray("#EXTM3U\n#EXTINF:1,x\nfile://{a}\n") << QStringList{"a.mp3"} << "";
    QTest::newRow("blanks around the path and an empty line before it")
        << QByteArray("#EXTM3U\r\n#EXTINF:1,x\r\n\r\n  {a} \t\r\n") << QStringList{"a.mp3"} << "";
    // A path line with no #EXTINF line before it is ignored, without an error.
    QTest::newRow("a path without #EXTINF is not imported")
        << QByteArray("#EXTM3U\n{a}\n#EXTINF:1,y\n{b}\n") << QStringList{"b.mp3"} << "";
    QTest::newRow("markup around the path")
        << QByteArray("#EXTM3U\n#EXTINF:1,x\n<p>&nbsp;{a}</p>\n") << QStringList{"a.mp3"} << "";
    QTest::newRow("listed paths add no rows")
        << QByteArray("#EXTM3U\n#EXTINF:1,x\n{a}\n#EXTINF:1,x\n{a}\n") << QStringList{"a.mp3"}
        << "";
    QTest::newRow("Chinese path") << QByteArray("#EXTM3U\n#EXTINF:1,x\n{c}\n")
                                  << QStringList{"中文/歌.mp3"} << "";
    QTest::newRow("Chinese path in GBK")
        << QByteArray("#EXTM3U\n#EXTINF:1,x\n{c}\n!gbk") << QStringList{"中文/歌.mp3"} << "";
  }

  void importPlaylist() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, rows);
    QFETCH(QString, box);
    const QString a = Q(File("a.mp3")), b = Q(File("b.mp3")), c = Q(File("中文/歌.mp3"));
    QByteArray body = text;
    // The marker is cut off before the placeholders are replaced, so it never reaches the file.
    const bool gbk = body.endsWith("!gbk");
    if (gbk) body.chop(4);
    body.replace("{a}", a.toUtf8()).replace("{b}", b.toUtf8()).replace("{c}", c.toUtf8());
    // For the GBK case the whole text, paths included, is written in legacy bytes.
    const std::string bytes = gbk ? Gbk(QString::fromUtf8(body)) : body.toStdString();
    // Makes the lists folder, and also the file that the relative case's "in.mp3" points at.
    File("lists/in.mp3");  // the playlist's folder
    // The empty case writes zero bytes.
    const std::string list = TextFile("lists/list.m3u", text.isEmpty() ? std::string() : bytes);
    FDialogs->PlaylistFileAnswers.push_back({Q(list)});
    Trigger("AddListAction");
    QCOMPARE(RowNames(), rows);
    if (box == "info") {
      QCOMPARE(FDialogs->Texts(TKind::Info), QStringList{Q(list) + " 不是有效的M3U播放列表"});
      QVERIFY(Errors().isEmpty());
    } else if (!box.isEmpty()) {
      QCOMPARE(Errors().size(), 1);
      // The first line counts one file not added, the second begins with the cannot-open sentence,
      // and somewhere the box names the entry.
      QCOMPARE(Errors()[0].section('\n', 0, 0), QStringLiteral("有 1 个文件未添加："));
      QVERIFY2(Errors()[0].section('\n', 1).startsWith("无法打开文件 "), qPrintable(Errors()[0]));
      QVERIFY2(Errors()[0].contains(box), qPrintable(Errors()[0]));
    } else {
      QVERIFY(Errors().isEmpty());
      // A clean import shows no box at all, not even an info box.
      QVERIFY(FDialogs->Shown.empty());
    }
  }

  void relativeGbkNamesOfAGbkPlaylistAreFoundBesideIt() {
    // A playlist made on Chinese Windows: GBK bytes and names relative to its
    // folder. 测试.mp3 lies beside it under its GBK name; 音乐.mp3 lies under
    // its GBK name in the working folder only, which is not where the
    // playlist's names are looked for: that entry names the missing UTF-8
    // name in the playlist's folder, and the import goes on past it (the
    // third entry names the first file again, which is listed once).
    const std::string ceShi = Gbk(QStringLiteral("测试.mp3"));
    const std::string yinYue = Gbk(QStringLiteral("音乐.mp3"));
    Folder("lists");
    // The file is written under its legacy-byte name beside the playlist. Write returns its raw
    // path, which the model's PathAt must hold byte for byte.
    const std::string beside = FDir->Write("lists/" + ceShi, Mp3Bytes({}));
    const std::string working = Folder("working");
    FDir->Write("working/" + yinYue, Mp3Bytes({}));
    const std::string list =
        TextFile("lists/list.m3u", "#EXTM3U\r\n#EXTINF:1,a\r\n" + ceShi + "\r\n#EXTINF:1,b\r\n" +
                                       yinYue + "\r\n#EXTINF:1,c\r\n" + ceShi + "\r\n");
    const QString before = QDir::currentPath();
    // The working folder is made current so that the second name would exist if it were looked up
    // there. The import must not find it.
    QVERIFY(QDir::setCurrent(Q(working)));
    FDialogs->PlaylistFileAnswers.push_back({Q(list)});
    Trigger("AddListAction");
    // The old folder is restored before any assertion, so a failure cannot leave the process in
    // the fixture folder.
    QDir::setCurrent(before);
    QCOMPARE(Model().rowCount(), 1);
    QCOMPARE(Model().PathAt(0), beside);
    QCOMPARE(RowNames(), QStringList{"lists/测试.mp3"});
    QCOMPARE(Errors().size(), 1);
    // The missing entry is named by its UTF-8 name in the playlist's folder, as the import
    // resolved it.
    QVERIFY2(Errors()[0].contains(Q(PathOf("lists/音乐.mp3"))), qPrintable(Errors()[0]));
  }

  void importSkipsAnEntryWhoseFileFails_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("named");  // what the error box names
    QTest::newRow("missing file") << QByteArray("#EXTINF:1,x\n{dir}/gone.mp3\n") << "gone.mp3";
    // The bare line after the odd entry is not counted as an entry of its own. The "extra line"
    // path fails and is named, and c.mp3 is added only from the second playlist.
    QTest::newRow("an extra line makes a two-line path")
        << QByteArray("#EXTINF:1,x\n{dir}/extra line\n{dir}/c.mp3\n") << "extra line";
  }

  void importSkipsAnEntryWhoseFileFails() {
    QFETCH(QByteArray, text);
    QFETCH(QString, named);
    File("a.mp3");
    File("b.mp3");
    File("c.mp3");
    const QString dir = Q(FDir->Path());
    const QString body = "#EXTM3U\n#EXTINF:1,x\n" + dir + "/a.mp3\n" +
                         QString::fromUtf8(text).replace("{dir}", dir) + "#EXTINF:1,y\n" + dir +
                         "/b.mp3\n";
    const std::string first = TextFile("first.m3u", body.toStdString());
    const std::string second =
        TextFile("second.m3u", ("#EXTM3U\n#EXTINF:1,y\n" + dir + "/c.mp3\n").toStdString());
    // Three choices at once. The middle one does not exist and is not a playlist, yet it adds
    // nothing to the error box, and the second playlist is still read after it.
    FDialogs->PlaylistFileAnswers.push_back({Q(first), Q(PathOf("skipped.txt")), Q(second)});
    Trigger("AddListAction");
    // The entries after the failing one and the second playlist are added.
    QCOMPARE(RowNames(), (QStringList{"a.mp3", "b.mp3", "c.mp3"}));
    QCOMPARE(Errors().size(), 1);
    QVERIFY2(Errors()[0].startsWith(QStringLiteral("有 1 个文件未添加：\n")),
             qPrintable(Errors()[0]));
    QVERIFY2(Errors()[0].contains(named), qPrintable(Errors()[0]));
  }

  void anUnreadablePlaylistIsReported() {
    FDialogs->PlaylistFileAnswers.push_back({Q(PathOf("nowhere.m3u"))});
    Trigger("AddListAction");
    QCOMPARE(Errors().size(), 1);
    QVERIFY2(Errors()[0].contains(Q(PathOf("nowhere.m3u"))), qPrintable(Errors()[0]));
  }

  // ---- What the window says when a file fails ------------------------------------

  void errorSentencesAreChineseAndNameTheFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("sentence");  // %1: the file
    QTest::newRow("missing") << "missing"
                             << "无法打开文件 %1：文件不存在";
    QTest::newRow("no permission") << "locked"
                                   << "无法打开文件 %1：没有权限";
    QTest::newRow("not an MP3 file") << "text"
                                     << "无法读取文件 %1：不是MP3文件";
    QTest::newRow("2 GiB") << "huge"
                           << "无法打开文件 %1：文件超过2 GiB，不支持";
  }

  void errorSentencesAreChineseAndNameTheFile() {
    QFETCH(QString, kind);
    QFETCH(QString, sentence);
    // The path is built before the file is made, so the same path serves every kind, including the
    // missing one, which is never created.
    const std::string path = PathOf("文件 " + kind + ".mp3");
    if (kind == "text") TextFile("文件 text.mp3", "just some text, no audio");
    // With no permissions at all, opening fails even though the file exists.
    if (kind == "locked")
      std::filesystem::permissions(File("文件 locked.mp3"), std::filesystem::perms::none);
    // The file is stretched to 2³¹ bytes, exactly 2 GiB, which must be refused. resize_file
    // extends it without the test writing that data.
    if (kind == "huge") std::filesystem::resize_file(File("文件 huge.mp3"), uint64_t{1} << 31);
    {
      // Privileges are dropped only for this scope, so the fixture set-up above and the cleanup
      // afterwards run as before.
      const TUnprivileged asUser(FDir->Path());  // so that a locked file is one for root too
      AddFiles({"文件 " + kind + ".mp3"});
    }
    QCOMPARE(Errors().size(), 1);
    // The box holds exactly a header line counting one file, then the kind's sentence with the
    // full path filled in.
    QCOMPARE(Errors()[0], QStringLiteral("有 1 个文件未添加：\n") + sentence.arg(Q(path)));
    QCOMPARE(Model().rowCount(), 0);
  }

  void anAddSkipsWhatItCannotReadAndCountsIt() {
    for (const char* name : {"a.mp3", "c.mp3", "d.mp3", "dir/a.mp3", "dir/z.mp3"}) File(name);
    // A folder in dir named like an MP3. The dropped dir yields it as a failing entry.
    Folder("dir/m.mp3");  // a folder named like a file
    AddFiles({"a.mp3", "missing.mp3", "c.mp3", "d.mp3"});
    QCOMPARE(RowNames(), (QStringList{"a.mp3", "c.mp3", "d.mp3"}));
    QCOMPARE(Errors(), QStringList{"有 1 个文件未添加：\n无法打开文件 " + Q(PathOf("missing.mp3")) +
                                   "：文件不存在"});
    // A drop of folders and files: one box at the end for all of it.
    FDialogs->Shown.clear();
    // The drop holds four items: dir, which gives a.mp3 and the failing folder m.mp3 (z.mp3 is
    // added here too); missing.mp3, which fails; "nowhere", which adds nothing and is not counted;
    // and dir/z.mp3, already listed by then.
    Drop(
        {Q(PathOf("dir")), Q(PathOf("missing.mp3")), Q(PathOf("nowhere")), Q(PathOf("dir/z.mp3"))});
    QCOMPARE(RowNames(), (QStringList{"a.mp3", "c.mp3", "d.mp3", "dir/a.mp3", "dir/z.mp3"}));
    // Two failures in one box, in the order they were met: dir's m.mp3 first, then missing.mp3.
    QCOMPARE(Errors(), QStringList{"有 2 个文件未添加：\n无法打开文件 " + Q(PathOf("dir/m.mp3")) +
                                   "：这是一个目录，不是文件\n" + "无法打开文件 " +
                                   Q(PathOf("missing.mp3")) + "：文件不存在"});
    // A playlist that cannot be read is one item not added.
    FDialogs->Shown.clear();
    FDialogs->PlaylistFileAnswers.push_back({Q(PathOf("nowhere.m3u"))});
    Trigger("AddListAction");
    // The heading counts a playlist here, not a file.
    QCOMPARE(Errors(), QStringList{"有 1 个播放列表未添加：\n无法打开文件 " +
                                   Q(PathOf("nowhere.m3u")) + "：文件不存在"});
  }

  void aTreeAddSkipsADamagedFileAndGoesOn() {
    for (const char* name : {"top/a.mp3", "top/B/c.mp3", "top/B/sub/e.mp3", "top/Z/d.mp3"})
      File(name);
    // A .mp3 name on a text file, deep in the tree. It fails to read, and the walk goes on to the
    // later folders.
    TextFile("top/B/bad.mp3", "not an MP3 file at all");
    FDialogs->FolderAnswers.push_back(Q(PathOf("top")));
    Trigger("AddDirTreeAction");
    QCOMPARE(RowNames(),
             (QStringList{"top/a.mp3", "top/B/c.mp3", "top/B/sub/e.mp3", "top/Z/d.mp3"}));
    QCOMPARE(Errors(), QStringList{"有 1 个文件未添加：\n无法读取文件 " +
                                   Q(PathOf("top/B/bad.mp3")) + "：不是MP3文件"});
    // A folder that is not there is one item not added.
    FDialogs->Shown.clear();
    FDialogs->FolderAnswers.push_back(Q(PathOf("gone")));
    Trigger("AddDirTreeAction");
    // A missing root folder is counted as one folder not added, with the folder sentence.
    QCOMPARE(Errors(), QStringList{"有 1 个目录未添加：\n无法读取目录 " + Q(PathOf("gone")) +
                                   "：目录不存在"});
  }

  void aFileChangedOnDiskShowsItsNewTags() {
    const std::string a = File("a.mp3", TTrack{.Title = "old"});
    AddFiles({"a.mp3"});
    QCOMPARE(Model().CellText(0, colTitle), QStringLiteral("old"));
    // Another tagger changes the title (same size), a moment later.
    auto changeTitle = [&](const QString& title) {
      // The old time is read first, and the new one set 2 seconds after it. Because ID3v1 fields
      // have a fixed size the file size never changes, so only the later time marks the file as
      // changed.
      const auto time = std::filesystem::last_write_time(a);
      File("a.mp3", TTrack{.Title = title});
      std::filesystem::last_write_time(a, time + std::chrono::seconds(2));
    };
    changeTitle("new");
    List().selectRow(0);
    Trigger("RemoveFileAction");
    AddFiles({"a.mp3"});
    // The file changed on disk, so its record is read again instead of the cached "old" being
    // reused. The cached record now says "new" as well.
    QCOMPARE(Model().CellText(0, colTitle), QStringLiteral("new"));
    QCOMPARE(Q(FForm->GetMp3(a).Title()), QStringLiteral("new"));
    // Added again while listed: the row shows the file as it is now.
    changeTitle("newer");
    // The mark is set before the file is added again, so the check below can show that refreshing
    // a listed row keeps its mark.
    Model().SetCheckMark(0, 1);
    AddFiles({"a.mp3"});
    QCOMPARE(Model().rowCount(), 1);
    QCOMPARE(Model().CellText(0, colTitle), QStringLiteral("newer"));
    QCOMPARE(Model().CheckMark(0), 1);
  }

  // ---- Names, keys, folders --------------------------------------------------------

  void aGbkNamedFileShowsChineseAndRoundTrips() {
    Folder("old");
    // The name's bytes are not UTF-8. The file is made with fopen on these bytes directly, because
    // a QString path could not carry them.
    const std::string raw = PathOf("old") + "/\xB8\xE8\xC7\xFA.mp3";  // 歌曲.mp3 in GBK
    const std::string bytes = Mp3Bytes(TTrack{.Title = "t"});
    FILE* f = std::fopen(raw.c_str(), "wb");
    QVERIFY(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    FDialogs->FolderAnswers.push_back(Q(PathOf("old")));
    Trigger("AddDirAction");
    QCOMPARE(RowNames(), QStringList{"old/歌曲.mp3"});
    // The row shows the name in Chinese while PathAt keeps the original bytes, so the file can
    // still be opened.
    QCOMPARE(Model().PathAt(0), raw);  // the bytes are kept

    const std::string list = PathOf("gbk.m3u");
    FDialogs->SavePlaylistAnswers.push_back(Q(list));
    Trigger("ExportListAction");
    // The export writes the raw bytes as the path line, not a UTF-8 form of the name.
    QVERIFY(ReadFileBytes(list).find(raw + "\r\n") != std::string::npos);
    FDialogs->YesNoAnswers = {true};
    Trigger("ClearListAction");
    FDialogs->PlaylistFileAnswers.push_back({Q(list)});
    Trigger("AddListAction");
    QCOMPARE(Model().rowCount(), 1);
    QCOMPARE(Model().PathAt(0), raw);
    QVERIFY(Errors().isEmpty());
    // Chosen in the add-file dialog, which gives the name's bytes.
    FDialogs->YesNoAnswers = {true};
    Trigger("ClearListAction");
    // This path queue comes before the QString queue in the fake dialogs, so the add-file action
    // receives the raw bytes.
    FDialogs->Mp3PathAnswers.push_back({raw});
    Trigger("AddFileAction");
    QCOMPARE(RowNames(), QStringList{"old/歌曲.mp3"});
    QCOMPARE(Model().PathAt(0), raw);
  }

  void tabLeavesTheListAndArrowsMoveInIt() {
    File("a.mp3");
    File("b.mp3");
    AddFiles({"a.mp3", "b.mp3"});
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    // Focus moves with Tab only in an active window, so the test waits for activation and not just
    // for exposure.
    FForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
    List().setFocus();
    List().selectRow(0);
    QTest::keyClick(&List(), Qt::Key_Down);
    QCOMPARE(List().SelectedRow(), 1);
    // Tab leaves the list for another widget instead of moving between cells.
    QTest::keyClick(&List(), Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != &List());
    QVERIFY(QApplication::focusWidget() != nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), &List());
    // Backtab from the list leaves it too, and through all this the selected row stays 1.
    QTest::keyClick(&List(), Qt::Key_Backtab);
    QVERIFY(QApplication::focusWidget() != &List());
    QCOMPARE(List().SelectedRow(), 1);
  }

  void addFolderWithItsSubfolders() {
    for (const char* name :
         {"top/z.mp3", "top/a.mp3", "top/B/b.mp3", "top/B/sub/c.mp3", "top/a-dir/d.mp3",
          "top/a-dir/note.txt", "top/专辑10/f.mp3", "top/专辑2/g.mp3", "elsewhere/e.mp3"})
      File(name);
    // An empty folder, which must add nothing and raise no error.
    Folder("top/empty");
    // Links to folders are not followed: no loop, nothing from elsewhere.
    std::filesystem::create_directory_symlink(PathOf("top"), PathOf("top/B/loop"));
    std::filesystem::create_directory_symlink(PathOf("elsewhere"), PathOf("top/link"));
    FDialogs->FolderAnswers.push_back(Q(PathOf("top")));
    Trigger("AddDirTreeAction");
    QCOMPARE(FDialogs->FolderTitles, QStringList{"选择目录(含子目录)"});
    // Folders in name order too: letters as a dictionary orders them, numbers
    // by their value, Chinese by pinyin.
    QCOMPARE(RowNames(),
             (QStringList{"top/a.mp3", "top/z.mp3", "top/专辑2/g.mp3", "top/专辑10/f.mp3",
                          "top/a-dir/d.mp3", "top/B/b.mp3", "top/B/sub/c.mp3"}));
    QVERIFY(Errors().isEmpty());
    // "添加目录" itself stays with the folder's own files.
    FDialogs->YesNoAnswers = {true};
    Trigger("ClearListAction");
    FDialogs->FolderAnswers.push_back(Q(PathOf("top")));
    Trigger("AddDirAction");
    QCOMPARE(RowNames(), (QStringList{"top/a.mp3", "top/z.mp3"}));
  }

  void theSortArrowGoesWhenTheOrderIsLost() {
    File("a.mp3", TTrack{.Title = "A"});
    File("c.mp3", TTrack{.Title = "C"});
    File("b.mp3", TTrack{.Title = "B"});
    File("d.mp3", TTrack{.Title = "D"});
    AddFiles({"a.mp3", "c.mp3"});
    QHeaderView* header = List().horizontalHeader();
    List().sortByColumn(colTitle, Qt::AscendingOrder);
    QCOMPARE(header->sortIndicatorSection(), int(colTitle));
    AddFiles({"d.mp3"});  // still in order
    QCOMPARE(header->sortIndicatorSection(), int(colTitle));
    AddFiles({"b.mp3"});  // at the end, out of order
    // b was added at the end, out of title order, so the header arrow and the model's sort column
    // both go back to -1.
    QCOMPARE(header->sortIndicatorSection(), -1);
    QCOMPARE(Model().SortColumn(), -1);
    // Sorted by the check marks, a changed mark loses the order too.
    List().sortByColumn(colSelected, Qt::AscendingOrder);
    QCOMPARE(header->sortIndicatorSection(), int(colSelected));
    // Changing a mark in the check column it is sorted by breaks that order, so the arrow goes
    // here too.
    Model().SetCheckMark(0, 1);
    QCOMPARE(header->sortIndicatorSection(), -1);
  }

  // ---- Keys of the pages -------------------------------------------------------------

  void tabLettersGiveWayToTheShownPagesControls_data() {
    QTest::addColumn<int>("page");  // the main page shown
    QTest::addColumn<char>("letter");
    // The text before the colon says what the letter must do. After it comes an object name, or
    // the index of the page that must become current.
    QTest::addColumn<QString>("effect");  // "click:NAME", "focus:NAME" or "page:INDEX"
    QTest::newRow("renamer: Alt+R presses 重命名") << 0 << 'R' << "click:btnRename";
    QTest::newRow("renamer: Alt+T goes to 音轨格式化") << 0 << 'T' << "focus:cbbTrackFormat";
    QTest::newRow("renamer: Alt+M shows the editor") << 0 << 'M' << "page:1";
    QTest::newRow("editor: Alt+M presses 从ID3v1复制") << 1 << 'M' << "click:btnCopyFrom";
    QTest::newRow("editor: Alt+R shows the renamer") << 1 << 'R' << "page:0";
    QTest::newRow("editor: Alt+T shows the batch editor") << 1 << 'T' << "page:2";
    QTest::newRow("batch editor: Alt+B presses 批处理") << 2 << 'B' << "click:btnBatch";
    QTest::newRow("batch editor: Alt+R shows the renamer") << 2 << 'R' << "page:0";
  }

  void tabLettersGiveWayToTheShownPagesControls() {
    // The main tabs' letters are also letters of controls on the pages: on
    // the page shown, the control takes its letter; elsewhere the tab does.
    QFETCH(int, page);
    QFETCH(char, letter);
    QFETCH(QString, effect);
    File("a.mp3");
    AddFiles({"a.mp3"});
    List().selectRow(0);
    // With the ID3v2 box ticked, the copy buttons are enabled and can take their letter.
    FForm->findChild<QCheckBox*>("chkID3v2")->setChecked(true);  // the copy buttons work
    FForm->show();
    FForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
    FForm->MainPages()->setCurrentIndex(page);
    List().setFocus();
    const QString kind = effect.section(':', 0, 0), name = effect.section(':', 1);
    // Only the click cases look up a button. The others spy on the form's destroyed() signal,
    // which stays at 0, just so that the spy is always valid.
    auto* button = kind == "click" ? FForm->findChild<QAbstractButton*>(name) : nullptr;
    QSignalSpy clicks(button ? static_cast<QObject*>(button) : FForm.get(),
                      button ? SIGNAL(clicked(bool)) : SIGNAL(destroyed()));
    // For capital letters the character code equals the Qt::Key code. The key goes to whichever
    // widget has focus, as a real Alt press would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(letter), Qt::AltModifier);
    if (kind == "click") {
      // Clicks from shortcuts can be delivered through the event loop, so the test waits for the
      // count to reach 1. The page must not change.
      QTRY_COMPARE(clicks.count(), 1);
      QCOMPARE(FForm->MainPages()->currentIndex(), page);
    } else if (kind == "focus") {
      QCOMPARE(QApplication::focusWidget(), FForm->findChild<QWidget*>(name));
      QCOMPARE(FForm->MainPages()->currentIndex(), page);
    } else {
      QCOMPARE(FForm->MainPages()->currentIndex(), name.toInt());
    }
  }

  void ctrlTabGoesToTheNextPage() {
    // The page of a control that has the focus gives way to the next one, the
    // last to the first, without the mouse.
    FForm->show();
    FForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
    FForm->MainPages()->setCurrentIndex(0);
    FForm->findChild<QWidget*>("cbbFileNameMask")->setFocus();
    // Three Ctrl+Tab presses visit pages 1, 2 and then 0, so the last page wraps round to the
    // first.
    for (const int next : {1, 2, 0}) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
      QCOMPARE(FForm->MainPages()->currentIndex(), next);
    }
  }

  void tabFollowsReadingOrder_data() {
    QTest::addColumn<int>("page");
    // The first name gets the focus directly. Each following name is where one more Tab must land.
    QTest::addColumn<QStringList>("order");  // the focus, Tab after Tab
    QTest::newRow("renamer") << 0 << QStringList{"cbbFileNameMask", "edtPreview", "cbbTrackFormat",
                                                 "edtReplace",      "btnRename",  "scrHint"};
    // Row by row, left to right within a row; Update and Reset come last,
    // after the fields they write.
    QTest::newRow("editor") << 1 << QStringList{"chkID3v1",    "edtTitle",  "edtArtist",
                                                "edtAlbum",    "edtYear",   "cbbGenre",
                                                "edtComment",  "chkID3v2",  "qt_tabwidget_tabbar",
                                                "edtTitle2",   "edtTrack2", "edtArtist2",
                                                "edtYear2",    "edtAlbum2", "cbbGenre2",
                                                "btnCopyFrom", "btnCopyTo", "btnUpdate",
                                                "btnReset"};
    QTest::newRow("batch editor") << 2
                                  << QStringList{"chkBID3v1",
                                                 "chkTitle",
                                                 "btnBTitle",
                                                 "edtBTitle",
                                                 "chkArtist",
                                                 "edtBArtist",
                                                 "chkAlbum",
                                                 "edtBAlbum",
                                                 "chkYear",
                                                 "edtBYear",
                                                 "chkGenre",
                                                 "cbbBGenre",
                                                 "chkComment",
                                                 "edtBComment",
                                                 "chkBID3v2",
                                                 "btnBatch",
                                                 "qt_tabwidget_tabbar",
                                                 "chkTrack2",
                                                 "btnBTrack2",
                                                 "edtBTrack2From",
                                                 "edtBTrack2Add",
                                                 "cbbBTrack2Format",
                                                 "chkTitle2",
                                                 "btnBTitle2",
                                                 "edtBTitle2",
                                                 "chkYear2",
                                                 "edtBYear2",
                                                 "chkArtist2",
                                                 "edtBArtist2",
                                                 "chkGenre2",
                                                 "cbbBGenre2",
                                                 "chkAlbum2",
                                                 "edtBAlbum2"};
  }

  void tabFollowsReadingOrder() {
    QFETCH(int, page);
    QFETCH(QStringList, order);
    File("a.mp3");
    AddFiles({"a.mp3"});
    List().selectRow(0);
    FForm->findChild<QCheckBox*>("chkID3v2")->setChecked(true);
    // Every box of the batch page takes the focus once its field is ticked.
    for (QCheckBox* box : FForm->BatchEditor()->findChildren<QCheckBox*>())
      if (box->objectName() != "chkBID3v1" && box->objectName() != "chkBID3v2")
        box->setChecked(true);
    FForm->show();
    FForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
    FForm->MainPages()->setCurrentIndex(page);
    QWidget* first = FForm->MainPages()->currentWidget()->findChild<QWidget*>(order[0]);
    // TabFocusReason makes the start look like an arrival by Tab, which some widgets treat
    // differently from a focus set by code.
    first->setFocus(Qt::TabFocusReason);
    QStringList visited{QApplication::focusWidget()->objectName()};
    // The test presses Tab exactly order.size() − 1 times, then compares the whole path in one go.
    while (visited.size() < order.size()) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, order);
  }

  void everyLetterReachesOneControl_data() {
    QTest::addColumn<int>("page");   // the main page shown
    QTest::addColumn<int>("inner");  // its inner page shown (-1: none)
    QTest::newRow("renamer") << 0 << -1;
    // Six inner indexes are tried on each editor. Every inner page gets its own row, so a letter
    // clash on any of them is found.
    for (int inner = 0; inner < 6; ++inner) {
      QTest::addRow("editor, inner page %d", inner) << 1 << inner;
      QTest::addRow("batch editor, inner page %d", inner) << 2 << inner;
    }
  }

  void everyLetterReachesOneControl() {
    // The captions are fixed texts: no two controls the user can reach may
    // share a letter, except a main tab's letter that the shown page takes.
    QFETCH(int, page);
    QFETCH(int, inner);
    File("a.mp3");
    AddFiles({"a.mp3"});
    List().selectRow(0);
    FForm->findChild<QCheckBox*>("chkID3v2")->setChecked(true);
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    QTabWidget* pages = FForm->MainPages();
    pages->setCurrentIndex(page);
    if (inner >= 0)
      pages->currentWidget()
          ->findChild<QTabWidget*>(page == 1 ? "SinglePages" : "BatchPages")
          ->setCurrentIndex(inner);
    QStringList tabs;
    for (int i = 0; i < pages->count(); ++i) tabs << pages->tabText(i);
    // Captions on the page shown. A letter shared with a main tab is allowed only when the other
    // caption is here.
    const QStringList onPage = MnemonicCaptions(*pages->currentWidget());
    QMap<QString, QStringList> byKey;
    for (const QString& caption : MnemonicCaptions(*FForm))
      byKey[MnemonicOf(caption).toString()] << caption;
    for (auto it = byKey.begin(); it != byKey.end(); ++it) {
      QStringList captions = it.value();
      // The same caption met twice, such as one action shown in two places, counts as one control.
      captions.removeDuplicates();
      // A shared letter passes only in pairs where one caption is a main tab's, and the check
      // below requires the other caption to be on the shown page.
      const bool givenWay =
          captions.size() == 2 && (tabs.contains(captions[0]) || tabs.contains(captions[1]));
      QVERIFY2(captions.size() == 1 || givenWay, qPrintable(it.key() + ": " + captions.join(", ")));
      if (givenWay)
        QVERIFY2(onPage.contains(tabs.contains(captions[0]) ? captions[1] : captions[0]),
                 qPrintable(captions.join(", ")));
    }
    // The page's own letters are all there: the test sees the page's controls.
    QVERIFY(!onPage.isEmpty());
  }

  // ---- Closing, help, About -------------------------------------------------------------

  void closeQuestion_data() {
    QTest::addColumn<bool>("byExitAction");
    QTest::addColumn<bool>("answer");
    QTest::newRow("exit, yes") << true << true;
    QTest::newRow("exit, no") << true << false;
    QTest::newRow("title bar, yes") << false << true;
    QTest::newRow("title bar, no") << false << false;
  }

  void closeQuestion() {
    QFETCH(bool, byExitAction);
    QFETCH(bool, answer);
    File("a.mp3");
    AddFiles({"a.mp3"});
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    FDialogs->YesNoAnswers = {answer};
    if (byExitAction)
      Trigger("ExitAction");
    else
      FForm->close();
    QCOMPARE(FDialogs->Texts(TKind::Question), QStringList{"您确认要退出吗？"});
    // Yes hides the window, and No leaves it open.
    QCOMPARE(FForm->isVisible(), !answer);
    // The close question never touches the list, whatever the answer.
    QCOMPARE(Model().rowCount(), 1);
  }

  void helpAndSupportOpenTheirAddresses() {
    TUrlRecorder recorder;
    // Both schemes are sent to the recorder's Open slot, so nothing real is opened.
    QDesktopServices::setUrlHandler("file", &recorder, "Open");
    QDesktopServices::setUrlHandler("mailto", &recorder, "Open");
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    FForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
    // F1 is the help action's shortcut. It is pressed on the list, so it works from any focused
    // widget in the window.
    QTest::keyClick(FForm->Mp3List(), Qt::Key_F1);
    Trigger("SupportAction");
    // The handlers are removed before the assertions, so a failure cannot leave them in place for
    // later tests.
    QDesktopServices::unsetUrlHandler("file");
    QDesktopServices::unsetUrlHandler("mailto");
    QCOMPARE(recorder.Urls.size(), 2);
    // The help is a local HTML file. Support is a mailto address, since its path has an @ in it.
    QVERIFY(recorder.Urls[0].isLocalFile());
    QVERIFY(recorder.Urls[0].path().endsWith(".html"));
    QCOMPARE(recorder.Urls[1].scheme(), QStringLiteral("mailto"));
    QVERIFY(recorder.Urls[1].path().contains('@'));
  }

  void helpWithoutABrowserNamesTheFile() {
    // No browser and no mail program here: a box says where the help page
    // is, and where to write.
    FForm->show();
    FForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
    QTest::keyClick(FForm->Mp3List(), Qt::Key_F1);
    Trigger("SupportAction");
    const QStringList notes = FDialogs->Texts(TKind::Info);
    QCOMPARE(notes.size(), 2);
    // The page path is on the note's second line. It must be an existing index.html that equals
    // HelpPageUrl's local file.
    const QString page = notes[0].section('\n', 1);
    QVERIFY2(page.endsWith("index.html") && QFileInfo(page).isFile(), qPrintable(notes[0]));
    QCOMPARE(QUrl::fromLocalFile(page), HelpPageUrl());
    // The second note ends with the mail address, which is the path of the support mailto URL.
    QVERIFY2(notes[1].endsWith(SupportMailUrl().path()), qPrintable(notes[1]));
  }

  void aboutBoxShowsTheTitleAndCloses() {
    QString caption, version, button;
    bool sawBox = false;
    // The About box runs modally, so Trigger blocks until it closes. This zero-time timer fires
    // inside the box's own event loop, reads it, and then closes it with Escape.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<TAboutForm*>(QApplication::activeModalWidget());
      if (!box) return;
      sawBox = true;
      caption = box->windowTitle();
      version = box->lblVersionInfo()->text();
      button = box->btnOK()->text();
      QTest::keyClick(box, Qt::Key_Escape);
    });
    Trigger("AboutAction");
    // sawBox is set only if the timer found a TAboutForm as the active modal widget, so the text
    // checks cannot pass on empty strings.
    QVERIFY(sawBox);
    QCOMPARE(caption, QStringLiteral("关于"));
    QCOMPARE(version, QStringLiteral("Lorvane " LORVANE_VERSION));
    QCOMPARE(button, QStringLiteral("关闭"));
    // No modal widget is left over, so Escape really closed the box.
    QVERIFY(!QApplication::activeModalWidget());
  }
};

// QTEST_MAIN makes the QApplication that the widgets need. The generated moc file for this
// source's Q_OBJECT classes is included after it.
QTEST_MAIN(TMainFormTest)
#include "MainFormTest.moc"
