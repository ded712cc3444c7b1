// The batch editor and the renamer inside the main window, with the waiting
// panel and the select-all dialog: runs over the checked rows of files made in
// code in a temporary folder, driven through the real widgets. Runs under
// QT_QPA_PLATFORM=offscreen.

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "FakeDialogs.h"
#include "Mp3Builder.h"
#include "WindowFixture.h"
#include "model/Mp3Classes.h"
#include "ui/AppUtils.h"
#include "ui/BatchEditorFrm.h"
#include "ui/EditorUtils.h"
#include "ui/FileRenamerFrm.h"
#include "ui/MainFrm.h"
#include "ui/Mp3ListModel.h"
#include "ui/SelectInfoFrm.h"
#include "ui/WaitingFrm.h"
#include "util/FileIO.h"
#include "util/TextCodec.h"
#include "workflow/TagWriter.h"

namespace {

using TKind = TFakeDialogs::TKind;

// Six MPEG frames built from a default frame spec, with no tag of any kind; every file body in
// these tests comes from here, so deleteBoxesRemoveTheTags can compare a stripped file against
// this exact byte string.
std::string Audio() {
  return MpegFrames(TFrameSpec{}, 6);
}

// A file with an ID3v1 tag of these texts (GBK) and no ID3v2 tag.
std::string Tagged(const std::string& title, const std::string& artist,
                   const std::string& album = "Album") {
  // The title and artist go through EncodeLegacy so the ID3v1 fields hold legacy-encoded bytes,
  // while album and year stay as given; the tag is appended after the frames, where ID3v1 lives.
  return Audio() + ID3v1Tag(EncodeLegacy(title), EncodeLegacy(artist), album, "2001", "", 13);
}

// Converts a Qt string from the data tables to a std::string for the file builders and the action
// lookup.
std::string Std(const QString& s) {
  return s.toStdString();
}

}  // namespace

// Each slot runs against a fresh main window: init opens the fixture and cleanup closes it, so the
// files, dialogs and list never carry over between tests.
class TRunPagesTest : public QObject {
  Q_OBJECT

 private:
  // Declared before the reference members below, so it is built first and they bind to live
  // members.
  TWindowFixture FWindow;
  // References to the fixture's own pointers: when Open or Close replaces the window, dialogs or
  // folder, these names see the new objects without being reassigned.
  std::unique_ptr<TScopedTempDir>& FDir = FWindow.Dir;
  std::unique_ptr<TFakeDialogs>& FDialogs = FWindow.Dialogs;
  std::unique_ptr<TMainForm>& FForm = FWindow.Form;
  // Reread and the direct TMp3 constructions are given this folder as their second argument.
  TTempFolder FCovers;

  TMp3ListModel& Model() { return FWindow.Model(); }
  template <typename T>
  T* Child(const char* name) {
    return FWindow.Child<T>(name);
  }
  // Unchecks with on = false; setChecked fires the box's signals, so enabling and disabling follow
  // just as for a click.
  void Tick(const char* name, bool on = true) { Child<QCheckBox>(name)->setChecked(on); }
  void SetText(const char* name, const QString& text) { SetBoxText(Child<QWidget>(name), text); }
  void Menu(const char* item) { Child<QAction>(item)->trigger(); }
  void Click(const char* name) { Child<QPushButton>(name)->click(); }
  QStringList Errors() const { return FWindow.Errors(); }
  // Builds a new record from the file on disk, so assertions see what was written rather than the
  // window's cached copy.
  TMp3 Reread(const std::string& path) { return TMp3(path, FCovers); }
  // Only joins the folder and the name; the file need not exist, which aLongListGoesOnAsAShortOne
  // relies on for its missing rows.
  std::string PathOf(const std::string& name) const { return FDir->Path() + "/" + name; }

  // Writes the files and lists them in this order; `checked` marks rows by index.
  std::vector<std::string> List(const std::vector<std::pair<std::string, std::string>>& files,
                                const std::vector<int>& checked = {}) {
    // Paths come back in the order given, which is also the row order, so paths[i] matches row i.
    std::vector<std::string> paths;
    QStringList names;
    for (const auto& [name, bytes] : files) {
      paths.push_back(FDir->Write(name, bytes));
      names << FromFsPath(paths.back());
    }
    // The fake open dialog hands this list to the next Add File action, so files enter the list as
    // a user would add them.
    FDialogs->Mp3FileAnswers.push_back(names);
    FForm->findChild<QAction*>("AddFileAction")->trigger();
    // Indexes refer to rows after the add, so this assumes the list was empty before the call.
    for (int row : checked) Model().SetCheckMark(row, 1);
    return paths;
  }
  QStringList ListedNames() {
    QStringList names;
    for (int r = 0; r < Model().rowCount(); ++r)
      names << QString::fromStdString(std::filesystem::path(Model().PathAt(r)).filename().string());
    return names;
  }
  QStringList FolderNames() {
    QStringList names;
    for (const auto& entry : std::filesystem::directory_iterator(FDir->Path()))
      names << QString::fromStdString(entry.path().filename().string());
    // The directory order is left to the file system, so the names are sorted before they are
    // compared.
    names.sort();
    return names;
  }

 private slots:
  // Once per run: settings go to a scratch place so the user's own settings are never read or
  // changed.
  void initTestCase() { FWindow.RedirectSettings(); }
  void init() { FWindow.Open(); }
  void cleanup() { FWindow.Close(); }

  // ---- The batch editor --------------------------------------------------------

