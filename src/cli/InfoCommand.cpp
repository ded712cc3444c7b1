// lorvane-tag info: the record of each file, as readable text or as JSON, and
// the front covers saved into a folder on request.

#include <filesystem>
#include <optional>
#include <type_traits>

#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "model/Mp3Classes.h"
#include "model/TagFields.h"
#include "util/FileIO.h"
#include "util/JsonLines.h"
#include "workflow/BatchEditor.h"

namespace {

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
  if constexpr (std::is_same_v<TWriter, TJsonLineWriter>) {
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
    TJsonLineWriter w(buf);
    WriteRecord(mp3, w, cover);
  } else {
    TTextRecord w(buf);
    WriteRecord(mp3, w, cover);
  }
}

// The line that stands for a file that could not be read, into buf.
void ListFailure(const std::string& file, const std::string& reason, const TListing& how,
                 std::string& buf) {
  if (how.Json) {
    TJsonLineWriter w(buf);
    w.FileName(file);
    w.Text("error", reason);
    w.End();
  } else {
    TTextRecord w(buf);
    w.FileName(file);
    w.Text("error", reason);
    w.End();
  }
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

}  // namespace

int RunInfo(const std::vector<std::string>& args, TContext& c) {
  TArguments a = SplitArguments(args, 1, [](const std::string& name) { return name == "covers"; });
  const TListing how = InfoOptions(a);
  RequireFiles(a, "info");

  TOutput output(c.Out);
  // Each record is listed once it is whole; a failure part way (a cover that
  // cannot be saved) lists the file's error instead.
  std::string record;
  const TRunReport report = RunOverFiles(
      c, a.Files, TReadAheadRecords::TUse::Reading,
      [&](TMp3& mp3, size_t, std::vector<TRunNote>&, TReplaceGroup&) {
        record.clear();
        ListRecord(mp3, how, record);
      },
      [&](const TFileOutcome& outcome, const TMp3*) {
        if (outcome.Kind == TFileOutcome::Failed)
          ListFailure(outcome.FileName, outcome.Message, how, output.Buffer());
        else
          output.Buffer() += record;
        output.EndRecord();
      });
  return StatusOf(report);
}

std::string InfoHelp() {
  return "Prints the record of each file: its tag fields and audio properties.\n"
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
         "the key CoverFile appears only then.\n";
}
