#include "ui/FormUtils.h"

#include <QFont>
#include <QStringList>
#include <QWidget>
#include <algorithm>

namespace {

// "宋体" first, as on the program's home system; Linux has no such face, so
// the Simplified Chinese faces that distributions ship follow. Naming them
// keeps Chinese glyph shapes even where the locale would pick Japanese ones.
QStringList FormFontFamilies() {
  return {QString::fromUtf8(kFormFontFamily),
          "SimSun",
          "NSimSun",
          "WenQuanYi Micro Hei",
          "WenQuanYi Zen Hei",
          "Noto Sans CJK SC",
          "Noto Serif CJK SC",
          "Source Han Sans SC",
          "Source Han Sans CN",
          "Droid Sans Fallback"};
}

}  // namespace

void SetFormFont(QFont& font) {
  font.setFamilies(FormFontFamilies());
  font.setPointSize(kFormFontPointSize);
}

void SetFormFont(QWidget& form) {
  QFont font = form.font();
  SetFormFont(font);
  form.setFont(font);
}

QRect RestoredPlace(const QRect& stored, const QSize& minimum, const QList<QRect>& screens) {
  if (screens.isEmpty()) return stored;
  // A point on the window's top, where it is taken to be dragged.
  const QPoint top(stored.x() + std::min(100, stored.width() / 2), stored.y() + 8);
  const auto on = std::find_if(screens.begin(), screens.end(),
                               [&](const QRect& screen) { return screen.contains(top); });
  const QRect screen = on != screens.end() ? *on : screens.front();
  const QSize size = stored.size().expandedTo(minimum).boundedTo(screen.size());
  QRect place(on != screens.end() ? stored.topLeft() : QPoint(), size);
  if (on == screens.end()) place.moveCenter(screen.center());
  place.moveLeft(std::clamp(place.left(), screen.left(), screen.right() - size.width() + 1));
  place.moveTop(std::clamp(place.top(), screen.top(), screen.bottom() - size.height() + 1));
  return place;
}
