#pragma once
// What the fuzz targets share: the check that stops a run with a message, and
// a scratch folder for the targets that need a real file.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "util/FileIO.h"

// A broken promise of the code under test: libFuzzer keeps the input that
// led here as a crash.
#define FUZZ_CHECK(condition, what)                                                    \
  do {                                                                                 \
    if (!(condition)) {                                                                \
      std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", __FILE__, __LINE__, what, \
                   #condition);                                                        \
      std::abort();                                                                    \
    }                                                                                  \
  } while (false)

namespace fuzz {

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// One folder per process for the file under test and the extracted covers.
inline TTempFolder& Scratch() {
  static TTempFolder folder;
  return folder;
}

inline void PutFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::abort();
  }
}

inline std::string GetFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file under test, holding `bytes`.
inline std::string InputFile(std::string_view bytes) {
  const std::string path = Scratch().Path() + "input.mp3";
  PutFile(path, bytes);
  return path;
}

}  // namespace fuzz
