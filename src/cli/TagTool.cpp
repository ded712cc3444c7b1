#include "cli/TagTool.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "model/Mp3Classes.h"
#include "model/TagFields.h"
#include "util/FileIO.h"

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

constexpr std::string_view kUsage =
    "Usage: lorvane-tag COMMAND [OPTIONS] FILE...\n"
    "\n"
    "Reads and writes the ID3v1 and ID3v2 tags of MP3 files.\n"
    "\n"
    "Commands:\n"
    "  info [--json] FILE...\n"
    "      Prints the record of each file: its tag fields and audio properties.\n"
    "      With --json, one JSON object per line with the keys in a fixed order;\n"
    "      a file that cannot be read gives {\"FileName\": ..., \"error\": ...}.\n"
    "      With --json, CoverFile names a temporary copy of the front cover that\n"
    "      is removed before the command ends; without it, CoverFile only says\n"
    "      that there is a cover. Use the cover command to keep a picture.\n"
    "\n"
    "  set --FIELD VALUE [--FIELD VALUE...] FILE...\n"
    "      Sets the given fields of each file and writes back only the tags they\n"
    "      belong to: ID3v1 fields rewrite the ID3v1 tag, ID3v2 fields (and\n"
    "      CoverFile) the ID3v2 tag. Everything else in the file stays as it is.\n"
    "      An empty VALUE removes an ID3v2 field. --FIELD=VALUE also works.\n"
    "      ID3v2 fields: Title2 Artist2 Album2 Track2 Genre2 Year2 Publisher2\n"
    "        Copyright2 OriginalArtist2 OriginalLyricist2 Lyricist2 Composer2\n"
    "        Conductor2 Band2 Encoder2 RadioStationName2 FileOwner2\n"
    "        ArtistWebpage2 FileWebpage2 SourceWebpage2 RadioStationWebpage2\n"
    "        CommercialInfo2 CopyrightInfo2 Lyric2 Comment2\n"
    "        CoverFile (a JPEG or PNG file for the front cover; empty removes it)\n"
    "      ID3v1 fields: Title Artist Album Year Comment Genre\n"
    "        (Genre is a name from the ID3v1 genre list, e.g. Rock)\n"
    "\n"
    "  remove [--id3v1] [--id3v2] FILE...\n"
    "      Removes the named tags; with neither option, both.\n"
    "\n"
    "  cover FILE OUT\n"
    "      Writes the front cover picture of FILE to OUT, byte for byte\n"
    "      (OUT is replaced if it exists). Fails when FILE has no front cover.\n"
    "\n"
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

