#pragma once
// The font that all of the program's own windows share.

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
