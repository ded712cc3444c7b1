#pragma once
// The font that all of the program's own windows share.

#include <QList>
#include <QRect>

class QFont;
class QWidget;

// The face name the program asks for first.
inline constexpr char kFormFontFamily[] = "宋体";
inline constexpr int kFormFontPointSize = 9;

// Sets `font` to the program's face at 9 points: "宋体" first, then Simplified
// Chinese faces found on Linux ("SimSun", "WenQuanYi Micro Hei", "Noto Sans
// CJK SC", "Source Han Sans SC", …), so Chinese texts render with Chinese glyph
// shapes whatever the locale. Other properties (weight, style) are kept.
void SetFormFont(QFont& font);

// SetFormFont on the form's font, applied to the form. Children that have a
// font of their own keep it.
void SetFormFont(QWidget& form);

// Where a window that was stored at `stored` (without its frame, in screen
// coordinates) opens again, on screens whose free areas are `screens` (the
// primary one first): its stored size, at least `minimum` and at most the
// free area of its screen, and its stored place moved just enough to lie on
// that screen. Its screen is the one that holds the top of its stored place;
// when none does (a screen was taken away), it is centred on the primary one.
QRect RestoredPlace(const QRect& stored, const QSize& minimum, const QList<QRect>& screens);
