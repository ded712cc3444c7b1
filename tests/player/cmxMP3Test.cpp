// The media-device layer and the player TcmxMP3 on real MP3 clips made by sox
// and lame. The clips really play (to a silent output when there is no audio
// server), in real time, so they are short.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "AudioClips.h"
#include "player/MediaDevice.h"
#include "player/cmxMP3.h"
#include "util/FileIO.h"

namespace {

// Generous: play runs in real time and the device needs a moment to start.
constexpr int kWaitMs = 10000;

// Records the notifications a device posts to it.
class TNotifyRecorder : public QObject {
 public:
  // Codes in order of arrival; tests compare the whole list, so one notification and a repeated
  // one give different results.
  QList<int> Codes;

 protected:
  // Events of any other type go on to QObject::event, so the recorder still handles ordinary
  // object events; only media notifications are consumed and recorded.
  bool event(QEvent* event) override {
    if (event->type() != TMediaNotifyEvent::EventType()) return QObject::event(event);
    Codes << static_cast<TMediaNotifyEvent*>(event)->Code();
    return true;
  }
};

// Gives the value when Status answers meNone and the error code negated otherwise, so a failed
// query shows up in a QCOMPARE as a negative number rather than as a plausible mode or length.
int64_t StatusOf(const TMediaDevice& device, TStatusItem item) {
  int64_t value = -1;
  const int error = device.Status(item, value);
  return error == meNone ? value : -error;
}

}  // namespace

class TcmxMP3Test : public QObject {
  Q_OBJECT

 private:
  // Created in initTestCase; it holds both clips and every file the tests write, and destroying it
  // removes them.
  std::unique_ptr<QTemporaryDir> FDir;
  QString FClip;        // 1 s, no tag
  QString FTaggedClip;  // 1.5 s, ID3v1 title "Preview"

  // Encodes with the local file-name encoding so the std::string carries the bytes the file system
  // uses; aClipOfAnyNameOpens relies on this for its non-ASCII name.
  std::string Path(const QString& name) const {
    return QFile::encodeName(FDir->filePath(name)).toStdString();
  }
  std::string Write(const QString& name, const QByteArray& bytes) {
    QFile f(FDir->filePath(name));
    // A fixture that cannot be written whole stops the program, so no test runs against a missing
    // or truncated file.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write");
    return Path(name);
  }
  // Returns an empty pointer when Open fails, after logging the code, so each caller checks it
  // with QVERIFY before use.
  std::unique_ptr<TMediaDevice> OpenClip() {
    std::unique_ptr<TMediaDevice> device;
    const int error = TMediaDevice::Open(FClip.toStdString(), device);
    if (error != meNone) qWarning("open failed: %d", error);
    return device;
  }

 private slots:
  void initTestCase() {
    // Without both tools every test in the class is skipped, since none can run without the clips.
    if (!CanMakeClips()) QSKIP("sox and lame are needed to make the clips");
    FDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/lorvane-player-XXXXXX");
    QVERIFY(FDir->isValid());
    FClip = FDir->filePath("clip.mp3");
    FTaggedClip = FDir->filePath("tagged.mp3");
    QVERIFY(MakeClip(FClip, 1.0));
    QVERIFY(MakeClip(FTaggedClip, 1.5, "Preview"));
  }

  // ---- The device layer ------------------------------------------------------

  void deviceReportsModeLengthAndTheEndOfPlay() {
    auto device = OpenClip();
    QVERIFY(device);
    QCOMPARE(StatusOf(*device, TStatusItem::Mode), int64_t(dmStopped));
    QCOMPARE(device->SetTimeFormat(kTimeFormatMilliseconds), int(meNone));
    // Only kTimeFormatMilliseconds is accepted; the value 1 is expected to be refused with
    // meBadTimeFormat.
    QCOMPARE(device->SetTimeFormat(1), int(meBadTimeFormat));
    const int64_t length = StatusOf(*device, TStatusItem::Length);
    // The 1 s clip's measured length is allowed 50 ms either side of 1000.
    QVERIFY2(length >= 950 && length <= 1050, qPrintable(QString::number(length)));
    QCOMPARE(StatusOf(*device, TStatusItem::Position), int64_t(0));

    TNotifyRecorder end;
    QCOMPARE(device->Play(&end), int(meNone));
    QCOMPARE(StatusOf(*device, TStatusItem::Mode), int64_t(dmPlaying));
    QVERIFY(end.Codes.isEmpty());  // the notification comes through the event loop
    // Waits up to kWaitMs, processing events, until exactly one success code has arrived.
    QTRY_COMPARE_WITH_TIMEOUT(end.Codes, QList<int>{kNotifySuccessful}, kWaitMs);
    QCOMPARE(StatusOf(*device, TStatusItem::Mode), int64_t(dmStopped));
    // At the natural end the position is expected within 50 ms of the length, e.g. at least 950
    // for a length of 1000.
    QVERIFY(StatusOf(*device, TStatusItem::Position) >= length - 50);
    // Running the event loop another 100 ms gives a duplicate notification time to arrive before
    // the list is compared again.
    QTest::qWait(100);
    QCOMPARE(end.Codes, QList<int>{kNotifySuccessful});  // once only
  }

