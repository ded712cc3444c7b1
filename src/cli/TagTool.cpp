/*
 * Turns the lorvane-tag command line into a call of one command. RunTagTool answers an empty
 * argument list, --help and --version itself; for anything else it looks the first argument up in
 * kCommands and calls that entry's Run with the whole argument list. The same table supplies the
 * synopses and help texts that Usage joins into the full help. eUsage becomes a message and
 * kExitUsage, and any other escaping exception becomes kExitFailed.
 */
#include "cli/TagTool.h"

#include <string_view>

#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "util/FileIO.h"

#ifndef LORVANE_VERSION
#define LORVANE_VERSION "unknown"
#endif

namespace {

// One command: its name on the command line, its synopsis for the help, and
// the entry points of its unit.
struct TCommand {
  std::string_view Name;
  std::string_view Synopsis;
  // Returns the command's help text; Usage indents it by six spaces under the synopsis.
  TCommandHelp Help;
  TCommandRun Run;
};

// The commands, in the order the help lists them.
// clang-format off
constexpr TCommand kCommands[] = {
    {"info",   "info [--json] [--covers DIR] FILE...",                                        InfoHelp,   RunInfo},
    {"set",    "set --FIELD VALUE [--FIELD VALUE...] FILE...",                                 SetHelp,    RunSet},
    {"remove", "remove [--id3v1] [--id3v2] FILE...",                                           RemoveHelp, RunRemove},
    {"cover",  "cover FILE OUT",                                                               CoverHelp,  RunCover},
    {"rename", "rename --mask MASK [--track-format X|XX|XXX|XXXX] [--replace TEXT] FILE...", RenameHelp, RunRename},
    {"batch",  "batch [--FIELD VALUE...] [--track-from N] [--track-step N]\n"
               "      [--track-format X|XX|XXX|XXXX] [--remove-id3v1] [--remove-id3v2] FILE...",  BatchHelp,  RunBatch},
    {"repair", "repair [--apply] [--accept high|medium] [--journal FILE] [--from ENC,...]\n"
               "       [--v1 keep|sync|remove] [--json] FILE|FOLDER...\n"
               "repair --undo JOURNAL",                                                         RepairHelp, RunRepair},
};
// clang-format on

constexpr std::string_view kUsageLine = "Usage: lorvane-tag COMMAND [OPTIONS] FILE...\n";

// Prefixes every line with `indent` spaces and ends each with '\n'. A trailing '\n' in the text
// adds no empty line: "a\nb\n" with indent 2 gives "  a\n  b\n". Empty text gives an empty string.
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
  std::string text(kUsageLine);
  text +=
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
      "usage error (nothing is touched then), 3 when repair left values for\n"
      "review.\n";
  return text;
}

// A linear search over the table. An unknown name throws eUsage, which RunTagTool reports with
// kExitUsage.
const TCommand& CommandNamed(const std::string& name) {
  for (const TCommand& command : kCommands)
    if (command.Name == name) return command;
  throw eUsage{"unknown command \"" + name + "\""};
}

bool IsHelp(const std::string& a) {
  return a == "--help" || a == "-h";
}

}  // namespace

int RunTagTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               bool progress) {
  if (args.empty()) {
    err << kUsageLine << "Try 'lorvane-tag --help'.\n";
    return kExitUsage;
  }
  const std::string& command = args.front();
  // Help is looked for in the first two arguments only, so "set --help" also prints the whole
  // usage text rather than one command's.
  if (IsHelp(command) || (args.size() > 1 && IsHelp(args[1]))) {
    out << Usage();
    return kExitOk;
  }
  // --version is recognised only as the first argument.
  if (command == "--version") {
    out << "lorvane-tag " LORVANE_VERSION "\n";
    return kExitOk;
  }

  // The folder is declared before the context that refers to it, and both outlive the command's
  // Run call. The context holds out, err and covers by reference.
  TTempFolder covers;
  TContext context{out, err, covers, progress};
  try {
    // args[0] stays the command name; the commands skip it themselves.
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
