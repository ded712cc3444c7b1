#pragma once
// The one module that touches the disk for the model: opening, reading,
// writing in place and replacing files safely. POSIX calls stay in FileIO.cpp
// so that another platform needs only another implementation of this file.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "util/ByteSource.h"

// What a failing file operation was doing, for a caller that words the failure
// itself (the window says it in Chinese).
enum class TFileOp { Other, Open, Read, Write, Create, Rename, List };

// Reasons of the program's own, where the system gave no error number.
enum class TFileFault {
  None,
  NotAFile,          // not a regular file (a device, a pipe, ...)
  IsFolder,          // a folder where a file was expected
  TooLarge,          // 2 GiB and more
  NotMp3,            // neither MPEG audio nor an ID3 tag in it
  ChangedMeanwhile,  // another program changed the file while it was being written
  WebAddress,        // a web address where a local file was expected
  ID3v1Hidden,       // an ID3v2 size field runs past the end: an ID3v1 tag would not be found
  ForeignFormat,     // another audio format (FLAC, WAV, ...) under an MP3 name: not written
  NoAudio,           // tags but no MPEG audio frame behind them: not written
  Damaged,           // the file ends inside a frame or a picture of its tag
  TagNotRewritable,  // a tag of a shape this program does not rewrite (version, frames, count)
  TagTooLarge,       // the new tag would pass what an ID3v2 size field can say
  NotAPicture,       // a cover file that is no JPEG or PNG picture
  TooLargeToRead,    // a file read whole (a picture, a lyric file) of 1 GiB and more
  // The renamer's refusals: the file keeps its name.
  EmptyName,           // the mask gives an empty name
  NameHasSlash,        // the name holds "/" or a zero byte, which no name can hold
  NameHasControl,      // the name holds a line break or another control character
  NameTooLong,         // the name is longer than 255 bytes
  NoFreeName,          // every numbered candidate for the name is taken
  PathHasLineBreak,    // a playlist cannot hold a path with a line break
  ChangedSinceRepair,  // undoing a repair: the file is not what the repair left
};

// A failure of a file operation. The message names the file and the reason in
// English; Op(), ErrorNumber() (errno, 0 when none) and Fault() say the same for
// callers that word it themselves.
class eFileError : public std::runtime_error {
 public:
  eFileError(const std::string& path, const std::string& reason, TFileOp op = TFileOp::Other,
             int errorNumber = 0, TFileFault fault = TFileFault::None)
      : std::runtime_error(path + ": " + reason),
        FPath(path),
        FReason(reason),
        FOp(op),
        FErrorNumber(errorNumber),
        FFault(fault) {}
  const std::string& Path() const { return FPath; }
  const std::string& Reason() const { return FReason; }
  TFileOp Op() const { return FOp; }
  int ErrorNumber() const { return FErrorNumber; }
  TFileFault Fault() const { return FFault; }

 private:
  std::string FPath;
  std::string FReason;
  TFileOp FOp;
  int FErrorNumber;
  TFileFault FFault;
};

// A failure because a name is taken: nothing was replaced. The renamer tries
// its next candidate name on this one.
class eFileExists : public eFileError {
 public:
  using eFileError::eFileError;
};

// "reason: <system message>" for the current errno.
std::string SystemReason(std::string_view what, int errorNumber);
// The error of a system call that failed with errorNumber while doing `op`;
// the reason reads as SystemReason(what, errorNumber).
eFileError SystemError(const std::string& path, TFileOp op, std::string_view what, int errorNumber);

// Identity of a file's contents as the file system reports them, used to notice
// that another program changed a file between two steps.
struct TFileStamp {
  int64_t Size = 0;
  int64_t ModifiedNs = 0;
  uint64_t Inode = 0;
  bool operator==(const TFileStamp&) const = default;
};

// An open file. Closed by the destructor.
class TFile {
 public:
  // CreateNew: a new file, opened for reading and writing; fails when the
  // name is taken. It gets what the umask leaves of rw-rw-rw-.
  enum class TMode { Read, ReadWrite, CreateNew };
  TFile(const std::string& path, TMode mode);
  ~TFile();
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  const std::string& Path() const { return FPath; }
  int64_t Size() const;
  TFileStamp Stamp() const;
  // Reads up to count bytes at offset into buf; returns how many were read
  // (fewer only at the end of the file).
  size_t ReadAt(int64_t offset, void* buf, size_t count) const;
  // Writes all of data at offset or throws.
  void WriteAt(int64_t offset, std::string_view data);
  // Writes data over bytes the file already has. When the write fails part
  // way, the old bytes are put back before the error passes on, so that the
  // region holds either its old or its new bytes.
  void OverwriteAt(int64_t offset, std::string_view data);
  void Truncate(int64_t length);
  // Flushes the file's contents (and its length) to disk.
  void Sync();
  // Sets the file's modification time (nanoseconds since 1970), as when a
  // write that failed and was undone is to leave no trace.
  void SetModified(int64_t modifiedNs);

