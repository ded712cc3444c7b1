#include "cli/TagTool.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "model/Mp3Classes.h"
#include "model/TagFields.h"
#include "util/FileIO.h"
#include "util/TextCodec.h"
#include "workflow/BatchEditor.h"
#include "workflow/FileNameMask.h"
#include "workflow/FileRenamer.h"
#include "workflow/FileRun.h"
#include "workflow/RecordReader.h"
#include "workflow/TagWriter.h"

#ifndef LORVANE_VERSION
#define LORVANE_VERSION "unknown"
#endif

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Output is gathered here and handed to the stream in large pieces, so that
// listing thousands of files costs no more than formatting them.
constexpr size_t kFlushThreshold = 64 * 1024;

// A mistake in the command line; reported before any file is touched.
struct eUsage {
  std::string Message;
};

// --- Output ------------------------------------------------------------------

class TOutput {
 public:
  explicit TOutput(std::ostream& out) : FOut(out) { FBuffer.reserve(2 * kFlushThreshold); }
  ~TOutput() { Flush(); }
  std::string& Buffer() { return FBuffer; }
  void EndRecord() {
    if (FBuffer.size() >= kFlushThreshold) Flush();
  }
  void Flush() {
    if (!FBuffer.empty()) FOut.write(FBuffer.data(), static_cast<std::streamsize>(FBuffer.size()));
    FBuffer.clear();
    FOut.flush();
  }

 private:
  std::ostream& FOut;
  std::string FBuffer;
};

// The UTF-8 sequence at s[i]: its length and whether it is well formed. A
// sequence that is not (truncated, overlong, a surrogate, beyond U+10FFFF, a
// stray byte) has the length of its longest valid-looking start, at least 1,
// which is what one replacement character stands for.
struct TUtf8Sequence {
  size_t Length;
  bool Valid;
};

TUtf8Sequence Utf8SequenceAt(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  if (b0 < 0x80) return {1, true};
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {1, false};
  }
  for (size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) return {k, false};
    unsigned char b = byte(i + k);
    if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return {k, false};
  }
  return {len, true};
}

// A JSON string literal. Bytes that are not well-formed UTF-8 become U+FFFD,
// so the output is valid JSON whatever a file name or tag holds.
void AppendJsonString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t run = 0;  // start of the bytes that are copied unchanged
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    TUtf8Sequence seq{1, true};
    if (c >= 0x80) {
      seq = Utf8SequenceAt(s, i);
      if (seq.Valid) {
        i += seq.Length;
        continue;
      }
    }
    out.append(s.data() + run, i - run);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += "\\ufffd";
        }
    }
    i += seq.Length;
    run = i;
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

// The bytes as lower-case hexadecimal digits, two per byte.
std::string HexBytes(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  }
  return out;
}

// Writes one record as a JSON object on one line.
class TJsonRecord {
 public:
  explicit TJsonRecord(std::string& out) : FOut(out) { FOut += '{'; }
  void End() { FOut += "}\n"; }
  // "FileName"; a name that is not UTF-8 shows U+FFFD in it, so its exact
  // bytes follow as "FileNameHex", for scripts that must reach the file.
  void FileName(std::string_view name) {
    Text("FileName", name);
    if (!IsValidUtf8(name)) Text("FileNameHex", HexBytes(name));
  }
  void Text(std::string_view name, std::string_view value) {
    Key(name);
    AppendJsonString(FOut, value);
  }
  void Number(std::string_view name, int64_t value) {
    Key(name);
    FOut += std::to_string(value);
  }
  void Flag(std::string_view name, bool value) {
    Key(name);
    FOut += value ? "true" : "false";
  }

 private:
  void Key(std::string_view name) {
    if (!FFirst) FOut += ", ";
    FFirst = false;
    AppendJsonString(FOut, name);
    FOut += ": ";
  }
  std::string& FOut;
  bool FFirst = true;
};

