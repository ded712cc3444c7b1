/*
 * Writes and reads the journal a repair run leaves, and undoes its entries. TRepairJournal creates
 * a file that must not exist yet, puts a header line on disk, and appends entry lines through
 * Plan, which syncs before the caller may change those files; Done lines wait in FPending until
 * the next Plan or Finish. A failed write or sync sets FBroken, and from then on every Append and
 * Flush throws. ReadRepairJournal checks the header, collects the entries and gives each the time
 * of its Done line. UndoJournalEntry compares a file first with an entry's new state, then with
 * its old one, to restore it, leave it or refuse.
 */
#include "workflow/RepairJournal.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "util/ByteDelta.h"
#include "util/JsonLines.h"
#include "util/PathUtils.h"
#include "util/Sha256.h"

namespace {

// The first line must carry this mark and kVersion, or ReadRepairJournal refuses the whole file.
constexpr std::string_view kJournalMark = "lorvane-tag repair";
constexpr int64_t kVersion = 1;

// Formats the current time; strftime returns 0 when the text does not fit in 64 bytes, which gives
// an empty string.
std::string TimeText(const char* format, bool utc) {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  if (utc)
    gmtime_r(&now, &parts);
  else
    localtime_r(&now, &parts);
  char text[64];
  return std::string(text, std::strftime(text, sizeof text, format, &parts));
}

// The path goes in twice: File for people, and PathHex, the only one EntryFrom reads back, since
// it keeps bytes that are not UTF-8. Tails are raw bytes and so written as hex too.
std::string EntryLine(const TJournalEntry& e) {
  std::string line;
  TJsonLineWriter(line)
      .Text("File", e.Path)
      .Text("PathHex", HexText(e.Path))
      .Number("OldSize", e.OldSize)
      .Number("OldModified", e.OldModified)
      .Number("NewSize", e.NewSize)
      .Number("OldHeadLength", e.OldHeadLength)
      .Text("OldHeadSha256", e.OldHeadSha256)
      .Text("OldHead", e.OldHead)
      .Number("NewHeadLength", e.NewHeadLength)
      .Text("NewHeadSha256", e.NewHeadSha256)
      .Text("OldTail", HexText(e.OldTail))
      .Text("NewTail", HexText(e.NewTail))
      .End();
  return line;
}

// Any missing field, undecodable hex, empty path or impossible length makes this nullopt, and the
// reader then warns about the line. For example, OldHeadLength 1000 with a 128-byte OldTail needs
// OldSize of at least 1128; UndoJournalEntry relies on this to read only within the file.
std::optional<TJournalEntry> EntryFrom(const TJsonFields& f) {
  TJournalEntry e;
  const std::string* pathHex = f.Text("PathHex");
  const std::string* oldHeadSha = f.Text("OldHeadSha256");
  const std::string* oldHead = f.Text("OldHead");
  const std::string* newHeadSha = f.Text("NewHeadSha256");
  const std::string* oldTail = f.Text("OldTail");
  const std::string* newTail = f.Text("NewTail");
  const auto oldSize = f.Number("OldSize"), oldModified = f.Number("OldModified"),
             newSize = f.Number("NewSize"), oldHeadLength = f.Number("OldHeadLength"),
             newHeadLength = f.Number("NewHeadLength");
  if (!pathHex || !oldHeadSha || !oldHead || !newHeadSha || !oldTail || !newTail || !oldSize ||
      !oldModified || !newSize || !oldHeadLength || !newHeadLength)
    return std::nullopt;
  auto path = BytesFromHex(*pathHex);
  auto oldTailBytes = BytesFromHex(*oldTail);
  auto newTailBytes = BytesFromHex(*newTail);
  if (!path || path->empty() || !oldTailBytes || !newTailBytes) return std::nullopt;
  e.Path = std::move(*path);
  e.OldSize = *oldSize;
  e.OldModified = *oldModified;
  e.NewSize = *newSize;
  e.OldHeadLength = *oldHeadLength;
  e.OldHeadSha256 = *oldHeadSha;
  e.OldHead = *oldHead;
  e.NewHeadLength = *newHeadLength;
  e.NewHeadSha256 = *newHeadSha;
  e.OldTail = std::move(*oldTailBytes);
  e.NewTail = std::move(*newTailBytes);
  if (e.OldSize < 0 || e.NewSize < 0 || e.OldHeadLength < 0 || e.NewHeadLength < 0 ||
      e.OldHeadLength + static_cast<int64_t>(e.OldTail.size()) > e.OldSize ||
      e.NewHeadLength + static_cast<int64_t>(e.NewTail.size()) > e.NewSize)
    return std::nullopt;
  return e;
}

// Paths are kept absolute, so that an undo run from another folder finds the files.
std::string AbsolutePath(const std::string& path) {
  // On failure the path is kept as given.
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.native();
}

// Carries TFileFault::ChangedSinceRepair, which a damaged entry's error does not, so the two can
// be told apart.
[[noreturn]] void ThrowChanged(const std::string& path, const std::string& what) {
  throw eFileError(path, "was changed since the repair (" + what + "); it was left as it is",
                   TFileOp::Write, 0, TFileFault::ChangedSinceRepair);
}

}  // namespace