 private:
  friend class TReplacement;
  friend class TReplaceGroup;
  friend void WriteNewFile(const std::string& path, std::string_view bytes);
  friend void CopyRange(const TFile&, int64_t, int64_t, TFile&, int64_t);
  TFile(std::string path, int handle) : FPath(std::move(path)), FHandle(handle) {}
  std::string FPath;
  int FHandle = -1;
};

// Copies `length` bytes at `offset` of `from` to `toOffset` of `to`, a block at
// a time (never the whole range in memory).
void CopyRange(const TFile& from, int64_t offset, int64_t length, TFile& to, int64_t toOffset);

// A buffered byte source over an open file.
class TFileSource final : public TByteSource {
 public:
  explicit TFileSource(const TFile& file, size_t blockSize = 16 * 1024);
  int64_t Size() const override { return FSize; }
  std::string_view Read(int64_t offset, size_t count) override;
  const std::string& Name() const override { return FFile.Path(); }

 private:
  const TFile& FFile;
  int64_t FSize;
  size_t FBlockSize;
  std::unique_ptr<char[]> FBuffer;  // not cleared: only FLength bytes are ever looked at
  size_t FCapacity = 0;
  size_t FLength = 0;  // bytes of FBuffer that hold the file from FBufferOffset
  int64_t FBufferOffset = 0;
};

// Writes a new version of `path` beside it (same folder), flushes it to disk and
// renames it over the original, keeping the original's permissions, then
// flushes the folder, so that the new version is on disk under its name when
// this returns. `produce` writes the new contents through the TFile it is
// given, whose errors name `path` (the new version has no name the caller
// knows). On any failure before the rename the new version is removed and the
// original is left untouched; a failure to flush the folder after the rename
// throws too, the new version being in place.
// `expected` is the stamp of the original taken before the new contents were
// planned; if the original no longer matches it at the moment of the rename,
// nothing is replaced and eFileError says the file was changed by another program.
template <typename F>
void ReplaceFile(const std::string& path, const TFileStamp& expected, F&& produce);
// The same for a file the caller did not read first (a playlist, a picture):
// nothing is compared, and `path` need not exist yet; a new file gets the
// permissions the umask leaves of rw-rw-rw-.
template <typename F>
void ReplaceFile(const std::string& path, F&& produce);

// A new version of a file, written beside it. Where the file system allows,
// it is an unnamed file in the target's folder until it is installed, so that
// a process that ends early leaves nothing behind; elsewhere it is a hidden
// ".NAME.lorvane-PID-XXXXXX" file from the start. Implementation detail of
// ReplaceFile and TReplaceGroup, kept out of the templates.
class TReplacement {
 public:
  // Without `expected`, the file may be new.
  TReplacement(const std::string& path, std::optional<TFileStamp> expected);
  ~TReplacement();  // removes the new version unless it was installed
  TReplacement(const TReplacement&) = delete;
  TReplacement& operator=(const TReplacement&) = delete;
  TFile& File() { return *FTemp; }
  // Flushes the new version to disk, installs it and flushes the folder.
  void Commit();
  const std::string& ShownPath() const { return FShownPath; }
  const std::string& TargetPath() const { return FPath; }
  // Whether the new version has had a name from the start (the file system
  // refused an unnamed file).
  bool Named() const { return !FTempPath.empty(); }

 private:
  friend class TReplaceGroup;
  // Flushes the new version's contents to disk.
  void Flush();
  // Checks the original unchanged, gives the new version its hidden name when
  // it has none yet, and renames it over the original, without flushing. The
  // replaced original stays open (OldVersion) so that the system frees its
  // blocks only when the caller closes it.
  void Install();
  void CheckOriginal();
  // The folder holding the file.
  std::string Folder() const;
  std::string FShownPath;  // the file to replace, as the caller named it
  std::string FPath;       // the same with links resolved
  std::string FTempPath;   // the new version's hidden name; empty while it has none
  std::optional<TFileStamp> FExpected;
  std::unique_ptr<TFile> FTemp;
  std::unique_ptr<TFile> FOldVersion;  // the original, once replaced
  bool FCommitted = false;
};