// Writes one record as "Name: value" lines; a value of several lines continues
// on lines indented by two spaces. A blank line follows the record.
class TTextRecord {
 public:
  explicit TTextRecord(std::string& out) : FOut(out) {}
  void End() { FOut += '\n'; }
  void FileName(std::string_view name) { Text("FileName", name); }
  void Text(std::string_view name, std::string_view value) {
    Key(name);
    for (char c : value) {
      if (c == '\n') {
        FOut += "\n  ";
      } else if (c != '\r') {
        FOut += c;
      }
    }
    FOut += '\n';
  }
  void Number(std::string_view name, int64_t value) {
    Key(name);
    FOut += std::to_string(value);
    FOut += '\n';
  }
  void Flag(std::string_view name, bool value) {
    Key(name);
    FOut += value ? "true\n" : "false\n";
  }

 private:
  void Key(std::string_view name) {
    FOut += name;
    FOut += ": ";
  }
  std::string& FOut;
};

// Every field of the record in its declared order (the readers' working data
// left out). No picture is written here: `coverFile` is the file the front
// cover was saved into when the user asked for covers (empty without a
// cover), null otherwise. JSON says whether there is a cover and names the
// file only when there is one; the readable listing keeps one CoverFile line.
template <typename TWriter>
void WriteRecord(const TMp3& mp3, TWriter& w, const std::string* coverFile) {
  w.FileName(mp3.FileName());
  w.Number("FileSize", mp3.FileSize());
  for (const TFrameInfo& info : FrameTable) w.Text(info.Name, mp3.Field(info.Field));
  if constexpr (std::is_same_v<TWriter, TJsonRecord>) {
    w.Flag("HasCover", mp3.HasCover());
    if (coverFile) w.Text("CoverFile", *coverFile);
  } else if (coverFile || !mp3.HasCover()) {
    w.Text("CoverFile", coverFile ? *coverFile : std::string());
  } else {
    w.Text("CoverFile", "(embedded front cover; --covers DIR or the cover command saves it)");
  }
  w.Flag("IsVbr", mp3.IsVbr());
  w.Text("Title", mp3.Title());
  w.Text("Artist", mp3.Artist());
  w.Text("Album", mp3.Album());
  w.Text("Year", mp3.Year());
  w.Text("Comment", mp3.Comment());
  w.Text("Genre", mp3.Genre());
  w.Number("Duration", mp3.Duration());
  w.Flag("HasID3v1", mp3.HasID3v1());
  w.Flag("HasID3v2", mp3.HasID3v2());
  w.Text("MpegVersion", mp3.MpegVersion());
  w.Text("Layer", mp3.Layer());
  w.Number("Bitrate", mp3.Bitrate());
  w.Number("FrameCount", mp3.FrameCount());
  w.Number("SampleRate", mp3.SampleRate());
  w.Text("ChannelMode", mp3.ChannelMode());
  w.Flag("HasCrc", mp3.HasCrc());
  w.Flag("IsCopyrighted", mp3.IsCopyrighted());
  w.Flag("IsOriginal", mp3.IsOriginal());
  w.Text("Emphasis", mp3.Emphasis());
  w.End();
}

// --- Arguments ---------------------------------------------------------------

// The arguments of one command: options (anything starting with "--" before a
// lone "--") and the files, in the order given.
struct TArguments {
  std::vector<std::pair<std::string, std::optional<std::string>>> Options;  // name, "=value"
  std::vector<std::string> Files;
};

// Splits args[first...]. Options that take a value (`takesValue`) consume the
// next argument when it was not given as --NAME=VALUE.
template <typename F>
TArguments SplitArguments(const std::vector<std::string>& args, size_t first, F&& takesValue) {
  TArguments result;
  bool optionsEnded = false;
  for (size_t i = first; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnded || a.size() < 2 || a.compare(0, 2, "--") != 0) {
      result.Files.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = a.substr(2);
    std::optional<std::string> value;
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    } else if (takesValue(name)) {
      if (i + 1 >= args.size()) throw eUsage{"--" + name + " needs a value"};
      value = args[++i];
    }
    result.Options.emplace_back(std::move(name), std::move(value));
  }
  return result;
}

void RequireFiles(const TArguments& a, std::string_view command) {
  if (a.Files.empty()) throw eUsage{std::string(command) + " needs at least one FILE"};
}

void RequireFlag(const std::pair<std::string, std::optional<std::string>>& option) {
  if (option.second) throw eUsage{"--" + option.first + " takes no value"};
}

void ReportFailure(std::ostream& err, std::string_view message) {
  err << "lorvane-tag: " << message << '\n';
}