  void batchStartStateAndEnabling() {
    QTabWidget* pages = FForm->MainPages();
    // The batch pages are enabled only while the batch editor is the current main page.
    QVERIFY(!FForm->BatchEditor()->BatchPages()->isEnabled());  // not the page shown
    pages->setCurrentWidget(FForm->BatchEditor());
    QVERIFY(FForm->BatchEditor()->BatchPages()->isEnabled());
    // The defaults the batch editor starts with: the one-digit track format, the fixed-track box
    // hidden and the counter limits.
    QCOMPARE(Child<QComboBox>("cbbBTrack2Format")->currentText(), QStringLiteral("X"));
    QVERIFY(Child<QLineEdit>("edtBTrack2Fix")->isHidden());
    QCOMPARE(Child<QSpinBox>("edtBTrack2From")->minimum(), 1);
    QCOMPARE(Child<QSpinBox>("edtBTrack2Add")->maximum(), 9999);
    QVERIFY(!Child<QWidget>("edtBArtist")->isEnabled());
    Tick("chkArtist");
    QVERIFY(Child<QWidget>("edtBArtist")->isEnabled());
    // The drop-down buttons' main part toggles the row.
    Child<QToolButton>("btnBTitle2")->click();
    QVERIFY(Child<QCheckBox>("chkTitle2")->isChecked());
    QVERIFY(Child<QWidget>("edtBTitle2")->isEnabled());
    // Removing the ID3v2 tag disables the whole ID3v2 side but the tabs and the picture.
    Tick("chkBID3v2");
    // With ID3v2 removal ticked, every ID3v2 control turns off, the tick boxes and the drop-down
    // buttons alike.
    for (const char* name : {"chkTitle2", "edtBTitle2", "btnBTitle2", "chkCover", "btnBLyric2"})
      QVERIFY2(!Child<QWidget>(name)->isEnabled(), name);
    QVERIFY(Child<QWidget>("BCoverImage")->isEnabled());
    QVERIFY(Child<QWidget>("edtBArtist")->isEnabled());
    Tick("chkBID3v2", false);
    QVERIFY(Child<QWidget>("edtBTitle2")->isEnabled());
    QVERIFY(!Child<QWidget>("edtBAlbum2")->isEnabled());
    // The ID3v1 value boxes hold what the tag can: 30 bytes of GBK.
    auto* artist = Child<QLineEdit>("edtBArtist");
    // The validator checks the GBK byte length: each U+4E00 takes two GBK bytes, so 16 of them are
    // 32 bytes, over the 30-byte field, and are Invalid, while 15 make exactly 30 and are
    // Acceptable.
    QString text;
    int pos = 0;
    text = QString(16, QChar(0x4E00));
    QCOMPARE(artist->validator()->validate(text, pos), QValidator::Invalid);
    text = QString(15, QChar(0x4E00));
    QCOMPARE(artist->validator()->validate(text, pos), QValidator::Acceptable);
  }

