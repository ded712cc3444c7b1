#include "util/FileUtils.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "util/FileIO.h"

namespace fs = std::filesystem;

std::vector<std::string> FindFilesByExt(const std::string& folder, std::string_view ext) {
  std::string prefix = folder;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';

  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  const fs::directory_iterator end;
  while (!ec && it != end) {
    // The name is taken as the file system's bytes, whatever their encoding.
    std::string name = it->path().filename().native();
    if (name != "." && name != ".." && HasFileExt(name, ext)) names.push_back(std::move(name));
    it.increment(ec);
  }
  if (ec)
    throw eFileError(
        folder, "cannot list the folder: " + ec.message(), TFileOp::List,
        ec.category() == std::generic_category() || ec.category() == std::system_category()
            ? ec.value()
            : 0);

  std::sort(names.begin(), names.end());
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) paths.push_back(prefix + name);
  return paths;
}

std::vector<std::string> FindSubfolders(const std::string& folder) {
  std::string prefix = folder;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  const fs::directory_iterator end;
  while (!ec && it != end) {
    std::error_code statError;
    // symlink_status: a link is a link, whatever it points to.
    if (fs::is_directory(it->symlink_status(statError)) && !statError)
      names.push_back(it->path().filename().native());
    it.increment(ec);
  }
  if (ec)
    throw eFileError(
        folder, "cannot list the folder: " + ec.message(), TFileOp::List,
        ec.category() == std::generic_category() || ec.category() == std::system_category()
            ? ec.value()
            : 0);
  std::sort(names.begin(), names.end());
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) paths.push_back(prefix + name);
  return paths;
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  ReplaceFile(path, [&](TFile& out) { out.WriteAt(0, bytes); });
}