// What every command works with.
struct TContext {
  std::ostream& Out;
  std::ostream& Err;
  TTempFolder& Covers;  // pictures extracted during the run; removed with it

  // A run over files whose failures are reported on Err as they happen.
  TFileRun FileRun() {
    return TFileRun([this](const TFileFailure& f) { ReportFailure(Err, f.Message); });
  }
};

// The files that set and remove write are flushed to disk together, a group
// at a time, and are on disk when the command ends; a file whose flush or
// rename fails is a failure of the run.
TReplaceGroup WriteGroup(TFileRun& run) {
  return TReplaceGroup([&run](const std::string& path, const std::exception* error) {
    if (error) run.Note(path, FailureMessage(path, *error));
  });
}

int StatusOf(const TFileRun& run) {
  return run.Failed() ? kExitFailed : kExitOk;
}

// --- info --------------------------------------------------------------------

// Saves the record's front cover into `folder` as a new file named after the
// MP3 file ("song.mp3" gives "song.jpg"; "song (1).jpg" and so on when the
// name is taken, so that nothing is overwritten). Returns its path, or the
// empty text when there is no cover.
std::string SaveCoverInto(const TMp3& mp3, const std::string& folder) {
  std::optional<TCoverPicture> picture = mp3.CoverPicture();
  if (!picture) return {};
  const std::string stem = FileNameTitle(mp3.FileName());
  for (int n = 0; n < 10000; ++n) {
    std::string path =
        folder + "/" + stem + (n ? " (" + std::to_string(n) + ")" : "") + picture->Extension;
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) continue;
    WriteNewFile(path, picture->Bytes);
    return path;
  }
  throw eFileError(mp3.FileName(), "no free name for its cover in " + folder);
}

// How info lists: as JSON or readable text, and the folder covers are saved
// into (empty: none are saved).
struct TListing {
  bool Json = false;
  std::string Covers;
};

// The record of one file into buf.
void ListRecord(const TMp3& mp3, const TListing& how, std::string& buf) {
  std::optional<std::string> coverFile;
  if (!how.Covers.empty()) coverFile = SaveCoverInto(mp3, how.Covers);
  const std::string* cover = coverFile ? &*coverFile : nullptr;
  if (how.Json) {
    TJsonRecord w(buf);
    WriteRecord(mp3, w, cover);
  } else {
    TTextRecord w(buf);
    WriteRecord(mp3, w, cover);
  }
}

// The record of one file, or the error that stopped reading it, into buf.
bool ListFile(const TRecordReader::TResult& read, const TListing& how, std::string& buf,
              TFileRun& run) {
  const std::string& file = read.FileName;
  const size_t mark = buf.size();
  if (run.Run(file, [&] {
        if (read.Error) std::rethrow_exception(read.Error);
        ListRecord(*read.Record, how, buf);
      }))
    return true;
  buf.resize(mark);  // drop a record cut short by the failure
  const std::string& reason = run.Failures().back().Message;
  if (how.Json) {
    TJsonRecord w(buf);
    w.FileName(file);
    w.Text("error", reason);
    w.End();
  } else {
    TTextRecord w(buf);
    w.FileName(file);
    w.Text("error", reason);
    w.End();
  }
  return false;
}

TListing InfoOptions(const TArguments& a) {
  TListing how;
  for (const auto& option : a.Options) {
    if (option.first == "json") {
      RequireFlag(option);
      how.Json = true;
    } else if (option.first == "covers") {
      how.Covers = *option.second;
      if (how.Covers.empty() || !std::filesystem::is_directory(how.Covers))
        throw eUsage{"info: --covers " + how.Covers + ": not a folder"};
    } else {
      throw eUsage{"info: unknown option --" + option.first};
    }
  }
  return how;
}

int RunInfo(const std::vector<std::string>& args, TContext& c) {
  TArguments a = SplitArguments(args, 1, [](const std::string& name) { return name == "covers"; });
  const TListing how = InfoOptions(a);
  RequireFiles(a, "info");

  TOutput output(c.Out);
  TFileRun run = c.FileRun();
  // The files are read ahead on a few threads; records and errors come out
  // in the order of the files.
  TRecordReader reader(a.Files, c.Covers);
  while (std::optional<TRecordReader::TResult> read = reader.Next()) {
    ListFile(*read, how, output.Buffer(), run);
    output.EndRecord();
  }
  return StatusOf(run);
}