  // Each play owns one pending notification: starting another play is expected to send
  // kNotifySuperseded to the earlier receiver, while Stop and Close send kNotifyAborted to the
  // current one.
  void stopReplacingAndClosingEndAPendingNotification() {
    auto device = OpenClip();
    QVERIFY(device);
    TNotifyRecorder first, second;
    QCOMPARE(device->Play(&first), int(meNone));
    QCOMPARE(device->Play(&second), int(meNone));  // replaces the first play
    QCOMPARE(device->Stop(), int(meNone));
    QCOMPARE(StatusOf(*device, TStatusItem::Mode), int64_t(dmStopped));
    QTRY_COMPARE(second.Codes, QList<int>{kNotifyAborted});
    // Compared without waiting: the first receiver's notification is expected to have been
    // delivered by the time the second's has.
    QCOMPARE(first.Codes, QList<int>{kNotifySuperseded});

    TNotifyRecorder third;
    QCOMPARE(device->Play(&third), int(meNone));
    QCOMPARE(device->Close(), int(meNone));
    QTRY_COMPARE(third.Codes, QList<int>{kNotifyAborted});
    // A closed device answers every operation with the same code.
    int64_t value = 0;
    QCOMPARE(device->Status(TStatusItem::Mode, value), int(meDeviceClosed));
    QCOMPARE(device->SetTimeFormat(kTimeFormatMilliseconds), int(meDeviceClosed));
    QCOMPARE(device->Play(&third), int(meDeviceClosed));
    QCOMPARE(device->Stop(), int(meDeviceClosed));
    QCOMPARE(device->Close(), int(meDeviceClosed));
  }

