// The repair of legacy tag text in the main window: the command over the
// checked rows, the scan into the review dialog, ticks, a reading chosen for
// a row and for a folder, Apply (checked with mutagen as a peer reader), the
// undo byte for byte, and a file that cannot be written named in the summary.
// Files are made in code in a temporary folder, one folder per script.
// Runs under QT_QPA_PLATFORM=offscreen.

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "FakeDialogs.h"
#include "LegacyBytes.h"
#include "Mp3Builder.h"
#include "WindowFixture.h"
#include "ui/AppUtils.h"
#include "ui/EncodingRepairer.h"
#include "ui/MainFrm.h"
#include "ui/Mp3ListModel.h"
#include "ui/RepairReviewFrm.h"

namespace {

using TKind = TFakeDialogs::TKind;

// A file whose ID3v2.3 title, artist and album are stored as Latin-1 but hold
// these bytes.
std::string Mp3Of(const std::string& title, const std::string& artist, const std::string& album) {
  const std::string frames = ID3v2Frame(3, "TIT2", TextBody(0, title)) +
                             ID3v2Frame(3, "TPE1", TextBody(0, artist)) +
                             ID3v2Frame(3, "TALB", TextBody(0, album));
  return ID3v2Tag(3, frames, 64) + MpegFrames(TFrameSpec{}, 8);
}

std::string Gbk(std::string_view text) {
  return LegacyBytes("GBK", text);
}
std::string Big5(std::string_view text) {
  return LegacyBytes("CP950", text);
}
std::string Latin1(std::string_view text) {
  return LegacyBytes("ISO-8859-1", text);
}

// The title, artist and album as mutagen reads them, one per line (UTF-8);
// empty when mutagen is missing.
QString PeerText(const std::string& path) {
  QProcess python;
  python.start("/usr/bin/python3",
               {"-c",
                "import sys, mutagen.id3\n"
                "t = mutagen.id3.ID3(sys.argv[1])\n"
                "for k in ('TIT2', 'TPE1', 'TALB'):\n"
                "    sys.stdout.buffer.write((str(t[k]) if k in t else '').encode() + b'\\n')\n",
                QString::fromStdString(path)});
  if (!python.waitForFinished(60000) || python.exitCode() != 0) {
    qWarning("mutagen could not read the file (is python3-mutagen installed?): %s",
             python.readAllStandardError().constData());
    return {};
  }
  return QString::fromUtf8(python.readAllStandardOutput());
}

// Makes the file unchangeable (root writes through permissions) or allows it again.
bool SetImmutable(const std::string& path, bool on) {
  return QProcess::execute("chattr", {on ? "+i" : "-i", QString::fromStdString(path)}) == 0;
}

}  // namespace

class TEncodingRepairTest : public QObject {
  Q_OBJECT

 private:
  TWindowFixture FWindow;
  std::unique_ptr<TScopedTempDir>& FDir = FWindow.Dir;
  std::unique_ptr<TFakeDialogs>& FDialogs = FWindow.Dialogs;
  std::unique_ptr<TMainForm>& FForm = FWindow.Form;

  TMp3ListModel& Model() { return FWindow.Model(); }
  TEncodingRepairer& Repairer() { return *FForm->Repairer(); }

  // Writes the files (names with a folder) and lists them all checked.
  std::map<std::string, std::string> List(const std::map<std::string, std::string>& files) {
    std::map<std::string, std::string> paths;
    QStringList names;
    for (const auto& [name, bytes] : files) {
      std::filesystem::create_directories(
          std::filesystem::path(FDir->Path() + "/" + name).parent_path());
      paths[name] = FDir->Write(name, bytes);
      names << FromFsPath(paths[name]);
    }
    FDialogs->Mp3FileAnswers.push_back(names);
    FForm->findChild<QAction*>("AddFileAction")->trigger();
    for (int row = 0; row < Model().rowCount(); ++row) Model().SetCheckMark(row, 1);
    return paths;
  }

  // Runs the command and waits for the scan to end; the dialog stays open.
  TRepairReviewForm* Scan() {
    FForm->findChild<QAction*>("RepairEncodingAction")->trigger();
    TRepairReviewForm* form = Repairer().ReviewForm();
    if (!form) return nullptr;
    if (!QTest::qWaitFor([form] { return !form->Scanning(); }, 60000)) return nullptr;
    return form;
  }

  // Applies the dialog and waits for the write to end.
  void Apply(TRepairReviewForm* form) {
    form->btnApply()->click();
    QVERIFY(QTest::qWaitFor([this] { return !Repairer().Busy(); }, 60000));
  }

