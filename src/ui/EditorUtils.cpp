/*
 * Helpers that the tag editor pages share: building a value box from a field row, reading and
 * setting a box's text whatever its kind, the genre drop-downs and the cover picture. MakeFieldBox
 * sets a list-only property on ID3v1 genre boxes. SetBoxText passes drop-downs to SetGenreText,
 * which reads that property. SetGenreText also relies on FillGenreBox having put the empty entry
 * at index 0. LoadCoverPicture is the one JPEG/PNG check behind IsCoverPicture, BrowseCover and
 * TCoverImage::LoadPicture.
 */
#include "ui/EditorUtils.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QRegularExpressionValidator>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <utility>

#include "model/GenreNames.h"
#include "ui/AppUtils.h"
#include "ui/DialogUtils.h"
#include "workflow/SingleEditorUtils.h"

namespace {

// Marks the extra entry of a genre box.
constexpr int kExtraGenreRole = Qt::UserRole + 1;
// Marks an ID3v1 genre box, which holds the list's names only.
constexpr char kListOnlyProperty[] = "genreListOnly";

// Reads a JPEG or PNG picture from its bytes.
bool LoadCoverPicture(const QByteArray& bytes, QPixmap& picture) {
  // Empty bytes fail at once. Otherwise the bytes are decoded as JPEG, then as PNG, so the format
  // comes from the content and not from a file name.
  return !bytes.isEmpty() &&
         (picture.loadFromData(bytes, "JPEG") || picture.loadFromData(bytes, "PNG"));
}

}  // namespace

TTagField TPageField::TagField() const {
  return IsTag1() ? Tag1Field(Tag1()) : Tag2Field(Tag2());
}

QString FieldCaption(TPageField field) {
  const TFieldCaption* row = FieldCaptionRow(field);
  return row ? QString::fromUtf8(row->Caption) : QString();
}

std::vector<size_t> ReadingOrder(std::span<const TFieldRow> rows, TFieldPlace place) {
  std::vector<size_t> order;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].Place == place) order.push_back(i);
  // Sorts by the pair (Row, Column). Rows at (1,0), (0,1), (0,0) in table order come out as
  // indexes 2, 1, 0. The sort is stable, so two rows on the same cell keep their table order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return std::pair(rows[a].Row, rows[a].Column) < std::pair(rows[b].Row, rows[b].Column);
  });
  return order;
}

size_t LegacyBoxBytes(const TFieldRow& row) {
  if (!row.Field.IsTag1()) return 0;
  const TID3v1FieldInfo& info = ID3v1FieldInfo(row.Field.Tag1());
  // A genre box gets the text width kID3v1TextBytes rather than the genre field's own Width,
  // because its name is cut as text when it is copied to the ID3v1 side.
  return info.Kind == TID3v1Kind::Genre ? kID3v1TextBytes : info.Width;
}

QWidget* MakeFieldBox(const TFieldRow& row) {
  switch (row.Kind) {
    case TBoxKind::Genre: {
      auto* box = Named<QComboBox>(row.Box);
      // Stored as a dynamic property, which IsListOnlyGenreBox reads back when SetGenreText meets
      // a text that is not in the list.
      box->setProperty(kListOnlyProperty, row.Field.IsTag1());
      return box;
    }
    case TBoxKind::Memo:
      return MakeMemo(row.Box);
    case TBoxKind::Track:
      return MakeTrackEdit(row.Box);
    case TBoxKind::Line:
      // Only Line reaches the plain line edit below.
      break;
  }
  auto* edit = Named<QLineEdit>(row.Box);
  if (const size_t bytes = LegacyBoxBytes(row); bytes > 0)
    edit->setValidator(new TLegacyBytesValidator(bytes, edit));
  return edit;
}

TLegacyBytesValidator::TLegacyBytesValidator(size_t maxBytes, QObject* parent)
    : QValidator(parent), FMaxBytes(maxBytes) {}

QValidator::State TLegacyBytesValidator::validate(QString& input, int&) const {
  // Measures the whole proposed text, so a paste that would go one byte over is refused entirely.
  // Returning Invalid makes the line edit drop the edit.
  return LegacyByteLength(input.toStdString()) <= FMaxBytes ? Acceptable : Invalid;
}

QString BoxText(const QWidget* box) {
  // Tries a line edit, then a drop-down, then a memo. Any other widget, or nullptr, gives an empty
  // string.
  if (auto* edit = qobject_cast<const QLineEdit*>(box)) return edit->text();
  if (auto* combo = qobject_cast<const QComboBox*>(box)) return combo->currentText();
  if (auto* memo = qobject_cast<const QPlainTextEdit*>(box)) return memo->toPlainText();
  return {};
}

void SetBoxText(QWidget* box, const QString& text) {
  if (auto* edit = qobject_cast<QLineEdit*>(box)) {
    edit->setText(text);
    // Moves the cursor back to the start so a text longer than the box shows its beginning.
    edit->setCursorPosition(0);
  } else if (auto* combo = qobject_cast<QComboBox*>(box)) {
    SetGenreText(*combo, text);
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(box)) {
    memo->setPlainText(text);
  }
}

QPlainTextEdit* MakeMemo(const char* name) {
  auto* memo = Named<QPlainTextEdit>(name);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setTabChangesFocus(true);
  return memo;
}

namespace {

// The style of a tab bar whose tabs keep half the room the style gives
// beside their captions.
class TCompactTabStyle final : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    const int value = QProxyStyle::pixelMetric(metric, option, widget);
    // Only the horizontal space beside a caption shrinks, by integer division: 24 becomes 12, and
    // 25 also becomes 12.
    return metric == PM_TabBarTabHSpace ? value / 2 : value;
  }
};

}  // namespace

