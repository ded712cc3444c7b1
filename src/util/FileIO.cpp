#include "util/FileIO.h"

#include <fcntl.h>
#include <signal.h>        // kill
#include <stdio.h>         // renameat2
#include <sys/resource.h>  // getrusage
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "util/PathUtils.h"
#include "util/TextCodec.h"

namespace {

std::atomic<uint64_t> GFlushes{0};

// fsync, counted.
int FlushFile(int handle) {
  ++GFlushes;
  return ::fsync(handle);
}

// syncfs: everything of the file system holding `handle`, counted.
int FlushFileSystem(int handle) {
  ++GFlushes;
  return ::syncfs(handle);
}

thread_local TSysCallHook* tSysCallHook = nullptr;

// Whether the test hook makes this call fail; errno then holds its error.
bool Injected(TSysCall call, size_t& count) {
  if (!tSysCallHook) return false;
  const int error = tSysCallHook->Before(call, count);
  if (error == 0) return false;
  errno = error;
  return true;
}

bool Injected(TSysCall call) {
  size_t none = 0;
  return Injected(call, none);
}

TFileStamp StampOf(const struct stat& st) {
  TFileStamp s;
  s.Size = static_cast<int64_t>(st.st_size);
  s.ModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.Inode = static_cast<uint64_t>(st.st_ino);
  return s;
}

// The file a path names, links resolved. A file yet to be made (`mayBeNew`)
// keeps its path, made absolute.
std::string ResolvedPath(const std::string& path, bool mayBeNew) {
  if (char* real = Injected(TSysCall::Stat) ? nullptr : ::realpath(path.c_str(), nullptr)) {
    std::string resolved = real;
    std::free(real);
    return resolved;
  }
  const int e = errno;
  if (!mayBeNew || e != ENOENT)
    throw eFileError(path, SystemReason("cannot resolve the path", e), TFileOp::Open, e);
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : resolved.native();
}

// The permissions of a new file: rw-rw-rw- less the process's umask.
mode_t NewFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

[[noreturn]] void ThrowRenameError(const std::string& from, const std::string& to, int error) {
  if (error == EEXIST)
    throw eFileExists(to, "already exists; " + from + " keeps its name", TFileOp::Rename, error);
  throw SystemError(from, TFileOp::Rename, "cannot be renamed to " + to, error);
}

// A new version written beside its file is named ".NAME.lorvane-PID-XXXXXX":
// hidden, and telling which process wrote it.
constexpr std::string_view kCopyMark = ".lorvane-";
// A copy left behind is removed only when this much older, so that a process
// elsewhere (another machine on a network share) is not robbed of its copy.
constexpr int64_t kLeftoverAgeSeconds = 10 * 60;

// Whether `name` is a copy by a process that no longer runs here.
bool IsLeftoverCopyName(std::string_view name) {
  const size_t mark = name.rfind(kCopyMark);
  if (name.empty() || name[0] != '.' || mark == std::string_view::npos) return false;
  std::string_view rest = name.substr(mark + kCopyMark.size());
  const size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || rest.size() - dash - 1 != 6) return false;
  if (!std::all_of(rest.begin(), rest.begin() + dash, [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const long pid = std::strtol(std::string(rest.substr(0, dash)).c_str(), nullptr, 10);
  return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

void RemoveLeftoverCopies(const std::string& folder) {
  std::error_code ec;
  const auto now = std::filesystem::file_time_type::clock::now();
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!IsLeftoverCopyName(it->path().filename().native())) continue;
    std::error_code e;
    if (!it->is_regular_file(e) || it->is_symlink(e)) continue;
    const auto age = now - it->last_write_time(e);
    if (e || age < std::chrono::seconds(kLeftoverAgeSeconds)) continue;
    std::filesystem::remove(it->path(), e);  // a failure leaves it for a user to see
  }
}

std::string SystemReason(std::string_view what, int errorNumber) {
  std::string reason(what);
  reason += ": ";
  reason += std::strerror(errorNumber);
  return reason;
}

eFileError SystemError(const std::string& path, TFileOp op, std::string_view what,
                       int errorNumber) {
  return eFileError(path, SystemReason(what, errorNumber), op, errorNumber);
}

TFile::TFile(const std::string& path, TMode mode) : FPath(path) {
  // Non-blocking, so that opening a FIFO or a device does not wait; anything
  // but a regular file is refused below, and the flag is then cleared.
  int flags = (mode == TMode::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK;
  if (mode == TMode::CreateNew) flags |= O_CREAT | O_EXCL;
  do {
    FHandle = Injected(TSysCall::Open) ? -1 : ::open(path.c_str(), flags, 0666);  // less the umask
  } while (FHandle < 0 && errno == EINTR);
  if (FHandle < 0)
    throw SystemError(path, mode == TMode::CreateNew ? TFileOp::Create : TFileOp::Open,
                      mode == TMode::Read        ? "cannot open for reading"
                      : mode == TMode::CreateNew ? "cannot create"
                                                 : "cannot open for writing",
                      errno);
  struct stat st;
  if (Injected(TSysCall::Stat) || ::fstat(FHandle, &st) != 0) {
    int e = errno;
    ::close(FHandle);
    if (mode == TMode::CreateNew) ::unlink(path.c_str());  // the file just made
    throw SystemError(path, TFileOp::Open, "cannot read its attributes", e);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(FHandle);
    if (S_ISDIR(st.st_mode))
      throw eFileError(path, "is a folder, not a file", TFileOp::Open, 0, TFileFault::IsFolder);
    throw eFileError(path, "is not a regular file", TFileOp::Open, 0, TFileFault::NotAFile);
  }
  ::fcntl(FHandle, F_SETFL, ::fcntl(FHandle, F_GETFL) & ~O_NONBLOCK);
}

TFile::~TFile() {
  if (FHandle >= 0) ::close(FHandle);
}

TFileStamp TFile::Stamp() const {
  struct stat st;
  if (Injected(TSysCall::Stat) || ::fstat(FHandle, &st) != 0)
    throw SystemError(FPath, TFileOp::Read, "cannot read its attributes", errno);
  return StampOf(st);
}

int64_t TFile::Size() const {
  return Stamp().Size;
}

size_t TFile::ReadAt(int64_t offset, void* buf, size_t count) const {
  size_t done = 0;
  auto* out = static_cast<char*>(buf);
  while (done < count) {
    ssize_t n = Injected(TSysCall::Read)
                    ? -1
                    : ::pread(FHandle, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw SystemError(FPath, TFileOp::Read, "cannot read", errno);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

void TFile::WriteAt(int64_t offset, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    size_t count = data.size() - done;
    ssize_t n = Injected(TSysCall::Write, count) ? -1
                                                 : ::pwrite(FHandle, data.data() + done, count,
                                                            static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw SystemError(FPath, TFileOp::Write, "cannot write", errno);
    }
    done += static_cast<size_t>(n);
  }
}

void TFile::OverwriteAt(int64_t offset, std::string_view data) {
  std::string old(data.size(), '\0');
  old.resize(ReadAt(offset, old.data(), old.size()));
  try {
    WriteAt(offset, data);
  } catch (...) {
    try {
      WriteAt(offset, old);
    } catch (...) {
      // The first error is the one to report.
    }
    throw;
  }
}

void TFile::Truncate(int64_t length) {
  if (Injected(TSysCall::Truncate) || ::ftruncate(FHandle, static_cast<off_t>(length)) != 0)
    throw SystemError(FPath, TFileOp::Write, "cannot set the file's length", errno);
}

void TFile::SetModified(int64_t modifiedNs) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // the access time stays
  times[1].tv_sec = static_cast<time_t>(modifiedNs / 1000000000);
  times[1].tv_nsec = static_cast<long>(modifiedNs % 1000000000);
  if (Injected(TSysCall::SetTime) || ::futimens(FHandle, times) != 0)
    throw SystemError(FPath, TFileOp::Write, "cannot set the modification time", errno);
}

void TFile::Sync() {
  if (Injected(TSysCall::Sync) || FlushFile(FHandle) != 0)
    throw SystemError(FPath, TFileOp::Write, "cannot flush to disk", errno);
}

void CopyRange(const TFile& from, int64_t offset, int64_t length, TFile& to, int64_t toOffset) {
  // The kernel copies without passing the bytes through this process (and
  // may share the blocks on file systems that can); where it cannot, copy a
  // block at a time.
  while (length > 0) {
    loff_t in = offset, out = toOffset;
    size_t count = static_cast<size_t>(std::min<int64_t>(length, 1 << 30));
    ssize_t n = Injected(TSysCall::CopyRange, count)
                    ? -1
                    : ::copy_file_range(from.FHandle, &in, to.FHandle, &out, count, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    offset += n;
    toOffset += n;
    length -= n;
  }
  constexpr size_t kBlock = 1 << 20;
  std::string buffer;
  while (length > 0) {
    size_t want = static_cast<size_t>(std::min<int64_t>(length, kBlock));
    buffer.resize(want);
    size_t got = from.ReadAt(offset, buffer.data(), want);
    if (got != want)
      throw eFileError(from.Path(), "became shorter while it was being copied", TFileOp::Read, 0,
                       TFileFault::ChangedMeanwhile);
    to.WriteAt(toOffset, std::string_view(buffer.data(), got));
    offset += static_cast<int64_t>(got);
    toOffset += static_cast<int64_t>(got);
    length -= static_cast<int64_t>(got);
  }
}

TFileSource::TFileSource(const TFile& file, size_t blockSize)
    : FFile(file), FSize(file.Size()), FBlockSize(blockSize) {}

std::string_view TFileSource::Read(int64_t offset, size_t count) {
  if (offset < 0 || offset >= FSize || count == 0) return {};
  count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), FSize - offset));
  bool inBuffer = offset >= FBufferOffset && offset + static_cast<int64_t>(count) <=
                                                 FBufferOffset + static_cast<int64_t>(FLength);
  if (!inBuffer) {
    size_t want = std::max(count, FBlockSize);
    want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(want), FSize - offset));
    if (FCapacity < want) {
      FBuffer.reset(new char[want]);
      FCapacity = want;
    }
    FLength = FFile.ReadAt(offset, FBuffer.get(), want);
    FBufferOffset = offset;
  }
  size_t start = static_cast<size_t>(offset - FBufferOffset);
  return std::string_view(FBuffer.get() + start,
                          std::min(count, FLength - std::min(FLength, start)));
}

