#include "util/FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "util/FileIO.h"

namespace fs = std::filesystem;

namespace {

char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Closes a descriptor when it goes out of scope.
class TDescriptor {
 public:
  explicit TDescriptor(int fd) : FHandle(fd) {}
  ~TDescriptor() {
    if (FHandle >= 0) ::close(FHandle);
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int Get() const { return FHandle; }
  // Closes now, reporting the result.
  int Close() {
    int fd = FHandle;
    FHandle = -1;
    return ::close(fd);
  }

 private:
  int FHandle;
};

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw SystemError(path, TFileOp::Write, "cannot write", errno);
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace

bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

std::string_view ExtractFileName(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view ExtractFileExt(std::string_view path) {
  std::string_view name = ExtractFileName(path);
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

bool HasFileExt(std::string_view path, std::string_view ext) {
  return SameTextAscii(ExtractFileExt(path), ext);
}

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
  // A link is followed, so the file it points to is replaced and the link stays.
  std::string target = path;
  std::error_code ec;
  if (fs::is_symlink(path, ec)) {
    fs::path resolved = fs::weakly_canonical(path, ec);
    if (!ec) target = resolved.native();
  }

  struct stat st;
  bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode))
    throw eFileError(path, "is a folder, not a file", TFileOp::Write, 0, TFileFault::IsFolder);
  // Renaming over a file needs only the folder's permission: a file the user
  // may not write stays as it is.
  if (exists && ::access(target.c_str(), W_OK) != 0)
    throw SystemError(path, TFileOp::Write, "cannot open for writing", errno);

  std::string temp = target + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) throw SystemError(path, TFileOp::Write, "cannot create a file in its folder", errno);
  TDescriptor file(fd);
  bool committed = false;
  struct TRemoveTemp {
    const std::string& Path;
    const bool& Committed;
    ~TRemoveTemp() {
      if (!Committed) ::unlink(Path.c_str());
    }
  } removeTemp{temp, committed};

  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);

  WriteAll(fd, bytes, path);
  if (::fsync(fd) != 0) throw SystemError(path, TFileOp::Write, "cannot write", errno);
  if (file.Close() != 0) throw SystemError(path, TFileOp::Write, "cannot write", errno);
  if (::rename(temp.c_str(), target.c_str()) != 0)
    throw SystemError(path, TFileOp::Write, "cannot replace the file", errno);
  committed = true;
}
