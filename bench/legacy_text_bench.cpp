// Micro benchmark of the legacy-text detection, run by hand (it asserts
// nothing): the engine as a repair's dry run calls it, beside the time
// `lorvane-tag info --json` takes to read the same files.
//
//   legacy_text_bench NAMES-FILE LORVANE-TAG [FILES]
//
// Makes FILES (default 2,000) MP3 files in a temporary folder, each with a
// title, artist and album from the labelled names (GBK, Big5, Shift-JIS,
// Latin-1, UTF-8, ...) in ISO-8859-1 frames and in ID3v1, ten files to a
// folder; times `info --json` over them (best of 5), and the engine over the
// same values (every file judged, every folder pooled, best of 5), and prints
// both and their ratio.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "LegacyBytes.h"
#include "util/LegacyText.h"

namespace {

using TClock = std::chrono::steady_clock;

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

struct TFile {
  std::vector<std::string> Values;  // title, artist, album
};

std::vector<TFile> ReadFiles(const char* path) {
  std::ifstream in(path);
  std::vector<TFile> files;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream s(line);
    for (std::string part; std::getline(s, part, '|');) f.push_back(Trim(part));
    if (f.size() != 4) continue;
    std::stringstream titles(f[3]);
    for (std::string t; std::getline(titles, t, ';');)
      files.push_back(
          {{LegacyBytesOf(f[0], Trim(t)), LegacyBytesOf(f[0], f[1]), LegacyBytesOf(f[0], f[2])}});
  }
  return files;
}

std::string Frame(const char* id, const std::string& raw) {
  const std::string body = std::string(1, '\0') + raw;
  std::string f = id;
  for (int shift = 24; shift >= 0; shift -= 8) f += static_cast<char>(body.size() >> shift);
  return f + std::string(2, '\0') + body;
}

std::string Mp3(const TFile& file) {
  const std::string frames =
      Frame("TIT2", file.Values[0]) + Frame("TPE1", file.Values[1]) + Frame("TALB", file.Values[2]);
  std::string tag = "ID3\x03";
  tag += std::string(2, '\0');
  const size_t n = frames.size();
  for (int shift = 21; shift >= 0; shift -= 7) tag += static_cast<char>((n >> shift) & 0x7F);
  std::string audio;
  for (int i = 0; i < 5; ++i) audio += std::string("\xFF\xFB\x90\x00", 4) + std::string(413, '\0');
  std::string v1 = "TAG";
  for (const std::string& v : file.Values) {
    std::string field = v.substr(0, 30);
    field.resize(30, '\0');
    v1 += field;
  }
  v1 += std::string(34, '\0') + "\xFF";
  return tag + frames + audio + v1;
}

template <class F>
double BestOf(int runs, F f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = TClock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(TClock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s NAMES-FILE LORVANE-TAG [FILES]\n", argv[0]);
    return 2;
  }
  const size_t count = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 2000;
  const std::vector<TFile> names = ReadFiles(argv[1]);
  std::vector<TFile> files;
  for (size_t i = 0; i < count; ++i) files.push_back(names[i % names.size()]);

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("lorvane-legacy-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string list;
  for (size_t i = 0; i < files.size(); ++i) {
    const auto path = dir / ("f" + std::to_string(i) + ".mp3");
    std::ofstream(path, std::ios::binary) << Mp3(files[i]);
    list += " " + path.string();
  }
  const std::string command = std::string(argv[2]) + " info --json" + list + " > /dev/null";
  const double info = BestOf(5, [&] {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "info failed\n");
  });
  std::filesystem::remove_all(dir);

  // The dry run's work: each file's values (ID3v2 and ID3v1 copies) judged,
  // ten files to an album folder pooled.
  size_t judged = 0;
  const double engine = BestOf(5, [&] {
    judged = 0;
    for (size_t start = 0; start < files.size(); start += 10) {
      std::vector<std::vector<TVerdict>> folder;
      for (size_t i = start; i < std::min(files.size(), start + 10); ++i) {
        std::vector<TLegacyValue> values;
        for (const std::string& v : files[i].Values) values.push_back({v, false});
        for (const std::string& v : files[i].Values)
          values.push_back({v.substr(0, 30), v.size() >= 30});
        folder.push_back(JudgeFileValues(values));
        judged += values.size();
      }
      PoolFolderVerdicts(folder);
    }
  });
  std::printf("files: %zu, values judged: %zu\n", files.size(), judged);
  std::printf("info --json: %.3f s\n", info);
  std::printf("detection:   %.3f s (%.1f us a value)\n", engine, 1e6 * engine / judged);
  std::printf("dry run / info: %.2f (info plus detection, over info)\n", (info + engine) / info);
  return 0;
}
