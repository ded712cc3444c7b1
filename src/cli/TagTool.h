#pragma once
// lorvane-tag: the command line over the MP3 file model, for scripts, tests
// and benchmarks.

#include <ostream>
#include <string>
#include <vector>

// Runs the command with its arguments (without the program's name); writes
// results to out and messages to err; returns the exit status. With
// `progress`, a run over files keeps a line "N/M files" up to date on err
// (for a terminal).
int RunTagTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               bool progress = false);
