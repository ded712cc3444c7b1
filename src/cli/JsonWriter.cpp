/*
 * Builds JSON text for scripts by appending to a string the caller owns. AppendJsonString copies
 * plain ASCII and well-formed UTF-8 unchanged and escapes or replaces every other byte.
 * TJsonRecord uses it for every key and every text value, so any bytes give a valid object. The
 * constructor opens the brace and only End closes it and the line, so every record needs exactly
 * one End call after its fields.
 */
#include "cli/JsonWriter.h"

#include "util/TextCodec.h"

namespace {

// Lower-case digits indexed by a 4-bit value, used by both the escapes and HexBytes.
constexpr char kHex[] = "0123456789abcdef";

}  // namespace

void AppendJsonString(std::string& out, std::string_view s) {
  out += '"';
  // Bytes from `run` up to `i` are copied in one append, either when a byte must be rewritten or
  // at the end.
  size_t run = 0;  // start of the bytes that are copied unchanged
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // 0x7F falls in this range, so it is copied unchanged rather than escaped.
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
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

// For example, the bytes "a\xff" give "61ff".
std::string HexBytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  }
  return out;
}

TJsonRecord::TJsonRecord(std::string& out) : FOut(out) {
  FOut += '{';
}

void TJsonRecord::End() {
  FOut += "}\n";
}

void TJsonRecord::FileName(std::string_view name) {
  Text("FileName", name);
  if (!IsValidUtf8(name)) Text("FileNameHex", HexBytes(name));
}

void TJsonRecord::Text(std::string_view name, std::string_view value) {
  Key(name);
  AppendJsonString(FOut, value);
}

void TJsonRecord::Number(std::string_view name, int64_t value) {
  Key(name);
  FOut += std::to_string(value);
}

void TJsonRecord::Flag(std::string_view name, bool value) {
  Key(name);
  FOut += value ? "true" : "false";
}

// Every key but the first is preceded by ", ", and keys are escaped like values.
void TJsonRecord::Key(std::string_view name) {
  if (!FFirst) FOut += ", ";
  FFirst = false;
  AppendJsonString(FOut, name);
  FOut += ": ";
}
