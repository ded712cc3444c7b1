#pragma once
// Taking paths apart. Paths are the file system's byte strings with "/" as
// the separator; nothing here touches the disk.

#include <string_view>

#include "util/AsciiUtils.h"

// The name part of a path: everything after the last "/".
constexpr std::string_view ExtractFileName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The folder part of a path: everything before the last "/"; "/" for a name
// in the root, "." for a path without a "/".
constexpr std::string_view ExtractFileDir(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The extension of a path's name: from the last dot of the name, dot
// included; empty when the name has no dot ("/a.b/c" has none).
constexpr std::string_view ExtractFileExt(std::string_view path) {
  const std::string_view name = ExtractFileName(path);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// Whether the extension of `path` equals `ext` ignoring ASCII case.
// HasFileExt("/m/Song.MP3", ".mp3") is true.
constexpr bool HasFileExt(std::string_view path, std::string_view ext) {
  return SameTextAscii(ExtractFileExt(path), ext);
}
