// The single-file editor page inside the main window: loading the focused
// file, Update and Reset, the cover, the copy buttons, the byte limits and the
// genre boxes, and failing writes. Runs under QT_QPA_PLATFORM=offscreen on
// files made in code in a temporary folder; the widgets are driven with the
// keyboard and the mouse.

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "FakeDialogs.h"
#include "Mp3Builder.h"
#include "Unprivileged.h"
#include "WindowFixture.h"
#include "model/Mp3Classes.h"
#include "ui/AppUtils.h"
#include "ui/EditorUtils.h"
#include "ui/MainFrm.h"
#include "ui/Mp3ListModel.h"
#include "ui/SingleEditorFrm.h"
#include "util/TextCodec.h"
#include "workflow/SingleEditorUtils.h"

namespace {

using TKind = TFakeDialogs::TKind;

QByteArray PictureBytes(const char* format, QColor colour) {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

std::string Std(const QByteArray& bytes) {
  return bytes.toStdString();
}

// A text frame in UTF-16 with its byte-order mark, as most taggers write Chinese.
std::string Utf16Text(std::string_view id, const QString& text) {
  const std::u16string units = text.toStdU16String();
  return ID3v2Frame(3, id, TextBody(1, "\xFF\xFE" + Utf16Bytes(units)));
}

const QString kTitle2 = QStringLiteral("晴天");
const QString kArtist2 = QStringLiteral("林小雨");
const QString kGenre2 = QStringLiteral("华语流行");  // not an ID3v1 genre

// Audio: a Xing frame of a 2-second VBR stream and a few frames.
std::string Audio() {
  const TFrameSpec frame;
  return XingFrame(frame, "Xing", 77, 0x01) + MpegFrames(frame, 4);
}

// Both tags, Chinese texts, a genre outside the list, lyrics with CR LF, a cover.
std::string TaggedFile(const QByteArray& cover) {
  const std::string frames =
      Utf16Text("TIT2", kTitle2) + Utf16Text("TPE1", kArtist2) + Utf16Text("TCON", kGenre2) +
      ID3v2Frame(3, "TRCK", TextBody(0, "7")) +
      ID3v2Frame(3, "USLT", LangTextBody(0, "chi", "", "line one\r\nline two")) +
      ID3v2Frame(3, "APIC", ApicBody("image/jpeg", 3, "", Std(cover)));
  return ID3v2Tag(3, frames, 200) + Audio() +
         ID3v1Tag(EncodeLegacy("晴天"), EncodeLegacy("林小雨"), "Album", "2003", "", 13);
}

}  // namespace

Q_DECLARE_METATYPE(TDialogs::TSaveAnswer)

class TSingleEditorTest : public QObject {
  Q_OBJECT

 private:
  TWindowFixture FWindow;
  std::unique_ptr<TScopedTempDir>& FDir = FWindow.Dir;
  std::unique_ptr<TFakeDialogs>& FDialogs = FWindow.Dialogs;
  std::unique_ptr<TMainForm>& FForm = FWindow.Form;
  TTempFolder FCovers;  // for the records the tests read on their own
  const QByteArray FJpeg = PictureBytes("JPEG", Qt::blue);
  const QByteArray FPng = PictureBytes("PNG", Qt::red);

  TMp3ListModel& Model() { return FWindow.Model(); }
  template <typename T>
  T* Child(const char* name) {
    return FWindow.Child<T>(name);
  }
  QLineEdit* Edit(const char* name) { return Child<QLineEdit>(name); }
  QComboBox* Combo(const char* name) { return Child<QComboBox>(name); }
  QCheckBox* Check(const char* name) { return Child<QCheckBox>(name); }
  void Click(const char* button) { QTest::mouseClick(Child<QPushButton>(button), Qt::LeftButton); }
  TCoverImage* Cover() { return Child<TCoverImage>("CoverImage"); }

