/*
 * Reads and writes one-line JSON objects whose members are strings, booleans or integers. TParser
 * walks a string_view with a single position. Each method moves FPos past what it accepts and
 * returns nullopt on anything else, so one bad character rejects the whole line. TJsonLineWriter
 * appends "key": value pairs through AppendJsonString, which escapes quotes, backslashes, control
 * bytes and invalid UTF-8. HexText and BytesFromHex carry raw bytes, such as file names that are
 * not UTF-8, as lowercase hex.
 */
#include "util/JsonLines.h"

#include <charconv>

#include "util/TextCodec.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Both cases of hex letters are accepted; -1 marks any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class TParser {
 public:
  explicit TParser(std::string_view text) : FText(text) {}

  // Accepts "{" then zero or more "key": value pairs separated by commas, then "}" with nothing
  // after it. A trailing comma fails because String must follow. Nested objects, arrays, null and
  // fractions fail in Value. Duplicate keys are all kept, in order.
  std::optional<TJsonFields> Object() {
    TJsonFields fields;
    if (!Take('{')) return std::nullopt;
    if (Take('}')) return End(std::move(fields));
    do {
      std::optional<std::string> key = String();
      if (!key || !Take(':')) return std::nullopt;
      std::optional<TJsonValue> value = Value();
      if (!value) return std::nullopt;
      fields.Members.emplace_back(std::move(*key), std::move(*value));
    } while (Take(','));
    if (!Take('}')) return std::nullopt;
    return End(std::move(fields));
  }

 private:
  // Only spaces and tabs may follow the closing brace; anything else rejects the line.
  std::optional<TJsonFields> End(TJsonFields fields) {
    SkipSpace();
    if (FPos != FText.size()) return std::nullopt;
    return fields;
  }
  // Only space and tab count as white space. ParseJsonLine has already removed a final carriage
  // return.
  void SkipSpace() {
    while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\t')) ++FPos;
  }
  bool Take(char c) {
    SkipSpace();
    if (FPos >= FText.size() || FText[FPos] != c) return false;
    ++FPos;
    return true;
  }
  // Skips no space itself; Value has skipped it just before.
  bool TakeWord(std::string_view word) {
    if (FText.substr(FPos, word.size()) != word) return false;
    FPos += word.size();
    return true;
  }

  std::optional<TJsonValue> Value() {
    SkipSpace();
    if (FPos >= FText.size()) return std::nullopt;
    const char c = FText[FPos];
    if (c == '"') {
      std::optional<std::string> s = String();
      if (!s) return std::nullopt;
      return TJsonValue(std::move(*s));
    }
    if (TakeWord("true")) return TJsonValue(true);
    if (TakeWord("false")) return TJsonValue(false);
    // from_chars takes a leading "-" but not "+". A value outside int64 gives result_out_of_range
    // and rejects the line. For "1.5" it reads 1, and the "." then fails the next Take.
    int64_t number = 0;
    const char* begin = FText.data() + FPos;
    const auto [end, error] = std::from_chars(begin, FText.data() + FText.size(), number);
    if (error != std::errc() || end == begin) return std::nullopt;
    FPos += static_cast<size_t>(end - begin);
    return TJsonValue(number);
  }

  // FPos moves even on a bad digit; the caller then fails the whole parse, so the position no
  // longer matters.
  std::optional<uint32_t> Hex4() {
    if (FPos + 4 > FText.size()) return std::nullopt;
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const int d = HexDigit(FText[FPos++]);
      if (d < 0) return std::nullopt;
      v = v * 16 + static_cast<uint32_t>(d);
    }
    return v;
  }

  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (FPos < FText.size()) {
      const char c = FText[FPos++];
      if (c == '"') return out;
      // Raw control bytes must be escaped. Bytes from 0x80 up are copied without any UTF-8 check.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (FPos >= FText.size()) return std::nullopt;
      const char e = FText[FPos++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::optional<uint32_t> unit = Hex4();
          if (!unit) return std::nullopt;
          uint32_t c32 = *unit;
          if (c32 >= 0xD800 && c32 <= 0xDBFF && FText.substr(FPos, 2) == "\\u") {
            FPos += 2;
            std::optional<uint32_t> low = Hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
            c32 = 0x10000 + ((c32 - 0xD800) << 10) + (*low - 0xDC00);
          } else if (c32 >= 0xD800 && c32 <= 0xDFFF) {
            c32 = 0xFFFD;  // a lone surrogate
          }
          AppendUtf8(out, c32);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    // The text ended before the closing quote.
    return std::nullopt;  // cut short
  }

  std::string_view FText;
  size_t FPos = 0;
};

}  // namespace

