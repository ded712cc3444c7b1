#pragma once
// lorvane-tag: the command line over the MP3 file model, for scripts, tests
// and benchmarks.

#include <ostream>
#include <string>
#include <vector>

// Runs the command with its arguments (without the program's name); writes
// results to out and messages to err; returns the exit status.
int RunTagTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
