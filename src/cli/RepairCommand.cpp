// lorvane-tag repair: finds legacy text in the tags of MP3 files, shows what
// it would make of it, and with --apply rewrites it as Unicode, keeping a
// journal from which `repair --undo JOURNAL` gives the files back.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "util/FileIO.h"
#include "util/FileUtils.h"
#include "util/JsonLines.h"
#include "util/PathUtils.h"
#include "util/TextCodec.h"
#include "workflow/EncodingRepair.h"
#include "workflow/FileRun.h"
#include "workflow/RepairJournal.h"
#include "workflow/RepairRun.h"

namespace {

// The parsed repair command line. A non-empty Undo selects undo mode, in which Paths is empty and
// no other option was given.
struct TRepairArguments {
  TRepairOptions Options;
  bool Apply = false;
  bool Json = false;
  std::string Journal;  // empty: the default path
  std::string Undo;     // the journal to undo
  std::vector<std::string> Paths;
};

TRepairArguments ParseArguments(const std::vector<std::string>& args) {
  // These options take a value; --apply and --json are flags, and RequireFlag rejects a value
  // given to them.
  TArguments split = SplitArguments(args, 1, [](const std::string& name) {
    return name == "accept" || name == "journal" || name == "from" || name == "v1" ||
           name == "undo";
  });
  TRepairArguments a;
  a.Paths = std::move(split.Files);
  // `given` keeps every option name, repeats included, so "--undo J --undo K" also counts as more
  // than one option and is refused.
  std::vector<std::string> given;  // the options named, for the checks below
  for (const auto& [name, value] : split.Options) {
    if (name == "apply" || name == "json") RequireFlag({name, value});
    given.push_back(name);
    if (name == "apply") {
      a.Apply = true;
    } else if (name == "json") {
      a.Json = true;
    } else if (name == "accept") {
      if (*value == "high")
        a.Options.Accept = TConfidence::High;
      else if (*value == "medium")
        a.Options.Accept = TConfidence::Medium;
      else
        throw eUsage{"repair: --accept is high or medium, not \"" + *value + "\""};
    } else if (name == "v1") {
      if (*value == "keep")
        a.Options.ID3v1 = TID3v1Mode::Keep;
      else if (*value == "sync")
        a.Options.ID3v1 = TID3v1Mode::Sync;
      else if (*value == "remove")
        a.Options.ID3v1 = TID3v1Mode::Remove;
      else
        throw eUsage{"repair: --v1 is keep, sync or remove, not \"" + *value + "\""};
    } else if (name == "from") {
      // The value is split at commas, duplicates are dropped and the first order is kept. For
      // example, "gbk,big5,gbk" gives gbk and big5, and cp1252 is then appended as a third
      // candidate.
      std::vector<TLegacyEncoding> candidates;
      size_t start = 0;
      for (;;) {
        const size_t comma = value->find(',', start);
        // For the last piece, `comma` is npos, so substr takes the rest of the value.
        const std::string one = value->substr(start, comma - start);
        const std::optional<TLegacyEncoding> encoding = LegacyEncodingByName(one);
        if (!encoding)
          throw eUsage{"repair: --from: unknown encoding \"" + one +
                       "\" (known: utf8, gbk, big5, sjis, euc-kr, cp1251, cp1252)"};
        if (std::find(candidates.begin(), candidates.end(), *encoding) == candidates.end())
          candidates.push_back(*encoding);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      // Genuine Latin-1 is always a possible reading: without it every
      // accented name would be taken for one of the encodings named.
      if (std::find(candidates.begin(), candidates.end(), TLegacyEncoding::Windows1252) ==
          candidates.end())
        candidates.push_back(TLegacyEncoding::Windows1252);
      a.Options.Legacy.Candidates = std::move(candidates);
    } else if (name == "journal") {
      a.Journal = *value;
      if (a.Journal.empty()) throw eUsage{"repair: --journal needs a file name"};
    } else if (name == "undo") {
      a.Undo = *value;
      if (a.Undo.empty()) throw eUsage{"repair: --undo needs a journal"};
    } else {
      throw eUsage{"repair: unknown option --" + name};
    }
  }
  // Undo mode is checked first, so the FILE and journal checks below do not apply to it.
  if (!a.Undo.empty()) {
    if (given.size() > 1 || !a.Paths.empty())
      throw eUsage{"repair: --undo JOURNAL takes no other option and no FILE"};
    return a;
  }
  if (a.Paths.empty()) throw eUsage{"repair needs at least one FILE or FOLDER"};
  if (!a.Journal.empty()) {
    if (!a.Apply) throw eUsage{"repair: --journal is for --apply (a dry run writes none)"};
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link at the journal path also counts as
    // taken.
    if (std::filesystem::exists(std::filesystem::symlink_status(a.Journal, ec)))
      throw eUsage{"repair: --journal " + a.Journal +
                   ": already exists; a journal is never overwritten"};
  }
  return a;
}

// --- The files ------------------------------------------------------------------

// Adds the *.mp3 files of a folder and of its subfolders (links to folders
// are not followed), sorted by name byte for byte.
void WalkFolder(const std::string& folder, std::vector<std::string>& files) {
  namespace fs = std::filesystem;
  // Names are gathered first and sorted afterwards, because directory_iterator gives them in no
  // set order.
  std::vector<std::string> names, subfolders;
  std::error_code ec;
  // Listing stops at the first error of the iterator itself. An entry whose type cannot be read is
  // treated as a non-folder and kept only if it ends in ".mp3".
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e;
    const std::string name = it->path().filename().native();
    if (it->is_directory(e)) {
      // A link to a folder is skipped, but a link to a file named *.mp3 is kept.
      if (!it->is_symlink(e)) subfolders.push_back(name);
    } else if (HasFileExt(name, ".mp3")) {
      names.push_back(name);
    }
  }
  if (ec) throw eFileError(folder, "cannot list the folder: " + ec.message(), TFileOp::List);
  // The prefix avoids a double slash when the folder was given as "A/".
  const std::string prefix = folder.ends_with('/') ? folder : folder + '/';
  std::sort(names.begin(), names.end());
  std::sort(subfolders.begin(), subfolders.end());
  // A folder's own files come before those of its subfolders. For example, A holding b.mp3, a.mp3
  // and folder z gives A/a.mp3, A/b.mp3, then A/z's files.
  for (const std::string& name : names) files.push_back(prefix + name);
  for (const std::string& sub : subfolders) WalkFolder(prefix + sub, files);
}

// The files named and found in the folders named, grouped by the folder they
// lie in (an album is judged together).
std::vector<TRepairFolder> CollectFiles(const std::vector<std::string>& paths, TFileRun& run) {
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    // Each folder is walked inside run.Run, so a folder that cannot be listed is reported as a
    // failure and the other paths are still collected. Files already added before the throw are
    // kept.
    if (IsFolder(path))
      run.Run(path, [&] { WalkFolder(path, files); });
    else
      files.push_back(path);
  }
  return GroupRepairFolders(files);
}