TReplacement::TReplacement(const std::string& path, std::optional<TFileStamp> expected)
    : FShownPath(path), FExpected(expected) {
  // Replace the file a link points to, not the link.
  FPath = ResolvedPath(path, !expected);
  struct stat st;
  const bool exists = !Injected(TSysCall::Stat) && ::stat(FPath.c_str(), &st) == 0;
  if (!exists && (expected || errno != ENOENT))
    throw SystemError(path, TFileOp::Open, "cannot read its attributes", errno);
  if (exists && S_ISDIR(st.st_mode))
    throw eFileError(path, "is a folder, not a file", TFileOp::Write, 0, TFileFault::IsFolder);
  if (exists && !S_ISREG(st.st_mode))
    throw eFileError(path, "is not a regular file", TFileOp::Write, 0, TFileFault::NotAFile);
  // Renaming over a file needs only the folder's permission: a file the user
  // may not write stays as it is.
  if (exists && (Injected(TSysCall::Access) || ::access(FPath.c_str(), W_OK) != 0))
    throw SystemError(path, TFileOp::Write, "cannot open for writing", errno);

  // A hidden name beside the file, kept well below the name length limit.
  const std::string_view stem = CutUtf8(ExtractFileName(FPath), 100);
  std::string pattern = std::string(ExtractFileDir(FPath)) + "/." + std::string(stem) +
                        std::string(kCopyMark) + std::to_string(::getpid()) + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = Injected(TSysCall::TempFile) ? -1 : ::mkstemp(name.data());
  if (fd < 0)
    throw SystemError(path, TFileOp::Write, "cannot create a temporary file beside it", errno);
  FTempPath = name.data();
  // Errors while writing name the file being replaced.
  FTemp.reset(new TFile(path, fd));
  // Keep the original's permissions and, where allowed, its owner; a new file
  // gets what the umask leaves of rw-rw-rw-.
  if (Injected(TSysCall::Chmod) || ::fchmod(fd, exists ? st.st_mode & 07777 : NewFileMode()) != 0) {
    int e = errno;
    FTemp.reset();
    ::unlink(FTempPath.c_str());
    throw SystemError(path, TFileOp::Write, "cannot set the permissions of the new file", e);
  }
  if (exists && (Injected(TSysCall::Chown) || ::fchown(fd, st.st_uid, st.st_gid) != 0)) {
    // Not the owner: the new file stays ours, as any editor that saves by renaming does.
  }
}

