// lorvane-tag rename: renames each file after a mask of its tag fields.

#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "model/Mp3Classes.h"
#include "workflow/FileNameMask.h"
#include "workflow/FileRenamer.h"

namespace {

// The filter in RunRename has already thrown for any other name, so the last branch is --replace.
// When an option is given twice, the later value wins. --mask is the only option that must be
// given.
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

}  // namespace

int RunRename(const std::vector<std::string>& args, TContext& c) {
  TArguments a = SplitArguments(args, 1, [](const std::string& name) {
    // An unknown option throws here, while the arguments are split, before RenameSettings sees
    // them.
    if (name == "mask" || name == "track-format" || name == "replace") return true;
    throw eUsage{"rename: unknown option --" + name};
  });
  const TRenameSettings settings = RenameSettings(a);
  RequireFiles(a, "rename");

  // Each "OLD -> NEW" line goes straight to Out as the file is renamed, not through a TOutput
  // buffer. A file whose RenameMp3 throws prints no line; its failure goes to Err.
  return StatusOf(RunOverFiles(c, a.Files, TReadAheadRecords::TUse::Writing,
                               [&](TMp3& mp3, size_t, std::vector<TRunNote>&, TReplaceGroup&) {
                                 TRenameResult result = RenameMp3(mp3, settings);
                                 c.Out << result.OldPath << " -> " << result.NewPath << '\n';
                               }));
}

std::string RenameHelp() {
  std::string help =
      "Renames each file, in the order given, after its tags. The new name\n"
      "stays in the file's folder and ends in \".mp3\". In MASK these stand for\n"
      "the file's values:\n";
  // One help line for each mask token: a token with letter L and meaning M gives "  %L  M".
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