  std::string Write(const std::string& name, const std::string& bytes) {
    return FDir->Write(name, bytes);
  }
  // Adds files to the list, in order, and focuses row `focus`.
  void AddAndFocus(const std::vector<std::string>& paths, int focus = 0) {
    QStringList list;
    for (const std::string& p : paths) list << FromFsPath(p);
    FDialogs->Mp3FileAnswers.push_back(list);
    FForm->findChild<QAction*>("AddFileAction")->trigger();
    FForm->Mp3List()->selectRow(focus);
  }
  // The file as another reader sees it now.
  TMp3 Reread(const std::string& path) { return TMp3(path, FCovers); }
  std::string CoverBytesOf(const std::string& path) {
    const TMp3 record = Reread(path);
    return record.CoverFile().empty() ? std::string() : ReadFileBytes(record.CoverFile());
  }
  QStringList Errors() const { return FWindow.Errors(); }

  // Types into a box as a user does: select all and delete, then each
  // character: ASCII as a key, anything else as the input method commits it.
  void Type(QWidget* box, const QString& text) {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    for (QChar c : text) {
      if (c.unicode() < 0x80) {
        QTest::keyClick(box, c.toLatin1());
      } else {
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QCoreApplication::sendEvent(box, &commit);
      }
    }
  }
  // Clicks a check box on its box (a click beside its caption misses it).
  void Toggle(const char* name) {
    QCheckBox* box = Check(name);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
  }

 private slots:
  void initTestCase() { FWindow.RedirectSettings(); }
  void init() { FWindow.Open(); }
  void cleanup() { FWindow.Close(); }

  void startStateAndPageChanges() {
    QCOMPARE(Child<QPushButton>("btnUpdate")->text(), QStringLiteral("更新(&U)"));
    QVERIFY(!Check("chkID3v1")->isChecked());
    QVERIFY(!Check("chkID3v2")->isChecked());
    for (const char* box : {"edtTitle", "edtTrack2", "edtArtistWebpage2"}) {
      QVERIFY2(!Child<QWidget>(box)->isEnabled(), box);
      QVERIFY2(Edit(box)->text().isEmpty(), box);
    }
    QVERIFY(!Child<QPushButton>("btnBrowse")->isEnabled());
    QVERIFY(Cover()->IsEmpty());
    // The genre boxes: the empty entry first, then the names in alphabetical order.
    QComboBox* genre = Combo("cbbGenre2");
    QCOMPARE(genre->count(), 82);
    QCOMPARE(genre->itemText(0), QString());
    QCOMPARE(genre->itemText(1), QStringLiteral("Acid"));
    for (int i = 2; i < genre->count(); ++i)
      QVERIFY(QString::compare(genre->itemText(i - 1), genre->itemText(i), Qt::CaseInsensitive) <=
              0);

    Click("btnUpdate");  // an empty list: nothing happens
    QVERIFY(FDialogs->Shown.empty());

    // The inner pages work only while the editor's page is shown.
    QTabWidget* pages = FForm->MainPages();
    QTabWidget* inner = Child<QTabWidget>("SinglePages");
    QVERIFY(inner->isEnabled());
    pages->setCurrentIndex(0);
    QVERIFY(!inner->isEnabled());
    pages->setCurrentIndex(2);
    QVERIFY(!inner->isEnabled());
    pages->setCurrentIndex(1);
    QVERIFY(inner->isEnabled());
  }

