#pragma once
// The commands of lorvane-tag: what each of them works with, and the entry
// points of each command's own unit, which the command table in TagTool.cpp
// names. A new command is a unit of its own, its two entry points declared
// here, and one row of that table.

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "util/FileIO.h"
#include "workflow/FileRun.h"
#include "workflow/RecordRun.h"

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
  TTempFolder& Covers;    // pictures extracted during the run; removed with it
  bool Progress = false;  // keep a progress line on Err (it is a terminal)

  // Work over files whose failures are reported on Err as they happen.
  TFileRun FileRun();
};

// The files such work writes anew are flushed to disk together, a group at a
// time; a file whose rename fails is a failure of the work.
TReplaceGroup WriteGroup(TFileRun& run);

// What a command hears of each file, besides what goes to Err.
using TFileHeard = std::function<void(const TFileOutcome& outcome, const TMp3* record)>;

// Runs `work` over the files in the order given, their records read ahead
// (for a command that writes, each checked unchanged before its use),
// through the run the window uses too (TRecordRun): a file that fails does
// not stop the others, and files written anew are flushed to disk together,
// a group at a time. Each failure goes to Err as it happens
// ("lorvane-tag: MESSAGE"), each note as "lorvane-tag: note: MESSAGE"; with
// Progress, a line "N/M files" is kept up to date on Err. At the end, when
// more than one file was given and any failed or got a note, a summary line
// for each. `heard`, when given, hears each file's outcome as it comes.
TRunReport RunOverFiles(TContext& c, const std::vector<std::string>& files,
                        TReadAheadRecords::TUse use, const TRecordRun::TWork& work,
                        const TFileHeard& heard = {});

// kExitFailed when a file of the run failed, else kExitOk (a note is no failure).
int StatusOf(const TRunReport& report);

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
int RunBatch(const std::vector<std::string>& args, TContext& c);
std::string BatchHelp();
// Exit status 3 of repair: values were left for review.
inline constexpr int kExitReview = 3;
int RunRepair(const std::vector<std::string>& args, TContext& c);
std::string RepairHelp();