// --- Showing values -----------------------------------------------------------------

// A value for one line of text: control characters shown as escapes, and a
// long value (lyrics) cut after 60 characters.
std::string LineText(std::string_view text) {
  // Characters are counted by skipping UTF-8 continuation bytes (10xxxxxx). The first byte of the
  // 61st character ends the text with "...". An escape counts as one character.
  constexpr size_t kShown = 60;
  std::string out;
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80 && ++characters > kShown) {
      out += "...";
      break;
    }
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c < 0x20 || c == 0x7F)
      out += "\\x" + HexText(std::string_view(text.data() + i, 1));
    else
      out += text[i];
  }
  return out;
}

// Without a proposal, JSON gives an empty Proposal and Encoding, and the text line shows "(none)"
// and only the confidence in parentheses.
void ShowValue(const TFileRepair& file, const TRepairValue& v, bool json, std::string& out) {
  const TDecoding* proposal = v.Proposal();
  const std::string_view encoding = proposal ? LegacyEncodingName(proposal->Encoding) : "";
  const std::string_view confidence = ConfidenceName(v.Verdict.Confidence);
  if (json) {
    TJsonLineWriter(out)
        .FileName(file.FileName)
        .Text("Field", v.Field)
        .Text("Shown", v.Shown)
        .Text("Proposal", proposal ? proposal->Text : "")
        .Text("Encoding", encoding)
        .Text("Confidence", confidence)
        .Flag("Cut", proposal && proposal->Cut)
        .Text("Action", RepairActionName(v.Action))
        .Text("Note", v.Note)
        .End();
    return;
  }
  out += file.FileName;
  out += ": ";
  out += v.Field;
  out += ": \"" + LineText(v.Shown) + "\" -> ";
  out += proposal ? "\"" + LineText(proposal->Text) + "\"" : std::string("(none)");
  out += " (";
  if (proposal) {
    out += encoding;
    out += ", ";
  }
  out += confidence;
  if (proposal && proposal->Cut) out += ", cut";
  out += ") ";
  out += RepairActionName(v.Action);
  if (!v.Note.empty()) out += ": " + v.Note;
  out += '\n';
}

