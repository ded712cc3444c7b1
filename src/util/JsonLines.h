#pragma once
// JSON lines: one flat object (text, integer and Boolean values) per line,
// written for scripts and read back by the program itself (the repair's
// journal). Texts are UTF-8; bytes that are not become U+FFFD on writing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Appends the text as a JSON string literal: quotes, backslashes and control
// characters escaped, and bytes that are not well-formed UTF-8 as U+FFFD (one
// for each run that one replacement character stands for), so that the output
// is valid JSON whatever bytes a file name or tag holds.
void AppendJsonString(std::string& out, std::string_view text);

// Writes one object on one line into `out`: keys in the order given.
class TJsonLineWriter {
 public:
  explicit TJsonLineWriter(std::string& out) : FOut(out) { FOut += '{'; }
  TJsonLineWriter& Text(std::string_view key, std::string_view value);
  // "FileName"; a name that is not UTF-8 shows U+FFFD in it, so its exact
  // bytes follow as "FileNameHex", for scripts that must reach the file.
  TJsonLineWriter& FileName(std::string_view name);
  TJsonLineWriter& Number(std::string_view key, int64_t value);
  TJsonLineWriter& Flag(std::string_view key, bool value);
  // Closes the object and the line.
  void End() { FOut += "}\n"; }

 private:
  void Key(std::string_view key);
  std::string& FOut;
  bool FFirst = true;
};

using TJsonValue = std::variant<std::string, int64_t, bool>;

// One flat object as read: its members in order.
class TJsonFields {
 public:
  std::vector<std::pair<std::string, TJsonValue>> Members;
  // The member's value, when it is there and of that kind.
  const std::string* Text(std::string_view key) const;
  std::optional<int64_t> Number(std::string_view key) const;
  std::optional<bool> Flag(std::string_view key) const;
  bool Has(std::string_view key) const;
};

// Parses one line holding one flat object (strings, integers, true and
// false; spaces between the parts). Nothing for anything else, a line cut
// short among it.
std::optional<TJsonFields> ParseJsonLine(std::string_view line);

// Bytes as lower-case hexadecimal digits, and back (nothing for text that is
// not an even number of hexadecimal digits).
std::string HexText(std::string_view bytes);
std::optional<std::string> BytesFromHex(std::string_view hex);
