// The main window's preview action on real MP3 clips made by sox and lame:
// starting and stopping, play to the end, the files it leaves alone, the
// failure notice and closing the window. The clips really play (to a silent
// output when there is no audio server), in real time, so they are short.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "AudioClips.h"
#include "FakeDialogs.h"
#include "Mp3Builder.h"
#include "ui/AppUtils.h"
#include "ui/MainFrm.h"
#include "ui/Mp3ListModel.h"

namespace {

using TKind = TFakeDialogs::TKind;

constexpr int kWaitMs = 10000;  // play runs in real time; the device needs a moment to start
const QString kUnavailable =
    QStringLiteral("试听功能暂时不可用，可能是播放设备工作不正常或已被占用");

QImage Picture(const QIcon& icon) {
  return icon.pixmap(32, 32).toImage();
}

}  // namespace

class TPreviewTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> FConfig;
  std::unique_ptr<QTemporaryDir> FDir;
  std::unique_ptr<TFakeDialogs> FDialogs;
  std::unique_ptr<TMainForm> FForm;
  QString FClip;  // 1 s

  QAction* PlayAction() { return FForm->findChild<QAction*>("PlayAction"); }
  TMp3ListModel& Model() { return *FForm->Mp3ListModel(); }
  // Adds copies of the clip under these names and returns their paths.
  QStringList AddClips(const QStringList& names) {
    QStringList paths;
    for (const QString& name : names) {
      paths << FDir->filePath(name);
      if (!QFile::exists(paths.last())) QFile::copy(FClip, paths.last());
    }
    FDialogs->Mp3FileAnswers.push_back(paths);
    FForm->findChild<QAction*>("AddFileAction")->trigger();
    return paths;
  }
  void Focus(int row) { FForm->Mp3List()->selectRow(row); }
  // The action shows what pressing it does: Stop while a preview is held.
  void CheckLook(bool playing) {
    QCOMPARE(PlayAction()->text(), QStringLiteral("试听(&P)"));
    QCOMPARE(PlayAction()->toolTip(),
             playing ? QStringLiteral("停止试听") : QStringLiteral("试听选中的歌曲"));
    QCOMPARE(Picture(PlayAction()->icon()),
             Picture(ActionIcon(playing ? TActionPicture::Stop : TActionPicture::Play)));
  }

 private slots:
  void initTestCase() {
    if (!CanMakeClips()) QSKIP("sox and lame are needed to make the clips");
    FConfig = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/lorvane-config-XXXXXX");
    QVERIFY(FConfig->isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FConfig->path());
    QCoreApplication::setApplicationName("lorvane-test");
    FDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/lorvane-preview-XXXXXX");
    QVERIFY(FDir->isValid());
    FClip = FDir->filePath("clip.mp3");
    QVERIFY(MakeClip(FClip, 1.0));
  }

  void init() {
    FDialogs = std::make_unique<TFakeDialogs>();
    FForm = std::make_unique<TMainForm>(*FDialogs);
  }

  void cleanup() {
    FForm.reset();
    FDialogs.reset();
  }

  void pressStartsAndASecondPressStops() {
    AddClips({"a.mp3", "b.mp3"});
    QVERIFY(PlayAction()->isEnabled());
    CheckLook(false);
    Focus(0);
    PlayAction()->trigger();
    QVERIFY(FForm->Playing());
    CheckLook(true);
    // The second press stops, whichever row is focused by then.
    Focus(1);
    PlayAction()->trigger();
    QVERIFY(!FForm->Playing());
    CheckLook(false);
    QVERIFY(FDialogs->Shown.empty());
  }

  void afterPlayingToTheEndAPressPlaysAgain() {
    AddClips({"a.mp3"});
    Focus(0);
    PlayAction()->trigger();
    QVERIFY(FForm->Playing());
    QTRY_VERIFY_WITH_TIMEOUT(!FForm->Playing(), kWaitMs);
    CheckLook(false);
    PlayAction()->trigger();
    QVERIFY(FForm->Playing());
    CheckLook(true);
    FForm->StopPreview();
    QVERIFY(!FForm->Playing());
    CheckLook(false);
    FForm->StopPreview();  // idle: nothing happens
    QVERIFY(!FForm->Playing());
    QVERIFY(FDialogs->Shown.empty());
  }

  void updateInTheEditorStopsThePreviewFirst() {
    AddClips({"a.mp3"});
    Focus(0);
    PlayAction()->trigger();
    QVERIFY(FForm->Playing());
    auto* update = FForm->findChild<QPushButton*>("btnUpdate");
    QVERIFY(update);
    update->click();
    QVERIFY(!FForm->Playing());
    CheckLook(false);
    QVERIFY(FDialogs->Shown.empty());  // the write went through
  }

  void nothingHappensWithoutAFileToPlay_data() {
    QTest::addColumn<bool>("focus");
    QTest::addColumn<bool>("deleteFile");
    QTest::newRow("no focused row") << false << false;
    QTest::newRow("file deleted since listed") << true << true;
  }
  void nothingHappensWithoutAFileToPlay() {
    QFETCH(bool, focus);
    QFETCH(bool, deleteFile);
    const QStringList paths = AddClips({"gone.mp3"});
    QCOMPARE(Model().rowCount(), 1);
    if (focus) Focus(0);
    if (deleteFile) QVERIFY(QFile::remove(paths.first()));
    PlayAction()->trigger();
    QVERIFY(!FForm->Playing());
    CheckLook(false);
    QVERIFY(FDialogs->Shown.empty());
  }

  void aFileThatIsNotAudioShowsTheNoticeAndStaysIdle() {
    const QString path = FDir->filePath("words.mp3");
    QFile text(path);
    QVERIFY(text.open(QIODevice::WriteOnly));
    // Words under an ID3v1 tag: listed (a tag is there), but nothing to play.
    text.write(QByteArray("Words, not a song.\n").repeated(50));
    const std::string tag = ID3v1Tag("words", "", "", "", "", 12);
    text.write(tag.data(), static_cast<qint64>(tag.size()));
    text.close();
    FDialogs->Mp3FileAnswers.push_back({path});
    FForm->findChild<QAction*>("AddFileAction")->trigger();
    QCOMPARE(Model().rowCount(), 1);
    Focus(0);
    for (int press = 1; press <= 2; ++press) {  // each press tries again
      PlayAction()->trigger();
      QVERIFY(!FForm->Playing());
      CheckLook(false);
      QCOMPARE(FDialogs->Texts(TKind::Info), QStringList(press, kUnavailable));
      QCOMPARE(FDialogs->Shown.back().Owner, FForm.get());
    }
    QCOMPARE(FDialogs->Shown.size(), size_t(2));
  }

  void closingTheWindowStopsThePreview() {
    AddClips({"a.mp3"});
    Focus(0);
    PlayAction()->trigger();
    QVERIFY(FForm->Playing());
    FDialogs->YesNoAnswers = {false, true};
    QVERIFY(!FForm->close());  // No: the window and its preview go on
    QVERIFY(FForm->Playing());
    QVERIFY(FForm->close());
    QVERIFY(!FForm->Playing());
    // A window destroyed while previewing frees its player too.
    init();
    AddClips({"a.mp3"});
    Focus(0);
    PlayAction()->trigger();
    QVERIFY(FForm->Playing());
    FForm.reset();
    QTest::qWait(1500);  // longer than the clip: nothing is left to report its end
  }
};

QTEST_MAIN(TPreviewTest)
#include "PreviewTest.moc"