void ShowFailure(const TFileFailure& failure, bool json, std::string& out) {
  // In text mode the failure has already been written to Err by TRepairRun's failure handler. JSON
  // output also gets an error object so that a script reading Out sees the file.
  if (!json) return;  // told on the error stream only
  TJsonLineWriter(out).FileName(failure.FileName).Text("error", failure.Message).End();
}

// --- The run ------------------------------------------------------------------------

struct TTotals {
  // In a dry run these count files whose scan says they want a write. With --apply they are
  // counted only in the Written link, so they count files actually written.
  size_t Files = 0;     // files changed (or, in a dry run, to change)
  size_t Repaired = 0;  // values repaired (or to repair)
  size_t Review = 0;    // values left for review
};

// "1 file", "2 files".
std::string Count(size_t n, std::string_view thing) {
  // For example, Count(1, "file") gives "1 file" and Count(3, "value") gives "3 values".
  return std::to_string(n) + " " + std::string(thing) + (n == 1 ? "" : "s");
}

// Tells a failure the way TFileRun does for work that threw it.
void NoteFailure(TFileRun& run, const std::string& fileName, std::exception_ptr error,
                 std::string remark = std::string()) {
  try {
    // The exception is rethrown to reach its std::exception for FailureMessage. The remark is
    // appended to the message and also passed on its own.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::string message = FailureMessage(fileName, e);
    if (!remark.empty()) message += remark;
    run.Note(fileName, std::move(message), error, std::move(remark));
  }
}

class TRepairRun {
 public:
  TRepairRun(const TRepairArguments& a, TOutput& out, TContext& c)
      : FArgs(a), FOut(out), FErr(c.Err), FRun([this](const TFileFailure& f) {
          ReportFailure(FErr, f.Message);
          ShowFailure(f, FArgs.Json, FOut.Buffer());
        }) {}

  int Run() {
    // Scanning, writing and the undo path all report a file's failure through FRun, so
    // FRun.Failed() covers them all.
    auto failed = [this](const std::string& name, std::exception_ptr e) {
      NoteFailure(FRun, name, std::move(e));
    };
    TRepairScanner::TLinks scanning;
    scanning.Failed = failed;
    TRepairScanner scanner(FArgs.Options, scanning);
    std::optional<TRepairWriter> writer;
    if (FArgs.Apply) {
      TRepairWriter::TLinks writing;
      writing.Written = [this](const TFileRepair& file) {
        ++FTotals.Files;
        FTotals.Repaired += RepairedValues(file);
      };
      writing.Failed = failed;
      // The journal path is flushed at once, so it is on Out before any file of the run changes.
      // JSON gives it only in the summary.
      writing.JournalOpened = [this](const std::string& journal) {
        if (FArgs.Json) return;
        FOut.Buffer() += "Journal: " + journal + '\n';
        FOut.Flush();
      };
      writing.JournalFailed = [this](const std::string& journal, std::exception_ptr e) {
        // The remark marks a journal failure as the point after which no file was written.
        NoteFailure(FRun, journal, std::move(e), "; no file was changed after this");
      };
      writer.emplace(FArgs.Journal, std::move(writing));
    }
    // Each folder is scanned whole and its values shown before any of its files is written,
    // because an album is judged together.
    for (const TRepairFolder& folder : CollectFiles(FArgs.Paths, FRun)) {
      const std::vector<TFileRepair> files = scanner.ScanFolder(folder);
      for (const TFileRepair& file : files) {
        for (const TRepairValue& v : file.Values) {
          ShowValue(file, v, FArgs.Json, FOut.Buffer());
          FTotals.Review += v.Action == TRepairAction::Review;
        }
        // Ending the record after each file lets long listings reach Out while the scan goes on.
        FOut.EndRecord();
        if (!FArgs.Apply && file.WantsWrite) {
          ++FTotals.Files;
          FTotals.Repaired += RepairedValues(file);
        }
      }
      if (writer) {
        // The pointers refer into `files`, which lives until this folder's iteration ends, after
        // Write returns.
        std::vector<const TFileRepair*> pending;
        for (const TFileRepair& file : files) pending.push_back(&file);
        // A false from Write stops the run: no later folder is scanned or written.
        if (!writer->Write(pending)) break;
      }
    }
    if (writer) {
      writer->Finish();
      // When no journal was ever opened, FJournal stays empty and the text summary leaves out the
      // Journal and undo lines.
      FJournal = writer->JournalPath().value_or(std::string());
    }
    Summary();
    // A failure outranks review. One failed file plus two values for review still gives
    // kExitFailed (1).
    if (FRun.Failed()) return kExitFailed;
    return FTotals.Review > 0 ? kExitReview : kExitOk;
  }

