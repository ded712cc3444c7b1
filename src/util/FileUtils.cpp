/*
 * Lists folders through std::filesystem and writes whole files through ReplaceFile. SortedEntries
 * walks a folder once, keeps the names a predicate accepts, sorts them and puts the folder in
 * front of each; FindFilesByExt and FindSubfolders only supply the predicate. ListFolder walks in
 * the system's order and turns a failure to examine one entry into zeros rather than an error.
 * Every failure to list becomes eFileError through ThrowListError.
 */
#include "util/FileUtils.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "util/FileIO.h"

namespace fs = std::filesystem;

namespace {

// Only generic or system category codes hold an errno value; a code of any other category gives
// ErrorNumber 0.
[[noreturn]] void ThrowListError(const std::string& folder, const std::error_code& ec) {
  throw eFileError(
      folder, "cannot list the folder: " + ec.message(), TFileOp::List,
      ec.category() == std::generic_category() || ec.category() == std::system_category()
          ? ec.value()
          : 0);
}

// The entries of `folder` that `keep` accepts, each as folder + "/" + name,
// sorted by name byte for byte. Throws eFileError naming the folder when it
// cannot be read.
template <typename F>
std::vector<std::string> SortedEntries(const std::string& folder, F&& keep) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code overloads never throw: a failure to open or to step sets ec and ends the loop,
  // and the one check after it turns ec into eFileError.
  fs::directory_iterator it(folder, ec);
  const fs::directory_iterator end;
  while (!ec && it != end) {
    // The name is taken as the file system's bytes, whatever their encoding.
    if (keep(*it)) names.push_back(it->path().filename().native());
    it.increment(ec);
  }
  if (ec) ThrowListError(folder, ec);
  // std::string compares chars as unsigned bytes. The prefix is the same for every name, so
  // sorting the bare names gives the order of the full paths.
  std::sort(names.begin(), names.end());
  std::string prefix = folder;
  // "/music" becomes "/music/" and "/music/" stays as it is, so no path gets a double slash.
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) paths.push_back(prefix + name);
  return paths;
}

}  // namespace

std::vector<std::string> FindFilesByExt(const std::string& folder, std::string_view ext) {
  return SortedEntries(folder, [ext](const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().native();
    return name != "." && name != ".." && HasFileExt(name, ext);
  });
}

std::vector<std::string> FindSubfolders(const std::string& folder) {
  return SortedEntries(folder, [](const fs::directory_entry& entry) {
    // An entry that cannot be examined sets statError and is left out.
    std::error_code statError;
    // symlink_status: a link is a link, whatever it points to.
    return fs::is_directory(entry.symlink_status(statError)) && !statError;
  });
}

std::vector<TFolderEntry> ListFolder(const std::string& folder) {
  std::vector<TFolderEntry> entries;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  const fs::directory_iterator end;
  while (!ec && it != end) {
    TFolderEntry entry;
    entry.Name = it->path().filename().native();
    std::error_code statError;
    // For a link that leads nowhere statError is set, so IsFolder stays false and Size stays 0, as
    // the header promises.
    const fs::file_status status = it->status(statError);  // links followed
    entry.IsFolder = !statError && fs::is_directory(status);
    if (!statError && fs::is_regular_file(status)) {
      entry.Size = it->file_size(statError);
      if (statError) entry.Size = 0;
    }
    // to_sys converts the file clock to the system clock before counting seconds since 1970. When
    // the time cannot be read, Modified stays 0.
    const fs::file_time_type time = it->last_write_time(statError);
    if (!statError)
      entry.Modified = std::chrono::duration_cast<std::chrono::seconds>(
                           fs::file_time_type::clock::to_sys(time).time_since_epoch())
                           .count();
    entries.push_back(std::move(entry));
    it.increment(ec);
  }
  if (ec) ThrowListError(folder, ec);
  return entries;
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  // An empty path gives false at once.
  return !path.empty() && fs::is_directory(path, ec);
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  // The overload without a stamp compares nothing, so the target may not exist yet. All bytes go
  // at offset 0 of the new version before it is committed.
  ReplaceFile(path, [&](TFile& out) { out.WriteAt(0, bytes); });
}
