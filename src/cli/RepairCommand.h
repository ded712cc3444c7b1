#pragma once
// lorvane-tag repair: finds legacy text in the tags of MP3 files, shows what
// it would make of it, and with --apply rewrites it as Unicode, keeping a
// journal from which `repair --undo JOURNAL` gives the files back.

#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view RepairSynopsis =
    "repair [--apply] [--accept high|medium] [--journal FILE] [--from ENC,...]\n"
    "       [--v1 keep|sync|remove] [--json] FILE|FOLDER...\n"
    "repair --undo JOURNAL";

// The command's help, lines without indentation.
std::string RepairHelp();

// A mistake in the command line; nothing was touched.
class eRepairUsage : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Runs the command; args[0] is "repair". Results go to out, messages naming
// the file and the reason to err. Returns the exit status: 0 done (or
// nothing to do), 1 a file failed, 3 values were left for review. Throws
// eRepairUsage.
int RunRepair(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
