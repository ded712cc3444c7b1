// The boxes that end a run over many files, as a user sees them: the real
// main window with its real pages and message boxes on a real X server
// (summary_screenshot.sh starts one). Files are made in a temporary folder;
// the window is driven through its controls as the tests do, and each box the
// window shows is photographed from the screen, then closed, so that the run
// goes on to the next one. Writes into OUTDIR:
//   tree-add.png         adding a folder tree in which one file is damaged,
//   batch-failures.png   a batch run in which one file was deleted after it
//                        was listed (the failures, first),
//   batch-notes.png      the same run's files without a lyric file (apart),
//   batch-stopped.png    a batch run stopped with Esc,
//   rename-refused.png   a rename run with names the renamer refuses (an empty
//                        one, one with a line break).
//
// Usage: lorvane-summary-shots OUTDIR (on an X server: QT_QPA_PLATFORM=xcb).
// Exits 1 when a box that should come did not.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>

#include "Mp3Builder.h"
#include "ui/AppUtils.h"
#include "ui/BatchEditorFrm.h"
#include "ui/DialogUtils.h"
#include "ui/FileRenamerFrm.h"
#include "ui/MainFrm.h"
#include "ui/Mp3ListModel.h"
#include "ui/WaitingFrm.h"
#include "util/TextCodec.h"

namespace {

// The real boxes, shown and photographed instead of run modally; the
// questions the runs ask are answered from a queue.
class TShotDialogs final : public TDialogs {
 public:
  explicit TShotDialogs(QString folder) : FFolder(std::move(folder)) {}
  std::deque<QString> Names;  // the picture of each coming box
  std::deque<QString> Folders;
  int Shots = 0;

  void ShowInfo(QWidget* owner, const QString& text) override { Shoot(*MakeInfoBox(owner, text)); }
  void ShowError(QWidget* owner, const QString& text) override {
    Shoot(*MakeErrorBox(owner, text));
  }
  bool AskYesNo(QWidget*, const QString&) override { return true; }
  std::optional<QString> SelectFolder(QWidget*, const QString&) override {
    if (Folders.empty()) return std::nullopt;
    QString folder = Folders.front();
    Folders.pop_front();
    return folder;
  }
  TSaveAnswer AskSaveChanges(QWidget*, const QString&) override { return TSaveAnswer::Discard; }
  std::vector<std::string> OpenMp3Files(QWidget*) override { return {}; }
  QStringList OpenPlaylistFiles(QWidget*) override { return {}; }
  std::optional<QString> SavePlaylistFile(QWidget*) override { return std::nullopt; }
  std::optional<QString> OpenCoverFile(QWidget*) override { return std::nullopt; }
  std::optional<QString> SaveCoverFile(QWidget*) override { return std::nullopt; }
  bool AskSelectAll(QWidget*) override { return true; }