// OldHead is stored as a delta against NewHead, so undo can rebuild it only from a head on disk
// whose digest matches NewHeadSha256.
TJournalEntry JournalEntryFor(const TTagRewrite& r) {
  TJournalEntry e;
  e.Path = AbsolutePath(r.FileName);
  e.OldSize = r.Stamp.Size;
  e.OldModified = r.Stamp.ModifiedNs;
  e.NewSize = r.NewSize();
  e.OldHeadLength = static_cast<int64_t>(r.OldHead.size());
  e.OldHeadSha256 = Sha256Hex(r.OldHead);
  e.OldHead = EncodeByteDelta(r.OldHead, r.NewHead);
  e.NewHeadLength = static_cast<int64_t>(r.NewHead.size());
  e.NewHeadSha256 = Sha256Hex(r.NewHead);
  e.OldTail = r.OldTail;
  e.NewTail = r.NewTail;
  return e;
}

// The order matters: the folder first, then refusing any taken name (symlink_status, so a dangling
// link counts as taken), then the header synced, then the folder synced so the new name itself
// survives a crash.
TRepairJournal::TRepairJournal(std::string path) : FPath(std::move(path)) {
  const std::string folder(ExtractFileDir(FPath));
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec)
    throw eFileError(FPath, "cannot make its folder " + folder + ": " + ec.message(),
                     TFileOp::Create, ec.value());
  if (std::filesystem::exists(std::filesystem::symlink_status(FPath, ec)))
    throw eFileExists(FPath, "already exists; a journal is never overwritten", TFileOp::Create,
                      EEXIST);
  FFile.emplace(FPath, TFile::TMode::CreateNew);
  std::string first;
  TJsonLineWriter(first)
      .Text("Journal", kJournalMark)
      .Number("Version", kVersion)
      .Text("Created", TimeText("%Y-%m-%dT%H:%M:%SZ", true))
      .End();
  Append(first);
  Flush();
  try {
    SyncFolder(folder);
  } catch (...) {
    FBroken = true;
    throw;
  }
}

// Writes at FEnd and advances it only after a complete write; after a failure the file is cut back
// to FEnd, so it ends on the last whole line.
void TRepairJournal::Append(const std::string& lines) {
  if (FBroken) throw eFileError(FPath, "an earlier write to the journal failed", TFileOp::Write);
  try {
    FFile->WriteAt(FEnd, lines);
  } catch (...) {
    FBroken = true;
    try {
      FFile->Truncate(FEnd);  // no line cut short stays behind
    } catch (...) {
      // The reader skips a line cut short; the first error is the one to tell.
    }
    throw;
  }
  FEnd += static_cast<int64_t>(lines.size());
}

void TRepairJournal::Flush() {
  if (FBroken) throw eFileError(FPath, "an earlier write to the journal failed", TFileOp::Write);
  try {
    FFile->Sync();
  } catch (...) {
    FBroken = true;
    throw;
  }
}

// Pending Done lines and the new entries go out in one write and one sync, so every entry is on
// disk before any of its files is touched.
void TRepairJournal::Plan(const std::vector<const TTagRewrite*>& rewrites) {
  std::string lines = std::move(FPending);
  FPending.clear();
  for (const TTagRewrite* r : rewrites) lines += EntryLine(JournalEntryFor(*r));
  Append(lines);
  Flush();
}

// Only buffers the line; the path is made absolute and hex-encoded so that it equals the decoded
// PathHex of its entry, which is what the reader compares.
void TRepairJournal::Done(const std::string& path, const TFileStamp& now) {
  TJsonLineWriter(FPending)
      .Text("Done", HexText(AbsolutePath(path)))
      .Number("Modified", now.ModifiedNs)
      .End();
}

// Syncs even when nothing is pending.
void TRepairJournal::Finish() {
  if (!FPending.empty()) {
    std::string lines = std::move(FPending);
    FPending.clear();
    Append(lines);
  }
  Flush();
}

// With no usable HOME this falls back to ".", giving a path relative to the working folder.
std::string DefaultJournalPath() {
  std::string folder;
  const char* state = std::getenv("XDG_STATE_HOME");
  // A relative XDG_STATE_HOME is invalid and ignored, as the base directory
  // rules say.
  if (state && state[0] == '/') {
    folder = state;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home && *home ? home : ".") + "/.local/state";
  }
  return folder + "/lorvane/repair-" + TimeText("%Y%m%d-%H%M%S", false) + ".jsonl";
}