TReplacement::~TReplacement() {
  FTemp.reset();
  if (!FCommitted && !FTempPath.empty()) ::unlink(FTempPath.c_str());
}

void TReplacement::Commit() {
  FTemp->Sync();
  Install();
  RemoveLeftoverCopies(std::string(ExtractFileDir(FPath)));
}

void TReplacement::Install() {
  CheckOriginal();
  if (Injected(TSysCall::Rename) || ::rename(FTempPath.c_str(), FPath.c_str()) != 0)
    throw SystemError(FShownPath, TFileOp::Write, "cannot replace it with the new version", errno);
  FCommitted = true;
  FTemp.reset();
  // The folder is not flushed: after a crash the name holds either the old or
  // the new version, each complete.
}

std::string TReplacement::InstallKeepingOld() {
  if (!FExpected) {
    Install();
    return {};
  }
  CheckOriginal();
  // One atomic step, as a rename: the name gets the new version and the
  // hidden name the old one. A file system that cannot exchange names replaces.
  if (Injected(TSysCall::Rename) ||
      ::renameat2(AT_FDCWD, FTempPath.c_str(), AT_FDCWD, FPath.c_str(), RENAME_EXCHANGE) != 0) {
    const int e = errno;
    if (e != EINVAL && e != ENOSYS && e != EOPNOTSUPP)
      throw SystemError(FShownPath, TFileOp::Write, "cannot replace it with the new version", e);
    Install();
    return {};
  }
  FCommitted = true;
  FTemp.reset();
  return FTempPath;
}