  void focusingFilesLoadsThePage() {
    const std::string tagged = Write("tagged.mp3", TaggedFile(FJpeg));
    const std::string bare = Write("bare.mp3", Audio());
    AddAndFocus({tagged, bare});

    QVERIFY(Check("chkID3v1")->isChecked());
    QVERIFY(Edit("edtTitle")->isEnabled());
    QCOMPARE(Edit("edtTitle")->text(), QStringLiteral("晴天"));
    QCOMPARE(Combo("cbbGenre")->currentText(), QStringLiteral("Pop"));
    QVERIFY(Check("chkID3v2")->isChecked());
    QCOMPARE(Edit("edtTitle2")->text(), kTitle2);
    QCOMPARE(Edit("edtTrack2")->text(), QStringLiteral("7"));
    QCOMPARE(Combo("cbbGenre2")->currentText(), kGenre2);
    QCOMPARE(Child<QPlainTextEdit>("memLyric2")->toPlainText(),
             QStringLiteral("line one\nline two"));
    QCOMPARE(Cover()->PictureBytes(), FJpeg);
    QCOMPARE(Child<QLabel>("lblMp3Info")->text(),
             QString::fromStdString(Mp3InfoText(Reread(tagged))));
    QVERIFY(Child<QLabel>("lblMp3Info")->text().contains(QStringLiteral(" kbit (VBR)\n")));

    FForm->Mp3List()->selectRow(1);
    QVERIFY(!Check("chkID3v1")->isChecked());
    QVERIFY(!Check("chkID3v2")->isChecked());
    QVERIFY(Edit("edtTitle")->text().isEmpty());
    QVERIFY(!Edit("edtTitle")->isEnabled());
    QCOMPARE(Combo("cbbGenre2")->currentText(), QString());
    QCOMPARE(Combo("cbbGenre2")->count(), 82);  // the extra genre entry went with its file
    QVERIFY(Cover()->IsEmpty());

    // The focused row goes and the list selects the one left: the page follows.
    FForm->Mp3ListModel()->RemoveRow(1);
    QApplication::processEvents();
    QCOMPARE(FForm->Mp3List()->SelectedRow() == 0, Check("chkID3v2")->isChecked());
    // A cleared list focuses nothing: an empty page.
    FDialogs->YesNoAnswers.push_back(true);
    FForm->findChild<QAction*>("ClearListAction")->trigger();
    QApplication::processEvents();
    QVERIFY(!Check("chkID3v2")->isChecked());
    QVERIFY(Edit("edtTitle2")->text().isEmpty());
    QVERIFY(Cover()->IsEmpty());
  }

  void updateWritesBothTagsAndTheRow() {
    const std::string bare = Write("bare.mp3", Audio());
    AddAndFocus({bare});
    Toggle("chkID3v1");
    QVERIFY(Edit("edtTitle")->isEnabled());
    Type(Edit("edtTitle"), QStringLiteral("夜曲"));
    Type(Edit("edtYear"), QStringLiteral("2005"));
    Combo("cbbGenre")->setCurrentText(QStringLiteral("Jazz"));
    Toggle("chkID3v2");
    Type(Edit("edtTitle2"), QStringLiteral("夜曲 Nocturne"));
    Type(Edit("edtArtist2"), kArtist2);
    Type(Edit("edtTrack2"), QStringLiteral("12"));
    Type(Child<QPlainTextEdit>("memComment2"), QStringLiteral("主打歌"));
    Click("btnUpdate");
    QCOMPARE(Errors(), QStringList());

    const TMp3 file = Reread(bare);
    QVERIFY(file.HasID3v1());
    QCOMPARE(QString::fromStdString(file.Title()), QStringLiteral("夜曲"));
    QCOMPARE(QString::fromStdString(file.Year()), QStringLiteral("2005"));
    QCOMPARE(QString::fromStdString(file.Genre()), QStringLiteral("Jazz"));
    QVERIFY(file.HasID3v2());
    QCOMPARE(QString::fromStdString(file.Title2()), QStringLiteral("夜曲 Nocturne"));
    QCOMPARE(QString::fromStdString(file.Artist2()), kArtist2);
    QCOMPARE(QString::fromStdString(file.Track2()), QStringLiteral("12"));
    QCOMPARE(QString::fromStdString(file.Comment2()), QStringLiteral("主打歌"));
    QCOMPARE(Model().CellText(0, colTitle), QStringLiteral("夜曲"));
    QCOMPARE(Model().CellText(0, colGenre), QStringLiteral("Jazz"));

    // Another reader agrees.
    const QString script = QStringLiteral(
        "import sys, mutagen.id3\n"
        "t = mutagen.id3.ID3(sys.argv[1])\n"
        "print(t['TIT2'].text[0] + '|' + t['TPE1'].text[0] + '|' + t['TRCK'].text[0])\n");
    QProcess python;
    python.start("/usr/bin/python3", {"-c", script, FromFsPath(bare)});
    if (python.waitForFinished(20000) && python.exitCode() == 0)
      QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
               QStringLiteral("夜曲 Nocturne|林小雨|12"));
    else
      qWarning("mutagen could not read the file back (is python3-mutagen installed?)");

    // Reset shows what the record holds now, not what was there before.
    Type(Edit("edtTitle2"), QStringLiteral("unsaved"));
    Click("btnReset");
    QCOMPARE(Edit("edtTitle2")->text(), QStringLiteral("夜曲 Nocturne"));
  }

