// lorvane-tag remove: removes the ID3v1 tag, the ID3v2 tag, or both.

#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "model/Mp3Classes.h"
#include "workflow/TagWriter.h"

int RunRemove(const std::vector<std::string>& args, TContext& c) {
  // No option of remove takes a value, so the filter accepts none. RequireFlag then rejects a
  // value given to --id3v1 or --id3v2.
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
  // Naming neither option means both, so "remove a.mp3" removes both tags.
  if (!v1 && !v2) v1 = v2 = true;
  RequireFiles(a, "remove");

  // With Writing, each record is checked unchanged before RemoveTags rewrites it. Passing the
  // group lets the rewritten file be flushed together with the others.
  return StatusOf(RunOverFiles(c, a.Files, TReadAheadRecords::TUse::Writing,
                               [&](TMp3& mp3, size_t, std::vector<TRunNote>&,
                                   TReplaceGroup& group) { RemoveTags(mp3, v1, v2, &group); }));
}

std::string RemoveHelp() {
  return "Removes the named tags; with neither option, both.\n";
}
