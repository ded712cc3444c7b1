// lorvane-tag batch: the batch editor of the window from the command line, with
// the values the window's batch page takes.

#include <charconv>

#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "model/Mp3Classes.h"
#include "workflow/BatchEditor.h"
#include "workflow/FileNameMask.h"

namespace {

// --track-from and --track-step must fall in this range, so both 0 and 10000 are rejected.
constexpr int64_t kLeastNumber = 1;  // the page's range for the first number and the step
constexpr int64_t kMostNumber = 9999;

// These two options take no value. The split callback returns false for them, so the argument
// after them stays a file.
bool IsFlag(const std::string& name) {
  return name == "remove-id3v1" || name == "remove-id3v2";
}

bool IsNumbering(const std::string& name) {
  return name == "track-from" || name == "track-step" || name == "track-format";
}

int64_t NumberOption(const std::string& name, const std::string& value) {
  int64_t number = 0;
  // from_chars must consume the whole value, so "12a", "+5", " 3" and "" fail. A number too large
  // for int64_t sets error and fails the same way.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size() || number < kLeastNumber ||
      number > kMostNumber)
    throw eUsage{"batch: --" + name + " is a whole number from 1 to 9999, not \"" + value + "\""};
  return number;
}

// One pass over the options, in order, fills the settings and notes which tags the given fields
// write. The conflicts between options are checked only after every option has been seen.
TBatchSettings BatchSettings(const TArguments& a) {
  TBatchSettings settings;
  bool fixedTrack = false, tag1Fields = false, tag2Fields = false;
  for (const auto& option : a.Options) {
    const std::string& name = option.first;
    if (IsFlag(name)) {
      RequireFlag(option);
      (name == "remove-id3v1" ? settings.RemoveID3v1 : settings.RemoveID3v2) = true;
      continue;
    }
    // Every option other than the two flags has a value here: either the callback returned true
    // for it, or it came as --NAME=VALUE.
    const std::string& value = *option.second;
    if (IsNumbering(name)) {
      // The first numbering option creates TrackNumbering and later ones fill the same one, so
      // --track-step 2 alone leaves From and Format at their defaults.
      TTrackNumbering& numbering =
          settings.TrackNumbering ? *settings.TrackNumbering : settings.TrackNumbering.emplace();
      if (name == "track-from") {
        numbering.From = NumberOption(name, value);
      } else if (name == "track-step") {
        numbering.Step = NumberOption(name, value);
      } else if (IsTrackFormat(value)) {
        numbering.Format = value;
      } else {
        throw eUsage{"batch: --track-format is one of X, XX, XXX or XXXX, not \"" + value + "\""};
      }
      // Numbering writes track numbers, so it counts as an ID3v2 field for the --remove-id3v2
      // check below.
      tag2Fields = true;
      continue;
    }
    // WritableField throws for an unknown name. This also catches a --NAME=VALUE option, which the
    // split callback never saw.
    TFieldAssignment assignment{WritableField("batch", name), value};
    // An empty --CoverFile removes the covers, so only a non-empty value is checked as a picture
    // file.
    if (assignment.Field.Kind == TFieldKind::Cover && !assignment.Value.empty())
      CheckPictureFile(assignment.Value);
    // A fixed --Track2 and numbering would both set the track; that pair is refused after the
    // loop.
    if (assignment.Field.Kind == TFieldKind::Tag2 && assignment.Field.Tag2 == TTag2Field::Track2)
      fixedTrack = true;
    (assignment.Field.Tag() == TTagKind::ID3v1 ? tag1Fields : tag2Fields) = true;
    settings.Fields.push_back(std::move(assignment));
  }
  // Because this is checked after the loop, the order of the options does not matter:
  // "--track-from 3 --Track2 5" and its reverse both fail.
  if (fixedTrack && settings.TrackNumbering)
    throw eUsage{
        "batch: --Track2 gives every file one track; --track-from, --track-step and "
        "--track-format number them: not both"};
  if (settings.RemoveID3v1 && tag1Fields)
    throw eUsage{"batch: --remove-id3v1 removes the ID3v1 tag; no ID3v1 field can be written"};
  if (settings.RemoveID3v2 && tag2Fields)
    throw eUsage{
        "batch: --remove-id3v2 removes the ID3v2 tag; no ID3v2 field, cover or track "
        "number can be written"};
  return settings;
}

}  // namespace

// For an unknown name the callback throws through WritableField before any value is taken. Every
// numbering option and field takes the next argument as its value.
int RunBatch(const std::vector<std::string>& args, TContext& c) {
  TArguments a = SplitArguments(args, 1, [](const std::string& name) {
    if (IsFlag(name)) return false;
    if (!IsNumbering(name)) WritableField("batch", name);
    return true;
  });
  // Settings are built and checked before RequireFiles. A conflict between options is therefore
  // reported even when no file is given.
  const TBatchSettings settings = BatchSettings(a);
  RequireFiles(a, "batch");

  // The files are read ahead for writing and handled in the order given. position is the file's
  // index among the FILEs, which the numbering counts from.
  return StatusOf(RunOverFiles(
      c, a.Files, TReadAheadRecords::TUse::Writing,
      [&](TMp3& mp3, size_t position, std::vector<TRunNote>& notes, TReplaceGroup& group) {
        // Whatever ApplyBatch adds to notes is reported as "note: ..." without failing the file.
        // group is the run's write group, which reports failed writes.
        ApplyBatch(mp3, settings, position, notes, &group);
      }));
}

std::string BatchHelp() {
  return "Does what the window's batch page does, for each file in the order\n"
         "given: the ID3v1 tag is written with the ID3v1 fields given and the\n"
         "file's own values for the others (or removed with --remove-id3v1),\n"
         "then the ID3v2 tag likewise (or removed with --remove-id3v2); both\n"
         "are written even when no field of theirs is given. The fields are\n"
         "those of set. In the value of --Title or --Title2, %F stands for the\n"
         "file's name without its extension; the value %f alone gives that name\n"
         "without the digits, blanks and marks at its start and end\n"
         "(\"01 - Hello.mp3\" gives \"Hello\"). In the value of --Lyric2, %F stands\n"
         "for the file's path without its extension, and the lyrics are read\n"
         "from the file so named (UTF-8 or GBK); a file without one keeps its\n"
         "lyrics, which is a note, not a failure. --CoverFile gives every file\n"
         "one front cover (empty removes the covers). --track-from N (default\n"
         "1), --track-step N (default 1) and --track-format X|XX|XXX|XXXX\n"
         "(default X: the least number of digits) number the files' tracks by\n"
         "their place among the FILEs: the first gets N. Notes go to standard\n"
         "error as \"lorvane-tag: note: ...\"; the exit status is that of set.\n"
         "Example: titles from the file names, tracks 01, 02, ..., lyrics from\n"
         "the .lrc files beside them:\n"
         "  lorvane-tag batch --Title2 %f --Title %f --track-format XX \\\n"
         "    --Lyric2 %F.lrc *.mp3\n";
}
