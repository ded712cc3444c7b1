#include <unistd.h>

#include <iostream>

#include "cli/TagTool.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // A run reads each file's tags into buffers of up to a few hundred KiB (a
  // cover picture) and frees them again. By default the allocator hands such
  // blocks back to the system at once and takes fresh pages for the next
  // file, a page fault every 4 KiB; kept, they cost no more than the largest
  // file's tags.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
  std::ios::sync_with_stdio(false);
  // A run over many files shows its progress when someone watches it.
  return RunTagTool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr,
                    ::isatty(STDERR_FILENO) == 1);
}
