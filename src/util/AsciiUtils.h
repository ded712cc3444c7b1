#pragma once
// ASCII-only text helpers: letter case and trimming of control characters.
// They work byte by byte and never touch bytes above 0x7F, so they are safe on
// UTF-8 and on legacy double-byte text alike.

#include <string>
#include <string_view>

constexpr char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The text with its ASCII letters in lower case.
inline std::string AsciiLowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

// Byte-wise comparison ignoring the case of ASCII letters only.
constexpr bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

// True for the control characters and the space (bytes 0x00 to 0x20).
constexpr bool IsControlOrSpace(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

// The text without the spaces and control characters (bytes up to 0x20) at
// both ends.
constexpr std::string_view TrimControl(std::string_view text) {
  size_t first = 0;
  while (first < text.size() && IsControlOrSpace(text[first])) ++first;
  size_t last = text.size();
  while (last > first && IsControlOrSpace(text[last - 1])) --last;
  return text.substr(first, last - first);
}
