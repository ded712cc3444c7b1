/*
 * Splits a command's arguments into options and files and checks them, throwing eUsage with a
 * message that names the command or option at fault. SplitArguments runs first. The other helpers
 * are called by each command on its result, so a bad option, a missing value or an unusable cover
 * file ends the command with a usage message.
 */
#include "cli/Arguments.h"

#include "util/FileIO.h"

TArguments SplitArguments(const std::vector<std::string>& args, size_t first,
                          const std::function<bool(const std::string& name)>& takesValue) {
  TArguments result;
  bool optionsEnded = false;
  for (size_t i = first; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An empty argument, a lone "-" and anything not starting with "--" is a file, as is
    // everything after "--". In ["--Title", "x", "a.mp3"], "--Title" takes "x" and a.mp3 is the
    // one file.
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
    // This splits at the first '=', so "--Title=a=b" gives the name Title and the value "a=b".
    // takesValue is not asked here, so a flag given this way is left for RequireFlag to reject.
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    } else if (takesValue(name)) {
      // A valued option that comes last throws here, instead of reading past the end.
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

void RequireFlag(const TOption& option) {
  if (option.second) throw eUsage{"--" + option.first + " takes no value"};
}

TTagField WritableField(std::string_view command, const std::string& name) {
  std::optional<TTagField> field = TagFieldByName(name);
  if (!field) throw eUsage{std::string(command) + ": --" + name + " is not a writable field"};
  return *field;
}

// A missing path and a path that cannot be opened for reading both become usage errors. The probe
// TFile is dropped at once.
void CheckPictureFile(const std::string& path) {
  if (!FileExists(path)) throw eUsage{"--CoverFile: " + path + ": not a readable picture file"};
  try {
    TFile probe(path, TFile::TMode::Read);
  } catch (const eFileError&) {
    throw eUsage{"--CoverFile: " + path + ": cannot be opened"};
  }
}
