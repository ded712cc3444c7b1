#pragma once
// How common each CJK unified ideograph (U+4E00..U+9FFF) is in simplified Chinese,
// traditional Chinese and Japanese text: one digit '0' (not in use) to '9' (among the
// most common) per character. Made from Unihan by scripts/make-hanzi-tables.py.

#include <cstddef>

inline constexpr char32_t HanziTableFirst = 0x4E00;
inline constexpr size_t HanziTableSize = 0x9FFF - 0x4E00 + 1;

extern const char SimplifiedLevels[HanziTableSize + 1];
extern const char TraditionalLevels[HanziTableSize + 1];
extern const char JapaneseLevels[HanziTableSize + 1];