// --- set ---------------------------------------------------------------------

TTagField WritableField(const std::string& name) {
  std::optional<TTagField> field = TagFieldByName(name);
  if (!field) throw eUsage{"set: --" + name + " is not a writable field"};
  return *field;
}

void CheckPicture(const std::string& path) {
  if (!FileExists(path)) throw eUsage{"--CoverFile: " + path + ": not a readable picture file"};
  try {
    TFile probe(path, TFile::TMode::Read);
  } catch (const eFileError&) {
    throw eUsage{"--CoverFile: " + path + ": cannot be opened"};
  }
}

int RunSet(const std::vector<std::string>& args, TContext& c) {
  // Every option of set is a field and takes a value.
  TArguments a = SplitArguments(args, 1, [](const std::string& name) {
    WritableField(name);
    return true;
  });
  std::vector<TFieldAssignment> assignments;
  for (auto& [name, value] : a.Options) {
    TFieldAssignment assignment{WritableField(name), std::move(*value)};
    if (assignment.Field.Kind == TFieldKind::Cover && !assignment.Value.empty())
      CheckPicture(assignment.Value);
    assignments.push_back(std::move(assignment));
  }
  if (assignments.empty()) throw eUsage{"set needs at least one --FIELD VALUE"};
  RequireFiles(a, "set");

  TFileRun run = c.FileRun();
  TReplaceGroup group = WriteGroup(run);
  for (const std::string& file : a.Files) {
    group.CommitIfHolds(file);  // a file named twice is read as last written
    run.Run(file, [&] {
      TMp3 mp3(file, c.Covers);
      WriteFieldAssignments(mp3, assignments, &group);
    });
  }
  group.Commit();
  return StatusOf(run);
}

// --- remove ------------------------------------------------------------------

int RunRemove(const std::vector<std::string>& args, TContext& c) {
  TArguments a = SplitArguments(args, 1, [](const std::string&) { return false; });
  bool v1 = false, v2 = false;
  for (const auto& option : a.Options) {
    if (option.first == "id3v1") {
      v1 = true;
    } else if (option.first == "id3v2") {
      v2 = true;
    } else {
      throw eUsage{"remove: unknown option --" + option.first};
    }
    RequireFlag(option);
  }
  if (!v1 && !v2) v1 = v2 = true;
  RequireFiles(a, "remove");

  TFileRun run = c.FileRun();
  TReplaceGroup group = WriteGroup(run);
  for (const std::string& file : a.Files) {
    group.CommitIfHolds(file);
    run.Run(file, [&] {
      TMp3 mp3(file, c.Covers);
      RemoveTags(mp3, v1, v2, &group);
    });
  }
  group.Commit();
  return StatusOf(run);
}

// --- cover -------------------------------------------------------------------

// Writes the picture's bytes to `to`: a new file, or a complete replacement
// of the file there (which must be writable), never a half-written one.
void SavePicture(const std::string& from, const std::string& to) {
  const std::string bytes = ReadWholeFile(from);
  if (!FileExists(to)) {
    WriteNewFile(to, bytes);
    return;
  }
  TFileStamp stamp = TFile(to, TFile::TMode::ReadWrite).Stamp();
  ReplaceFile(to, stamp, [&](TFile& out) { out.WriteAt(0, bytes); });
}

int RunCover(const std::vector<std::string>& args, TContext& c) {
  TArguments a = SplitArguments(args, 1, [](const std::string&) { return false; });
  if (!a.Options.empty()) throw eUsage{"cover: unknown option --" + a.Options.front().first};
  if (a.Files.size() != 2) throw eUsage{"cover needs FILE and OUT"};
  const std::string& file = a.Files[0];
  const std::string& target = a.Files[1];

  if (SameFile(file, target)) {
    ReportFailure(c.Err, target + ": is the MP3 file itself; choose another OUT");
    return kExitFailed;
  }
  TFileRun run = c.FileRun();
  run.Run(file, [&] {
    TMp3 mp3(file, c.Covers);
    if (!mp3.HasCover()) throw eFileError(file, "has no front cover");
    SavePicture(mp3.CoverFile(), target);
  });
  return StatusOf(run);
}

