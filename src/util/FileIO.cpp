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
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "util/PathUtils.h"
#include "util/TextCodec.h"

namespace {

std::atomic<uint64_t> GFileFlushes{0};
std::atomic<uint64_t> GFolderFlushes{0};

// fdatasync, counted: the file's contents and what it takes to read them
// back (its length), not its times.
int FlushFileData(int handle) {
  ++GFileFlushes;
  return ::fdatasync(handle);
}

// fsync of a folder, counted: the names in it.
int FlushFolderHandle(int handle) {
  ++GFolderFlushes;
  return ::fsync(handle);
}

thread_local TSysCallHook* tSysCallHook = nullptr;
// The hook is called from one thread at a time (a group's threads flush with
// the hook of the thread that commits).
std::mutex GHookLock;

// Whether the test hook makes this call fail; errno then holds its error.
bool Injected(TSysCall call, size_t& count) {
  if (!tSysCallHook) return false;
  int error = 0;
  {
    std::lock_guard<std::mutex> lock(GHookLock);
    error = tSysCallHook->Before(call, count);
  }
  if (error == 0) return false;
  errno = error;
  return true;
}

bool Injected(TSysCall call) {
  size_t none = 0;
  return Injected(call, none);
}

// Flushes the contents of the file open as `handle` (`path`) to disk, or throws.
void SyncHandle(int handle, const std::string& path) {
  if (Injected(TSysCall::Sync) || FlushFileData(handle) != 0)
    throw SystemError(path, TFileOp::Write, "cannot flush to disk", errno);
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

// A hidden name beside `path` for its new version: ".NAME.lorvane-PID-" and
// six random letters or digits. The name is kept well below the name length limit.
std::string CopyName(const std::string& path) {
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::minstd_rand random(static_cast<unsigned>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^ (::getpid() << 8)));
  const std::string_view stem = CutUtf8(ExtractFileName(path), 100);
  std::string name = std::string(ExtractFileDir(path)) + "/." + std::string(stem) +
                     std::string(kCopyMark) + std::to_string(::getpid()) + "-";
  std::uniform_int_distribution<size_t> letter(0, kLetters.size() - 1);
  for (int i = 0; i < 6; ++i) name += kLetters[letter(random)];
  return name;
}

// Whether files made unnamed can be given a name later: through
// /proc/self/fd, which needs no privilege.
bool CanNameUnnamedFiles() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

// Whether an error of open(O_TMPFILE) says that the file system (or the
// system) makes no unnamed files, rather than that this one cannot be made.
bool RefusesUnnamedFiles(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Gives the unnamed file `handle` the name `name`; errno on failure.
int NameUnnamedFile(int handle, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(handle);
  if (Injected(TSysCall::Link) ||
      ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
    return errno;
  return 0;
}

// Asks the system to start writing the file's dirty pages to the device
// without waiting for them, so that the device works while the caller goes
// on. Only a head start for the flush that follows, which reports any error:
// a failure here changes nothing.
void StartWriteback(int handle) {
  if (!Injected(TSysCall::StartWriteback)) ::sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// Flushes the names of `folder` to disk; 0 or errno. A file system that
// cannot flush a folder (EINVAL) has nothing to flush.
int FlushFolder(const std::string& folder) {
  int handle;
  do {
    handle =
        Injected(TSysCall::Open) ? -1 : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) return errno;
  int error = 0;
  if (Injected(TSysCall::SyncFolder) || FlushFolderHandle(handle) != 0) error = errno;
  ::close(handle);
  return error == EINVAL ? 0 : error;
}

eFileError FolderFlushError(const std::string& path, int error) {
  return SystemError(path, TFileOp::Write,
                     "was written, but its folder could not be flushed to disk, so a power cut "
                     "may still undo the write",
                     error);
}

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
  SyncHandle(FHandle, FPath);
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

  // An unnamed file in the target's folder (so on its file system), named
  // only when it is installed; a hidden named one where the file system
  // makes no unnamed files.
  int fd = -1;
  if (CanNameUnnamedFiles()) {
    const std::string folder = Folder();
    fd = Injected(TSysCall::UnnamedFile)
             ? -1
             : ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0 && !RefusesUnnamedFiles(errno))
      throw SystemError(path, TFileOp::Write, "cannot create a temporary file beside it", errno);
  }
  if (fd < 0) {
    std::string pattern = CopyName(FPath);
    pattern.replace(pattern.size() - 6, 6, "XXXXXX");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd = Injected(TSysCall::TempFile) ? -1 : ::mkstemp(name.data());
    if (fd < 0)
      throw SystemError(path, TFileOp::Write, "cannot create a temporary file beside it", errno);
    FTempPath = name.data();
  }
  // Errors while writing name the file being replaced.
  FTemp.reset(new TFile(path, fd));
  // Keep the original's permissions and, where allowed, its owner; a new file
  // gets what the umask leaves of rw-rw-rw-.
  if (Injected(TSysCall::Chmod) || ::fchmod(fd, exists ? st.st_mode & 07777 : NewFileMode()) != 0) {
    int e = errno;
    FTemp.reset();
    if (Named()) ::unlink(FTempPath.c_str());
    throw SystemError(path, TFileOp::Write, "cannot set the permissions of the new file", e);
  }
  if (exists && (Injected(TSysCall::Chown) || ::fchown(fd, st.st_uid, st.st_gid) != 0)) {
    // Not the owner: the new file stays ours, as any editor that saves by renaming does.
  }
}

TReplacement::~TReplacement() {
  FTemp.reset();  // an unnamed new version goes with its last handle
  if (!FCommitted && Named()) ::unlink(FTempPath.c_str());
}

std::string TReplacement::Folder() const {
  return std::string(ExtractFileDir(FPath));
}

void TReplacement::Flush() {
  FTemp->Sync();
}

void TReplacement::Commit() {
  Flush();
  Install();
  FOldVersion.reset();
  if (const int error = FlushFolder(Folder())) throw FolderFlushError(FShownPath, error);
  RemoveLeftoverCopies(Folder());
}

void TReplacement::Install() {
  CheckOriginal();
  if (!Named()) {
    // A name taken by chance (by another process's copy) gets another one.
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
      std::string name = CopyName(FPath);
      error = NameUnnamedFile(FTemp->FHandle, name);
      if (error == 0) FTempPath = std::move(name);
    }
    if (error != 0) {
      FOldVersion.reset();
      throw SystemError(FShownPath, TFileOp::Write, "cannot name the new version beside it", error);
    }
  }
  if (Injected(TSysCall::Rename) || ::rename(FTempPath.c_str(), FPath.c_str()) != 0) {
    const int error = errno;
    FOldVersion.reset();
    throw SystemError(FShownPath, TFileOp::Write, "cannot replace it with the new version", error);
  }
  FCommitted = true;
  FTemp.reset();
  // The folder is not flushed here: until it is, after a crash the name
  // holds either the old or the new version, each complete.
}

void TReplacement::CheckOriginal() {
  if (!FExpected) return;
  // The original is kept open from here: once replaced, its blocks are freed
  // only when this handle is closed, which the caller may do on another
  // thread, rather than during the rename.
  int handle;
  do {
    handle = Injected(TSysCall::Open) ? -1 : ::open(FPath.c_str(), O_PATH | O_CLOEXEC);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0)
    throw SystemError(FShownPath, TFileOp::Write, "cannot read its attributes", errno);
  FOldVersion.reset(new TFile(FShownPath, handle));
  struct stat st;
  if (Injected(TSysCall::Stat) || ::fstat(handle, &st) != 0) {
    const int error = errno;
    FOldVersion.reset();
    throw SystemError(FShownPath, TFileOp::Write, "cannot read its attributes", error);
  }
  if (!S_ISREG(st.st_mode) || !(StampOf(st) == *FExpected)) {
    FOldVersion.reset();
    throw eFileError(
        FShownPath,
        "was changed by another program while it was being written; it was left as it was",
        TFileOp::Write, 0, TFileFault::ChangedMeanwhile);
  }
}

// A few threads that run jobs waiting for the device: flushes, and closing
// replaced files (which frees their blocks). A job runs with the seam's hook
// of the thread that posted it. The destructor waits for every job.
class TDiskWorkers {
 public:
  explicit TDiskWorkers(size_t threads) : FThreadCount(threads) {}
  ~TDiskWorkers() {
    {
      std::lock_guard<std::mutex> lock(FLock);
      FDone = true;
    }
    FWake.notify_all();
    for (std::thread& t : FThreads) t.join();
  }
  TDiskWorkers(const TDiskWorkers&) = delete;
  TDiskWorkers& operator=(const TDiskWorkers&) = delete;

