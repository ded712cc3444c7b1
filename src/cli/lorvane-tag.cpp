#include <unistd.h>

#include <iostream>

#include "cli/TagTool.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // A run over many files shows its progress when someone watches it.
  return RunTagTool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr,
                    ::isatty(STDERR_FILENO) == 1);
}