  void uncheckingATagRemovesIt() {
    const std::string tagged = Write("tagged.mp3", TaggedFile(FJpeg));
    AddAndFocus({tagged});
    const QString rowTitle = Model().CellText(0, colTitle);
    Toggle("chkID3v2");
    QVERIFY(!Edit("edtTitle2")->isEnabled());
    QVERIFY(!Child<QPushButton>("btnCopyTo")->isEnabled());
    QVERIFY(Cover()->isEnabled());
    Click("btnUpdate");
    QCOMPARE(Errors(), QStringList());
    TMp3 file = Reread(tagged);
    QVERIFY(!file.HasID3v2());
    QVERIFY(file.HasID3v1());
    QCOMPARE(Model().CellText(0, colTitle), rowTitle);
    // The tag and its padding are gone; the audio and the ID3v1 tag remain.
    const std::string bytes = ReadFileBytes(tagged);
    QCOMPARE(bytes.size(), Audio().size() + 128);
    QCOMPARE(bytes.substr(0, Audio().size()), Audio());
    QCOMPARE(QString::fromStdString(file.Artist()), QStringLiteral("林小雨"));

    Toggle("chkID3v1");
    Click("btnUpdate");
    QCOMPARE(ReadFileBytes(tagged), Audio());
  }

  void coverKeptReplacedSavedAndCleared() {
    const std::string tagged = Write("tagged.mp3", TaggedFile(FJpeg));
    AddAndFocus({tagged});

    // Only the title changes: the cover and the genre outside the list stay.
    Type(Edit("edtTitle2"), QStringLiteral("新的歌名"));
    Click("btnUpdate");
    QCOMPARE(Errors(), QStringList());
    QCOMPARE(CoverBytesOf(tagged), Std(FJpeg));
    QCOMPARE(QString::fromStdString(Reread(tagged).Genre2()), kGenre2);
    QCOMPARE(QString::fromStdString(Reread(tagged).Lyric2()),
             QStringLiteral("line one\r\nline two"));

    // Save As writes the picture's own bytes, whatever the name says.
    const std::string saved = FDir->Path() + "/封面.png";
    FDialogs->SaveCoverAnswers.push_back(FromFsPath(saved));
    Click("btnSaveAs");
    QCOMPARE(ReadFileBytes(saved), Std(FJpeg));

    // Browse replaces it; a file that is no picture is refused.
    const std::string notPicture = Write("fake.jpg", "not a picture");
    FDialogs->OpenCoverAnswers.push_back(FromFsPath(notPicture));
    Click("btnBrowse");
    QCOMPARE(Errors().size(), 1);
    QVERIFY(Errors().front().contains(FromFsPath(notPicture)));
    QCOMPARE(Cover()->PictureBytes(), FJpeg);
    const std::string png = Write("new cover.png", Std(FPng));
    FDialogs->OpenCoverAnswers.push_back(FromFsPath(png));
    Click("btnBrowse");
    QCOMPARE(Cover()->PictureBytes(), FPng);
    Click("btnUpdate");
    QCOMPARE(CoverBytesOf(tagged), Std(FPng));

    Click("btnClear");
    QVERIFY(Cover()->IsEmpty());
    Click("btnUpdate");
    QVERIFY(!Reread(tagged).HasCover());
    QCOMPARE(QString::fromStdString(Reread(tagged).Title2()), QStringLiteral("新的歌名"));
  }

  void copyButtons() {
    const std::string bare = Write("bare.mp3", Audio());
    AddAndFocus({bare});
    Toggle("chkID3v2");
    // 7 + 28 bytes: the 12th Chinese character would cross byte 30.
    Type(Edit("edtTitle2"), QStringLiteral("Love你 一二三四五六七八九十甲乙丙丁"));
    Type(Edit("edtYear2"), QStringLiteral("2008-05-01"));
    Combo("cbbGenre2")->setCurrentText(QStringLiteral("Blues"));
    Type(Child<QPlainTextEdit>("memComment2"), QStringLiteral("comment"));
    Click("btnCopyTo");  // works while the ID3v1 boxes are disabled
    QCOMPARE(Edit("edtTitle")->text(), QStringLiteral("Love你 一二三四五六七八九十甲"));
    QCOMPARE(LegacyByteLength(Edit("edtTitle")->text().toStdString()), 29u);
    QCOMPARE(Edit("edtYear")->text(), QStringLiteral("2008"));
    QCOMPARE(Combo("cbbGenre")->currentText(), QStringLiteral("Blues"));
    QCOMPARE(Edit("edtComment")->text(), QStringLiteral("comment"));

    Toggle("chkID3v1");
    Type(Edit("edtArtist"), QStringLiteral("歌手"));
    Click("btnCopyFrom");
    QCOMPARE(Edit("edtArtist2")->text(), QStringLiteral("歌手"));
    QCOMPARE(Edit("edtYear2")->text(), QStringLiteral("2008"));
    QCOMPARE(Edit("edtTitle2")->text(), Edit("edtTitle")->text());
    QCOMPARE(Child<QPlainTextEdit>("memComment2")->toPlainText(), QStringLiteral("comment"));
  }

