/*
 * Implements the helpers declared in TextUtils.h. Each helper scans the text byte by byte. The
 * string overload of CutBetween hands its work to the string_view overload, and HtmlToText uses
 * the case-ignoring replacement from the anonymous namespace.
 */
#include "util/TextUtils.h"

#include <cstdio>

namespace {

// Whether `text` holds `pattern` at `pos`, ignoring ASCII case. `pattern` is
// lower case.
bool MatchesAt(std::string_view text, size_t pos, std::string_view pattern) {
  // Callers pass pos at most text.size(), so this subtraction cannot wrap.
  if (text.size() - pos < pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i)
    if (AsciiLower(text[pos + i]) != pattern[i]) return false;
  return true;
}

// Replaces every occurrence of `pattern` (lower case, matched ignoring case)
// by `replacement`, in one pass from left to right.
std::string ReplaceAllIgnoringCase(std::string_view text, std::string_view pattern,
                                   std::string_view replacement) {
  std::string result;
  result.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    // A match skips the whole pattern, so replaced text is never scanned again and matches never
    // overlap.
    if (MatchesAt(text, i, pattern)) {
      result += replacement;
      i += pattern.size();
    } else {
      result += text[i++];
    }
  }
  return result;
}

}  // namespace

bool IsBlankChar(char c) {
  return c == '\r' || c == '\n' || c == '\t' || c == ' ';
}

std::string CutBetween(std::string& buffer, std::string_view startTag, std::string_view lineEnd,
                       std::string_view endTag, bool consume) {
  std::string_view view = buffer;
  std::string value = CutBetween(view, startTag, lineEnd, endTag, consume);
  // The buffer is rebuilt only when consuming actually moved the view, so a failed search leaves
  // it untouched.
  if (consume && view.size() != buffer.size()) buffer = std::string(view);
  return value;
}

std::string CutBetween(std::string_view& buffer, std::string_view startTag,
                       std::string_view lineEnd, std::string_view endTag, bool consume) {
  std::string_view copy = buffer;
  size_t start = copy.find(startTag);
  if (start == std::string_view::npos) return {};
  copy.remove_prefix(start + startTag.size());

  size_t end = copy.find(lineEnd);
  if (end == std::string_view::npos) return {};
  copy.remove_prefix(end + lineEnd.size());

  std::string value(TrimControl(copy.substr(0, copy.find(endTag))));
  // The view is advanced only after both tags were found, so an early return leaves it as it was.
  if (consume) buffer = copy;
  return value;
}

std::string HtmlToText(std::string_view text) {
  std::string plain =
      ReplaceAllIgnoringCase(ReplaceAllIgnoringCase(text, "&nbsp;", ""), "&gt;", ">");

  std::string result;
  result.reserve(plain.size());
  bool inTag = false;
  // Blanks are kept only inside a text part, which ends at the next '<'. Example: "<p> Hi
  // there</p>\n<b>x</b>" gives "Hi therex".
  bool inText = false;
  for (char c : plain) {
    if (inTag) {
      if (c == '>') inTag = false;
    } else if (inText) {
      if (c == '<') {
        inText = false;
        inTag = true;
      } else {
        result += c;
      }
    } else if (c == '<') {
      inTag = true;
    } else if (!IsBlankChar(c)) {
      result += c;
      inText = true;
    }
  }
  return result;
}

std::string FormatPlayTime(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char text[32];
  // For 3725 seconds: 3725/3600 = 1, 3725/60 % 60 = 2, 3725 % 60 = 5, so the result is "01:02:05".
  std::snprintf(text, sizeof text, "%02lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}