// Splits on '\n'; a last piece without one is taken as cut short. A final newline ends the loop
// with no empty extra line.
std::vector<TJournalEntry> ReadRepairJournal(const std::string& path,
                                             std::vector<std::string>& warnings) {
  const std::string text = ReadWholeFile(path);
  std::vector<TJournalEntry> entries;
  size_t start = 0, number = 0;
  bool first = true;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool cut = end == std::string::npos;
    if (cut) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    ++number;
    std::optional<TJsonFields> fields = ParseJsonLine(line);
    // An unparseable first line has no fields, so it fails the mark check and the file is refused.
    if (first) {
      const std::string* mark = fields ? fields->Text("Journal") : nullptr;
      if (!mark || *mark != kJournalMark)
        throw eFileError(path, "is not a journal of lorvane-tag repair");
      // A missing Version gives an empty optional, which never equals kVersion.
      if (fields->Number("Version") != kVersion)
        throw eFileError(path, "is a repair journal of a version this program does not know");
      first = false;
      continue;
    }
    // The search runs backwards so that, when one path was planned twice, its Done line goes to
    // the later entry. A Done line naming no entry is dropped without a warning; one with bad
    // fields falls through to the warning below.
    if (fields && fields->Has("Done")) {
      const std::string* doneHex = fields->Text("Done");
      const std::optional<std::string> donePath = doneHex ? BytesFromHex(*doneHex) : std::nullopt;
      const std::optional<int64_t> modified = fields->Number("Modified");
      if (donePath && modified) {
        for (auto e = entries.rbegin(); e != entries.rend(); ++e)
          if (e->Path == *donePath) {
            e->Modified = modified;
            break;
          }
        continue;
      }
    } else if (fields) {
      if (std::optional<TJournalEntry> e = EntryFrom(*fields)) {
        entries.push_back(std::move(*e));
        continue;
      }
    }
    if (!(cut && line.empty()))
      warnings.push_back(path + ": line " + std::to_string(number) +
                         (cut ? " was cut short (the run stopped while writing it); its file was "
                                "not changed"
                              : " cannot be read; it was skipped"));
  }
  // Still true here only when the file held no line at all.
  if (first) throw eFileError(path, "is empty: not a journal of lorvane-tag repair");
  return entries;
}

// Size equal to NewSize, tail equal to NewTail and head digest equal to NewHeadSha256 identify the
// repaired state. Since EntryFrom checked that head plus tail fit within NewSize, both reads stay
// inside the file.
TUndoResult UndoJournalEntry(const TJournalEntry& e, TReplaceGroup* group) {
  TFile file(e.Path, TFile::TMode::Read);
  const TFileStamp stamp = file.Stamp();
  TFileSource source(file);
  const int64_t size = stamp.Size;
  auto read = [&](int64_t at, int64_t length) {
    return std::string(source.Read(at, static_cast<size_t>(length)));
  };

  const auto newTailSize = static_cast<int64_t>(e.NewTail.size());
  if (size == e.NewSize) {
    std::string head = read(0, e.NewHeadLength);
    std::string tail = read(size - newTailSize, newTailSize);
    if (tail == e.NewTail && Sha256Hex(head) == e.NewHeadSha256) {
      // Only an entry with a Done line has a time to check; without one, the size and digests
      // alone decide.
      if (e.Modified && *e.Modified != stamp.ModifiedNs)
        ThrowChanged(e.Path, "its modification time is not the one the repair left");
      std::optional<std::string> oldHead = DecodeByteDelta(e.OldHead, head);
      if (!oldHead || static_cast<int64_t>(oldHead->size()) != e.OldHeadLength ||
          Sha256Hex(*oldHead) != e.OldHeadSha256)
        throw eFileError(e.Path, "its journal entry is damaged; it was left as it is");
      // The reverse rewrite swaps roles: the bytes just read become the old head and tail, and the
      // journal's old ones become the new. It carries the stamp taken when the file was checked.
      TTagRewrite undo;
      undo.FileName = e.Path;
      undo.Stamp = stamp;
      undo.OldHead = std::move(head);
      undo.NewHead = std::move(*oldHead);
      undo.OldTail = std::move(tail);
      undo.NewTail = e.OldTail;
      ApplyTagRewrite(undo, group);
      return TUndoResult::Restored;
    }
  }
  // Reached as well when size equals NewSize but the new-state test failed, which matters when
  // OldSize equals NewSize.
  const auto oldTailSize = static_cast<int64_t>(e.OldTail.size());
  if (size == e.OldSize && read(size - oldTailSize, oldTailSize) == e.OldTail &&
      Sha256Hex(read(0, e.OldHeadLength)) == e.OldHeadSha256)
    return TUndoResult::Unchanged;
  // The reason depends on the size: matching neither size blames the size; matching one of them
  // blames the tags.
  ThrowChanged(e.Path, size != e.NewSize && size != e.OldSize
                           ? "its size is neither the one before nor the one after it"
                           : "its tags are neither the ones before nor the ones after it");
}