  void boxesRefuseWhatTheTagCannotHold() {
    const std::string bare = Write("bare.mp3", Audio());
    AddAndFocus({bare});
    Toggle("chkID3v1");
    Toggle("chkID3v2");
    Type(Edit("edtTitle"), QStringLiteral("一二三四五六七八九十甲乙丙丁戊己庚辛壬癸"));
    QCOMPARE(Edit("edtTitle")->text(), QStringLiteral("一二三四五六七八九十甲乙丙丁戊"));
    Type(Edit("edtComment"), QString(40, 'x'));
    QCOMPARE(Edit("edtComment")->text(), QString(30, 'x'));
    Type(Edit("edtYear"), QStringLiteral("20081"));
    QCOMPARE(Edit("edtYear")->text(), QStringLiteral("2008"));
    Type(Edit("edtTrack2"), QStringLiteral("1a2345"));
    QCOMPARE(Edit("edtTrack2")->text(), QStringLiteral("1234"));
    Click("btnUpdate");
    QCOMPARE(QString::fromStdString(Reread(bare).Title()),
             QStringLiteral("一二三四五六七八九十甲乙丙丁戊"));
  }

  void failingUpdateNamesTheFileAndKeepsTheTruth() {
    const std::string tagged = Write("tagged.mp3", TaggedFile(FJpeg));
    AddAndFocus({tagged});
    // ID3v1 is written; ID3v2 fails on a cover picture that vanished.
    const std::string png = Write("gone.png", Std(FPng));
    FDialogs->OpenCoverAnswers.push_back(FromFsPath(png));
    Click("btnBrowse");
    ::unlink(png.c_str());
    Type(Edit("edtTitle"), QStringLiteral("v1 written"));
    Type(Edit("edtTitle2"), QStringLiteral("v2 not written"));
    Click("btnUpdate");
    QCOMPARE(Errors().size(), 1);
    QVERIFY(Errors().front().contains(QStringLiteral("ID3v2")));
    QVERIFY2(Errors().front().contains(FromFsPath(png)), qPrintable(Errors().front()));
    QCOMPARE(QString::fromStdString(Reread(tagged).Title()), QStringLiteral("v1 written"));
    QCOMPARE(Model().CellText(0, colTitle), QStringLiteral("v1 written"));
    QCOMPARE(Reread(tagged).Title2(), kTitle2.toStdString());
    // The record holds what the file holds: Reset shows the old ID3v2 title and cover.
    Click("btnReset");
    QCOMPARE(Edit("edtTitle2")->text(), kTitle2);
    QCOMPARE(Cover()->PictureBytes(), FJpeg);

    // The file itself cannot be written: the box names it and the reason.
    QVERIFY(::chmod(tagged.c_str(), 0444) == 0);
    FDialogs->Shown.clear();
    Type(Edit("edtTitle"), QStringLiteral("never"));
    {
      const TUnprivileged asUser(FDir->Path());  // so that the file is read-only for root too
      Click("btnUpdate");
    }
    QCOMPARE(Errors().size(), 1);
    QVERIFY(Errors().front().contains(QStringLiteral("ID3v1")));
    QVERIFY2(Errors().front().contains(FromFsPath(tagged)), qPrintable(Errors().front()));
    QVERIFY2(Errors().front().contains(QStringLiteral("没有权限")), qPrintable(Errors().front()));
    QCOMPARE(QString::fromStdString(Reread(tagged).Title()), QStringLiteral("v1 written"));
    QCOMPARE(Model().CellText(0, colTitle), QStringLiteral("v1 written"));
    Click("btnReset");
    QCOMPARE(Edit("edtTitle")->text(), QStringLiteral("v1 written"));
  }