void TReplacement::CheckOriginal() {
  if (FExpected) {
    struct stat st;
    if (Injected(TSysCall::Stat) || ::stat(FPath.c_str(), &st) != 0)
      throw SystemError(FShownPath, TFileOp::Write, "cannot read its attributes", errno);
    if (!(StampOf(st) == *FExpected))
      throw eFileError(
          FShownPath,
          "was changed by another program while it was being written; it was left as it was",
          TFileOp::Write, 0, TFileFault::ChangedMeanwhile);
  }
}

TFileRemover::~TFileRemover() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FDone = true;
  }
  FWake.notify_all();
  for (std::thread& t : FThreads) t.join();
}

void TFileRemover::Remove(std::string path) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FQueue.push_back(std::move(path));
    if (FThreads.size() < FThreadCount) FThreads.emplace_back([this] { Work(); });
  }
  FWake.notify_one();
}

void TFileRemover::Work() {
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    FWake.wait(lock, [this] { return FDone || !FQueue.empty(); });
    if (FQueue.empty()) return;  // done, and nothing left
    const std::string path = std::move(FQueue.front());
    FQueue.pop_front();
    lock.unlock();
    ::unlink(path.c_str());  // a file left behind is removed by a later write in its folder
    lock.lock();
  }
}

uint64_t FlushCount() {
  return GFlushes.load();
}

uint64_t ThreadDeviceReads() {
#ifdef RUSAGE_THREAD
  struct rusage usage;
  if (::getrusage(RUSAGE_THREAD, &usage) == 0) return static_cast<uint64_t>(usage.ru_inblock);
#endif
  return 0;
}

TReplaceGroup::TReplaceGroup(TOutcome outcome, TReplaceLimits limits)
    : FOutcome(std::move(outcome)), FLimits(limits) {}

TReplaceGroup::~TReplaceGroup() = default;  // each TReplacement removes its copy

void TReplaceGroup::Add(std::unique_ptr<TReplacement> staged) {
  const std::string folder(ExtractFileDir(staged->TargetPath()));
  if (std::find(FSweptFolders.begin(), FSweptFolders.end(), folder) == FSweptFolders.end()) {
    RemoveLeftoverCopies(folder);
    FSweptFolders.push_back(folder);
  }
  FBytes += staged->File().Size();
  FStaged.push_back(std::move(staged));
  ++FStagedTotal;
  if (FStaged.size() >= FLimits.Files || FBytes >= FLimits.Bytes) Commit();
}

void TReplaceGroup::CommitIfHolds(const std::string& path) {
  if (FStaged.empty()) return;
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return;  // no such file: nothing staged for it either
  const std::string resolved = real;
  std::free(real);
  for (const auto& staged : FStaged)
    if (staged->TargetPath() == resolved) return Commit();
}

std::vector<std::exception_ptr> TReplaceGroup::Flush(
    const std::vector<std::unique_ptr<TReplacement>>& staged) {
  // One flush for each file system; when that fails, each file of it is
  // flushed on its own, so that the failure is told of the file it concerns.
  std::vector<std::exception_ptr> errors(staged.size());
  std::vector<dev_t> flushed, failed;
  for (const auto& r : staged) {
    struct stat st;
    if (::fstat(r->File().FHandle, &st) != 0) continue;  // flushed on its own below
    if (std::find(flushed.begin(), flushed.end(), st.st_dev) != flushed.end()) continue;
    flushed.push_back(st.st_dev);
    if (Injected(TSysCall::Sync) || FlushFileSystem(r->File().FHandle) != 0)
      failed.push_back(st.st_dev);
  }
  for (size_t i = 0; i < staged.size(); ++i) {
    struct stat st;
    const bool known = ::fstat(staged[i]->File().FHandle, &st) == 0;
    if (known && std::find(failed.begin(), failed.end(), st.st_dev) == failed.end()) continue;
    try {
      staged[i]->File().Sync();
    } catch (...) {
      errors[i] = std::current_exception();
    }
  }
  return errors;
}

