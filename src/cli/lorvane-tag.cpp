#include <iostream>

#include "cli/TagTool.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  return RunTagTool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
