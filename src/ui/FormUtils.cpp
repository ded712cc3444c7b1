#include "ui/FormUtils.h"

#include <QFont>
#include <QStringList>
#include <QWidget>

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
