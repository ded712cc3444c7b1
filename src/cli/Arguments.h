#pragma once
// The arguments of a lorvane-tag command: options and files, and the mistakes
// in them, which are reported before any file is touched.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workflow/TagWriter.h"

// A mistake in the command line.
struct eUsage {
  std::string Message;
};

// An option: its name without the leading "--", and its value when it has one.
using TOption = std::pair<std::string, std::optional<std::string>>;

// The arguments of one command: options (anything starting with "--" before a
// lone "--") and the files, each in the order given.
struct TArguments {
  std::vector<TOption> Options;
  std::vector<std::string> Files;
};

// Splits args[first...]. An option for which `takesValue` holds consumes the
// next argument unless it was given as --NAME=VALUE; `takesValue` may throw
// eUsage for an option the command does not know. Every argument that does
// not start with "--" is a file, and so is every argument after a lone "--".
// Throws eUsage when an option's value is missing.
TArguments SplitArguments(const std::vector<std::string>& args, size_t first,
                          const std::function<bool(const std::string& name)>& takesValue);

// Throws eUsage unless at least one file was given.
void RequireFiles(const TArguments& a, std::string_view command);
// Throws eUsage when an option that takes no value was given one (--id3v1=yes).
void RequireFlag(const TOption& option);

// The writable field an option names (--Title2, --CoverFile, --Genre, ...);
// eUsage naming `command` when there is none.
TTagField WritableField(std::string_view command, const std::string& name);
// Throws eUsage unless `path` is a file that can be opened (for --CoverFile).
void CheckPictureFile(const std::string& path);