 private:
  // Written after every value line, so JSON readers find the summary as the last line.
  void Summary() {
    std::string& out = FOut.Buffer();
    if (FArgs.Json) {
      TJsonLineWriter(out)
          .Text("Summary", FArgs.Apply ? "applied" : "dry run")
          .Number("Files", static_cast<int64_t>(FTotals.Files))
          .Number("Repaired", static_cast<int64_t>(FTotals.Repaired))
          .Number("ForReview", static_cast<int64_t>(FTotals.Review))
          .Text("Journal", FJournal)
          .End();
      return;
    }
    if (!FArgs.Apply) {
      // For example, 3 values in 1 file with none for review gives "Dry run: 3 values in 1 file
      // would be repaired, 0 left for review. Nothing was written (--apply writes).".
      out += "Dry run: " + Count(FTotals.Repaired, "value") + " in " +
             Count(FTotals.Files, "file") + " would be repaired, " +
             std::to_string(FTotals.Review) +
             " left for review. Nothing was written (--apply writes).\n";
      return;
    }
    out += "Files changed: " + std::to_string(FTotals.Files) +
           ", values repaired: " + std::to_string(FTotals.Repaired) +
           ", values left for review: " + std::to_string(FTotals.Review) + ".\n";
    // The undo hint is given only when a journal was actually written.
    if (!FJournal.empty())
      out += "Journal: " + FJournal + "\nUndo with: lorvane-tag repair --undo " + FJournal + "\n";
  }

  const TRepairArguments& FArgs;
  TOutput& FOut;
  std::ostream& FErr;
  TFileRun FRun;
  std::string FJournal;  // the journal written, once there is one
  TTotals FTotals;
};

// A journal that cannot be read fails the undo before any file is touched. Its warnings go to Err
// without making the run fail.
int RunUndo(const std::string& journal, TOutput& out, TContext& c) {
  TFileRun run = c.FileRun();
  std::vector<std::string> warnings;
  std::vector<TJournalEntry> entries;
  if (!run.Run(journal, [&] { entries = ReadRepairJournal(journal, warnings); }))
    return kExitFailed;
  for (const std::string& w : warnings) ReportFailure(c.Err, w);

  size_t restored = 0, unchanged = 0;
  // Each file's line is ended as a record, so progress reaches Out as files are restored.
  auto told = [&](const std::string& path, std::string_view what) {
    out.Buffer() += path + ": " + std::string(what) + '\n';
    out.EndRecord();
  };
  TUndoLinks links;
  links.Restored = [&](const std::string& path) {
    ++restored;
    told(path, "restored");
  };
  links.Unchanged = [&](const std::string& path) {
    ++unchanged;
    told(path, "not changed by the repair (or restored already)");
  };
  links.Failed = [&](const std::string& path, std::exception_ptr e) {
    NoteFailure(run, path, std::move(e));
  };
  UndoRepairEntries(entries, links);
  // The failure count reads run.Failures(), which here holds only file failures, because a journal
  // that cannot be read has already returned.
  out.Buffer() += "Files restored: " + std::to_string(restored) +
                  ", left as they were: " + std::to_string(unchanged) +
                  ", failed or changed since: " + std::to_string(run.Failures().size()) + ".\n";
  return run.Failed() ? kExitFailed : kExitOk;
}

}  // namespace