// --- rename ------------------------------------------------------------------

TRenameSettings RenameSettings(const TArguments& a) {
  TRenameSettings settings;
  bool masked = false;
  for (const auto& [name, value] : a.Options) {
    if (name == "mask") {
      settings.Mask = *value;
      masked = true;
    } else if (name == "track-format") {
      if (!IsTrackFormat(*value))
        throw eUsage{"rename: --track-format is one of X, XX, XXX or XXXX, not \"" + *value + "\""};
      settings.TrackFormat = *value;
    } else {
      settings.Replacement = *value;
    }
  }
  if (!masked) throw eUsage{"rename needs --mask MASK"};
  return settings;
}

int RunRename(const std::vector<std::string>& args, TContext& c) {
  TArguments a = SplitArguments(args, 1, [](const std::string& name) {
    if (name == "mask" || name == "track-format" || name == "replace") return true;
    throw eUsage{"rename: unknown option --" + name};
  });
  const TRenameSettings settings = RenameSettings(a);
  RequireFiles(a, "rename");

  TFileRun run = c.FileRun();
  for (const std::string& file : a.Files) {
    run.Run(file, [&] {
      TMp3 mp3(file, c.Covers);
      TRenameResult result = RenameMp3(mp3, settings);
      c.Out << result.OldPath << " -> " << result.NewPath << '\n';
    });
  }
  return StatusOf(run);
}

std::string RenameHelp() {
  std::string help =
      "Renames each file, in the order given, after its tags. The new name\n"
      "stays in the file's folder and ends in \".mp3\". In MASK these stand for\n"
      "the file's values:\n";
  for (const TMaskToken& token : MaskTokens)
    help += "  %" + std::string(1, token.Letter) + "  " + std::string(token.Meaning) + "\n";
  help +=
      "\"%\" before any other character stays as it is. --track-format pads and\n"
      "cuts the track to so many digits (default XX). The characters\n"
      "  " +
      std::string(InvalidFileNameChars) +
      "\n"
      "are replaced by TEXT (default: the empty text). A name that is taken gets\n"
      "\"(1)\", \"(2)\", ...; nothing is ever overwritten. A file that already has\n"
      "its new name keeps it, so a second run changes nothing. Prints\n"
      "\"OLD -> NEW\" for each file. A name that comes out empty, holds a control\n"
      "character (a line break in a tag, say), is longer than 255 bytes or is\n"
      "refused by the file system is reported and the file keeps its name. A\n"
      "symbolic link is renamed itself, in its own folder.\n";
  return help;
}

// --- The command table and the help --------------------------------------------

struct TCommand {
  std::string_view Name;
  std::string_view Synopsis;
  std::string (*Help)();  // lines without indentation
  int (*Run)(const std::vector<std::string>& args, TContext& c);
};

// `words` after `lead`, wrapped before column 80 with continuation lines
// indented by `indent` spaces.
std::string WrapWords(std::string lead, const std::vector<std::string_view>& words, size_t indent) {
  constexpr size_t kWidth = 80;
  std::string text = std::move(lead);
  size_t lineStart = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
  for (std::string_view word : words) {
    if (text.size() - lineStart + 1 + word.size() > kWidth - 6) {
      text += '\n';
      lineStart = text.size();
      text.append(indent, ' ');
    } else if (text.size() > lineStart) {
      text += ' ';
    }
    text += word;
  }
  return text + '\n';
}

std::string SetHelp() {
  std::vector<std::string_view> tag2, tag1;
  for (const TTagField& field : WritableTagFields()) {
    if (field.Kind == TFieldKind::Tag2) tag2.push_back(field.Name);
    if (field.Kind == TFieldKind::Tag1) tag1.push_back(field.Name);
  }
  return "Sets the given fields of each file and writes back only the tags they\n"
         "belong to: ID3v1 fields rewrite the ID3v1 tag, ID3v2 fields (and\n"
         "CoverFile) the ID3v2 tag. Everything else in the file stays as it is.\n"
         "An empty VALUE removes an ID3v2 field. --FIELD=VALUE also works.\n" +
         WrapWords("ID3v2 fields:", tag2, 2) + "  " + std::string(CoverFieldName) +
         " (a JPEG or PNG file for the front cover; empty removes it)\n" +
         WrapWords("ID3v1 fields:", tag1, 2) +
         "  (Genre is a name from the ID3v1 genre list, e.g. Rock)\n";
}