  // The review's row of this file and frame ("TIT2", ...).
  static long RowOf(const TRepairReview& review, const std::string& path, const char* frame) {
    for (size_t r = 0; r < review.RowCount(); ++r)
      if (review.File(r).FileName == path && RepairFieldWords(review.Value(r)).contains(frame))
        return static_cast<long>(r);
    return -1;
  }

  static QString Shown(const TRepairReview& review, long row) {
    const TDecoding* d = review.Chosen(static_cast<size_t>(row));
    return d ? QString::fromStdString(d->Text) : QString();
  }

 private slots:
  void initTestCase() { FWindow.RedirectSettings(); }
  void init() {
    FWindow.Open();
    // The journals go beside the files of the test.
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(FDir->Path() + "/state"));
  }
  void cleanup() { FWindow.Close(); }

  // Four folders, four kinds of stored text: each row shows the reading of
  // its folder; sure legacy rows start ticked, genuine Latin-1 is kept and
  // cannot be ticked; Apply writes what was shown, mutagen reads it, and the
  // list and the undo follow.
  void scanReviewApplyUndo() {
    const auto paths = List({
        {"gbk/01.mp3", Mp3Of(Gbk("七里香的秘密花园"), Gbk("周杰伦与他的朋友们"), Gbk("叶惠美"))},
        {"gbk/02.mp3", Mp3Of(Gbk("晴天娃娃的故事"), Gbk("周杰伦与他的朋友们"), Gbk("叶惠美"))},
        {"big5/01.mp3", Mp3Of(Big5("東風破與青花瓷"), Big5("周杰倫和他的樂團"), Big5("葉惠美"))},
        {"big5/02.mp3", Mp3Of(Big5("聽媽媽的話語"), Big5("周杰倫和他的樂團"), Big5("葉惠美"))},
        {"latin/01.mp3",
         Mp3Of(Latin1("Café del Mar"), Latin1("Björk Guðmundsdóttir"), Latin1("Début"))},
        {"utf8/01.mp3", Mp3Of("Beyoncé — Déjà Vu", "Sigur Rós", "Ágætis byrjun")},
    });
    std::map<std::string, std::string> before;
    for (const auto& [name, path] : paths) before[name] = ReadFileBytes(path);

    TRepairReviewForm* form = Scan();
    QVERIFY(form);
    const TRepairReview& review = form->Review();
    QCOMPARE(review.FileCount(), size_t(6));
    QCOMPARE(review.FolderCount(), size_t(4));
    QCOMPARE(form->Model()->rowCount(), static_cast<int>(review.RowCount()));
    QVERIFY(form->lblTotals()->text().contains(QStringLiteral("6")));

    struct TExpect {
      const char* Name;
      const char* Frame;
      QString Text;
      bool Ticked;
    };
    const TExpect expected[] = {
        {"gbk/01.mp3", "TIT2", QStringLiteral("七里香的秘密花园"), true},
        {"gbk/02.mp3", "TPE1", QStringLiteral("周杰伦与他的朋友们"), true},
        {"big5/01.mp3", "TIT2", QStringLiteral("東風破與青花瓷"), true},
        {"big5/02.mp3", "TPE1", QStringLiteral("周杰倫和他的樂團"), true},
        {"utf8/01.mp3", "TIT2", QStringLiteral("Beyoncé — Déjà Vu"), true},
        {"latin/01.mp3", "TPE1", QStringLiteral("Björk Guðmundsdóttir"), false},
    };
    for (const TExpect& e : expected) {
      const long row = RowOf(review, paths.at(e.Name), e.Frame);
      QVERIFY2(row >= 0, e.Name);
      QCOMPARE(Shown(review, row), e.Text);
      QCOMPARE(review.Checked(static_cast<size_t>(row)), e.Ticked);
    }
    // The check box of the view says what the review says.
    const long latin = RowOf(review, paths.at("latin/01.mp3"), "TPE1");
    QVERIFY(!review.Checkable(static_cast<size_t>(latin)));
    // A row the detection is not sure of never starts ticked.
    for (size_t r = 0; r < review.RowCount(); ++r)
      if (review.Value(r).Verdict.Confidence == TConfidence::Unclear)
        QVERIFY2(!review.Checked(r), qPrintable(Shown(review, static_cast<long>(r))));

    // The filter: only the rows the detection was unsure of, then all again,
    // the folder bar following the focused row throughout.
    int unsure = 0;
    for (size_t r = 0; r < review.RowCount(); ++r) unsure += review.NeedsReview(r) ? 1 : 0;
    form->rbNeedsReview()->click();
    QCOMPARE(form->Filter()->rowCount(), unsure);
    form->rbAll()->click();
    QCOMPARE(form->Filter()->rowCount(), static_cast<int>(review.RowCount()));
    QVERIFY(form->lvRepair()->CurrentReviewRow() >= 0);
    QVERIFY(form->lblFolder()->text().startsWith(QStringLiteral("目录：")));

    Apply(form);
    QCOMPARE(FWindow.Errors(), QStringList());
    const QStringList infos = FDialogs->Texts(TKind::Info);
    QVERIFY(!infos.isEmpty());
    QVERIFY2(infos.back().contains(QStringLiteral("已修复 5 个文件")), qPrintable(infos.back()));

    const QString gbkPeer = PeerText(paths.at("gbk/01.mp3"));
    if (!gbkPeer.isEmpty()) {
      QCOMPARE(gbkPeer, QStringLiteral("七里香的秘密花园\n周杰伦与他的朋友们\n叶惠美\n"));
      QCOMPARE(PeerText(paths.at("big5/02.mp3")),
               QStringLiteral("聽媽媽的話語\n周杰倫和他的樂團\n葉惠美\n"));
      QCOMPARE(PeerText(paths.at("utf8/01.mp3")),
               QStringLiteral("Beyoncé — Déjà Vu\nSigur Rós\nÁgætis byrjun\n"));
    }
    QCOMPARE(ReadFileBytes(paths.at("latin/01.mp3")), before.at("latin/01.mp3"));
    // The list shows the files as written.
    const int row = Model().RowOfPath(paths.at("big5/01.mp3"));
    QCOMPARE(Model().CellText(row, colTitle), QStringLiteral("東風破與青花瓷"));
    QVERIFY(!TEncodingRepairer::LastJournal().empty());

    // Another program changes one file; the undo gives back the others byte
    // for byte and names that one.
    const std::string changed = paths.at("gbk/02.mp3");
    std::string bytes = ReadFileBytes(changed);
    bytes.back() ^= 0x01;
    FDir->Write("gbk/02.mp3", bytes);
    FDialogs->YesNoAnswers.push_back(true);
    FForm->findChild<QAction*>("UndoRepairAction")->trigger();
    QVERIFY(!Repairer().Busy());
    for (const auto& [name, path] : paths)
      if (path != changed) QVERIFY2(ReadFileBytes(path) == before.at(name), name.c_str());
    QCOMPARE(ReadFileBytes(changed), bytes);
    const QStringList errors = FWindow.Errors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(QStringLiteral("02.mp3")), qPrintable(errors[0]));
    QVERIFY2(errors[0].contains(QStringLiteral("修复之后文件又被改动过")), qPrintable(errors[0]));
    QCOMPARE(Model().CellText(row, colTitle).isEmpty(), false);
    QVERIFY(Model().CellText(row, colTitle) != QStringLiteral("東風破與青花瓷"));
  }

  // A reading chosen on one row and a whole folder read in another encoding:
  // Apply writes exactly what the rows show.
  void chosenReadingsAreWritten() {
    // Bytes that GBK and Big5 both read; the folder is judged GBK.
    const auto paths = List({
        {"mix/01.mp3", Mp3Of(Gbk("七里香的秘密花园"), Gbk("周杰伦与他的朋友们"), Gbk("叶惠美"))},
        {"mix/02.mp3", Mp3Of(Gbk("晴天娃娃的故事"), Gbk("周杰伦与他的朋友们"), Gbk("叶惠美"))},
    });
    TRepairReviewForm* form = Scan();
    QVERIFY(form);
    TRepairReview& review = form->Review();
    const long title = RowOf(review, paths.at("mix/01.mp3"), "TIT2");
    QVERIFY(title >= 0);
    QVERIFY(review.Alternatives(static_cast<size_t>(title)).size() >= 2);

    // The drop-down of the row: its second reading.
    const QModelIndex cell = form->Filter()->mapFromSource(
        form->Model()->index(static_cast<int>(title), colRepairProposal));
    QVERIFY(form->Model()->setData(form->Model()->index(static_cast<int>(title), colRepairProposal),
                                   1, Qt::EditRole));
    const TDecoding second = review.Alternatives(static_cast<size_t>(title))[1];
    QCOMPARE(review.Chosen(static_cast<size_t>(title))->Text, second.Text);
    QVERIFY(review.Checked(static_cast<size_t>(title)));
    QVERIFY(form->Filter()->data(cell).toString().startsWith(QString::fromStdString(second.Text)));

    // The folder read as Big5 from the folder bar: every row that Big5 reads takes it.
    form->lvRepair()->setCurrentIndex(cell);
    const int big5 = form->cbbFolderEncoding()->findData(static_cast<int>(TLegacyEncoding::Big5));
    QVERIFY(big5 >= 0);
    form->cbbFolderEncoding()->setCurrentIndex(big5);
    form->btnFolderApply()->click();
    std::map<std::string, std::string> shown;  // path + frame -> text
    for (size_t r = 0; r < review.RowCount(); ++r) {
      const TDecoding* d = review.Chosen(r);
      QVERIFY(d);
      if (review.Checked(r)) {
        QCOMPARE(d->Encoding, TLegacyEncoding::Big5);
        shown[review.File(r).FileName + RepairFieldWords(review.Value(r)).toStdString()] = d->Text;
      }
    }
    QVERIFY(!shown.empty());
    const std::string titleKey =
        paths.at("mix/01.mp3") +
        RepairFieldWords(review.Value(static_cast<size_t>(title))).toStdString();
    QVERIFY(shown.count(titleKey));
    Apply(form);  // the dialog and its review are gone
    QCOMPARE(FWindow.Errors(), QStringList());
    const QString peer = PeerText(paths.at("mix/01.mp3"));
    if (!peer.isEmpty()) QCOMPARE(peer.split('\n')[0].toStdString(), shown.at(titleKey));
  }

  // A file that cannot be written is named in the summary with its reason;
  // the others are written, and the list shows the file as it is.
  void unwritableFileIsNamed() {
    const auto paths = List({
        {"a/01.mp3", Mp3Of(Gbk("七里香的秘密花园"), Gbk("周杰伦与他的朋友们"), Gbk("叶惠美"))},
        {"a/02.mp3", Mp3Of(Gbk("晴天娃娃的故事"), Gbk("周杰伦与他的朋友们"), Gbk("叶惠美"))},
    });
    const std::string locked = paths.at("a/02.mp3");
    const std::string before = ReadFileBytes(locked);
    TRepairReviewForm* form = Scan();
    QVERIFY(form);
    if (!SetImmutable(locked, true)) QSKIP("chattr +i does not work here");
    Apply(form);
    const bool unlocked = SetImmutable(locked, false);
    QVERIFY(unlocked);
    QCOMPARE(ReadFileBytes(locked), before);
    const QStringList errors = FWindow.Errors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].startsWith(QStringLiteral("以下文件未能修复：")), qPrintable(errors[0]));
    QVERIFY2(errors[0].contains(FromFsPath(locked)), qPrintable(errors[0]));
    QVERIFY2(errors[0].contains(QStringLiteral("没有权限")), qPrintable(errors[0]));
    // The failures come first, then what was done.
    QCOMPARE(FDialogs->Shown.back().Kind, TKind::Info);
    QVERIFY2(FDialogs->Shown.back().Text.contains(QStringLiteral("已修复 1 个文件")),
             qPrintable(FDialogs->Shown.back().Text));
    const QString peer = PeerText(paths.at("a/01.mp3"));
    if (!peer.isEmpty()) QVERIFY(peer.startsWith(QStringLiteral("七里香的秘密花园\n")));
  }

  // No row checked: the command asks as the batch runs do; No scans nothing.
  void noCheckedRowsAsksFirst() {
    List({{"a/01.mp3", Mp3Of(Gbk("七里香的秘密花园"), Gbk("周杰伦"), Gbk("叶惠美"))}});
    for (int row = 0; row < Model().rowCount(); ++row) Model().SetCheckMark(row, 0);
    FForm->findChild<QAction*>("RepairEncodingAction")->trigger();
    QCOMPARE(FDialogs->SelectAllAsked, 1);
    QVERIFY(!Repairer().ReviewForm());
    QVERIFY(!Repairer().Busy());
    FDialogs->SelectAllAnswers.push_back(true);
    TRepairReviewForm* form = Scan();
    QVERIFY(form);
    QCOMPARE(Model().CheckMark(0), 1);
    QCOMPARE(form->Review().FileCount(), size_t(1));
    // Space ticks and clears the focused row.
    const long row = form->lvRepair()->CurrentReviewRow();
    QVERIFY(row >= 0);
    const bool ticked = form->Review().Checked(static_cast<size_t>(row));
    QTest::keyClick(form->lvRepair(), Qt::Key_Space);
    QCOMPARE(form->Review().Checked(static_cast<size_t>(row)), !ticked);
    QTest::keyClick(form->lvRepair(), Qt::Key_Space);
    QCOMPARE(form->Review().Checked(static_cast<size_t>(row)), ticked);
    form->btnCancel()->click();
    QVERIFY(QTest::qWaitFor([this] { return !Repairer().Busy(); }, 10000));
    QCOMPARE(FDialogs->Shown.size(), size_t(0));
  }
};

QTEST_MAIN(TEncodingRepairTest)
#include "EncodingRepairTest.moc"