  // Runs `job` on one of the threads. A `tracked` job is one WaitTracked waits for.
  void Post(std::function<void()> job, bool tracked = false) {
    TSysCallHook* hook = tSysCallHook;
    auto withHook = [this, hook, tracked, job = std::move(job)] {
      TSysCallHook* own = std::exchange(tSysCallHook, hook);
      job();
      tSysCallHook = own;
      if (tracked) {
        std::lock_guard<std::mutex> lock(FLock);
        if (--FTracked == 0) FTrackedDone.notify_all();
      }
    };
    {
      std::lock_guard<std::mutex> lock(FLock);
      if (tracked) ++FTracked;
      FQueue.push_back(std::move(withHook));
      if (FThreads.size() < FThreadCount && FIdle == 0) {
        try {
          FThreads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
          // No thread to be had: the ones there are (or the caller) do the work.
        }
      }
    }
    FWake.notify_one();
    if (FThreads.empty()) RunQueued();
  }

  // Waits until every tracked job has run.
  void WaitTracked() {
    std::unique_lock<std::mutex> lock(FLock);
    FTrackedDone.wait(lock, [this] { return FTracked == 0; });
  }

  // Runs job(i) for i below count, several at once, and waits for all.
  void RunAll(size_t count, const std::function<void(size_t)>& job) {
    if (count == 1) return job(0);
    std::mutex lock;
    std::condition_variable finished;
    size_t left = count;
    for (size_t i = 0; i < count; ++i)
      Post([&, i] {
        job(i);
        std::lock_guard<std::mutex> guard(lock);
        if (--left == 0) finished.notify_one();
      });
    std::unique_lock<std::mutex> guard(lock);
    finished.wait(guard, [&] { return left == 0; });
  }

