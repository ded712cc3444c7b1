// The pieces every window shares: column widths kept between runs, message
// boxes and file dialogs, the form font, the About box, pictures and help page.

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "FakeDialogs.h"
#include "settings/ConfigManagerClasses.h"
#include "settings/RegistryUtils.h"
#include "ui/AboutFrm.h"
#include "ui/AppUtils.h"
#include "ui/DialogUtils.h"
#include "ui/FormUtils.h"
#include "ui/Mp3FileDialog.h"
#include "util/FileIO.h"

// Tests the helpers shared by the application's windows: column widths saved to and loaded from
// QSettings, the message boxes and line breaking behind TQtDialogs, the file and folder dialogs
// including TMp3FileDialog, the form font and restored window placement, the About box, and the
// action pictures, help page lookup and path conversion. initTestCase points QSettings at a
// temporary folder, and init clears the store before every test and data row, so each case starts
// as a first run. Modal dialogs are driven by WhenModalShown, which must be armed before the call
// that opens the dialog, because that call blocks in its own event loop until the timer's callback
// answers it. The two metatype declarations let TActionPicture and TSaveAnswer be used as QTest
// data columns.
Q_DECLARE_METATYPE(TActionPicture)
Q_DECLARE_METATYPE(TDialogs::TSaveAnswer)

namespace {

// The names a list's columns are stored under, as the window gives them.
QStringList Mp3ListColumnNames() {
  // The order matters: the i-th name belongs to header section i by logical index, so colSelected
  // is column 0, colArtist column 2 and colPath column 4, which the width tests index by.
  return {"colSelected", "colTitle", "colArtist", "colTime",   "colPath",
          "colAlbum",    "colYear",  "colGenre",  "colComment"};
}

// A list like the main window's: nine columns, widths free.
struct TList {
  // Zero rows are enough, because the width tests only need the header's nine sections.
  QStandardItemModel Model{0, 9};
  QTableView View;
  TList() {
    View.setModel(&Model);
    // Without this the last section would stretch to fill the view, and its width would no longer
    // be the one loaded or saved.
    View.horizontalHeader()->setStretchLastSection(false);
    // The minimum also bounds what a load can set: a zero or negative stored width ends at this
    // size in unusableValueCountsAsMissing.
    View.horizontalHeader()->setMinimumSectionSize(16);  // as narrow as a check box
  }
  QHeaderView& Header() { return *View.horizontalHeader(); }
  // Widths by logical index, so a moved section still reports its width under its original column
  // number.
  QList<int> Widths() {
    QList<int> widths;
    for (int i = 0; i < Header().count(); ++i) widths << Header().sectionSize(i);
    return widths;
  }
};

// Runs `act` on the next modal widget of type T once it is shown, from inside
// the modal loop that the caller then starts.
template <typename T>
void WhenModalShown(std::function<void(T*)> act) {
  // Parented to the application so it outlives the caller's stack frame and is polled by whichever
  // event loop runs next, including the modal loop the caller starts.
  auto* timer = new QTimer(qApp);
  // Polls every 10 ms, because the dialog does not exist yet when this is armed.
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    // Only a modal widget of type T fires the action; while there is none, or it is of another
    // type, the timer keeps polling.
    if (auto* widget = qobject_cast<T*>(QApplication::activeModalWidget())) {
      // Stopped before acting, so no later tick runs the action a second time while it is still
      // closing the dialog or inside a nested loop.
      timer->stop();
      // deleteLater rather than delete, because this lambda is running inside the timer's own
      // timeout signal.
      timer->deleteLater();
      act(widget);
    }
  });
  timer->start();
}

// Sends a key where the user's key press would go: the focused widget.
void PressKey(QWidget* window, Qt::Key key) {
  // The focus widget is where a real key press lands, so Enter or Escape reaches the box's default
  // or escape handling as it would for the user.
  QWidget* target = QApplication::focusWidget();
  // Falls back to the window itself when nothing has focus or the focus belongs to another window.
  if (!target || target->window() != window) target = window;
  QTest::keyClick(target, key);
}

// Types names into a file dialog's name box, as the user would.
void TypeFileName(QFileDialog* dialog, const QString& text) {
  // Found by the object name the widget-based file dialog gives its name box; if no such child
  // exists the name is left as it was.
  if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) edit->setText(text);
}

// Tells a drawn picture from a blank one: true at the first pixel with nonzero alpha, false for a
// fully transparent or empty pixmap.
bool HasVisiblePixels(const QPixmap& pixmap) {
  const QImage image = pixmap.toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) return true;
  return false;
}

}  // namespace

// Each private slot is one test; Qt Test runs initTestCase once, then init before each test
// function and each data row.
class TSupportTest : public QObject {
  Q_OBJECT

 private:
  // The XXXXXX is replaced by a unique suffix; the folder, with the settings written into it, is
  // removed when the test object is destroyed.
  QTemporaryDir FConfigDir{QDir::tempPath() + "/lorvane-settings-XXXXXX"};

  // Clears the whole application store, not only the list section.
  static void ClearSettings() { QSettings(kSettingsOrganization, kSettingsApplication).clear(); }
  // Writes straight into the list section, past the width code, so tests can plant malformed
  // entries; an invalid QVariant removes the key, which is how the "missing" row is made.
  static void StoreRaw(const QString& name, const QVariant& value) {
    QSettings settings(kSettingsOrganization, kSettingsApplication);
    settings.beginGroup(kMp3ListSection);
    if (value.isValid())
      settings.setValue(name, value);
    else
      settings.remove(name);
  }

 private slots:
  void initTestCase() {
    // Without the temporary folder the tests would write to the user's own settings, so stop here.
    QVERIFY(FConfigDir.isValid());
    // Both formats are redirected, since which one QSettings(organization, application) uses
    // depends on the platform.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FConfigDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, FConfigDir.path());
    // The Yes, No and Cancel captions compared below come from this translation, so the tests
    // cannot run without it.
    QVERIFY2(InstallChineseTranslation(*qApp), "qtbase_zh_CN.qm is missing");
  }
  // Keeps stored widths and values from one case out of the next.
  void init() { ClearSettings(); }