std::string RepairHelp() {
  return "Finds tag text stored in a legacy code page and rewrites it as Unicode.\n"
         "Looked at: ID3v1 fields and ID3v2 text stored as ISO-8859-1 that hold\n"
         "bytes above 0x7F (COMM, USLT and TXXX with their descriptions), and\n"
         "Unicode text whose characters all lie below U+0100 (legacy bytes\n"
         "widened, or UTF-8 encoded twice). Never touched: URL frames, pictures\n"
         "and other binary frames, numbers and dates (TRCK, TPOS, TYER, TDRC, ...).\n"
         "The values of one file are judged together, then the files of one\n"
         "folder (an album). Each value is read in every candidate encoding\n"
         "(--from: utf8, gbk, big5, sjis, cp1252 by default; also euc-kr and\n"
         "cp1251, only when named; cp1252 always stays one) and gets a proposal\n"
         "and a confidence: high, medium or unclear. When cp1252 wins, the text\n"
         "is genuine Latin-1 and stays as it is.\n"
         "Without --apply nothing is written: each value is shown on one line,\n"
         "  FILE: FIELD: \"SHOWN\" -> \"PROPOSAL\" (ENCODING, CONFIDENCE) ACTION\n"
         "where SHOWN is what other players show today (the Windows-1252 view)\n"
         "and ACTION is repair, review (left until you decide) or keep; then a\n"
         "summary. With --json each value is one JSON object a line (FileName,\n"
         "Field, Shown, Proposal, Encoding, Confidence, Cut, Action, Note), a file\n"
         "that fails gives {\"FileName\": ..., \"error\": ...}, and the last line is\n"
         "the summary {\"Summary\": ..., \"Files\", \"Repaired\", \"ForReview\",\n"
         "\"Journal\"}.\n"
         "With --apply the values of the accepted confidence (--accept high, the\n"
         "default, or medium) are written: only their frames change, each as\n"
         "UTF-16 with a byte-order mark in the tag's own version (2.3 or 2.4);\n"
         "every other frame, the audio and the ID3v1 tag stay byte for byte.\n"
         "--v1 sync writes the ID3v1 fields anew in GBK from the repaired text\n"
         "(cut on character boundaries); --v1 remove drops the ID3v1 tag of the\n"
         "files repaired, once its values are in the ID3v2 tag. A file whose\n"
         "legacy text lies only in its ID3v1 tag gets a new ID3v2.3 tag with its\n"
         "values (one left for review as the bytes it is). A second run changes\n"
         "nothing.\n"
         "Before any file changes, its old tags are put on disk in a journal:\n"
         "--journal FILE (never overwritten), or a new file in\n"
         "$XDG_STATE_HOME/lorvane/ (~/.local/state/lorvane/ when that is not set),\n"
         "whose path is printed. --undo JOURNAL gives every file back byte for\n"
         "byte, and leaves alone, naming it, a file changed since.\n"
         "Folders are searched for *.mp3 files, subfolders included.\n"
         "Exit status: 0 done or nothing to do, 1 a file failed, 3 values were\n"
         "left for review.\n"
         "Example:\n"
         "  lorvane-tag repair ~/Music                   (look first)\n"
         "  lorvane-tag repair --apply ~/Music           (then write)\n"
         "  lorvane-tag repair --undo JOURNAL             (the path it printed)\n";
}

int RunRepair(const std::vector<std::string>& args, TContext& c) {
  // Arguments are parsed before anything is opened, so an eUsage leaves no output and no file
  // touched.
  const TRepairArguments a = ParseArguments(args);
  // Whatever remains in the buffer is flushed when `out` goes out of scope, after the undo or the
  // run returns.
  TOutput out(c.Out);
  if (!a.Undo.empty()) return RunUndo(a.Undo, out, c);
  return TRepairRun(a, out, c).Run();
}
