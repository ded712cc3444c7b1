// The field rows of the two editor pages against the model's field tables:
// each page shows every field that the record lets an editor set (every
// ID3v1 field, every ID3v2 field with an accessor) exactly once, under the
// caption that the one caption table gives it, in controls named and placed
// as its row says; a box of an ID3v1 field holds no more bytes than the
// tag's field.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <span>

#include "WindowFixture.h"
#include "model/TagFields.h"
#include "ui/BatchEditorFrm.h"
#include "ui/EditorUtils.h"
#include "ui/SingleEditorFrm.h"

namespace {

enum TPage { SinglePage, BatchPage };

std::span<const TFieldRow> RowsOf(int page) {
  return page == SinglePage ? TSingleEditorPage::Rows() : TBatchEditorPage::Rows();
}

// The widget that holds a place's controls: the ID3v1 group, then the inner
// pages of the ID3v2 group in their order.
const char* PlaceName(int page, TFieldPlace place) {
  static constexpr std::array<const char*, 7> kSingle = {
      "grpID3v1",  "GeneralPage", "CommentPage", "ProfessionalPage",
      "LyricPage", "ExtraPage",   "CoverPage"};
  static constexpr std::array<const char*, 7> kBatch = {
      "grpBID3v1",  "BGeneralPage", "BCommentPage", "BProfessionalPage",
      "BLyricPage", "BExtraPage",   "BCoverPage"};
  const auto at = static_cast<size_t>(place + 1);
  return page == SinglePage ? kSingle.at(at) : kBatch.at(at);
}

QString NameOf(TPageField field) {
  return QString::fromUtf8(field.IsTag1() ? ID3v1FieldInfo(field.Tag1()).Name.data()
                                          : FrameInfo(field.Tag2()).Name.data());
}

}  // namespace

class TEditorFieldsTest : public QObject {
  Q_OBJECT

  TWindowFixture FWindow;

  // The one control of that name in the window (none: nullptr, and the test fails).
  template <typename T>
  T* Only(const char* name) {
    const QList<T*> found = FWindow.Form->findChildren<T*>(name);
    if (found.size() != 1) {
      QTest::qFail(qPrintable(QStringLiteral("%1 controls named %2").arg(found.size()).arg(name)),
                   __FILE__, __LINE__);
      return nullptr;
    }
    return found.front();
  }

  static void AddPages() {
    QTest::addColumn<int>("page");
    QTest::newRow("single-file editor") << int{SinglePage};
    QTest::newRow("batch editor") << int{BatchPage};
  }

 private slots:
  void initTestCase() { FWindow.RedirectSettings(); }
  void init() { FWindow.Open(); }
  void cleanup() { FWindow.Close(); }

  void everyEditableFieldHasOneRow_data() { AddPages(); }
  void everyEditableFieldHasOneRow() {
    QFETCH(int, page);
    const std::span<const TFieldRow> rows = RowsOf(page);
    auto rowsOf = [&](TPageField field) {
      return std::count_if(rows.begin(), rows.end(),
                           [&](const TFieldRow& r) { return r.Field == field; });
    };
    for (const TID3v1FieldInfo& info : ID3v1FieldTable)
      QVERIFY2(rowsOf(info.Field) == 1, info.Name.data());
    for (const TFrameInfo& info : FrameTable)
      QVERIFY2(rowsOf(info.Field) == (info.HasAccessor ? 1 : 0), info.Name.data());
  }

  void rowsNameCaptionAndPlaceTheirControls_data() { AddPages(); }
  void rowsNameCaptionAndPlaceTheirControls() {
    QFETCH(int, page);
    for (const TFieldRow& row : RowsOf(page)) {
      const QByteArray field = NameOf(row.Field).toUtf8();
      const QString caption = FieldCaption(row.Field);
      QVERIFY2(!caption.isEmpty(), field);
      auto* place = Only<QWidget>(PlaceName(page, row.Place));
      QVERIFY2(place, field);

      QWidget* box = row.Box ? Only<QWidget>(row.Box) : nullptr;
      QVERIFY2(box || (page == BatchPage && row.Kind == TBoxKind::Track), field);
      if (box) QVERIFY2(place->isAncestorOf(box), field);
      if (page == SinglePage) {
        // The box's label says the caption.
        const QList<QLabel*> labels = place->findChildren<QLabel*>();
        auto label = std::find_if(labels.begin(), labels.end(),
                                  [&](const QLabel* l) { return l->buddy() == box; });
        QVERIFY2(label != labels.end(), field);
        QCOMPARE((*label)->text(), caption);
      } else {
        // The check box carries the caption, shown there or on its drop-down button.
        auto* check = Only<QCheckBox>(row.Check);
        QVERIFY2(check && place->isAncestorOf(check), field);
        QCOMPARE(check->accessibleName(), caption);
        if (row.MenuButton) {
          auto* button = Only<QToolButton>(row.MenuButton);
          QVERIFY2(button, field);
          QCOMPARE(button->text(), caption);
        } else {
          QCOMPARE(check->text(), caption);
        }
      }

      // An ID3v1 text box holds exactly what the tag's field holds.
      auto* edit = qobject_cast<QLineEdit*>(box);
      if (!row.Field.IsTag1() || !edit) continue;
      const auto width = static_cast<qsizetype>(ID3v1FieldInfo(row.Field.Tag1()).Width);
      QVERIFY2(edit->validator(), field);
      QString fits(width, QChar('x')), over(width + 1, QChar('x'));
      int at = 0;
      QCOMPARE(edit->validator()->validate(fits, at), QValidator::Acceptable);
      QCOMPARE(edit->validator()->validate(over, at), QValidator::Invalid);
    }
  }
};

QTEST_MAIN(TEditorFieldsTest)
#include "EditorFieldsTest.moc"