  // ---- column widths ----

  void firstStartGivesEveryColumn64() {
    // With nothing stored and no design widths, each of the nine columns falls back to 64.
    TList list;
    TConfigManager().LoadColumnWidths(kMp3ListSection, list.Header(), Mp3ListColumnNames());
    QCOMPARE(list.Widths(), QList<int>(9, 64));
  }

  void firstStartGivesTheDesignWidthsWhereNothingIsStored() {
    // One design width per column, in name order.
    const QList<int> design = {22, 160, 90, 70, 320, 110, 50, 85, 120};
    TList list;
    TConfigManager().LoadColumnWidths(kMp3ListSection, list.Header(), Mp3ListColumnNames(), design);
    QCOMPARE(list.Widths(), design);
    // A stored width still wins; a column without a design width gets 64.
    StoreRaw("colPath", 200);
    // Only eight design widths are passed, so the ninth column gets 64, and colPath, index 4,
    // takes its stored 200 over the design 320: expected 22, 160, 90, 70, 200, 110, 50, 85, 64.
    TList again;
    TConfigManager().LoadColumnWidths(kMp3ListSection, again.Header(), Mp3ListColumnNames(),
                                      design.mid(0, 8));
    QList<int> expected = design.mid(0, 8) << 64;
    expected[4] = 200;
    QCOMPARE(again.Widths(), expected);
  }

  void firstReadCreatesTheStore() {
    // The file this QSettings would use; removing it makes the next read a true first start.
    const QString file = QSettings(kSettingsOrganization, kSettingsApplication).fileName();
    QFile::remove(file);
    QVERIFY(!QFileInfo::exists(file));
    // With no store the read returns 64 and, as the next check shows, leaves the store file
    // created.
    QCOMPARE(ReadRegInteger(kMp3ListSection, "colTitle"), 64);
    QVERIFY(QFileInfo::exists(file));
    // A caller's default of 7 comes back for a key still absent, which shows the first read did
    // not store colTitle.
    QCOMPARE(ReadRegInteger(kMp3ListSection, "colTitle", 7), 7);
    // A written value wins over the caller's default.
    WriteRegInteger(kMp3ListSection, "colTitle", 99);
    QCOMPARE(ReadRegInteger(kMp3ListSection, "colTitle", 7), 99);
  }

  void widthsAreStoredAndFoundAgain() {
    // A distinct width per column, so a shifted or swapped save would show in the comparisons.
    const QList<int> widths = {20, 159, 100, 64, 300, 90, 48, 80, 120};
    {
      TList list;
      // Sections are resized by logical index: colSelected gets 20, colPath 300.
      for (int i = 0; i < 9; ++i) list.Header().resizeSection(i, widths[i]);
      // After the move colSelected sits at visual position 5 but is still saved as 20 under its
      // own name.
      list.Header().moveSection(0, 5);  // moving a column keeps its name
      // The list lives in its own block, so the widths are read back only through fresh objects.
      TConfigManager().SaveColumnWidths(kMp3ListSection, list.Header(), Mp3ListColumnNames());
    }
    QSettings settings(kSettingsOrganization, kSettingsApplication);
    settings.beginGroup(kMp3ListSection);
    QStringList keys = settings.childKeys();
    QStringList names = Mp3ListColumnNames();
    // childKeys order is not relied on, so both are sorted: exactly the nine names are stored, no
    // more.
    keys.sort();
    names.sort();
    QCOMPARE(keys, names);
    QCOMPARE(settings.value("colSelected").toInt(), 20);
    QCOMPARE(settings.value("colPath").toInt(), 300);

    TList again;
    TConfigManager().LoadColumnWidths(kMp3ListSection, again.Header(), Mp3ListColumnNames());
    // Loading sets widths by logical index, so the earlier move does not shift them.
    QCOMPARE(again.Widths(), widths);
  }