void TReplaceGroup::Commit() {
  if (FStaged.empty()) return;
  // Taken out first, so that the group is empty again whatever the outcomes do.
  std::vector<std::unique_ptr<TReplacement>> staged = std::move(FStaged);
  FStaged.clear();
  FBytes = 0;
  const std::vector<std::exception_ptr> errors = Flush(staged);
  for (size_t i = 0; i < staged.size(); ++i) {
    const std::string path = staged[i]->ShownPath();
    try {
      if (errors[i]) std::rethrow_exception(errors[i]);
      std::string old = staged[i]->InstallKeepingOld();
      if (!old.empty()) FOldVersions.Remove(std::move(old));
    } catch (const std::exception& e) {
      staged[i].reset();  // removes the copy
      FOutcome(path, &e);
      continue;
    }
    staged[i].reset();
    FOutcome(path, nullptr);
  }
}

TTempFolder::~TTempFolder() {
  if (FPath.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(FPath, ec);
}

const std::string& TTempFolder::Path() {
  if (!FPath.empty()) return FPath;
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/lorvane-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data()))
    throw SystemError(pattern, TFileOp::Create, "cannot create the folder for cover pictures",
                      errno);
  FPath = std::string(name.data()) + "/";
  return FPath;
}

void WriteNewFile(const std::string& path, std::string_view bytes) {
  int fd = Injected(TSysCall::Open)
               ? -1
               : ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw SystemError(path, TFileOp::Create, "cannot create", errno);
  TFile file(path, fd);  // closes it
  try {
    file.WriteAt(0, bytes);
  } catch (...) {
    ::unlink(path.c_str());
    throw;
  }
}

bool FileExists(const std::string& path) {
  struct stat st;
  return !Injected(TSysCall::Stat) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PathStamp(const std::string& path, TFileStamp& stamp) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  stamp = StampOf(st);
  return true;
}

void SyncFolder(const std::string& folder) {
  const int fd =
      Injected(TSysCall::Open) ? -1 : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw SystemError(folder, TFileOp::Open, "cannot open the folder", errno);
  const bool failed = Injected(TSysCall::Sync) || FlushFile(fd) != 0;
  const int e = errno;
  ::close(fd);
  if (failed) throw SystemError(folder, TFileOp::Write, "cannot flush the folder to disk", e);
}

std::string ReadWholeFile(const std::string& path) {
  TFile file(path, TFile::TMode::Read);
  int64_t size = file.Size();
  if (size > (int64_t{1} << 30))
    throw eFileError(path, "is too large to read whole", TFileOp::Read, 0,
                     TFileFault::TooLargeToRead);
  std::string bytes(static_cast<size_t>(size), '\0');
  bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
  return bytes;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

void DeleteFile(const std::string& path) {
  if (Injected(TSysCall::Unlink) || ::unlink(path.c_str()) != 0)
    throw SystemError(path, TFileOp::Write, "cannot delete", errno);
}

void RenameNoReplace(const std::string& from, const std::string& to) {
  if (!Injected(TSysCall::Rename) &&
      ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return;
  const int error = errno;
  // Older kernels and some file systems (network, FUSE) refuse the flag.
  if (error == EINVAL || error == ENOSYS) return RenameNoReplaceByLink(from, to);
  ThrowRenameError(from, to, error);
}

void RenameNoReplaceByLink(const std::string& from, const std::string& to) {
  if (Injected(TSysCall::Link) || ::link(from.c_str(), to.c_str()) != 0)
    ThrowRenameError(from, to, errno);
  if (Injected(TSysCall::Unlink) || ::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());  // the link just made; the file keeps its old name
    ThrowRenameError(from, to, error);
  }
}

TSysCallHookScope::TSysCallHookScope(TSysCallHook& hook) : FPrevious(tSysCallHook) {
  tSysCallHook = &hook;
}

TSysCallHookScope::~TSysCallHookScope() {
  tSysCallHook = FPrevious;
}