template <typename F>
void ReplaceFile(const std::string& path, const TFileStamp& expected, F&& produce) {
  TReplacement r(path, expected);
  produce(r.File());
  r.Commit();
}

template <typename F>
void ReplaceFile(const std::string& path, F&& produce) {
  TReplacement r(path, std::nullopt);
  produce(r.File());
  r.Commit();
}

// How much a TReplaceGroup holds before it commits by itself: new versions
// (their number and bytes), and files written in place (each keeps a handle
// open until the group's end).
struct TReplaceLimits {
  size_t Files = 64;
  int64_t Bytes = int64_t{128} << 20;
  size_t WrittenInPlace = 256;
};

class TDiskWorkers;

// Written files whose flush to disk is shared: new versions written beside
// their originals (Stage) and files written in place (Written). Each new
// version is written as ReplaceFile does, and the system is asked at once to
// start writing it to the device. Once the caller hands over another file,
// the flush of the one before starts on the group's own threads (several run
// at once), while the caller goes on with its work. Commit waits for every
// file's flush, renames the new versions file after file, each original
// checked unchanged just before its own rename, and flushes each folder it
// renamed in once; only then is each file's outcome told. Until its
// rename a new version has no name (or, where the file system cannot make
// unnamed files, a hidden ".NAME.lorvane-" one): a crash or a kill leaves each
// original as it was and at most the one new version being installed, and a
// failure of one file leaves the others' writes intact. When a new file would
// take the group past its limits, the group first commits what it holds, so
// that unflushed data stays bounded. A replaced original is closed, and its
// blocks freed, on the group's threads; the destructor waits for that.
class TReplaceGroup {
 public:
  // Told of each file the group holds once it is on disk (error null) or has
  // failed (error names the file; a new version not installed is dropped and
  // its original left as it was). It must not throw.
  using TOutcome = std::function<void(const std::string& path, const std::exception* error)>;

  explicit TReplaceGroup(TOutcome outcome, TReplaceLimits limits = {});
  // Drops the new versions that were not committed (their originals stay)
  // and lets go of the files written in place without flushing them.
  ~TReplaceGroup();
  TReplaceGroup(const TReplaceGroup&) = delete;
  TReplaceGroup& operator=(const TReplaceGroup&) = delete;

  // Writes a new version of `path` as ReplaceFile does and keeps it for the
  // next Commit. A failure while writing it throws, as ReplaceFile does, and
  // stages nothing.
  template <typename F>
  void Stage(const std::string& path, const TFileStamp& expected, F&& produce);
  // Keeps `file`, just written in place, to be flushed with the group; its
  // outcome is told like a staged file's, once for a file both written in
  // place and then staged. Never throws: a failure is told as the outcome.
  void Written(const TFile& file);
  // Commits the group when it holds a new version of `path`, so that the
  // file is read next as its new version.
  void CommitIfHolds(const std::string& path);
  // Flushes and renames everything held, telling the outcome of each.
  void Commit();
  // How many files the group holds now.
  size_t Staged() const { return FEntries.size(); }
  // How many files were ever handed to the group (staged or written in
  // place): a caller sees from it whether a file's outcome comes from the group.
  uint64_t StagedTotal() const { return FStagedTotal; }

 private:
  // One file the group holds.
  struct TEntry {
    std::string ShownPath;
    uint64_t Device = 0, Inode = 0;        // the file (the original, for a new version)
    std::unique_ptr<TReplacement> Staged;  // its new version, when written anew
    std::unique_ptr<TFile> InPlace;        // the file as written in place
    std::exception_ptr Error;              // its failure, before or in its flush
    bool FlushStarted = false;             // handed to the threads
    bool WrittenAgain = false;             // since its flush started
  };
  void Add(std::unique_ptr<TReplacement> staged);
  // Keeps a new entry; the one before it, which the caller is done with,
  // starts its flush on the threads.
  void Hold(std::unique_ptr<TEntry> entry);
  void StartFlush(TEntry& entry);
  TEntry* Find(uint64_t device, uint64_t inode);
  // Commits first when one more file (a new version of `bytes`, or one
  // written in place) would go past the limits.
  void MakeRoom(bool staged, int64_t bytes);
  TDiskWorkers& Workers();

  TOutcome FOutcome;
  TReplaceLimits FLimits;
  std::vector<std::unique_ptr<TEntry>> FEntries;  // kept in place: the threads write their errors
  int64_t FBytes = 0;
  size_t FNewVersions = 0;  // entries with a new version
  uint64_t FStagedTotal = 0;
  std::vector<std::string> FSweptFolders;  // RemoveLeftoverCopies done
  std::unique_ptr<TDiskWorkers> FWorkers;  // last: destroyed, so waited for, first
};

