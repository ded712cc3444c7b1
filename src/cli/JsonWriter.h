#pragma once
// JSON for scripts: string literals that are valid JSON whatever bytes they
// are given, and records written as one object on one line.

#include <cstdint>
#include <string>
#include <string_view>

// Appends `s` as a JSON string literal. Bytes that are not well-formed UTF-8
// become U+FFFD (one for each run that one replacement character stands
// for); control characters are escaped.
void AppendJsonString(std::string& out, std::string_view s);

// The bytes as lower-case hexadecimal digits, two per byte.
std::string HexBytes(std::string_view bytes);

// Writes one record as a JSON object on one line into `out`: the keys in the
// order they are given.
class TJsonRecord {
 public:
  explicit TJsonRecord(std::string& out);
  // Closes the object and the line.
  void End();
  // "FileName"; a name that is not UTF-8 shows U+FFFD in it, so its exact
  // bytes follow as "FileNameHex", for scripts that must reach the file.
  void FileName(std::string_view name);
  void Text(std::string_view name, std::string_view value);
  void Number(std::string_view name, int64_t value);
  void Flag(std::string_view name, bool value);

 private:
  void Key(std::string_view name);

  std::string& FOut;
  bool FFirst = true;
};
