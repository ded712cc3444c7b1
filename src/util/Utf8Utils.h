#pragma once
// Cutting UTF-8 text without splitting a character.

#include <cstddef>
#include <string_view>

// Whether the byte continues a character (10xxxxxx) rather than starting one.
constexpr bool IsUtf8Continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// At most maxBytes of the text, never ending inside a character: the cut
// steps back to the start of the character that does not fit.
constexpr std::string_view CutUtf8(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t cut = maxBytes;
  while (cut > 0 && IsUtf8Continuation(text[cut])) --cut;
  return text.substr(0, cut);
}

// The first `count` characters of the text (all of it when it has fewer);
// characters are counted by the bytes that start them.
constexpr std::string_view FirstUtf8Characters(std::string_view text, size_t count) {
  size_t starts = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (!IsUtf8Continuation(text[i]) && ++starts > count) return text.substr(0, i);
  return text;
}