constexpr TCommand kCommands[] = {
    {"info", "info [--json] [--covers DIR] FILE...",
     [] {
       return std::string(
           "Prints the record of each file: its tag fields and audio properties.\n"
           "With --json, one JSON object per line with the keys in a fixed order;\n"
           "a file that cannot be read gives {\"FileName\": ..., \"error\": ...}.\n"
           "Bytes of a file name that are not UTF-8 show as U+FFFD in FileName;\n"
           "for such a name \"FileNameHex\" follows FileName with the name's exact\n"
           "bytes in hexadecimal (e.g. \"2f612eff2e6d7033\" for /a.<FF>.mp3).\n"

           "HasCover says whether the file has a front cover; no picture is\n"
           "written. With --covers DIR, each front cover is saved into the folder\n"
           "DIR, named after the MP3 file (\"song.mp3\" gives \"song.jpg\" or\n"
           "\"song.png\"; \"song (1).jpg\" when the name is taken: nothing is\n"
           "overwritten), and CoverFile names that file (empty without a cover);\n"
           "the key CoverFile appears only then.\n");
     },
     RunInfo},
    {"set", "set --FIELD VALUE [--FIELD VALUE...] FILE...", SetHelp, RunSet},
    {"remove", "remove [--id3v1] [--id3v2] FILE...",
     [] { return std::string("Removes the named tags; with neither option, both.\n"); }, RunRemove},
    {"cover", "cover FILE OUT",
     [] {
       return std::string(
           "Writes the front cover picture of FILE to OUT, byte for byte\n"
           "(OUT is replaced if it exists). Fails when FILE has no front cover.\n");
     },
     RunCover},
    {"rename", "rename --mask MASK [--track-format X|XX|XXX|XXXX] [--replace TEXT] FILE...",
     RenameHelp, RunRename},
};

std::string Indented(std::string_view text, size_t indent) {
  std::string out;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    out.append(indent, ' ');
    out.append(text.substr(start, end - start));
    out += '\n';
    start = end + 1;
  }
  return out;
}

std::string Usage() {
  std::string text =
      "Usage: lorvane-tag COMMAND [OPTIONS] FILE...\n"
      "\n"
      "Reads and writes the ID3v1 and ID3v2 tags of MP3 files.\n"
      "\n"
      "Commands:\n";
  for (const TCommand& command : kCommands) {
    text += Indented(command.Synopsis, 2);
    text += Indented(command.Help(), 6);
    text += '\n';
  }
  text +=
      "Options:\n"
      "  --help      Shows this text.\n"
      "  --version   Shows the program's version.\n"
      "  --          Ends the options; every later argument is a FILE.\n"
      "\n"
      "Texts are read and written as UTF-8. Messages go to standard error and name\n"
      "the file and the reason.\n"
      "\n"
      "Exit status: 0 when every file succeeded, 1 when any file failed, 2 for a\n"
      "usage error (nothing is touched then).\n";
  return text;
}

const TCommand& CommandNamed(const std::string& name) {
  for (const TCommand& command : kCommands)
    if (command.Name == name) return command;
  throw eUsage{"unknown command \"" + name + "\""};
}

bool IsHelp(const std::string& a) {
  return a == "--help" || a == "-h";
}

}  // namespace

int RunTagTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << Usage();
    return kExitUsage;
  }
  const std::string& command = args.front();
  if (IsHelp(command) || (args.size() > 1 && IsHelp(args[1]))) {
    out << Usage();
    return kExitOk;
  }
  if (command == "--version") {
    out << "lorvane-tag " LORVANE_VERSION "\n";
    return kExitOk;
  }

  TTempFolder covers;
  TContext context{out, err, covers};
  try {
    return CommandNamed(command).Run(args, context);
  } catch (const eUsage& e) {
    err << "lorvane-tag: " << e.Message << "\nTry \"lorvane-tag --help\".\n";
    return kExitUsage;
  } catch (const std::exception& e) {
    // Failures of single files are reported where they happen; this is
    // what stops the whole command (out of memory, say).
    ReportFailure(err, e.what());
    return kExitFailed;
  }
}