  void copyToTakesOnlyGenresTheListHolds_data() {
    QTest::addColumn<QString>("genre2");
    QTest::addColumn<QString>("genre1");
    QTest::addColumn<bool>("noted");  // the status bar says why the box stays empty
    QTest::newRow("a name of the list") << "Blues"
                                        << "Blues" << false;
    QTest::newRow("a number as ID3v2 writes it") << "(17)"
                                                 << "Rock" << false;
    QTest::newRow("another letter case") << "hard rock"
                                         << "Hard Rock" << false;
    QTest::newRow("a genre the list has not") << kGenre2 << "" << true;
    QTest::newRow("no genre") << ""
                              << "" << false;
  }

  void copyToTakesOnlyGenresTheListHolds() {
    // The ID3v1 tag stores a genre's number: a genre outside the list would be
    // written as no genre at all, while the box showed it.
    QFETCH(QString, genre2);
    QFETCH(QString, genre1);
    QFETCH(bool, noted);
    const std::string tagged = Write("tagged.mp3", TaggedFile(FJpeg));
    AddAndFocus({tagged});
    QComboBox* box = Combo("cbbGenre");
    SetGenreText(*Combo("cbbGenre2"), genre2);
    Click("btnCopyTo");
    QCOMPARE(box->currentText(), genre1);
    QCOMPARE(box->count(), 82);  // no entry of its own for an unknown genre
    const QString note = FForm->statusBar()->currentMessage();
    QCOMPARE(note.contains(genre2) && !genre2.isEmpty(), noted);
    QCOMPARE(note.isEmpty(), !noted);
    Click("btnUpdate");
    QCOMPARE(QString::fromStdString(Reread(tagged).Genre()), genre1);
    QCOMPARE(Model().CellText(0, colGenre), genre1.isEmpty() ? genre2 : genre1);
  }

  void mpegInfoShowsTheFileAsItIsNow() {
    const std::string tagged = Write("tagged.mp3", TaggedFile(FJpeg));
    AddAndFocus({tagged});
    QLabel* info = Child<QLabel>("lblMp3Info");
    const QString before = info->text();
    // Lyrics longer than the tag's padding: the file grows.
    Child<QTabWidget>("SinglePages")->setCurrentIndex(LyricPage);
    Type(Child<QPlainTextEdit>("memLyric2"), QString(600, 'x'));
    Click("btnUpdate");
    QCOMPARE(Errors(), QStringList());
    QCOMPARE(info->text(), QString::fromStdString(Mp3InfoText(Reread(tagged))));
    QVERIFY(info->text() != before);
    // An emptied list shows no file's information.
    FDialogs->YesNoAnswers.push_back(true);
    FForm->findChild<QAction*>("ClearListAction")->trigger();
    QApplication::processEvents();
    QCOMPARE(info->text(), QString());
  }

  void coverExportAddsThePicturesExtension_data() {
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("JPEG, no extension") << FJpeg << "封面导出"
                                        << "封面导出.jpg";
    QTest::newRow("PNG, no extension") << FPng << "cover"
                                       << "cover.png";
    QTest::newRow("an extension of the user's stays") << FJpeg << "cover.bin"
                                                      << "cover.bin";
  }

  void coverExportAddsThePicturesExtension() {
    QFETCH(QByteArray, picture);
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    const std::string tagged = Write("tagged.mp3", TaggedFile(picture));
    AddAndFocus({tagged});
    FDialogs->SaveCoverAnswers.push_back(FromFsPath(FDir->Path() + "/") + typed);
    Click("btnSaveAs");
    QCOMPARE(ReadFileBytes(FDir->Path() + "/" + saved.toStdString()), Std(picture));
    QVERIFY(!QFileInfo::exists(FromFsPath(FDir->Path() + "/") + typed) || typed == saved);
    QVERIFY(FDialogs->Shown.empty());
  }