  void openFailsWithACode_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");  // null: no file at all
    QTest::addColumn<int>("error");
    // QByteArray("") in the empty row is empty but not null, so that file is written with zero
    // bytes, unlike this row where nothing is written.
    QTest::newRow("missing") << "missing.mp3" << QByteArray() << int(meFileNotFound);
    QTest::newRow("text named .mp3")
        << "text.mp3" << QByteArray("This is a text, not a song.\n").repeated(20)
        << int(meCannotReadFile);
    QTest::newRow("empty .mp3") << "empty.mp3" << QByteArray("") << int(meCannotReadFile);
    // The unknown extension is expected to be refused as a type, with meNoDeviceForType, whatever
    // the content.
    QTest::newRow("unknown type") << "song.xyz" << QByteArray("anything") << int(meNoDeviceForType);
  }
  void openFailsWithACode() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, error);
    const std::string path = bytes.isNull() ? Path(name) : Write(name, bytes);
    std::unique_ptr<TMediaDevice> device;
    QCOMPARE(TMediaDevice::Open(path, device), error);
    // A failed Open must leave the output pointer empty, and each code it returns must have a
    // non-empty text from MediaErrorText.
    QVERIFY(!device);
    std::string text;
    QVERIFY(MediaErrorText(error, text));
    QVERIFY(!text.empty());
  }

  void aClipOfAnyNameOpens() {
    // The device goes by the extension, whatever its case, and takes names
    // with spaces and Chinese characters.
    const std::string path = Path("试听 clip #1.MP3");
    // The copy's name is decoded back from the same bytes, so the file on disk has exactly the
    // name Open is given.
    QVERIFY(QFile::copy(FClip, QFile::decodeName(QByteArray::fromStdString(path))));
    std::unique_ptr<TMediaDevice> device;
    QCOMPARE(TMediaDevice::Open(path, device), int(meNone));
    QVERIFY(device);
  }

  // ---- Errors ------------------------------------------------------------------

  void errorsCarryTheCodeAndItsText() {
    // meNone must pass without throwing; other codes throw eMciDeviceError whose what() is the
    // number, " - ", and the code's text.
    TcmxMP3::CheckMciError(meNone);
    try {
      TcmxMP3::CheckMciError(meCannotReadFile);
      QFAIL("no error raised");
    } catch (const eMciDeviceError& e) {
      QCOMPARE(e.Code(), int(meCannotReadFile));
      QCOMPARE(QString(e.what()), QStringLiteral("3 - The media device cannot read the file"));
    }
    // A code with no text still throws, keeping its number and using the fallback text.
    QCOMPARE(QString::fromStdString(TcmxMP3::MciErrorText(4711)),
             QStringLiteral("Unknown error code"));
    try {
      TcmxMP3::CheckMciError(4711);
      QFAIL("no error raised");
    } catch (const eMciDeviceError& e) {
      QCOMPARE(QString(e.what()), QStringLiteral("4711 - Unknown error code"));
    }
  }

  // ---- The player ---------------------------------------------------------------

  void creationReadsTheTagAndMeasuresTheLength() {
    const TcmxMP3 tagged(FTaggedClip.toStdString());
    // The 1.5 s clip is expected to report 1.
    QCOMPARE(tagged.Length(), 1);  // 1.5 s, in whole seconds
    // Tag holds the raw ID3v1 bytes, so the first ten are "TAG" followed by the title.
    QCOMPARE(QByteArray(tagged.Tag().data(), 10), QByteArray("TAGPreview"));
    QCOMPARE(tagged.GetMode(), TPlayerMode::pmUnknown);  // no device stays open

    const TcmxMP3 bare(FClip.toStdString());
    QCOMPARE(bare.Length(), 1);
    // An untagged clip gets ClearTag(), which starts "TAG" and a zero byte, an empty title.
    QVERIFY(bare.Tag() == TcmxMP3::ClearTag());
    QCOMPARE(QByteArray(bare.Tag().data(), 4), QByteArray("TAG\0", 4));
  }

  void creationFails_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");  // null: no file at all
    QTest::addColumn<int>("error");         // device error code; 0: a file error
    QTest::newRow("missing") << "gone.mp3" << QByteArray() << 0;
    // 300 bytes of repeated "TAG" in a .mp3 file are expected to be refused by the device as
    // unreadable.
    QTest::newRow("not audio") << "notes.mp3" << QByteArray("TAG").repeated(100)
                               << int(meCannotReadFile);
    QTest::newRow("shorter than a tag")
        << "short.mp3" << QByteArray("ID3") << int(meCannotReadFile);
  }
  // A missing file is expected to raise eFileError whose message names the file; unreadable
  // content raises eMciDeviceError carrying the device code.
  void creationFails() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, error);
    const std::string path = bytes.isNull() ? Path(name) : Write(name, bytes);
    try {
      TcmxMP3 player(path);
      QFAIL("created");
    } catch (const eMciDeviceError& e) {
      QCOMPARE(e.Code(), error);
    } catch (const eFileError& e) {
      QCOMPARE(error, 0);
      QVERIFY(QString(e.what()).contains(name));
    }
  }

  void playRunsToTheEndClosesTheDeviceAndPlaysAgain() {
    TcmxMP3 player(FClip.toStdString());
    int ends = 0;
    bool failed = false;
    // error is non-null when the play ended with a failure; failed keeps any such report across
    // calls.
    player.SetOnPlayEnd([&](std::exception_ptr error) {
      ++ends;
      failed = failed || error;
    });
    player.Play();
    QCOMPARE(player.GetMode(), TPlayerMode::pmPlaying);
    QVERIFY(player.GetLengthMs() >= 950);
    QTRY_COMPARE_WITH_TIMEOUT(ends, 1, kWaitMs);
    QVERIFY(!failed);
    // After the natural end the player has closed its device, so the mode is pmUnknown and the
    // position 0.
    QCOMPARE(player.GetMode(), TPlayerMode::pmUnknown);  // the device is closed
    QCOMPARE(player.GetPositionMs(), int64_t(0));

    player.Play();  // a new device, from the start
    QCOMPARE(player.GetMode(), TPlayerMode::pmPlaying);
    player.Stop();
    QCOMPARE(player.GetMode(), TPlayerMode::pmUnknown);
    player.Stop();  // nothing open: nothing to do
    QTest::qWait(100);
    QCOMPARE(ends, 1);  // a stopped play does not count as ended
  }

  // A second Play while playing is expected to stop and close the device rather than restart it.
  void playWhilePlayingStops() {
    TcmxMP3 player(FClip.toStdString());
    player.Play();
    QCOMPARE(player.GetMode(), TPlayerMode::pmPlaying);
    player.Play();
    QCOMPARE(player.GetMode(), TPlayerMode::pmUnknown);
  }

  // The player leaves scope mid-play; its destructor must release the device so that no end
  // notification reaches the handler, which would fail the test.
  void aPlayerFreedWhilePlayingReleasesItsDevice() {
    {
      TcmxMP3 player(FClip.toStdString());
      player.SetOnPlayEnd([](std::exception_ptr) { QFAIL("a freed player reported an end"); });
      player.Play();
    }
    QTest::qWait(1500);  // longer than the clip: nothing arrives from it
  }
};

// QTEST_GUILESS_MAIN supplies a QCoreApplication, whose event loop the QTRY and qWait calls run so
// that posted device notifications are delivered.
QTEST_GUILESS_MAIN(TcmxMP3Test)
#include "cmxMP3Test.moc"
