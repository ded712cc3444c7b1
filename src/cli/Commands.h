#pragma once
// The commands of lorvane-tag: what each of them works with, and the entry
// points of each command's own unit, which the command table in TagTool.cpp
// names. A new command is a unit of its own, its two entry points declared
// here, and one row of that table.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "util/FileIO.h"
#include "workflow/FileRun.h"

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;  // a mistake in the command line; nothing was touched

// A command's output, gathered and handed to the stream in large pieces, so
// that listing thousands of files costs no more than formatting them.
class TOutput {
 public:
  explicit TOutput(std::ostream& out);
  ~TOutput() { Flush(); }
  TOutput(const TOutput&) = delete;
  TOutput& operator=(const TOutput&) = delete;
  std::string& Buffer() { return FBuffer; }
  // After each record: hands the output on once enough has gathered.
  void EndRecord();
  void Flush();

 private:
  std::ostream& FOut;
  std::string FBuffer;
};

// Writes "lorvane-tag: MESSAGE" as a line of its own.
void ReportFailure(std::ostream& err, std::string_view message);

// What every command works with.
struct TContext {
  std::ostream& Out;
  std::ostream& Err;
  TTempFolder& Covers;  // pictures extracted during the run; removed with it

  // A run over files whose failures are reported on Err as they happen.
  TFileRun FileRun();
};

// The files that set and remove write are flushed to disk together, a group
// at a time, and are on disk when the command ends; a file whose flush or
// rename fails is a failure of the run.
TReplaceGroup WriteGroup(TFileRun& run);

// kExitFailed when a file of the run failed, else kExitOk.
int StatusOf(const TFileRun& run);

// A command's run: `args` is the whole command line after the program's name
// (args[0] is the command's name). Throws eUsage for a mistake in it, before
// any file is touched; returns the exit status.
using TCommandRun = int (*)(const std::vector<std::string>& args, TContext& c);
// A command's help: lines without indentation, each ending in "\n".
using TCommandHelp = std::string (*)();

int RunInfo(const std::vector<std::string>& args, TContext& c);
std::string InfoHelp();
int RunSet(const std::vector<std::string>& args, TContext& c);
std::string SetHelp();
int RunRemove(const std::vector<std::string>& args, TContext& c);
std::string RemoveHelp();
int RunCover(const std::vector<std::string>& args, TContext& c);
std::string CoverHelp();
int RunRename(const std::vector<std::string>& args, TContext& c);
std::string RenameHelp();
// Exit status 3 of repair: values were left for review.
inline constexpr int kExitReview = 3;
int RunRepair(const std::vector<std::string>& args, TContext& c);
std::string RepairHelp();