void ShowAllTabs(QTabWidget& pages) {
  pages.setUsesScrollButtons(false);
  QTabBar* bar = pages.tabBar();
  auto* style = new TCompactTabStyle;
  // QWidget::setStyle does not take ownership of the style, so parenting it to the bar deletes it
  // with the bar.
  style->setParent(bar);
  bar->setStyle(style);
}

QLineEdit* MakeTrackEdit(const char* name) {
  auto* edit = Named<QLineEdit>(name);
  // The validator must match the whole text, so "" and "2024" pass, while a fifth digit or a
  // letter is refused.
  edit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), edit));
  return edit;
}

std::optional<TChosenCover> BrowseCover(TDialogs& dialogs, QWidget* owner) {
  const std::optional<QString> chosen = dialogs.OpenCoverFile(owner);
  if (!chosen) return std::nullopt;
  QFile file(*chosen);
  QByteArray bytes;
  // A file that fails to open leaves the bytes empty, which IsCoverPicture rejects, so it gets the
  // same error box as a wrong format.
  if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
  if (!IsCoverPicture(bytes)) {
    dialogs.ShowError(owner, QStringLiteral("无法使用封面文件 %1：不是 JPEG 或 PNG 图片")
                                 .arg(QDir::toNativeSeparators(*chosen)));
    return std::nullopt;
  }
  return TChosenCover{ToFsPath(*chosen), bytes};
}

bool IsCoverPicture(const QByteArray& bytes) {
  QPixmap picture;
  return LoadCoverPicture(bytes, picture);
}

std::string PictureExtension(const QByteArray& bytes) {
  // Only bytes that start with the PNG signature give ".png"; anything else, empty bytes included,
  // gives ".jpg".
  return bytes.startsWith("\x89PNG\r\n\x1a\n") ? ".png" : ".jpg";
}

void FillGenreBox(QComboBox& box) {
  QStringList names;
  for (std::string_view name : GenreNames)
    names << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
  });
  box.clear();
  // Index 0 is the empty entry that SetGenreText falls back to. The clear() before it also drops
  // any extra entry left from an earlier text.
  box.addItem(QString());
  box.addItems(names);
  box.setCurrentIndex(0);
}

void SetGenreText(QComboBox& box, const QString& text) {
  // Removes the previous text's flagged entry, walking from the end so that a removal does not
  // shift the indexes still to check.
  for (int i = box.count() - 1; i >= 0; --i)
    if (box.itemData(i, kExtraGenreRole).toBool()) box.removeItem(i);
  int index = box.findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  // The match is exact and case-sensitive. On an ID3v1 box, a text like "rock" when the list holds
  // "Rock" selects the empty entry.
  if (index < 0 && IsListOnlyGenreBox(box)) index = 0;
  if (index < 0) {
    box.addItem(text);
    index = box.count() - 1;
    // The flag lets the next call remove this entry. Setting "Foo" and then "Rock" leaves the list
    // as FillGenreBox built it, with "Rock" chosen.
    box.setItemData(index, true, kExtraGenreRole);
  }
  box.setCurrentIndex(index);
}

bool IsListOnlyGenreBox(const QComboBox& box) {
  return box.property(kListOnlyProperty).toBool();
}

// ---- TDropDownButton -------------------------------------------------------------

TDropDownButton::TDropDownButton(QWidget* parent) : QToolButton(parent) {
  setPopupMode(QToolButton::MenuButtonPopup);
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  setFocusPolicy(Qt::TabFocus);
  setToolTip(QStringLiteral("Alt+↓ 打开菜单"));
}

void TDropDownButton::keyPressEvent(QKeyEvent* event) {
  // The modifiers must be exactly Alt, so Alt+Shift+Down does not match. F4 counts only with no
  // modifier.
  const bool altArrow = event->modifiers() == Qt::AltModifier &&
                        (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up);
  const bool f4 = event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_F4;
  if (menu() && (altArrow || f4)) {
    event->accept();
    showMenu();
    return;
  }
  QToolButton::keyPressEvent(event);
}

// ---- TCoverImage ----------------------------------------------------------------

TCoverImage::TCoverImage(QWidget* parent) : QWidget(parent) {
  setObjectName("CoverImage");
  setContextMenuPolicy(Qt::NoContextMenu);
  setMinimumSize(64, 64);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

bool TCoverImage::LoadPicture(const QByteArray& bytes) {
  QPixmap picture;
  // Clearing on failure means a rejected picture never leaves the old picture and bytes showing.
  if (!LoadCoverPicture(bytes, picture)) {
    Clear();
    return false;
  }
  // The bytes are kept exactly as given. PictureBytes returns the original encoding, and IsEmpty
  // depends on the bytes, not on the pixmap.
  FBytes = bytes;
  FPicture = picture;
  update();
  return true;
}

void TCoverImage::Clear() {
  FBytes.clear();
  FPicture = QPixmap();
  update();
}

void TCoverImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().mid().color());
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  if (FPicture.isNull()) return;
  const QRect area = rect().adjusted(2, 2, -2, -2);
  // The picture fits inside a rect 2 pixels within the frame and is centred. In a 104x64 box the
  // area is 100x60 at (2,2); a 200x100 picture scales to 100x50 and is drawn at (2,7).
  const QSize size = FPicture.size().scaled(area.size(), Qt::KeepAspectRatio);
  const QRect target(area.x() + (area.width() - size.width()) / 2,
                     area.y() + (area.height() - size.height()) / 2, size.width(), size.height());
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawPixmap(target, FPicture);
}