// Writes one record as a JSON object on one line.
class TJsonRecord {
 public:
  explicit TJsonRecord(std::string& out) : FOut(out) { FOut += '{'; }
  void End() { FOut += "}\n"; }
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
// left out). With extractCover the cover is extracted, since CoverFile then
// names its file; the readable listing only says that there is one, so that
// listing a library writes no pictures.
template <typename TWriter>
void WriteRecord(const TMp3& mp3, TWriter& w, bool extractCover) {
  w.Text("FileName", mp3.FileName());
  w.Number("FileSize", mp3.FileSize());
  for (const TFrameInfo& info : FrameTable) w.Text(info.Name, mp3.Field(info.Field));
  if (extractCover || !mp3.HasCover())
    w.Text("CoverFile", mp3.CoverFile());
  else
    w.Text("CoverFile", "(embedded front cover; lorvane-tag cover FILE OUT saves it)");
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

// The message of an exception escaping a file's operation.
// The message of a failure with `file`: file errors name their file already,
// other failures get it put in front.
std::string Reason(const std::string& file, const std::exception& e) {
  if (dynamic_cast<const eFileError*>(&e)) return e.what();
  return file + ": " + e.what();
}

void ReportFailure(std::ostream& err, std::string_view message) {
  err << "lorvane-tag: " << message << '\n';
}

// --- info --------------------------------------------------------------------

int RunInfo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            TTempFolder& covers) {
  TArguments a = SplitArguments(args, 1, [](const std::string&) { return false; });
  bool json = false;
  for (const auto& option : a.Options) {
    if (option.first != "json") throw eUsage{"info: unknown option --" + option.first};
    RequireFlag(option);
    json = true;
  }
  RequireFiles(a, "info");

  TOutput output(out);
  int status = kExitOk;
  for (const std::string& file : a.Files) {
    std::string& buf = output.Buffer();
    const size_t mark = buf.size();
    std::string coverPath;
    try {
      TMp3 mp3(file, covers);
      if (json) {
        TJsonRecord w(buf);
        WriteRecord(mp3, w, true);
        if (mp3.HasCover()) coverPath = mp3.CoverFile();
      } else {
        TTextRecord w(buf);
        WriteRecord(mp3, w, false);
      }
    } catch (const std::exception& e) {
      buf.resize(mark);  // drop a record cut short by the failure
      std::string reason = Reason(file, e);
      if (json) {
        TJsonRecord w(buf);
        w.Text("FileName", file);
        w.Text("error", reason);
        w.End();
      } else {
        TTextRecord w(buf);
        w.Text("FileName", file);
        w.Text("error", reason);
        w.End();
      }
      ReportFailure(err, reason);
      status = kExitFailed;
    }
    // The extracted picture is of no use once its record is printed (it would
    // be removed when the command ends anyway); removing it now keeps a run
    // over a large library from filling the temporary folder.
    if (!coverPath.empty() && coverPath.starts_with(covers.Path())) std::remove(coverPath.c_str());
    output.EndRecord();
  }
  return status;
}

// --- set ---------------------------------------------------------------------

enum class TFieldKind { Tag1, Tag2, Cover };

struct TTag1Setter {
  std::string_view Name;
  void (TMp3::*Set)(std::string);
};

constexpr TTag1Setter kTag1Setters[] = {
    {"Title", &TMp3::SetTitle}, {"Artist", &TMp3::SetArtist},   {"Album", &TMp3::SetAlbum},
    {"Year", &TMp3::SetYear},   {"Comment", &TMp3::SetComment}, {"Genre", &TMp3::SetGenre},
};

// One field assignment from the command line.
struct TAssignment {
  TFieldKind Kind;
  std::string Name;
  std::string Value;
  TTag2Field Field = TTag2Field::Title2;      // Kind == Tag2
  void (TMp3::*Set1)(std::string) = nullptr;  // Kind == Tag1
};

std::optional<TAssignment> AssignmentFor(const std::string& name) {
  TAssignment a{};
  a.Name = name;
  if (auto field = Tag2FieldByName(name)) {
    a.Kind = TFieldKind::Tag2;
    a.Field = *field;
    return a;
  }
  if (name == "CoverFile") {
    a.Kind = TFieldKind::Cover;
    return a;
  }
  for (const TTag1Setter& s : kTag1Setters) {
    if (s.Name == name) {
      a.Kind = TFieldKind::Tag1;
      a.Set1 = s.Set;
      return a;
    }
  }
  return std::nullopt;
}

void CheckPicture(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    throw eUsage{"--CoverFile: " + path + ": not a readable picture file"};
  std::ifstream in(path, std::ios::binary);
  if (!in) throw eUsage{"--CoverFile: " + path + ": cannot be opened"};
}

int RunSet(const std::vector<std::string>& args, std::ostream& err, TTempFolder& covers) {
  // Every option of set is a field and takes a value.
  TArguments a = SplitArguments(args, 1, [](const std::string& name) {
    if (!AssignmentFor(name)) throw eUsage{"set: --" + name + " is not a writable field"};
    return true;
  });
  std::vector<TAssignment> assignments;
  bool writeV1 = false, writeV2 = false;
  for (auto& [name, value] : a.Options) {
    std::optional<TAssignment> assignment = AssignmentFor(name);
    if (!assignment) throw eUsage{"set: --" + name + " is not a writable field"};
    assignment->Value = std::move(*value);
    if (assignment->Kind == TFieldKind::Cover && !assignment->Value.empty())
      CheckPicture(assignment->Value);
    (assignment->Kind == TFieldKind::Tag1 ? writeV1 : writeV2) = true;
    assignments.push_back(std::move(*assignment));
  }
  if (assignments.empty()) throw eUsage{"set needs at least one --FIELD VALUE"};
  RequireFiles(a, "set");

  int status = kExitOk;
  for (const std::string& file : a.Files) {
    try {
      TMp3 mp3(file, covers);
      for (const TAssignment& s : assignments) {
        switch (s.Kind) {
          case TFieldKind::Tag1:
            (mp3.*s.Set1)(s.Value);
            break;
          case TFieldKind::Tag2:
            mp3.SetField(s.Field, s.Value);
            break;
          case TFieldKind::Cover:
            mp3.SetCoverFile(s.Value);
            break;
        }
      }
      if (writeV1) mp3.WriteID3v1();
      if (writeV2) mp3.WriteID3v2();
    } catch (const std::exception& e) {
      ReportFailure(err, Reason(file, e));
      status = kExitFailed;
    }
  }
  return status;
}

// --- remove ------------------------------------------------------------------

int RunRemove(const std::vector<std::string>& args, std::ostream& err, TTempFolder& covers) {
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

  int status = kExitOk;
  for (const std::string& file : a.Files) {
    try {
      TMp3 mp3(file, covers);
      if (v1 && mp3.HasID3v1()) mp3.RemoveID3v1();
      if (v2 && mp3.HasID3v2()) mp3.RemoveID3v2();
    } catch (const std::exception& e) {
      ReportFailure(err, Reason(file, e));
      status = kExitFailed;
    }
  }
  return status;
}

// --- cover -------------------------------------------------------------------

void CopyPicture(const std::string& from, const std::string& to) {
  const std::string bytes = ReadWholeFile(from);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  if (!out) throw eFileError(to, SystemReason("cannot create the file", errno));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw eFileError(to, SystemReason("cannot write the file", errno));
}

int RunCover(const std::vector<std::string>& args, std::ostream& err, TTempFolder& covers) {
  TArguments a = SplitArguments(args, 1, [](const std::string&) { return false; });
  if (!a.Options.empty()) throw eUsage{"cover: unknown option --" + a.Options.front().first};
  if (a.Files.size() != 2) throw eUsage{"cover needs FILE and OUT"};
  const std::string& file = a.Files[0];
  const std::string& target = a.Files[1];

  std::error_code ec;
  if (std::filesystem::equivalent(file, target, ec)) {
    ReportFailure(err, target + ": is the MP3 file itself; choose another OUT");
    return kExitFailed;
  }
  try {
    TMp3 mp3(file, covers);
    if (!mp3.HasCover()) {
      ReportFailure(err, file + ": has no front cover");
      return kExitFailed;
    }
    CopyPicture(mp3.CoverFile(), target);
  } catch (const std::exception& e) {
    ReportFailure(err, Reason(file, e));
    return kExitFailed;
  }
  return kExitOk;
}

bool IsHelp(const std::string& a) {
  return a == "--help" || a == "-h";
}

}  // namespace

int RunTagTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << kUsage;
    return kExitUsage;
  }
  const std::string& command = args.front();
  if (IsHelp(command)) {
    out << kUsage;
    return kExitOk;
  }
  if (command == "--version") {
    out << "lorvane-tag " LORVANE_VERSION "\n";
    return kExitOk;
  }
  if (args.size() > 1 && IsHelp(args[1])) {
    out << kUsage;
    return kExitOk;
  }

  // Pictures extracted during the run live here and are removed with it.
  TTempFolder covers;
  try {
    if (command == "info") return RunInfo(args, out, err, covers);
    if (command == "set") return RunSet(args, err, covers);
    if (command == "remove") return RunRemove(args, err, covers);
    if (command == "cover") return RunCover(args, err, covers);
    throw eUsage{"unknown command \"" + command + "\""};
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