  void unusableValueCountsAsMissing_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("width");  // -1: the header's minimum section size
    // Each unusable form falls back to 64: no value, text, trailing text, a fraction, a number
    // beyond int, empty text or a list.
    QTest::newRow("missing") << QVariant() << 64;
    QTest::newRow("text") << QVariant("abc") << 64;
    QTest::newRow("number then text") << QVariant("12abc") << 64;
    QTest::newRow("fraction") << QVariant("12.5") << 64;
    QTest::newRow("beyond int") << QVariant("99999999999") << 64;
    QTest::newRow("empty") << QVariant("") << 64;
    QTest::newRow("list") << QVariant(QStringList{"10", "20"}) << 64;
    // A plain number is taken as it is.
    QTest::newRow("plain") << QVariant("150") << 150;
    // Zero and negative numbers are read but end at the header's minimum, 16 here.
    QTest::newRow("zero") << QVariant("0") << -1;
    QTest::newRow("negative") << QVariant("-40") << -1;
    // A value above the limit is capped at kMaxColumnWidth rather than dropped.
    QTest::newRow("huge") << QVariant("50000") << TConfigManager::kMaxColumnWidth;
  }
  void unusableValueCountsAsMissing() {
    QFETCH(QVariant, stored);
    QFETCH(int, width);
    // Every column gets 111 first, so only colArtist, index 2, can differ from the expected list.
    for (const QString& name : Mp3ListColumnNames()) StoreRaw(name, 111);
    StoreRaw("colArtist", stored);

    TList list;
    TConfigManager().LoadColumnWidths(kMp3ListSection, list.Header(), Mp3ListColumnNames());
    QList<int> expected(9, 111);
    // -1 in the data stands for the header's minimum, read from the header instead of hard-coding
    // 16.
    expected[2] = width < 0 ? list.Header().minimumSectionSize() : width;
    QCOMPARE(list.Widths(), expected);
  }

  // ---- message boxes ----

  void questionBoxDefaultsToNo() {
    QWidget owner;
    // The owner's own caption shows that the box does not take it over.
    owner.setWindowTitle("another caption");
    // The box is returned owned and is inspected without being shown.
    auto box = MakeQuestionBox(&owner, QString::fromUtf8("您确认要清空列表吗？"));
    QCOMPARE(box->windowTitle(), QStringLiteral("Lorvane " LORVANE_VERSION));
    QCOMPARE(box->text(), QString::fromUtf8("您确认要清空列表吗？"));
    QCOMPARE(box->icon(), QMessageBox::Question);
    QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    // No is both the default and the escape button, so Enter, Return and Escape all answer no, as
    // askYesNoAnswers checks.
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
    QCOMPARE(box->escapeButton(), static_cast<QAbstractButton*>(box->button(QMessageBox::No)));
    // startsWith leaves room for a mnemonic after the translated caption; on failure the message
    // shows the actual text.
    QVERIFY2(box->button(QMessageBox::Yes)->text().startsWith(QString::fromUtf8("是")),
             qPrintable(box->button(QMessageBox::Yes)->text()));
    QVERIFY2(box->button(QMessageBox::No)->text().startsWith(QString::fromUtf8("否")),
             qPrintable(box->button(QMessageBox::No)->text()));
  }

  void askYesNoAnswers_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("answer");
    // Enter and Return press the default button, which is No.
    QTest::newRow("Enter") << "enter" << false;
    QTest::newRow("Return") << "return" << false;
    QTest::newRow("Escape") << "escape" << false;
    QTest::newRow("click No") << "no" << false;
    QTest::newRow("click Yes") << "yes" << true;
  }
  void askYesNoAnswers() {
    QFETCH(QString, action);
    QFETCH(bool, answer);
    QWidget owner;
    owner.show();
    QString caption;
    // Armed before AskYesNo, whose modal loop runs it; the caption is captured here because the
    // box is gone once AskYesNo returns.
    WhenModalShown<QMessageBox>([&](QMessageBox* box) {
      caption = box->windowTitle();
      if (action == "enter") PressKey(box, Qt::Key_Enter);
      if (action == "return") PressKey(box, Qt::Key_Return);
      if (action == "escape") PressKey(box, Qt::Key_Escape);
      if (action == "no") box->button(QMessageBox::No)->click();
      if (action == "yes") box->button(QMessageBox::Yes)->click();
    });
    TQtDialogs dialogs;
    // Only the Yes button gives true.
    QCOMPARE(dialogs.AskYesNo(&owner, "?"), answer);
    QCOMPARE(caption, QStringLiteral("Lorvane " LORVANE_VERSION));
  }

  void shortBoxesAreWideEnoughForTheirCaption() {
    const QString title = QStringLiteral("Lorvane " LORVANE_VERSION);
    // One- and two-character texts, the case where the text alone would make a box narrower than
    // its caption.
    std::vector<std::unique_ptr<QMessageBox>> boxes;
    boxes.push_back(MakeInfoBox(nullptr, QStringLiteral("好")));
    boxes.push_back(MakeQuestionBox(nullptr, QStringLiteral("好吗？")));
    boxes.push_back(MakeErrorBox(nullptr, QStringLiteral("错")));
    for (auto& box : boxes) {
      // Shown so the layout sizes the box before its width is read.
      box->show();
      // The caption's width in the title bar font; the box must be at least that plus 100 pixels.
      const int caption =
          QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title);
      QVERIFY2(box->width() >= caption + 100, qPrintable(QString::number(box->width())));
      box->hide();
    }
  }

  void infoAndErrorBoxes() {
    auto info = MakeInfoBox(nullptr, QString::fromUtf8("请勾选您想要重命名的Mp3文件"));
    QCOMPARE(info->windowTitle(), QStringLiteral("Lorvane " LORVANE_VERSION));
    QCOMPARE(info->icon(), QMessageBox::Information);
    QCOMPARE(info->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));

    auto error = MakeErrorBox(nullptr, "/m/a.mp3: cannot open for reading: Permission denied");
    QCOMPARE(error->windowTitle(), QStringLiteral("Lorvane " LORVANE_VERSION));
    QCOMPARE(error->icon(), QMessageBox::Critical);
    QCOMPARE(error->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(error->text(), QString("/m/a.mp3: cannot open for reading: Permission denied"));
    // An empty message still gives a box with non-blank text.
    QVERIFY(!MakeErrorBox(nullptr, "")->text().trimmed().isEmpty());

    // Shown for real, the box waits for OK.
    WhenModalShown<QMessageBox>([](QMessageBox* box) { PressKey(box, Qt::Key_Return); });
    // ShowError blocks until the Return sent by the armed callback closes the box.
    TQtDialogs().ShowError(nullptr, "x");
  }

  void saveQuestionOffersSaveDropAndCancel_data() {
    QTest::addColumn<QString>("action");
    // A column type only because of the metatype declared at the top.
    QTest::addColumn<TDialogs::TSaveAnswer>("answer");
    using TAnswer = TDialogs::TSaveAnswer;
    // Return saves here: Yes is this box's default, unlike the yes/no box where the default is No.
    QTest::newRow("Enter saves") << "enter" << TAnswer::Save;
    QTest::newRow("是") << "yes" << TAnswer::Save;
    QTest::newRow("否") << "no" << TAnswer::Discard;
    QTest::newRow("取消") << "cancel" << TAnswer::Cancel;
    QTest::newRow("Escape") << "escape" << TAnswer::Cancel;
    // Closing the window counts as Cancel, the same as Escape.
    QTest::newRow("close box") << "close" << TAnswer::Cancel;
  }
  void saveQuestionOffersSaveDropAndCancel() {
    QFETCH(QString, action);
    QFETCH(TDialogs::TSaveAnswer, answer);
    QStringList buttons;
    WhenModalShown<QMessageBox>([&](QMessageBox* box) {
      // The captions are read while the box still exists.
      for (auto b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
        buttons << box->button(b)->text();
      if (action == "enter") PressKey(box, Qt::Key_Return);
      if (action == "yes") box->button(QMessageBox::Yes)->click();
      if (action == "no") box->button(QMessageBox::No)->click();
      if (action == "cancel") box->button(QMessageBox::Cancel)->click();
      if (action == "escape") PressKey(box, Qt::Key_Escape);
      if (action == "close") box->close();
    });
    TQtDialogs dialogs;
    QCOMPARE(dialogs.AskSaveChanges(nullptr, QStringLiteral("是否保存对“a.mp3”的修改？")), answer);
    // In the order read, Yes, No, Cancel; the first two carry the translation's accelerator
    // markers.
    QCOMPARE(buttons, (QStringList{"是(&Y)", "否(&N)", "取消"}));
  }

  void longLinesBreakAtSlashesAndBlanks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("widest");  // the line width: as wide as this text
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("a line that fits stays whole")
        << "/音乐/a.mp3：文件不存在"
        << "/音乐/a.mp3：文件不存在" << QStringList{"/音乐/a.mp3：文件不存在"};
    QTest::newRow("after the last slash that fits")
        << "/home/user/music/albums/name.mp3"
        << "/home/user/music/alb" << QStringList{"/home/user/music/", "albums/name.mp3"};
    QTest::newRow("at a blank, not after the slash that starts a path")
        << "cannot open /home/x.mp3"
        << "cannot open /h" << QStringList{"cannot open ", "/home/x.mp3"};
    QTest::newRow("a Chinese name breaks at its blank, not between its characters")
        << "/音乐/专辑/01 晴天晴天.mp3"
        << "/音乐/专辑/01 晴天晴" << QStringList{"/音乐/专辑/01 ", "晴天晴天.mp3"};
    QTest::newRow("each line of the text on its own")
        << "以下文件未能全部处理：\n/music/a/b.mp3"
        << "以下文件未能全部处理：" << QStringList{"以下文件未能全部处理：", "/music/a/b.mp3"};
    QTest::newRow("a piece longer than a line breaks where it must")
        << "0123456789012345678901234"
        << "0123456789" << QStringList{"0123456789", "0123456789", "01234"};
    QTest::newRow("Chinese without blanks breaks between characters")
        << "文件超过二吉字节不支持"
        << "文件超过二" << QStringList{"文件超过二", "吉字节不支", "持"};
  }
  void longLinesBreakAtSlashesAndBlanks() {
    QFETCH(QString, text);
    QFETCH(QString, widest);
    QFETCH(QStringList, lines);
    QFont font;
    // The metrics come from the form font, so the width of each `widest` sample is measured in the
    // same font as the text.
    SetFormFont(font);
    const QFontMetrics metrics(font);
    // The width passed is the advance of `widest`, so a line holds exactly that text and no more.
    QCOMPARE(BreakLinesForBox(text, metrics, metrics.horizontalAdvance(widest)).split('\n'), lines);
  }

  void longSummariesBreakAtSlashesAndScroll() {
    // A box with long paths shows them broken at "/" or blanks, never in the
    // middle of a name; one too tall for the screen scrolls. The box's text
    // stays as given.
    const QString line = QStringLiteral(
        "无法写入文件 /home/user/音乐/华语流行/专辑第一张（豪华纪念版）/第一张光盘/现场录音/"
        "一首名字非常非常长的歌曲名字（现场版）（混音版）/01 晴天.mp3：磁盘已满");
    // A long line makes the box show its own broken copy in lblText, while text() keeps the
    // original.
    auto box = MakeErrorBox(nullptr, line);
    QCOMPARE(box->text(), line);
    auto* shown = box->findChild<QLabel*>("lblText");
    QVERIFY(shown);
    // Every shown line but the last ends at a slash or a blank, so no name is split.
    for (const QString& part : shown->text().split(QLatin1Char('\n')))
      QVERIFY2(part.endsWith('/') || part.endsWith(' ') || part == shown->text().section('\n', -1),
               qPrintable(shown->text()));
    // A single line, even broken, needs no scroll area.
    QVERIFY(!box->findChild<QScrollArea*>("scrText"));
    // Qt's own label stays in the box but is hidden while lblText takes its place.
    QVERIFY(!box->findChild<QLabel*>("qt_msgbox_label")->isVisibleTo(box.get()));

    QString many = QStringLiteral("以下文件未能全部处理：");
    // 61 lines, each breaking into several, to make the text taller than the available screen.
    for (int i = 0; i < 60; ++i) many += "\n" + line;
    auto tall = MakeErrorBox(nullptr, many);
    tall->show();
    const QRect screen = tall->screen()->availableGeometry();
    // The box stays below the screen's free height; the text scrolls inside scrText instead.
    QVERIFY2(tall->height() < screen.height(), qPrintable(QString::number(tall->height())));
    auto* scroll = tall->findChild<QScrollArea*>("scrText");
    QVERIFY(scroll);
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    QCOMPARE(tall->text(), many);
    tall->hide();

    // A short text is Qt's own label, untouched.
    auto shortBox = MakeInfoBox(nullptr, QStringLiteral("好"));
    // A short text leaves Qt's label in use, so no lblText is created.
    QVERIFY(!shortBox->findChild<QLabel*>("lblText"));
  }

  void escapedErrorsAreReported() {
    // TFakeDialogs records each box instead of showing it, so RunGuarded is checked without a
    // modal loop.
    TFakeDialogs dialogs;
    QWidget owner;
    // An action that completes makes RunGuarded return true and show nothing.
    QVERIFY(RunGuarded(dialogs, &owner, [] {}));
    QVERIFY(dialogs.Shown.empty());

    // File errors are worded in Chinese from what they carry; the disk being
    // full is injected, as no test can fill a real disk.
    QVERIFY(!RunGuarded(dialogs, &owner, [] {
      // The errno decides the wording: ENOENT becomes "文件不存在", after the operation and the path.
      throw SystemError("/音乐/a.mp3", TFileOp::Open, "cannot open for reading", ENOENT);
    }));
    QVERIFY(!RunGuarded(dialogs, &owner, [] {
      throw SystemError("/音乐/列表.m3u", TFileOp::Write, "cannot write", ENOSPC);
    }));
    // An exception with an empty message, and a thrown value that is no exception at all, each
    // still produce a non-blank error.
    QVERIFY(!RunGuarded(dialogs, &owner, [] { throw std::runtime_error(""); }));
    QVERIFY(!RunGuarded(dialogs, &owner, [] { throw 42; }));
    const QStringList errors = dialogs.Texts(TFakeDialogs::TKind::Error);
    // One error box per failed call, in call order.
    QCOMPARE(errors.size(), 4);
    QCOMPARE(errors[0], QStringLiteral("无法打开文件 /音乐/a.mp3：文件不存在"));
    QCOMPARE(errors[1], QStringLiteral("无法写入文件 /音乐/列表.m3u：磁盘已满"));
    QVERIFY(!errors[2].trimmed().isEmpty());
    QVERIFY(!errors[3].trimmed().isEmpty());
    // The box is owned by the window passed to RunGuarded.
    QCOMPARE(dialogs.Shown[0].Owner, &owner);
  }

  // ---- file dialogs ----

  void folderPickerStartsFreshAndCanBeCancelled() {
    // A fresh folder, so it cannot be the picker's start folder by chance.
    QTemporaryDir chosen(QDir::tempPath() + "/lorvane-folder-XXXXXX");
    TQtDialogs dialogs;
    QString title;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    WhenModalShown<QFileDialog>([&](QFileDialog* dialog) {
      title = dialog->windowTitle();
      mode = dialog->fileMode();
      dialog->setDirectory(chosen.path());
      // Accepts with the folder just set; if the dialog is still visible afterwards it is
      // rejected, so the modal loop ends and the comparison fails instead of hanging.
      static_cast<QDialog*>(dialog)->accept();
      if (dialog->isVisible()) dialog->reject();
    });
    // A chosen folder comes back as a value, a cancelled picker as nullopt.
    QCOMPARE(dialogs.SelectFolder(nullptr, QString::fromUtf8(kSelectFolderTitle)),
             std::optional<QString>(chosen.path()));
    QCOMPARE(title, QString::fromUtf8("选择目录"));
    QCOMPARE(mode, QFileDialog::Directory);

    QString startFolder;
    WhenModalShown<QFileDialog>([&](QFileDialog* dialog) {
      startFolder = dialog->directory().absolutePath();
      dialog->reject();
    });
    QCOMPARE(dialogs.SelectFolder(nullptr, QString::fromUtf8(kSelectFolderTitle)), std::nullopt);
    // The second picker does not start in the folder chosen first.
    QVERIFY2(startFolder != chosen.path(), "the last folder chosen was preselected");
  }

  void mp3DialogListsGbkNamesAndTakesSeveralFiles() {
    // Qt's own file dialog leaves out names that are not UTF-8; this one
    // lists them in Chinese and gives back their bytes.
    QTemporaryDir folder(QDir::tempPath() + "/lorvane-open-XXXXXX");
    // ToFsPath gives the UTF-8 bytes of the path, as pathsAreUtf8Bytes checks.
    const std::string dir = ToFsPath(folder.path());
    const std::string gbk = dir + "/\xB8\xE8\xC7\xFA.mp3";  // 歌曲.mp3 in GBK
    // Entries that must not be listed are among these: a text file and a hidden MP3; c.mp3 creates
    // the folder 专辑10.
    for (const std::string& path : {dir + "/b.mp3", dir + "/A.MP3", gbk, dir + "/note.txt",
                                    dir + "/.hidden.mp3", dir + "/专辑10/c.mp3"}) {
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      // One byte each, hence the "1 字节" size below.
      std::ofstream(path) << "x";
    }
    // An empty folder beside 专辑10: numbers sort by value, so 2 comes before 10.
    std::filesystem::create_directory(dir + "/专辑2");
    // The trailing slash of the start folder is dropped, as Folder() shows.
    TMp3FileDialog dialog(dir + "/");
    QCOMPARE(dialog.Folder(), dir);
    QStringList rows;
    const QAbstractItemModel* model = dialog.List()->model();
    // Each row as its name from column 0 and its type from column 2.
    for (int r = 0; r < model->rowCount(); ++r)
      rows << model->index(r, 0).data().toString() + "|" + model->index(r, 2).data().toString();
    // Folders first, then the MP3 files; in name order (pinyin, numbers by value).
    QCOMPARE(rows, (QStringList{"专辑2|文件夹", "专辑10|文件夹", "歌曲.mp3|MP3 文件",
                                "A.MP3|MP3 文件", "b.mp3|MP3 文件"}));
    // Row 3 is A.MP3, one byte long.
    QCOMPARE(model->index(3, 1).data().toString(), QStringLiteral("1 字节"));
    // Rows 2 to 4 are the three MP3 files; the folder rows are left unselected.
    dialog.List()->selectionModel()->select(QItemSelection(model->index(2, 0), model->index(4, 3)),
                                            QItemSelectionModel::Select);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Full paths in list order, the GBK-named file with its bytes unchanged.
    QCOMPARE(dialog.ChosenFiles(), (std::vector<std::string>{gbk, dir + "/A.MP3", dir + "/b.mp3"}));
  }

  void mp3DialogGoesThroughFoldersWithTheKeyboard() {
    QTemporaryDir folder(QDir::tempPath() + "/lorvane-open-XXXXXX");
    const std::string dir = ToFsPath(folder.path());
    // 专辑 holds one folder and one file, hence two rows once it is opened.
    std::filesystem::create_directories(dir + "/专辑/内");
    std::ofstream(dir + "/专辑/a.mp3") << "x";
    TMp3FileDialog dialog(dir);
    dialog.show();
    // Key clicks need the dialog to be the active window.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTreeView* list = dialog.List();
    list->setFocus();
    // The first row, a folder, is current when the list opens.
    QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("专辑"));
    list->selectionModel()->select(list->currentIndex(),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(list, Qt::Key_Return);  // a folder opens
    QCOMPARE(dialog.Folder(), dir + "/专辑");
    QCOMPARE(list->model()->rowCount(), 2);
    QTest::keyClick(list, Qt::Key_Backspace);  // and up again, the folder left in sight
    QCOMPARE(dialog.Folder(), dir);
    QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("专辑"));
    // A folder typed into the box.
    dialog.FolderBox()->setFocus();
    // The box takes the Qt string of the path; Folder() gives it back as bytes.
    dialog.FolderBox()->setText(folder.path() + "/专辑/内");
    QTest::keyClick(dialog.FolderBox(), Qt::Key_Return);
    QCOMPARE(dialog.Folder(), dir + "/专辑/内");
    // A typed folder is opened without closing the dialog.
    QVERIFY(dialog.isVisible());
    // A folder that is not there: the dialog says so and stays where it was.
    dialog.FolderBox()->setText(folder.path() + "/无此目录");
    QTest::keyClick(dialog.FolderBox(), Qt::Key_Return);
    QCOMPARE(dialog.Folder(), dir + "/专辑/内");
    // The error label names the folder that was not found.
    QVERIFY(dialog.ErrorLabel()->isVisible());
    QVERIFY2(dialog.ErrorLabel()->text().contains(QStringLiteral("无此目录")),
             qPrintable(dialog.ErrorLabel()->text()));
    // A file typed into the box is chosen.
    dialog.FolderBox()->setText(folder.path() + "/专辑/a.mp3");
    QTest::keyClick(dialog.FolderBox(), Qt::Key_Return);
    // A typed file accepts the dialog with that file as the only choice.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.ChosenFiles(), std::vector<std::string>{dir + "/专辑/a.mp3"});
  }

  void mp3DialogOpensWhereTheLastFilesWereChosen() {
    QTemporaryDir folder(QDir::tempPath() + "/lorvane-open-XXXXXX");
    const std::string dir = ToFsPath(folder.path());
    std::ofstream(dir + "/a.mp3") << "x";
    TQtDialogs dialogs;
    QString title;
    std::string startFolder;
    auto choose = [&](TMp3FileDialog* dialog) {
      title = dialog->windowTitle();
      startFolder = dialog->Folder();
      // ShowFolder moves the dialog, and selectAll picks a.mp3, its only entry.
      dialog->ShowFolder(dir);
      dialog->List()->selectAll();
      dialog->accept();
    };
    WhenModalShown<TMp3FileDialog>(choose);
    QCOMPARE(dialogs.OpenMp3Files(nullptr), std::vector<std::string>{dir + "/a.mp3"});
    QCOMPARE(title, QStringLiteral("添加文件"));
    // With no earlier choice the dialog starts in the home folder.
    QCOMPARE(startFolder, ToFsPath(QDir::homePath()));
    WhenModalShown<TMp3FileDialog>([&](TMp3FileDialog* dialog) {
      startFolder = dialog->Folder();
      dialog->reject();
    });
    // A rejected dialog gives an empty list.
    QVERIFY(dialogs.OpenMp3Files(nullptr).empty());
    // The second dialog opens where the first files were chosen, unlike the folder picker, which
    // does not reuse its last folder.
    QCOMPARE(startFolder, dir);
  }

  void playlistDialogTakesSeveralFiles() {
    TQtDialogs dialogs;
    QStringList filters;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    WhenModalShown<QFileDialog>([&](QFileDialog* dialog) {
      filters = dialog->nameFilters();
      mode = dialog->fileMode();
      dialog->reject();
    });
    QVERIFY(dialogs.OpenPlaylistFiles(nullptr).isEmpty());
    QCOMPARE(filters, QStringList{QString::fromUtf8("Mp3列表文件 (*.m3u)")});
    // ExistingFiles: several files may be picked, and each must exist.
    QCOMPARE(mode, QFileDialog::ExistingFiles);
  }

  void fileDialogsShowSizeTypeAndDateInChinese() {
    QTemporaryDir folder(QDir::tempPath() + "/lorvane-columns-XXXXXX");
    QDir(folder.path()).mkdir("sub");
    QFile file(folder.filePath("a.m3u"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 2000 bytes, which the dialog shows as "2.0 kB".
    file.write(QByteArray(2000, 'x'));
    file.close();
    const QDateTime changed = QFileInfo(file).lastModified();
    QStringList cells;
    bool native = true;
    WhenModalShown<QFileDialog>([&](QFileDialog* dialog) {
      // Only the widget-based dialog has the treeView read below, so whether it is native is
      // recorded.
      native = !dialog->testOption(QFileDialog::DontUseNativeDialog);
      dialog->setDirectory(folder.path());
      // treeView is the object name of the detail list in Qt's widget-based file dialog.
      auto* view = dialog->findChild<QTreeView*>("treeView");
      QAbstractItemModel* model = view->model();
      // The folder is read on a thread of Qt's; wait for its two entries.
      QTRY_COMPARE(model->rowCount(view->rootIndex()), 2);
      for (int row = 0; row < 2; ++row) {
        QStringList line;
        for (int column = 0; column < 4; ++column)
          line << model->index(row, column, view->rootIndex()).data().toString();
        cells << line.join('|');
      }
      // Sorting puts the a.m3u row before the sub row.
      cells.sort();
      dialog->reject();
    });
    TQtDialogs().OpenPlaylistFiles(nullptr);
    // The cells are only meaningful for the widget-based dialog, so it must not be native.
    QVERIFY(!native);
    QCOMPARE(cells.size(), 2);
    const QStringList fileRow = cells[0].split('|'), folderRow = cells[1].split('|');
    QCOMPARE(fileRow[0], QStringLiteral("a.m3u"));
    QCOMPARE(fileRow[1], QStringLiteral("2.0 kB"));
    // The date column matches FileTimeText of the file's modification time.
    QCOMPARE(fileRow[3], FileTimeText(changed));
    QCOMPARE(folderRow[0], QStringLiteral("sub"));
    // A folder has an empty size cell and the type 文件夹.
    QCOMPARE(folderRow[1], QString());
    QCOMPARE(folderRow[2], QStringLiteral("文件夹"));
  }

  void saveDialogAddsTheExtension() {
    QTemporaryDir folder(QDir::tempPath() + "/lorvane-save-XXXXXX");
    TQtDialogs dialogs;
    QStringList filters;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    bool confirmsOverwrite = false;
    WhenModalShown<QFileDialog>([&](QFileDialog* dialog) {
      filters = dialog->nameFilters();
      acceptMode = dialog->acceptMode();
      // Overwrite confirmation is on unless DontConfirmOverwrite is set.
      confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
      dialog->setDirectory(folder.path());
      // The name is typed without an extension; the result must have .m3u appended.
      TypeFileName(dialog, QString::fromUtf8("列表"));
      static_cast<QDialog*>(dialog)->accept();
      if (dialog->isVisible()) dialog->reject();
    });
    QCOMPARE(dialogs.SavePlaylistFile(nullptr),
             std::optional<QString>(folder.filePath(QString::fromUtf8("列表.m3u"))));
    QCOMPARE(acceptMode, QFileDialog::AcceptSave);
    QCOMPARE(filters, QStringList{QString::fromUtf8("Mp3列表文件 (*.m3u)")});
    QVERIFY(confirmsOverwrite);
  }

  // ---- form font ----

  void formFontIsChinese9Points() {
    QWidget form;
    // A large bold font on the form, to see which properties SetFormFont replaces.
    QFont designed("DejaVu Serif", 14);
    designed.setBold(true);
    form.setFont(designed);
    // The edit inherits the form's font, while the label below sets its own.
    auto* edit = new QLineEdit(&form);
    auto* ownFont = new QLabel(&form);
    QFont labelFont = ownFont->font();
    labelFont.setPointSize(11);
    labelFont.setItalic(true);
    ownFont->setFont(labelFont);

    // Only size and family change: the edit follows the form, and the label's own 11-point italic
    // font is kept.
    SetFormFont(form);
    QCOMPARE(form.font().pointSize(), 9);
    QCOMPARE(form.font().families().value(0), QString::fromUtf8("宋体"));
    QVERIFY2(form.font().bold(), "other properties of the font are kept");
    QCOMPARE(edit->font().pointSize(), 9);
    QCOMPARE(ownFont->font().pointSize(), 11);
    QVERIFY(ownFont->font().italic());

    const QString chinese = QString::fromUtf8("歌名歌手");
    // Without either of these Chinese fonts installed the glyph checks cannot pass, so the test
    // skips instead of failing.
    if (!QFontMetrics(QFont("WenQuanYi Micro Hei")).inFontUcs4(chinese[0].unicode()) &&
        !QFontMetrics(QFont("Noto Sans CJK SC")).inFontUcs4(chinese[0].unicode()))
      QSKIP("no Chinese font is installed");
    // Each character must be in the form font itself.
    for (QChar c : chinese) QVERIFY(QFontMetrics(form.font()).inFont(c));
  }

  void restoredPlaceStaysOnTheScreens_data() {
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<QRect>("restored");
    // Two screens side by side; the primary one's free area leaves room for a panel.
    QTest::newRow("where it was") << QRect(100, 80, 900, 600) << QRect(100, 80, 900, 600);
    QTest::newRow("on the second screen")
        << QRect(1500, 100, 800, 600) << QRect(1500, 100, 800, 600);
    // The primary free area runs to x 1280 and y 800; the 900x600 window is moved to x = 1280 -
    // 900 = 380, y = 800 - 600 = 200.
    QTest::newRow("partly past the screen's edge: moved onto it")
        << QRect(1000, 500, 900, 600) << QRect(380, 200, 900, 600);
    // Larger than the free area, it becomes exactly that area: 0, 30, 1280, 770.
    QTest::newRow("larger than the screen: as large as its free area")
        << QRect(0, 30, 2000, 1500) << QRect(0, 30, 1280, 770);
    // Below the 780x530 minimum passed to RestoredPlace, it grows to that size and keeps its
    // top-left.
    QTest::newRow("smaller than the minimum") << QRect(50, 60, 300, 200) << QRect(50, 60, 780, 530);
    // At x 5000 no screen holds it, so it is centred in the primary free area: x = (1280 - 900) /
    // 2 = 190, y = 30 + (770 - 600) / 2 = 115.
    QTest::newRow("on a screen taken away: centred on the primary one")
        << QRect(5000, 100, 900, 600) << QRect(190, 115, 900, 600);
  }
  void restoredPlaceStaysOnTheScreens() {
    QFETCH(QRect, stored);
    QFETCH(QRect, restored);
    // The primary's free area starts at y 30, leaving room for a panel; the second screen lies to
    // its right from x 1280.
    const QList<QRect> screens = {QRect(0, 30, 1280, 770), QRect(1280, 0, 1920, 1080)};
    QCOMPARE(RestoredPlace(stored, QSize(780, 530), screens), restored);
  }

  // ---- About box ----

  void aboutBoxTexts() {
    TAboutForm form;
    QCOMPARE(form.windowTitle(), QString::fromUtf8("关于"));
    QCOMPARE(form.lblVersionInfo()->text(), QStringLiteral("Lorvane " LORVANE_VERSION));
    QCOMPARE(form.btnOK()->text(), QString::fromUtf8("关闭"));
    QVERIFY(form.btnOK()->isDefault());
    QVERIFY(!form.lblCopyrightInfo()->text().isEmpty());
    QVERIFY(form.lblCopyrightInfo()->alignment() & Qt::AlignHCenter);
    // A fixed size of 292x282.
    QCOMPARE(form.size(), QSize(292, 282));
    QVERIFY(!form.Image1()->pixmap().isNull());

    // The form uses the 9-point form font, while the two labels keep their own bold 8-point font.
    QCOMPARE(form.font().pointSize(), 9);
    for (QLabel* label : {form.lblVersionInfo(), form.lblCopyrightInfo()}) {
      QVERIFY(label->font().bold());
      QCOMPARE(label->font().pointSize(), 8);
      QCOMPARE(label->font().families().value(0), QString("MS Sans Serif"));
    }
    QCOMPARE(form.lblVersionInfo()->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(form.lblCopyrightInfo()->palette().color(QPalette::WindowText), QColor(Qt::blue));
    const QRect label = form.lblCopyrightInfo()->geometry();
    // The rights notice must not be cut: its label is at least as wide as its size hint.
    QVERIFY2(label.width() >= form.lblCopyrightInfo()->sizeHint().width(),
             "the rights notice does not fit its label");
  }

  void aboutBoxShowsTheCurrentTitle() {
    // The title is kept apart from Qt's display name, which the window system
    // appends to every dialog's caption ("关于 — Lorvane 3.10").
    SetApplicationTitle("Lorvane Preview");
    const QString shown = TAboutForm().lblVersionInfo()->text();
    // Read while the override is in effect; it must still equal the application name, so the
    // override never reaches Qt's display name.
    const QString displayName = QGuiApplication::applicationDisplayName();
    SetApplicationTitle(QString());
    QCOMPARE(shown, QString("Lorvane Preview"));
    QCOMPARE(displayName, QCoreApplication::applicationName());
    QCOMPARE(ApplicationTitle(), QStringLiteral("Lorvane " LORVANE_VERSION));
  }

  void aboutBoxCloses_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("Enter") << "enter";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("button") << "button";
    QTest::newRow("close box") << "close";
  }
  void aboutBoxCloses() {
    QFETCH(QString, action);
    bool closed = false;
    WhenModalShown<TAboutForm>([&](TAboutForm* form) {
      if (action == "enter") PressKey(form, Qt::Key_Enter);
      if (action == "escape") PressKey(form, Qt::Key_Escape);
      if (action == "button") QTest::mouseClick(form->btnOK(), Qt::LeftButton);
      if (action == "close") form->close();
      // Read right after the action inside the callback, so each way must close the box at once.
      closed = !form->isVisible();
    });
    // ShowModal returns once the box has closed.
    TAboutForm::ShowModal(nullptr);
    QVERIFY(closed);
  }

  // ---- pictures, help page, paths ----

  void picturesRenderAtBothSizes_data() {
    QTest::addColumn<TActionPicture>("picture");
    // Each picture with a readable row name; the enum needs the metatype declared at the top.
    for (auto [name, picture] : std::initializer_list<std::pair<const char*, TActionPicture>>{
             {"add file", TActionPicture::AddFile},
             {"add folder", TActionPicture::AddFolder},
             {"add playlist", TActionPicture::AddPlaylist},
             {"remove", TActionPicture::Remove},
             {"clear", TActionPicture::Clear},
             {"check all", TActionPicture::CheckAll},
             {"check invert", TActionPicture::CheckInvert},
             {"check none", TActionPicture::CheckNone},
             {"play", TActionPicture::Play},
             {"stop", TActionPicture::Stop},
             {"export", TActionPicture::Export},
             {"help", TActionPicture::Help}})
      QTest::newRow(name) << picture;
  }
  void picturesRenderAtBothSizes() {
    QFETCH(TActionPicture, picture);
    const QIcon icon = ActionIcon(picture);
    for (int size : {16, 32}) {
      const QPixmap pixmap = icon.pixmap(size, size);
      // Asking for 16 or 32 must give exactly that size, not a smaller pixmap.
      QCOMPARE(pixmap.size(), QSize(size, size));
      QVERIFY(HasVisiblePixels(pixmap));
    }
  }

  void applicationIconRenders() {
    // 128 pixels, to check the icon also renders well above the toolbar sizes.
    const QPixmap pixmap = ApplicationIcon().pixmap(128, 128);
    QCOMPARE(pixmap.size(), QSize(128, 128));
    QVERIFY(HasVisiblePixels(pixmap));
  }

  void helpPageIsFound() {
    QTemporaryDir folder(QDir::tempPath() + "/lorvane-help-XXXXXX");
    // An empty index.html is enough, as only its existence counts.
    const QString page = folder.filePath("index.html");
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The first existing file is returned: the missing file and the folder are both passed over.
    QCOMPARE(FindHelpPage({folder.filePath("missing.html"), folder.path(), page}), page);
    // With no match the result is an empty string.
    QCOMPARE(FindHelpPage({folder.filePath("missing.html")}), QString());

    // Run from the build folder, the page of the source tree is found.
    const QUrl url = HelpPageUrl();
    // From the build folder HelpPageUrl must point at an existing local file.
    QVERIFY(url.isLocalFile());
    QVERIFY2(QFileInfo(url.toLocalFile()).isFile(), qPrintable(url.toString()));
    QCOMPARE(SupportMailUrl().scheme(), QString("mailto"));
  }

  void pathsAreUtf8Bytes() {
    // The blank, "#" and "%1" stay literal: the conversion does no URL encoding or argument
    // substitution.
    const QString path = QString::fromUtf8("/音乐/a #%1.mp3");
    QCOMPARE(ToFsPath(path), std::string("/音乐/a #%1.mp3"));
    QCOMPARE(FromFsPath("/音乐/a #%1.mp3"), path);
  }
};

// QTEST_MAIN creates the QApplication that qApp and the dialogs rely on; the moc include supplies
// the Q_OBJECT code for a class defined in a .cpp file.
QTEST_MAIN(TSupportTest)
#include "SupportTest.moc"