  void coverExportAsksBeforeReplacingTheLongerName() {
    // The save dialog asked about the name as typed; the name with the
    // picture's extension is asked about here.
    const std::string tagged = Write("tagged.mp3", TaggedFile(FJpeg));
    const std::string existing = Write("cover.jpg", "keep me");
    AddAndFocus({tagged});
    for (bool replace : {false, true}) {
      FDialogs->YesNoAnswers.push_back(replace);
      FDialogs->SaveCoverAnswers.push_back(FromFsPath(FDir->Path() + "/cover"));
      Click("btnSaveAs");
      QCOMPARE(ReadFileBytes(existing), replace ? Std(FJpeg) : std::string("keep me"));
    }
    const QStringList asked = FDialogs->Texts(TKind::Question);
    QCOMPARE(asked.size(), 2);
    QVERIFY2(asked[0].contains(FromFsPath(existing)), qPrintable(asked[0]));
  }

  void typedWorkIsAskedAboutBeforeItIsDropped_data() {
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<TDialogs::TSaveAnswer>("answer");
    using TAnswer = TDialogs::TSaveAnswer;
    for (const char* trigger : {"another row", "Reset", "batch run", "removing the row",
                                "clearing the list", "closing the window"}) {
      QTest::addRow("%s, 是", trigger) << trigger << TAnswer::Save;
      QTest::addRow("%s, 否", trigger) << trigger << TAnswer::Discard;
      QTest::addRow("%s, 取消", trigger) << trigger << TAnswer::Cancel;
    }
  }

  void typedWorkIsAskedAboutBeforeItIsDropped() {
    // 是 writes the typed work as Update does, 否 drops it, 取消 keeps it
    // and stays: the row stays focused, the run or the removal does not
    // happen, the window stays open.
    QFETCH(QString, trigger);
    QFETCH(TDialogs::TSaveAnswer, answer);
    using TAnswer = TDialogs::TSaveAnswer;
    const std::string a = Write("a.mp3", TaggedFile(FJpeg));
    const std::string b = Write("b.mp3", TaggedFile(FJpeg));
    AddAndFocus({a, b});
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    Type(Edit("edtTitle2"), QStringLiteral("typed"));
    FDialogs->SaveAnswers.push_back(answer);
    FDialogs->YesNoAnswers.push_back(true);  // clearing the list, closing the window
    if (trigger == "another row") {
      FForm->Mp3List()->setFocus();
      QTest::keyClick(FForm->Mp3List(), Qt::Key_Down);
    } else if (trigger == "Reset") {
      Click("btnReset");
    } else if (trigger == "batch run") {
      Child<QCheckBox>("chkArtist")->setChecked(true);
      SetBoxText(Child<QWidget>("edtBArtist"), QStringLiteral("batch"));
      FForm->findChild<QAction*>("CheckAllAction")->trigger();
      Child<QPushButton>("btnBatch")->click();
    } else if (trigger == "removing the row") {
      FForm->findChild<QAction*>("RemoveFileAction")->trigger();
    } else if (trigger == "clearing the list") {
      FForm->findChild<QAction*>("ClearListAction")->trigger();
    } else {
      FForm->close();
    }
    QApplication::processEvents();
    QCOMPARE(FDialogs->Texts(TKind::SaveQuestion), QStringList{"是否保存对“a.mp3”的修改？"});
    QCOMPARE(Errors(), QStringList());
    QCOMPARE(Reread(a).Title2(), answer == TAnswer::Save ? "typed" : kTitle2.toStdString());
    const bool stayed = answer == TAnswer::Cancel;
    if (stayed) QCOMPARE(Edit("edtTitle2")->text(), QStringLiteral("typed"));
    if (trigger == "another row") {
      QCOMPARE(FForm->Mp3List()->SelectedRow(), stayed ? 0 : 1);
      if (!stayed) QCOMPARE(Edit("edtTitle2")->text(), kTitle2);
    } else if (trigger == "Reset") {
      QCOMPARE(Edit("edtTitle2")->text(),
               stayed ? QStringLiteral("typed") : QString::fromStdString(Reread(a).Title2()));
    } else if (trigger == "batch run") {
      // 是 writes the typed work first; the run then writes its own values.
      QCOMPARE(Reread(b).Artist(), std::string(stayed ? "林小雨" : "batch"));
      QCOMPARE(Reread(a).Artist(), std::string(stayed ? "林小雨" : "batch"));
      if (!stayed) QCOMPARE(Edit("edtArtist")->text(), QStringLiteral("batch"));
    } else if (trigger == "removing the row" || trigger == "clearing the list") {
      QCOMPARE(Model().rowCount(), stayed ? 2 : (trigger == "clearing the list" ? 0 : 1));
    } else {
      QCOMPARE(FForm->isVisible(), stayed);
    }
  }