  void dropDownMenusOpenFromTheKeyboard_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<char>("item");  // the menu item's letter
    // Key and modifier are given apart: Key_Down is sent with Alt, Key_F4 with none (see the
    // modifiers line in the test); the letter picks the menu item once the menu is open.
    QTest::newRow("Alt+Down, fixed track") << "btnBTrack2" << int(Qt::Key_Down) << 'F';
    QTest::newRow("F4, title from the file name") << "btnBTitle2" << int(Qt::Key_F4) << 'D';
    QTest::newRow("Alt+Down, lyrics from a file") << "btnBLyric2" << int(Qt::Key_Down) << 'R';
  }

  void dropDownMenusOpenFromTheKeyboard() {
    // The fixed track, the titles from the file names and the lyric files
    // are chosen in these menus: Tab to the button, open its menu, press the
    // item's letter.
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(char, item);
    FForm->MainPages()->setCurrentWidget(FForm->BatchEditor());
    FForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
    auto* pages = Child<QTabWidget>("BatchPages");
    // The lyric button lives on the lyric tab and the others on the general tab; the button must
    // be on the visible tab to take focus and keys.
    pages->setCurrentIndex(button == "btnBLyric2" ? LyricPage : GeneralPage);
    auto* dropDown = Child<QToolButton>(qPrintable(button));
    dropDown->setFocus(Qt::TabFocusReason);
    bool chosen = false;
    // Opening the drop-down runs the menu's own event loop, so keyClick below blocks until the
    // menu closes; this timer fires inside that loop every 10 ms, finds the open popup, presses
    // the item's letter, and then stops and deletes itself.
    auto* timer = new QTimer(this);
    timer->setInterval(10);
    connect(timer, &QTimer::timeout, this, [&, timer] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        timer->stop();
        timer->deleteLater();
        QTest::keyClick(menu, Qt::Key(item));
        chosen = true;
      }
    });
    timer->start();
    // F4 opens the menu alone; Down needs Alt, as in the data rows.
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_F4 ? Qt::NoModifier : Qt::AltModifier;
    QTest::keyClick(dropDown, Qt::Key(key), modifiers);
    // True only if the timer saw a popup, so a key that failed to open the menu fails here rather
    // than hanging on a closed menu.
    QVERIFY(chosen);
    // Each item leaves its mark: the fixed track swaps the counter for the fixed box, the title
    // gets the %f pattern and the lyrics the %F.lrc pattern.
    if (button == "btnBTrack2") {
      QVERIFY(Child<QCheckBox>("chkTrack2")->isChecked());
      QVERIFY(Child<QLineEdit>("edtBTrack2Fix")->isVisibleTo(FForm.get()));
      QVERIFY(!Child<QSpinBox>("edtBTrack2From")->isVisibleTo(FForm.get()));
    } else if (button == "btnBTitle2") {
      QVERIFY(Child<QCheckBox>("chkTitle2")->isChecked());
      QCOMPARE(Child<QLineEdit>("edtBTitle2")->text(), QStringLiteral("%f"));
    } else {
      QVERIFY(Child<QCheckBox>("chkLyric")->isChecked());
      QCOMPARE(Child<QPlainTextEdit>("memBLyric")->toPlainText(), QStringLiteral("%F.lrc"));
    }
  }

  void captionButtonsStandBesideTheirTickBoxes_data() {
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("page");
    QTest::newRow("ID3v1 title") << "chkTitle"
                                 << "btnBTitle" << int(GeneralPage);
    QTest::newRow("track") << "chkTrack2"
                           << "btnBTrack2" << int(GeneralPage);
    QTest::newRow("lyrics, beside a memo") << "chkLyric"
                                           << "btnBLyric2" << int(LyricPage);
  }

  void captionButtonsStandBesideTheirTickBoxes() {
    // A tick box whose caption is its drop-down button stands right beside
    // it, on the same line, also beside a tall memo.
    QFETCH(QString, check);
    QFETCH(QString, button);
    QFETCH(int, page);
    FForm->MainPages()->setCurrentWidget(FForm->BatchEditor());
    Child<QTabWidget>("BatchPages")->setCurrentIndex(page);
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    QWidget* box = Child<QWidget>(qPrintable(check));
    QWidget* caption = Child<QWidget>(qPrintable(button));
    // Both rectangles are mapped into window coordinates, since the box and its button may have
    // different parents.
    const QRect a(box->mapTo(FForm.get(), QPoint()), box->size());
    const QRect b(caption->mapTo(FForm.get(), QPoint()), caption->size());
    // Centres within 2 pixels vertically, e.g. 120 and 121 passes and 120 and 123 fails; the
    // button's left edge must be 0 to 8 pixels right of the box's right edge.
    QVERIFY2(std::abs(a.center().y() - b.center().y()) <= 2,
             qPrintable(QString("%1 / %2").arg(a.center().y()).arg(b.center().y())));
    QVERIFY2(b.left() - a.right() >= 0 && b.left() - a.right() <= 8,
             qPrintable(QString("%1 / %2").arg(a.right()).arg(b.left())));
  }

  void onlyTickedFieldsChange() {
    // All three rows are checked; c.mp3 has no tag at all, so its title and album read back empty.
    const auto paths = List({{"a.mp3", Tagged("标题一", "歌手一")},
                             {"b.mp3", Tagged("Title B", "Artist B", "Other")},
                             {"c.mp3", Audio()}},
                            {0, 1, 2});
    Tick("chkArtist");
    SetText("edtBArtist", QStringLiteral("新歌手"));
    // Only Artist is ticked, so the run changes artist alone and every other field keeps its
    // value, as the loop below checks per file.
    Click("btnBatch");
    QCOMPARE(Errors(), QStringList());
    const QStringList titles{"标题一", "Title B", ""};
    const QStringList albums{"Album", "Other", ""};
    for (size_t i = 0; i < paths.size(); ++i) {
      const TMp3 file = Reread(paths[i]);
      QVERIFY(file.HasID3v1());  // the file without a tag got one
      QVERIFY(file.HasID3v2());
      QCOMPARE(QString::fromStdString(file.Artist()), QStringLiteral("新歌手"));
      QCOMPARE(QString::fromStdString(file.Title()), titles[static_cast<qsizetype>(i)]);
      QCOMPARE(QString::fromStdString(file.Album()), albums[static_cast<qsizetype>(i)]);
      // The list row shows the new artist too, so the model is refreshed after the run.
      QCOMPARE(Model().CellText(static_cast<int>(i), colArtist), QStringLiteral("新歌手"));
    }
  }

  void titlesFromFileNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("title");
    // The two title menu items: the plain one puts the whole name without extension into the
    // title, the other trims the leading number as the rows show.
    const QString plain = "barBTitle2UseFileName", smart = "barBTitle2UseFileNameWithoutDigital";
    QTest::newRow("%F") << "01 - Hello.mp3" << plain << "01 - Hello";
    QTest::newRow("%f") << "01 - Hello.mp3" << smart << "Hello";
    // With the trimming item, the number is cut from the end too: "Track05" becomes "Track", while
    // "[01] Song" is kept whole and a name of digits only stays as it is rather than becoming
    // empty.
    QTest::newRow("%f digits after letters") << "Track05.mp3" << smart << "Track";
    QTest::newRow("%f Chinese") << "01.歌曲.mp3" << smart << "歌曲";
    QTest::newRow("%f bracket stops") << "[01] Song.mp3" << smart << "[01] Song";
    QTest::newRow("%f digits only") << "0001.mp3" << smart << "0001";
  }

  void titlesFromFileNames() {
    QFETCH(QString, name);
    QFETCH(QString, menuItem);
    QFETCH(QString, title);
    // One file, checked at row 0, whose name is the one under test.
    const auto paths = List({{Std(name), Audio()}}, {0});
    Menu(Std(menuItem).c_str());
    QVERIFY(Child<QCheckBox>("chkTitle2")->isChecked());
    Click("btnBatch");
    QCOMPARE(QString::fromStdString(Reread(paths[0]).Title2()), title);
  }

  void titleWithTextAroundTheFileName() {
    // The ID3v1 Title is used, not Title2, so the pattern's result goes into the 30-byte ID3v1
    // field; "01 - Hello (live)" is 17 characters and fits whole.
    const auto paths = List({{"01 - Hello.mp3", Audio()}}, {0});
    Tick("chkTitle");
    SetText("edtBTitle", QStringLiteral("%F (live)"));
    Click("btnBatch");
    // The record and the row keep the whole text; the tag holds what fits.
    QCOMPARE(QString::fromStdString(Reread(paths[0]).Title()), QStringLiteral("01 - Hello (live)"));
    QCOMPARE(Model().CellText(0, colTitle), QStringLiteral("01 - Hello (live)"));
  }

  void trackNumbersFollowTheListPosition_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QList<int>>("checked");
    // The number follows the row's place in the list, not its place among the checked rows: with
    // from 1, row index 3 gets 1 + 3 = 4, shown as "04" with XX; the unchecked rows get no track
    // frame.
    QTest::addColumn<QStringList>("tracks");  // of the five rows; "" for no frame
    QTest::newRow("rows 2 and 4, XX")
        << 1 << "XX" << QList<int>{1, 3} << QStringList{"", "02", "", "04", ""};
    // With from 9 and format X, rows 0 to 2 give 9, 10 and 11; X adds no leading zero and does not
    // stop at one digit.
    QTest::newRow("from 9, X") << 9 << "X" << QList<int>{0, 1, 2}
                               << QStringList{"9", "10", "11", "", ""};
  }

  void trackNumbersFollowTheListPosition() {
    QFETCH(int, from);
    QFETCH(QString, format);
    QFETCH(QList<int>, checked);
    QFETCH(QStringList, tracks);
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 5; ++i) files.push_back({"t" + std::to_string(i) + ".mp3", Audio()});
    const auto paths = List(files, std::vector<int>(checked.begin(), checked.end()));
    // The menu item picks the counting track mode, which the spin box and format below then set.
    Menu("barBTrack2AutoInc");
    Child<QSpinBox>("edtBTrack2From")->setValue(from);
    Child<QComboBox>("cbbBTrack2Format")->setCurrentText(format);
    Click("btnBatch");
    for (int i = 0; i < 5; ++i)
      QCOMPARE(QString::fromStdString(Reread(paths[static_cast<size_t>(i)]).Track2()), tracks[i]);
  }

  void fixedTrackLyricFilesAndOneCover() {
    // Four checked files; gone.mp3 is deleted after it was listed, so the run meets a missing
    // file.
    const auto paths = List(
        {{"utf8.mp3", Audio()}, {"gbk.mp3", Audio()}, {"none.mp3", Audio()}, {"gone.mp3", Audio()}},
        {0, 1, 2, 3});
    std::filesystem::remove(paths[3]);
    // The first lyric file starts with the UTF-8 byte order mark, the second is legacy-encoded;
    // both must end up as the same text in the tag.
    FDir->Write("utf8.lrc", "\xEF\xBB\xBF[00:01]第一行\n[00:02]second");
    FDir->Write("gbk.lrc", EncodeLegacy("[00:01]中文歌词"));
    // The file without a lyric file keeps the lyrics it has.
    TMp3 keeps(paths[2], FCovers);
    keeps.SetLyric2("old lyrics");
    keeps.WriteID3v2();
    // Only the eight PNG signature bytes: it looks like a PNG by its start but holds no picture,
    // so Browse refuses it.
    const std::string cover = FDir->Write("cover.png", std::string("\x89PNG\r\n\x1A\n", 8));
    FForm->MainPages()->setCurrentWidget(FForm->BatchEditor());  // its inner pages work then
    Menu("barBTrack2Fix");
    QVERIFY(!Child<QLineEdit>("edtBTrack2Fix")->isHidden());
    QVERIFY(Child<QSpinBox>("edtBTrack2From")->isHidden());
    SetText("edtBTrack2Fix", "7");
    Menu("barBLyric2SameName");
    QCOMPARE(Child<QPlainTextEdit>("memBLyric")->toPlainText(), QStringLiteral("%F.lrc"));
    Tick("chkCover");
    FDialogs->OpenCoverAnswers.push_back(FromFsPath(cover));
    Click("btnBBrowse");
    // Not a real picture: refused, nothing chosen.
    QCOMPARE(Errors().size(), 1);
    QVERIFY(FForm->BatchEditor()->BatchCoverFile().empty());
    // Clears the refusal so the two notices counted after the run are the only ones left.
    FDialogs->Shown.clear();
    // A real 8 by 8 green PNG made in memory by QImage, so Browse accepts it and its bytes can be
    // compared with the stored cover.
    const std::string png = FDir->Write("real.png", [] {
      QImage image(8, 8, QImage::Format_RGB32);
      image.fill(Qt::green);
      QByteArray bytes;
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      image.save(&buffer, "PNG");
      return bytes.toStdString();
    }());
    FDialogs->OpenCoverAnswers.push_back(FromFsPath(png));
    Click("btnBBrowse");
    QCOMPARE(FForm->BatchEditor()->BatchCoverFile(), png);
    Click("btnBatch");

    // Lines read back with CRLF endings and a trailing line break, from both the BOM UTF-8 file
    // and the legacy file.
    QCOMPARE(QString::fromStdString(Reread(paths[0]).Lyric2()),
             QStringLiteral("[00:01]第一行\r\n[00:02]second\r\n"));
    QCOMPARE(QString::fromStdString(Reread(paths[1]).Lyric2()),
             QStringLiteral("[00:01]中文歌词\r\n"));
    QCOMPARE(Reread(paths[2]).Lyric2(), std::string("old lyrics"));
    // Only the first three files: the fourth was deleted before the run.
    for (size_t i = 0; i < 3; ++i) {
      TMp3 file = Reread(paths[i]);
      QCOMPARE(file.Track2(), std::string("7"));
      QCOMPARE(ReadFileBytes(file.CoverFile()), ReadFileBytes(png));
    }
    // The file that is gone is a failure; the missing lyric file a note,
    // shown apart with an information icon, after the failures.
    QCOMPARE(FDialogs->Shown.size(), size_t{2});
    // The error comes first and lists the missing file; the info notice then names the folder
    // once, with the file that had no lyric file indented under it.
    QCOMPARE(int(FDialogs->Shown[0].Kind), int(TKind::Error));
    QCOMPARE(FDialogs->Shown[0].Text, QStringLiteral("以下文件未能全部处理：\n无法打开文件 ") +
                                          FromFsPath(paths[3]) + QStringLiteral("：文件不存在"));
    QCOMPARE(int(FDialogs->Shown[1].Kind), int(TKind::Info));
    QCOMPARE(FDialogs->Shown[1].Text, QStringLiteral("以下文件没有找到歌词文件，歌词未改动：\n") +
                                          FromFsPath(FDir->Path()) +
                                          QStringLiteral("：\n    none.mp3"));
  }

  void deleteBoxesRemoveTheTags() {
    // One file with both tags: the ID3v1 tag from Tagged plus an ID3v2 title written here.
    TMp3 both(List({{"a.mp3", Tagged("A", "B")}}, {0})[0], FCovers);
    both.SetTitle2("v2");
    both.WriteID3v2();
    Tick("chkBID3v1");
    Tick("chkBID3v2");
    Tick("chkTitle2");  // disabled and ignored while the tag is removed
    Click("btnBatch");
    // With both delete boxes ticked, the file is exactly the bare frames Audio() returns, so both
    // tags are gone and nothing else changed.
    QCOMPARE(ReadFileBytes(both.FileName()), Audio());
  }

  void noCheckedRowAsksToCheckAll() {
    const auto paths = List({{"a.mp3", Audio()}, {"b.mp3", Audio()}});
    Tick("chkTitle2");
    SetText("edtBTitle2", "X");
    // The first answer is No: the run is dropped, nothing is checked and the file stays untouched.
    FDialogs->SelectAllAnswers.push_back(false);
    Click("btnBatch");
    QCOMPARE(FDialogs->SelectAllAsked, 1);
    QCOMPARE(Model().CheckedCount(), 0);
    QVERIFY(!Reread(paths[0]).HasID3v2());
    // Yes checks every row and the run goes on over both.
    FDialogs->SelectAllAnswers.push_back(true);
    Click("btnBatch");
    QCOMPARE(Model().CheckedCount(), 2);
    for (const std::string& p : paths) QCOMPARE(Reread(p).Title2(), std::string("X"));
  }

  void aRunOverMoreFilesThanTheCacheAndAFlushGroupHold() {
    // Every file is written anew (it has no room for the tag), so new versions
    // are staged and renamed in groups while the cache takes other records.
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<int> checked;
    for (int i = 0; i < 150; ++i) {
      files.push_back({"f" + std::to_string(i) + ".mp3", Audio()});
      checked.push_back(i);
    }
    // 150 files, all checked, each with no ID3v2 tag, so every write stages a new copy.
    const auto paths = List(files, checked);
    Tick("chkTitle2");
    SetText("edtBTitle2", QStringLiteral("同一个标题"));
    Click("btnBatch");
    QCOMPARE(Errors(), QStringList());
    for (const std::string& p : paths)
      QCOMPARE(QString::fromStdString(Reread(p).Title2()), QStringLiteral("同一个标题"));
    // The panel's last text counts every file, 150 of 150.
    QCOMPARE(FForm->WaitingPanel()->lblWaitingInfo()->text(),
             QStringLiteral("正在更新 150/150, 请稍候..."));
  }

  void aFailingFileIsNamedAndTheRunGoesOn() {
    // More files than the cache holds: the first file's record has left it,
    // the last one's is still there. Both are gone when the run comes to them.
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<int> checked;
    for (int i = 0; i < 60; ++i) {
      files.push_back({"f" + std::to_string(i) + ".mp3", Audio()});
      checked.push_back(i);
    }
    const auto paths = List(files, checked);
    // The first record has already left the cache while the last is still held, so the run meets a
    // missing file on both paths, cache miss and cache hit.
    QVERIFY(!FForm->Mp3Cache().Holds(paths[0]));
    QVERIFY(FForm->Mp3Cache().Holds(paths[59]));
    std::filesystem::remove(paths[0]);
    std::filesystem::remove(paths[59]);
    Tick("chkTitle2");
    SetText("edtBTitle2", "T");
    Click("btnBatch");
    // Files 1 to 58 are written despite the two failures around them.
    for (size_t i = 1; i < 59; ++i) QCOMPARE(Reread(paths[i]).Title2(), std::string("T"));
    // Both are named alike, each with the reason in Chinese.
    QCOMPARE(Errors(),
             QStringList{QStringLiteral("以下文件未能全部处理：\n") +
                         QStringLiteral("无法打开文件 %1：文件不存在\n").arg(FromFsPath(paths[0])) +
                         QStringLiteral("无法打开文件 %1：文件不存在").arg(FromFsPath(paths[59]))});
    QCOMPARE(FForm->WaitingPanel()->lblWaitingInfo()->text(),
             QStringLiteral("正在更新 60/60, 请稍候..."));
  }

  void aLongListGoesOnAsAShortOne_data() {
    QTest::addColumn<int>("rows");
    QTest::newRow("20 rows") << 20;
    QTest::newRow("20,000 rows") << 20000;
  }

  void aLongListGoesOnAsAShortOne() {
    // Rows whose files are not there, but for three real ones: the first, the
    // ninth and the last row.
    QFETCH(int, rows);
    // Three real files, at rows 0, 8 and the last; every other row points to a file that was never
    // written.
    const std::vector<int> real = {0, 8, rows - 1};
    std::vector<std::string> paths;
    for (int i = 0; i < rows; ++i) {
      const std::string name = "r" + std::to_string(i) + ".mp3";
      const bool isReal = std::find(real.begin(), real.end(), i) != real.end();
      paths.push_back(isReal ? FDir->Write(name, Audio()) : PathOf(name));
      // Rows go into the model directly, skipping the add dialog, so 20,000 rows can be listed
      // quickly; Flush and CheckAll then show and check them all.
      TMp3Row row;
      row.Path = paths.back();
      Model().Append(row);
    }
    Model().Flush();
    Model().CheckAll();
    Tick("chkTitle2");
    SetText("edtBTitle2", "T");
    Click("btnBatch");
    for (int i : real) QCOMPARE(Reread(paths[static_cast<size_t>(i)]).Title2(), std::string("T"));
    QCOMPARE(Errors().size(), 1);
    const QStringList lines = Errors().front().split('\n');
    QCOMPARE(lines.size(), 17);
    QCOMPARE(lines[0], QStringLiteral("以下文件未能全部处理："));
    QCOMPARE(lines[1], QStringLiteral("无法打开文件 %1：文件不存在").arg(FromFsPath(paths[1])));
    QCOMPARE(lines[8], QStringLiteral("无法打开文件 %1：文件不存在").arg(FromFsPath(paths[9])));
    QCOMPARE(lines[16], QStringLiteral("……另有 %1 个文件").arg(rows - 3 - 15));
    QCOMPARE(FForm->WaitingPanel()->lblWaitingInfo()->text(),
             QStringLiteral("正在更新 %1/%1, 请稍候...").arg(rows));
  }

  void filesWrittenAnewAreFlushedTogetherAndEachCountsWhenItsWorkIsDone() {
    // Files without an ID3v2 tag: the batch writes each anew beside the old one.
    std::vector<std::pair<std::string, std::string>> files;
    // Six files with only an ID3v1 tag, so the new ID3v2 tag has no room and each file is written
    // anew.
    for (int i = 0; i < 6; ++i) files.push_back({std::to_string(i) + ".mp3", Tagged("Old", "A")});
    const auto paths = List(files, {0, 1, 2, 3, 4, 5});
    Tick("chkTitle2");
    SetText("edtBTitle2", "G");
    const uint64_t flushes = FlushCount();
    Click("btnBatch");
    // FlushCount is read before and after the run; fewer than 3 flushes for six files shows they
    // are flushed per group.
    QVERIFY2(FlushCount() - flushes < 3, "one flush per group, not per file");
    for (const std::string& p : paths) QCOMPARE(Reread(p).Title2(), std::string("G"));
    QVERIFY(Errors().isEmpty());

    // Inside a group: another program changes a staged file before its
    // rename. Each file counts as its work is done; the others are written;
    // the failure names the file; its row and record show the file as it is.
    const std::string changed = Tagged("Other", "Program");
    // A 4000-byte lyric, more than the padding holds, so each ID3v2 write again stages a new file
    // in the group.
    const std::vector<TFieldAssignment> lyric = {
        {Tag2Field(TTag2Field::Lyric2), std::string(4000, 'L')}};  // more than the padding
    QStringList progress;
    const TRunReport report = FForm->RunOverCheckedRows(
        [&](TMp3& record, size_t position, std::vector<TRunNote>&, TReplaceGroup& group) {
          // Read at the start of each call, so the label shows the files already done: 0/6 for the
          // first, up to 5/6 for the last.
          progress << FForm->WaitingPanel()->lblWaitingInfo()->text();
          record.SetTitle("New");
          record.WriteID3v1();  // in place, at once
          WriteTag(record, TTagKind::ID3v2, lyric, &group);
          // At position 3, file 1 is already staged in the group but not yet renamed; overwriting
          // it on disk makes its rename fail.
          if (position == 3) FDir->Write("1.mp3", changed);
        });
    QCOMPARE(progress, (QStringList{"正在更新 0/6, 请稍候...", "正在更新 1/6, 请稍候...",
                                    "正在更新 2/6, 请稍候...", "正在更新 3/6, 请稍候...",
                                    "正在更新 4/6, 请稍候...", "正在更新 5/6, 请稍候..."}));
    QCOMPARE(FForm->WaitingPanel()->lblWaitingInfo()->text(),
             QStringLiteral("正在更新 6/6, 请稍候..."));
    QCOMPARE(report.Count(TFileOutcome::Failed), size_t{1});
    // Outcomes are indexed by the files' order, so index 1 is the changed file; its bytes are what
    // was written in between, not the batch's output.
    const TFileOutcome& failed = report.Outcomes[1];
    QCOMPARE(failed.Kind, TFileOutcome::Failed);
    QCOMPARE(failed.FileName, paths[1]);
    QVERIFY(failed.Message.find(paths[1] + ": was changed by another program") == 0);
    QCOMPARE(ReadFileBytes(paths[1]), changed);
    // Both the row and the window's record are reread from disk, showing the other program's
    // title, not "New".
    QCOMPARE(Model().CellText(1, colTitle), QStringLiteral("Other"));
    QCOMPARE(FForm->GetMp3(paths[1]).Title(), std::string("Other"));
    for (size_t i : {0, 2, 3, 4, 5}) {
      QCOMPARE(Reread(paths[i]).Lyric2(), lyric.front().Value);
      QCOMPARE(Model().CellText(static_cast<int>(i), colTitle), QStringLiteral("New"));
    }
  }

  // ---- The waiting panel and the run ------------------------------------------------

  void progressTextsAndDisabledCommands() {
    // Four rows with rows 0, 2 and 3 checked; the callback gets each checked row's index as its
    // position.
    List({{"0.mp3", Audio()}, {"1.mp3", Audio()}, {"2.mp3", Audio()}, {"3.mp3", Audio()}},
         {0, 2, 3});
    TWaitingPanel* panel = FForm->WaitingPanel();
    QVERIFY(panel->isHidden());
    QStringList texts;
    QList<size_t> positions;
    // Every check runs inside the callback, while the run is in progress: panel shown, commands
    // and the header's sort clicks off.
    FForm->RunOverCheckedRows([&](TMp3&, size_t position, std::vector<TRunNote>&, TReplaceGroup&) {
      texts << panel->lblWaitingInfo()->text();
      positions << position;
      QVERIFY(panel->isVisible());
      QVERIFY(!FForm->findChild<QAction*>("AddFileAction")->isEnabled());
      QVERIFY(!FForm->findChild<QAction*>("ClearListAction")->isEnabled());
      QVERIFY(!Child<QPushButton>("btnBatch")->isEnabled());
      QVERIFY(!Child<QPushButton>("btnRename")->isEnabled());
      QVERIFY(!FForm->Mp3List()->horizontalHeader()->sectionsClickable());
      // The exception on the last file is caught by the run, which still counts it and puts
      // everything back.
      if (position == 3) throw std::runtime_error("the last one fails");
    });
    QCOMPARE(texts, (QStringList{"正在更新 0/3, 请稍候...", "正在更新 1/3, 请稍候...",
                                 "正在更新 2/3, 请稍候..."}));
    QCOMPARE(positions, (QList<size_t>{0, 2, 3}));
    // A failing file still counts; afterwards everything is back.
    QCOMPARE(panel->lblWaitingInfo()->text(), QStringLiteral("正在更新 3/3, 请稍候..."));
    QVERIFY(panel->isHidden());
    QVERIFY(FForm->findChild<QAction*>("AddFileAction")->isEnabled());
    QVERIFY(Child<QPushButton>("btnBatch")->isEnabled());
    QVERIFY(FForm->Mp3List()->horizontalHeader()->sectionsClickable());
  }

  void escapeOrClosingStopsAfterTheCurrentFile() {
    // Files written anew: Esc after the second file's work stops the run;
    // the two are written and counted, the third is not touched.
    const auto paths =
        List({{"0.mp3", Audio()}, {"1.mp3", Audio()}, {"2.mp3", Audio()}}, {0, 1, 2});
    // Written through the group, so each file is staged and only committed when the run ends or
    // stops.
    const std::vector<TFieldAssignment> title = {{Tag2Field(TTag2Field::Title2), "Esc"}};
    int visited = 0;
    TRunReport report = FForm->RunOverCheckedRows(
        [&](TMp3& record, size_t, std::vector<TRunNote>&, TReplaceGroup& group) {
          WriteTag(record, TTagKind::ID3v2, title, &group);
          // Esc on the panel during the second call lets that file finish and stops before the
          // third.
          if (++visited == 2) QTest::keyClick(FForm->WaitingPanel(), Qt::Key_Escape);
        });
    QCOMPARE(visited, 2);
    QVERIFY(report.Stopped);
    // Done counts the two finished files; Total is the three that were checked.
    QCOMPARE(report.Done(), size_t{2});
    QCOMPARE(report.Total, size_t{3});
    QCOMPARE(FForm->WaitingPanel()->lblWaitingInfo()->text(),
             QStringLiteral("正在更新 2/3, 请稍候..."));
    QCOMPARE(Reread(paths[0]).Title2(), std::string("Esc"));
    QCOMPARE(Reread(paths[1]).Title2(), std::string("Esc"));
    QVERIFY(!Reread(paths[2]).HasID3v2());

    visited = 0;
    // The answer to the question asked on close; the close waits for the run to stop after the
    // current file.
    FDialogs->YesNoAnswers.push_back(true);
    report = FForm->RunOverCheckedRows([&](TMp3&, size_t, std::vector<TRunNote>&, TReplaceGroup&) {
      if (++visited == 2) FForm->close();
      // Checked in both calls, even the one that called close, so the window stays open for as
      // long as the run goes on.
      QVERIFY(FForm->isVisible());  // the window waits for the run
    });
    QCOMPARE(visited, 2);
    QVERIFY(report.Stopped);
    QCOMPARE(FDialogs->Texts(TKind::Question).size(), 1);  // asked once
    // QTRY_VERIFY polls the event loop, since the window only goes away after the run has
    // returned.
    QTRY_VERIFY(!FForm->isVisible());
  }

  void selectInfoForm() {
    TSelectInfoForm form(FForm.get());
    QCOMPARE(form.windowTitle(), QStringLiteral("批处理信息"));
    QCOMPARE(form.btnSelectAll()->text(), QStringLiteral("全选(&A)"));
    QCOMPARE(form.btnCancel()->text(), QStringLiteral("取消(&C)"));
    QVERIFY(form.lblInfo()->text().startsWith(QStringLiteral("您尚未勾选任何Mp3文件。")));
    QVERIFY(form.btnSelectAll()->isDefault());
    // The information picture is blue, not greyed out.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* picture = form.findChild<QLabel*>("cxImage1");
    const QImage shown = picture->grab().toImage();
    // Sampled at a quarter of the width and half the height, inside the icon; blue must exceed red
    // by more than 60, which a grey icon, with equal channels, cannot.
    const QColor middle = shown.pixelColor(shown.width() / 4, shown.height() / 2);
    QVERIFY2(middle.blue() > middle.red() + 60, qPrintable(middle.name()));
    // The text wraps at its label's width, never inside 【全选】 or 【取消】.
    QTextLayout layout(form.lblInfo()->text(), form.lblInfo()->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(form.lblInfo()->width());
      lines << form.lblInfo()->text().mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    QVERIFY2(lines.size() > 1, qPrintable(lines.join('|')));
    for (const QString& line : lines)
      QVERIFY2(line.count(QChar(u'【')) == line.count(QChar(u'】')), qPrintable(lines.join('|')));
    form.hide();
    // Enter chooses "全选", Esc cancels.
    for (auto [key, result] : {std::pair{Qt::Key_Return, int(QDialog::Accepted)},
                               std::pair{Qt::Key_Escape, int(QDialog::Rejected)}}) {
      // The zero-delay timer fires inside the dialog's exec loop and presses the key there; the
      // init-capture copies the key for the lambda.
      QTimer::singleShot(0, [&form, key = key] { QTest::keyClick(&form, key); });
      QCOMPARE(form.exec(), result);
    }
  }

  // ---- The renamer ----------------------------------------------------------------------

  void previewFollowsTheMask() {
    auto* mask = Child<QComboBox>("cbbFileNameMask");
    // Default mask "%1 - %2" previews as artist, then title; %7 gives the track, and %x%, matching
    // no field, is shown as typed.
    QCOMPARE(mask->currentText(), QStringLiteral("%1 - %2"));
    QCOMPARE(Child<QComboBox>("cbbTrackFormat")->currentText(), QStringLiteral("XX"));
    QCOMPARE(Child<QLineEdit>("edtPreview")->text(), QStringLiteral("<歌手> - <歌名>.mp3"));
    mask->setCurrentText(QStringLiteral("%7 %2 %x%"));
    QCOMPARE(Child<QLineEdit>("edtPreview")->text(), QStringLiteral("<音轨> <歌名> %x%.mp3"));
    QVERIFY(Child<QLabel>("lblHint")->text().contains(QStringLiteral("%F - 原文件名")));

    // Typed, the mask stays as typed: "%2" is not completed into "%2 - %1".
    FForm->MainPages()->setCurrentWidget(FForm->FileRenamer());
    FForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
    mask->setFocus();
    mask->lineEdit()->selectAll();
    // Typing into the selected text would normally let completion fill in "%2 - %1" from the list;
    // the text must stay "%2".
    QTest::keyClicks(mask->lineEdit(), QStringLiteral("%2"));
    QCOMPARE(mask->currentText(), QStringLiteral("%2"));
    QCOMPARE(Child<QLineEdit>("edtPreview")->text(), QStringLiteral("<歌名>.mp3"));
    QCOMPARE(mask->count(), 2);  // the list of masks stays
    QCOMPARE(mask->itemText(1), QStringLiteral("%2 - %1"));
  }

  void renamesCollideAndRunTwice() {
    // x.mp3 and y.MP3 both give "Singer - Song"; the second gets "(1)". z's title holds ":" and
    // "?", which become "_" through the replace box.
    List({{"x.mp3", Tagged("Song", "Singer")},
          {"y.MP3", Tagged("Song", "Singer")},
          {"z.mp3", Tagged("Other: a?", "Singer")}},
         {0, 1, 2});
    SetText("edtReplace", "_");
    Click("btnRename");
    QCOMPARE(Errors(), QStringList());
    const QStringList once{"Singer - Song.mp3", "Singer - Song(1).mp3", "Singer - Other_ a_.mp3"};
    QCOMPARE(ListedNames(), once);
    QCOMPARE(FolderNames(),
             (QStringList{"Singer - Other_ a_.mp3", "Singer - Song(1).mp3", "Singer - Song.mp3"}));
    // A second run changes no name: each file's candidate is its own name.
    Click("btnRename");
    QCOMPARE(ListedNames(), once);
    // The records follow: the editor finds the files under their new names.
    QCOMPARE(Reread(Model().PathAt(1)).Title(), std::string("Song"));
  }

  void caseOnlyChangeAndEmptyNames() {
    List({{"singer - song.mp3", Tagged("song", "Singer")},
          {"a.mp3", Audio()},
          {"b.mp3", Tagged("Fine", "")}},
         {0, 1, 2});
    // With "%1%2", the first file becomes "Singersong", the untagged file gets an empty name and
    // is refused, and the empty artist leaves "Fine".
    Child<QComboBox>("cbbFileNameMask")->setCurrentText(QStringLiteral("%1%2"));
    Click("btnRename");
    // The empty name is refused and named; the others are renamed.
    QCOMPARE(ListedNames(), (QStringList{"Singersong.mp3", "a.mp3", "Fine.mp3"}));
    QCOMPARE(Errors().size(), 1);
    QVERIFY2(Errors().front().contains(FromFsPath(PathOf("a.mp3"))), qPrintable(Errors().front()));
    Child<QComboBox>("cbbFileNameMask")->setCurrentText(QStringLiteral("%1 - %2"));
    // Unchecks rows 1 and 2 so only row 0 is renamed in the second run.
    Model().SetCheckMark(1, 0);
    Model().SetCheckMark(2, 0);
    FDialogs->Shown.clear();
    Click("btnRename");
    QCOMPARE(ListedNames().front(), QStringLiteral("Singer - song.mp3"));
    QCOMPARE(Errors(), QStringList());
  }

  void renamerRefusalsAreChineseSentences_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("title");  // the ID3v1 title the mask takes
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty name") << "a.mp3" << QByteArray() << "%2"
                                << "按文件名格式得到的文件名是空的，文件名未改动";
    QTest::newRow("line break") << "b.mp3" << QByteArray("two\nlines") << "%2"
                                << "新文件名中含有换行符等控制字符，文件名未改动";
    // %F is the name without its extension, here 100 bytes, so %F%F%F gives 300 bytes plus ".mp3",
    // over 255.
    QTest::newRow("over 255 bytes") << QString(100, 'n') + ".mp3" << QByteArray("t") << "%F%F%F"
                                    << "新文件名超过255字节，文件名未改动";
  }

  void renamerRefusalsAreChineseSentences() {
    QFETCH(QString, name);
    QFETCH(QByteArray, title);
    QFETCH(QString, mask);
    QFETCH(QString, reason);
    const auto paths = List({{Std(name), Tagged(title.toStdString(), "")}}, {0});
    Child<QComboBox>("cbbFileNameMask")->setCurrentText(mask);
    Click("btnRename");
    QCOMPARE(Errors(), QStringList{QStringLiteral("以下文件未能重命名：\n无法重命名文件 ") +
                                   FromFsPath(paths[0]) + QStringLiteral("：") + reason});
    // After a refusal the row still shows the original name.
    QCOMPARE(ListedNames(), QStringList{name});
  }

  void renameWithoutCheckedRowsSaysSo() {
    // One file, not checked: Rename shows only the notice, the panel never appears and the name
    // stays.
    List({{"a.mp3", Audio()}});
    Click("btnRename");
    QCOMPARE(FDialogs->Texts(TKind::Info),
             QStringList{QStringLiteral("请勾选您想要重命名的Mp3文件")});
    QVERIFY(FForm->WaitingPanel()->isHidden());
    QCOMPARE(ListedNames(), QStringList{"a.mp3"});
  }
};

// Builds the application, runs every private slot with init and cleanup around each, and returns
// the result.
QTEST_MAIN(TRunPagesTest)
#include "RunPagesTest.moc"