 private:
  void Shoot(QMessageBox& box) {
    const QString name = Names.empty() ? QStringLiteral("extra-%1.png").arg(Shots) : Names.front();
    if (!Names.empty()) Names.pop_front();
    box.show();
    if (!QTest::qWaitForWindowExposed(&box)) std::fprintf(stderr, "a box was never shown\n");
    QTest::qWait(300);  // painted, and the window behind it too
    QScreen* screen = QGuiApplication::primaryScreen();
    screen->grabWindow(0).save(FFolder + "/" + name);
    std::printf("%s\n%s\n\n", qPrintable(name), qPrintable(box.text()));
    ++Shots;
    box.close();
  }
  QString FFolder;
};

std::string Audio() {
  return MpegFrames(TFrameSpec{}, 60);
}

std::string Tagged(const std::string& title, const std::string& artist) {
  return Audio() + ID3v1Tag(EncodeLegacy(title), EncodeLegacy(artist), "", "2004", "", 13);
}

std::string Write(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

template <typename T>
T* Child(TMainForm& form, const char* name) {
  T* widget = form.findChild<T*>(name);
  if (!widget) qFatal("no control %s", name);
  return widget;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QString::fromUtf8(kApplicationTitle));
  InstallChineseTranslation(app);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  QTemporaryDir settings(QDir::tempPath() + "/lorvane-shots-settings-XXXXXX");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  QTemporaryDir work(QDir::tempPath() + "/lorvane-shots-XXXXXX");
  const std::string music = work.path().toStdString() + "/音乐";

  // A tree of 300 songs, one of them damaged (a text file under an MP3 name).
  for (int i = 1; i <= 100; ++i)
    for (const char* album : {"/张三/第一张专辑/", "/张三/第二张专辑/", "/李四/现场/"})
      Write(music + album + QStringLiteral("%1 歌曲.mp3").arg(i, 3, 10, QChar('0')).toStdString(),
            Tagged("歌曲", "歌手"));
  Write(music + "/张三/第二张专辑/007 损坏的歌曲.mp3", "这不是MP3文件，只是一段文字。");

  TShotDialogs dialogs(out);
  TMainForm form(dialogs);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;

  dialogs.Names = {"tree-add.png"};
  dialogs.Folders = {QString::fromStdString(music)};
  Child<QAction>(form, "AddDirTreeAction")->trigger();

  // A batch over the first album: lyrics from .lrc files, of which only the
  // first songs have one; a song deleted after it was listed.
  form.findChild<QAction*>("CheckCancelAction")->trigger();
  // (The folders were added in pinyin order: 李四 before 张三.)
  for (int i = 1; i <= 100; ++i)
    form.Mp3ListModel()->SetCheckMark(
        form.Mp3ListModel()->RowOfPath(
            music + "/张三/第一张专辑/" +
            QStringLiteral("%1 歌曲.mp3").arg(i, 3, 10, QChar('0')).toStdString()),
        1);
  for (int i = 1; i <= 3; ++i)
    Write(music + "/张三/第一张专辑/" +
              QStringLiteral("%1 歌曲.lrc").arg(i, 3, 10, QChar('0')).toStdString(),
          "[00:01.00]第一行歌词\n");
  std::filesystem::remove(music + "/张三/第一张专辑/005 歌曲.mp3");
  form.MainPages()->setCurrentWidget(form.BatchEditor());
  Child<QAction>(form, "barBLyric2SameName")->trigger();
  Child<QAction>(form, "barBTitle2UseFileNameWithoutDigital")->trigger();
  dialogs.Names = {"batch-failures.png", "batch-notes.png"};
  form.BatchEditor()->RunButton()->click();

  // The same run over every row, stopped with Esc once it has begun.
  form.findChild<QAction*>("CheckAllAction")->trigger();
  Child<QCheckBox>(form, "chkLyric")->setChecked(false);
  dialogs.Names = {"batch-stopped.png"};
  QTimer::singleShot(0, &form, [&form] {
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(form.WaitingPanel(), &esc);
  });
  form.BatchEditor()->RunButton()->click();

  // A rename after the titles, one of them empty and one with a line break.
  const std::string odd = music + "/改名";
  Write(odd + "/空.mp3", Audio());
  Write(odd + "/换行.mp3", Tagged("第一行\n第二行", "歌手"));
  Write(odd + "/正常.mp3", Tagged("好歌", "歌手"));
  dialogs.Names = {};
  dialogs.Folders = {QString::fromStdString(odd)};
  Child<QAction>(form, "AddDirAction")->trigger();
  form.findChild<QAction*>("CheckCancelAction")->trigger();
  for (int row = form.Mp3ListModel()->rowCount() - 3; row < form.Mp3ListModel()->rowCount(); ++row)
    form.Mp3ListModel()->SetCheckMark(row, 1);
  form.MainPages()->setCurrentWidget(form.FileRenamer());
  Child<QComboBox>(form, "cbbFileNameMask")->setCurrentText(QStringLiteral("%2"));
  dialogs.Names = {"rename-refused.png"};
  form.FileRenamer()->RunButton()->click();

  if (dialogs.Shots != 5) {
    std::fprintf(stderr, "%d boxes were shown, not 5\n", dialogs.Shots);
    return 1;
  }
  return 0;
}