  void nothingTypedNothingAsked() {
    const std::string a = Write("a.mp3", TaggedFile(FJpeg));
    const std::string b = Write("b.mp3", Audio());
    AddAndFocus({a, b});
    // Loading a file whose values a box shows otherwise (a memo shows "\r\n"
    // as "\n", a genre outside the list as an extra entry) is no typed work.
    FForm->Mp3List()->selectRow(1);
    FForm->Mp3List()->selectRow(0);
    Click("btnReset");
    // A box typed back to what it showed is none either.
    Type(Edit("edtTitle2"), QStringLiteral("x"));
    Type(Edit("edtTitle2"), kTitle2);
    FForm->Mp3List()->selectRow(1);
    QCOMPARE(FDialogs->Texts(TKind::SaveQuestion), QStringList());
    // Ticking a tag on is.
    Toggle("chkID3v1");
    FForm->Mp3List()->selectRow(0);
    QCOMPARE(FDialogs->Texts(TKind::SaveQuestion), QStringList{"是否保存对“b.mp3”的修改？"});
  }

  void aFailedSaveKeepsTheTypedWork() {
    // 是, but the file cannot be written: the error box names it, and the
    // typed work stays on the page with its row focused.
    const std::string a = Write("a.mp3", TaggedFile(FJpeg));
    const std::string b = Write("b.mp3", Audio());
    AddAndFocus({a, b});
    const std::string png = Write("gone.png", Std(FPng));
    FDialogs->OpenCoverAnswers.push_back(FromFsPath(png));
    Click("btnBrowse");
    ::unlink(png.c_str());
    Type(Edit("edtTitle2"), QStringLiteral("typed"));
    FDialogs->SaveAnswers.push_back(TDialogs::TSaveAnswer::Save);
    FForm->Mp3List()->selectRow(1);
    QApplication::processEvents();
    QCOMPARE(Errors().size(), 1);
    QVERIFY2(Errors().front().contains(FromFsPath(png)), qPrintable(Errors().front()));
    QCOMPARE(FForm->Mp3List()->SelectedRow(), 0);
    QCOMPARE(Edit("edtTitle2")->text(), QStringLiteral("typed"));
  }

  void updateNeverWritesOneFilesValuesIntoAnother() {
    // The focused file could not be read, so the page still shows the file
    // before it. Once the file is back, Update reads it anew instead of
    // writing the other file's values into it.
    std::vector<std::string> paths{Write("first.mp3", TaggedFile(FJpeg))};
    for (int i = 0; i < 50; ++i) paths.push_back(Write("f" + std::to_string(i) + ".mp3", Audio()));
    AddAndFocus(paths, 1);
    const std::string saved = ReadFileBytes(paths.front());
    ::unlink(paths.front().c_str());
    FForm->Mp3List()->selectRow(0);
    QCOMPARE(Errors().size(), 1);
    Write("first.mp3", saved);
    Click("btnUpdate");
    QCOMPARE(ReadFileBytes(paths.front()), saved);
    QCOMPARE(Edit("edtTitle2")->text(), kTitle2);
  }

  void focusingAFileThatVanishedNamesIt() {
    // The record is no longer cached (50 other files were read since), and
    // the file is gone: the box names the file and the reason.
    std::vector<std::string> paths{Write("first.mp3", Audio())};
    for (int i = 0; i < 50; ++i) paths.push_back(Write("f" + std::to_string(i) + ".mp3", Audio()));
    AddAndFocus(paths, 1);
    ::unlink(paths.front().c_str());
    FForm->Mp3List()->selectRow(0);
    QCOMPARE(Errors().size(), 1);
    QVERIFY2(Errors().front().contains(FromFsPath(paths.front())), qPrintable(Errors().front()));
  }
};

QTEST_MAIN(TSingleEditorTest)
#include "SingleEditorTest.moc"