template <typename F>
void TReplaceGroup::Stage(const std::string& path, const TFileStamp& expected, F&& produce) {
  CommitIfHolds(path);
  auto r = std::make_unique<TReplacement>(path, expected);
  produce(r->File());
  Add(std::move(r));
}

// Removes from `folder` the hidden copies that a run of this program left
// when it ended early (a crash, a power cut, a kill): new versions named but
// not yet renamed, of a process that no longer runs, written more than ten
// minutes ago. Every write of a new version beside a file does this once for
// its folder.
void RemoveLeftoverCopies(const std::string& folder);

// How many flushes to disk this process has asked for, of files and of
// folders: lets the tests see that each written file is flushed, once.
struct TFlushCounts {
  uint64_t Files = 0;
  uint64_t Folders = 0;
};
TFlushCounts FlushCounts();

// How much the calling thread has read from storage devices so far, in the
// system's own unit, rather than from memory: lets a reader tell whether the
// files it reads are in the page cache. 0 where the system does not say.
uint64_t ThreadDeviceReads();

// A folder of the program's own inside the system's temporary folder, made on
// first use and removed with everything in it when the object is destroyed.
class TTempFolder {
 public:
  TTempFolder() = default;
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  // The folder's path, with a trailing "/". Creates the folder when needed.
  const std::string& Path();

 private:
  std::string FPath;
};

// Writes bytes to a new file (it must not exist yet).
void WriteNewFile(const std::string& path, std::string_view bytes);
// Whether a regular file exists at path.
bool FileExists(const std::string& path);
// The stamp of the file at path as the file system reports it now (links
// followed); false when it cannot be examined.
bool PathStamp(const std::string& path, TFileStamp& stamp);
// Flushes the folder's entries to disk, so that a file made in it stays
// after a crash. Throws eFileError naming the folder.
void SyncFolder(const std::string& folder);
// Reads a whole (small) file.
std::string ReadWholeFile(const std::string& path);
// Whether both paths name the same existing file (links followed).
bool SameFile(const std::string& a, const std::string& b);
// Removes a file (not a folder). Throws eFileError, also when there is none.
void DeleteFile(const std::string& path);

// Gives the file `from` the name `to` (in the same file system), never
// replacing anything: when `to` exists, even if it appeared a moment ago,
// eFileExists naming `to` is thrown and both stay as they are. Other
// failures throw eFileError naming `from` and the reason. A file system that
// cannot rename without replacing gets RenameNoReplaceByLink.
void RenameNoReplace(const std::string& from, const std::string& to);
// The same by making the new name a link to the file and then removing the
// old name: link never replaces. (Part of RenameNoReplace; callable on its
// own so that the tests can reach it on any file system.)
void RenameNoReplaceByLink(const std::string& from, const std::string& to);

// --- A seam for tests that make system calls fail -----------------------------
// Every system call of this module that reads, writes, flushes, names or
// removes a file asks the hook installed on its thread first, all but the
// removals that clean up after a failure (they only run after another call
// failed) and the closing of replaced files. The flushes a TReplaceGroup runs
// on its own threads ask the hook of the thread that commits; the hook is
// then called from one thread at a time. Programs install none.

enum class TSysCall {
  Open,
  Stat,
  Access,
  Read,
  Write,
  CopyRange,
  Truncate,
  StartWriteback,  // asking the system to start writing a file to the device
  Sync,            // flushing a file to disk
  SyncFolder,      // flushing a folder to disk
  UnnamedFile,     // making an unnamed file in a folder
  TempFile,        // making a named temporary file
  Chmod,
  Chown,
  Rename,
  Link,
  Unlink,
  SetTime
};

class TSysCallHook {
 public:
  virtual ~TSysCallHook() = default;
  // Called before `call`. Returns 0 to let it run, or an errno value to make
  // it fail with that error without running. For Write and CopyRange `count`
  // is the number of bytes asked for, and lowering it makes the call write
  // fewer (a short write); for the other calls it is 0.
  virtual int Before(TSysCall call, size_t& count) = 0;
};

// Installs `hook` for the calling thread while the scope lives.
class TSysCallHookScope {
 public:
  explicit TSysCallHookScope(TSysCallHook& hook);
  ~TSysCallHookScope();
  TSysCallHookScope(const TSysCallHookScope&) = delete;
  TSysCallHookScope& operator=(const TSysCallHookScope&) = delete;

 private:
  TSysCallHook* FPrevious;
};