void AppendJsonString(std::string& out, std::string_view s) {
  out += '"';
  // Bytes that need no escape are not appended one at a time. Each run of them is copied whole
  // just before the next escape, and once more at the end.
  size_t run = 0;  // start of the bytes that are copied unchanged
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    // Defaults to one byte, the length of the ASCII characters that are escaped.
    TUtf8Char character{1, true};
    if (c >= 0x80) {
      character = Utf8CharAt(s, i);
      if (character.Valid) {
        i += character.Length;
        continue;
      }
    }
    out.append(s.data() + run, i - run);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += "\\ufffd";
        }
    }
    i += character.Length;
    run = i;
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

void TJsonLineWriter::Key(std::string_view key) {
  // Every key except the first is preceded by ", ".
  if (!FFirst) FOut += ", ";
  FFirst = false;
  AppendJsonString(FOut, key);
  FOut += ": ";
}

TJsonLineWriter& TJsonLineWriter::Text(std::string_view key, std::string_view value) {
  Key(key);
  AppendJsonString(FOut, value);
  return *this;
}

TJsonLineWriter& TJsonLineWriter::FileName(std::string_view name) {
  Text("FileName", name);
  if (!IsValidUtf8(name)) Text("FileNameHex", HexText(name));
  return *this;
}

TJsonLineWriter& TJsonLineWriter::Number(std::string_view key, int64_t value) {
  Key(key);
  FOut += std::to_string(value);
  return *this;
}

TJsonLineWriter& TJsonLineWriter::Flag(std::string_view key, bool value) {
  Key(key);
  FOut += value ? "true" : "false";
  return *this;
}

// The first member with this name decides: if its value is not a string, the result is nullptr
// even when a later duplicate holds a string.
const std::string* TJsonFields::Text(std::string_view key) const {
  for (const auto& [name, value] : Members)
    if (name == key) return std::get_if<std::string>(&value);
  return nullptr;
}

// Unlike Text, a member of another type does not end the search; a later duplicate holding an
// integer is still found.
std::optional<int64_t> TJsonFields::Number(std::string_view key) const {
  for (const auto& [name, value] : Members)
    if (name == key)
      if (const int64_t* n = std::get_if<int64_t>(&value)) return *n;
  return std::nullopt;
}

std::optional<bool> TJsonFields::Flag(std::string_view key) const {
  for (const auto& [name, value] : Members)
    if (name == key)
      if (const bool* b = std::get_if<bool>(&value)) return *b;
  return std::nullopt;
}

// True for a member of any type.
bool TJsonFields::Has(std::string_view key) const {
  for (const auto& member : Members)
    if (member.first == key) return true;
  return false;
}

std::optional<TJsonFields> ParseJsonLine(std::string_view line) {
  // Removes one final carriage return, so lines from a file with CRLF line ends parse too.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return TParser(line).Object();
}

std::string HexText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  }
  return out;
}

std::optional<std::string> BytesFromHex(std::string_view hex) {
  // An odd number of digits cannot make whole bytes. Upper and lower case digits are both read:
  // "FF41" and "ff41" both give 0xff 0x41.
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
  }
  return out;
}