 private:
  void RunQueued() {
    std::unique_lock<std::mutex> lock(FLock);
    while (!FQueue.empty()) {
      std::function<void()> job = std::move(FQueue.front());
      FQueue.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  void Work() {
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
      ++FIdle;
      FWake.wait(lock, [this] { return FDone || !FQueue.empty(); });
      --FIdle;
      if (FQueue.empty()) return;  // done, and nothing left
      std::function<void()> job = std::move(FQueue.front());
      FQueue.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  size_t FThreadCount;
  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<std::function<void()>> FQueue;
  std::condition_variable FTrackedDone;
  size_t FTracked = 0;
  size_t FIdle = 0;
  bool FDone = false;
  std::vector<std::thread> FThreads;  // started as jobs come
};

TFlushCounts FlushCounts() {
  return {GFileFlushes.load(), GFolderFlushes.load()};
}

uint64_t ThreadDeviceReads() {
#ifdef RUSAGE_THREAD
  struct rusage usage;
  if (::getrusage(RUSAGE_THREAD, &usage) == 0) return static_cast<uint64_t>(usage.ru_inblock);
#endif
  return 0;
}

namespace {

// How many flushes a group runs at once: a device (and the file system's
// journal) serves flushes that arrive together better than one after another.
constexpr size_t kFlushThreads = 8;

}  // namespace

TReplaceGroup::TReplaceGroup(TOutcome outcome, TReplaceLimits limits)
    : FOutcome(std::move(outcome)), FLimits(limits) {}

TReplaceGroup::~TReplaceGroup() = default;  // each TReplacement removes its new version

TDiskWorkers& TReplaceGroup::Workers() {
  if (!FWorkers) FWorkers = std::make_unique<TDiskWorkers>(kFlushThreads);
  return *FWorkers;
}

TReplaceGroup::TEntry* TReplaceGroup::Find(uint64_t device, uint64_t inode) {
  for (const auto& entry : FEntries)
    if (entry->Device == device && entry->Inode == inode) return entry.get();
  return nullptr;
}

void TReplaceGroup::MakeRoom(bool staged, int64_t bytes) {
  const bool full = staged ? FNewVersions + 1 > FLimits.Files || FBytes + bytes > FLimits.Bytes
                           : FEntries.size() - FNewVersions + 1 > FLimits.WrittenInPlace;
  if (!FEntries.empty() && full) Commit();
}

void TReplaceGroup::StartFlush(TEntry& entry) {
  if (entry.Error) return;
  // What to flush is taken now: the caller may hand the group more of this
  // file meanwhile (which then marks it written again).
  TFile* file = entry.Staged ? entry.Staged->FTemp.get() : entry.InPlace.get();
  std::exception_ptr* error = &entry.Error;
  entry.FlushStarted = true;
  entry.WrittenAgain = false;
  Workers().Post(
      [file, error] {
        try {
          file->Sync();
        } catch (...) {
          *error = std::current_exception();
        }
      },
      true);
}

void TReplaceGroup::Hold(std::unique_ptr<TEntry> entry) {
  // The caller has gone on to another file: the last one's flush can start.
  if (!FEntries.empty() && !FEntries.back()->FlushStarted) StartFlush(*FEntries.back());
  FEntries.push_back(std::move(entry));
  ++FStagedTotal;
}

void TReplaceGroup::Add(std::unique_ptr<TReplacement> staged) {
  struct stat st;
  if (Injected(TSysCall::Stat) || ::fstat(staged->File().FHandle, &st) != 0)
    throw SystemError(staged->ShownPath(), TFileOp::Write, "cannot read its attributes", errno);
  const int64_t bytes = static_cast<int64_t>(st.st_size);
  StartWriteback(staged->File().FHandle);
  // The new version lies beside its original, on the same device.
  const uint64_t device = static_cast<uint64_t>(st.st_dev), inode = staged->FExpected->Inode;
  // Written in place before: one file, one outcome.
  if (TEntry* entry = Find(device, inode)) {
    entry->Staged = std::move(staged);
    entry->WrittenAgain = entry->FlushStarted;
    FBytes += bytes;
    ++FNewVersions;
    return;
  }
  MakeRoom(true, bytes);
  const std::string folder = staged->Folder();
  if (std::find(FSweptFolders.begin(), FSweptFolders.end(), folder) == FSweptFolders.end()) {
    RemoveLeftoverCopies(folder);
    FSweptFolders.push_back(folder);
  }
  auto entry = std::make_unique<TEntry>();
  entry->ShownPath = staged->ShownPath();
  entry->Device = device;
  entry->Inode = inode;
  entry->Staged = std::move(staged);
  FBytes += bytes;
  ++FNewVersions;
  Hold(std::move(entry));
}

void TReplaceGroup::Written(const TFile& file) {
  struct stat st;
  if (::fstat(file.FHandle, &st) != 0) st = {};  // then held on its own: flushed all the same
  const uint64_t device = static_cast<uint64_t>(st.st_dev), inode = st.st_ino;
  if (TEntry* entry = inode ? Find(device, inode) : nullptr) {
    // Held already: written in place before (one handle flushes both
    // writes), or staged, when this write reached the original after its new
    // version was made; the rename then refuses, the original no longer
    // matching, and the original is flushed instead.
    if (!entry->InPlace) {
      const int handle = ::fcntl(file.FHandle, F_DUPFD_CLOEXEC, 0);
      if (handle >= 0) entry->InPlace.reset(new TFile(file.Path(), handle));
    }
    entry->WrittenAgain = entry->FlushStarted;
    return;
  }
  MakeRoom(false, 0);
  auto entry = std::make_unique<TEntry>();
  entry->ShownPath = file.Path();
  entry->Device = device;
  entry->Inode = inode;
  const int handle = ::fcntl(file.FHandle, F_DUPFD_CLOEXEC, 0);
  if (handle >= 0) {
    entry->InPlace.reset(new TFile(file.Path(), handle));
  } else {
    // No handle to keep (too many files open): flushed at once instead.
    try {
      SyncHandle(file.FHandle, file.Path());
    } catch (...) {
      entry->Error = std::current_exception();
    }
    entry->FlushStarted = true;
  }
  Hold(std::move(entry));
}

void TReplaceGroup::CommitIfHolds(const std::string& path) {
  if (FEntries.empty()) return;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return;  // no such file: nothing staged for it either
  const TEntry* entry = Find(static_cast<uint64_t>(st.st_dev), st.st_ino);
  if (entry && entry->Staged) Commit();
}

void TReplaceGroup::Commit() {
  if (FEntries.empty()) return;
  // Taken out first, so that the group is empty again whatever the outcomes do.
  std::vector<std::unique_ptr<TEntry>> entries = std::move(FEntries);
  FEntries.clear();
  FBytes = 0;
  FNewVersions = 0;
  const size_t count = entries.size();

  // Every new version and every file written in place on disk: the flushes
  // not started yet start now, several at once, and all are waited for;
  // then those of files written again since their flush started. A file
  // written in place and then anew needs only its new version.
  for (const auto& entry : entries)
    if (!entry->FlushStarted) StartFlush(*entry);
  Workers().WaitTracked();
  for (const auto& entry : entries)
    if (entry->WrittenAgain) StartFlush(*entry);
  Workers().WaitTracked();
  std::vector<std::exception_ptr> errors(count);
  for (size_t i = 0; i < count; ++i) errors[i] = entries[i]->Error;

  // The renames, one after another, each original checked just before its own.
  std::vector<std::string> folders;
  std::vector<size_t> folderOf(count, SIZE_MAX);
  for (size_t i = 0; i < count; ++i) {
    TReplacement* staged = entries[i]->Staged.get();
    if (!staged) continue;
    try {
      if (errors[i]) std::rethrow_exception(errors[i]);
      staged->Install();
      const std::string folder = staged->Folder();
      auto at = std::find(folders.begin(), folders.end(), folder);
      folderOf[i] = static_cast<size_t>(at - folders.begin());
      if (at == folders.end()) folders.push_back(folder);
    } catch (...) {
      errors[i] = std::current_exception();
      // The original stays, with what was written into it in place; its
      // outcome is already a failure, whatever this flush gives.
      if (entries[i]->InPlace) {
        try {
          entries[i]->InPlace->Sync();
        } catch (...) {
        }
      }
    }
  }

  // Each folder once, so that the renames survive a power cut.
  std::vector<int> folderErrors(folders.size());
  Workers().RunAll(folders.size(), [&](size_t f) { folderErrors[f] = FlushFolder(folders[f]); });
  for (size_t i = 0; i < count; ++i)
    if (folderOf[i] != SIZE_MAX && folderErrors[folderOf[i]] != 0)
      errors[i] = std::make_exception_ptr(
          FolderFlushError(entries[i]->ShownPath, folderErrors[folderOf[i]]));

  for (size_t i = 0; i < count; ++i) {
    TEntry& entry = *entries[i];
    if (TReplacement* staged = entry.Staged.get()) {
      // The replaced original is closed, its blocks freed, on the threads.
      if (staged->FOldVersion) {
        std::shared_ptr<TFile> old(staged->FOldVersion.release());
        Workers().Post([old = std::move(old)]() mutable { old.reset(); });
      }
      entry.Staged.reset();  // removes a new version not installed
    }
    entry.InPlace.reset();
    try {
      if (errors[i]) std::rethrow_exception(errors[i]);
    } catch (const std::exception& e) {
      FOutcome(entry.ShownPath, &e);
      continue;
    }
    FOutcome(entry.ShownPath, nullptr);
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
  if (const int error = FlushFolder(folder))
    throw SystemError(folder, TFileOp::Write, "cannot flush the folder to disk", error);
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
