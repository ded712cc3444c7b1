// Fuzz target: importing a playlist from arbitrary bytes, and exporting what
// was read. Paths are never empty, UTF-8 unless a file of that name exists,
// and entries do not overlap: what the import gives grows no faster than the
// file.

#include "FuzzSupport.h"
#include "util/Playlist.h"
#include "util/TextCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::AsText(data, size);
  const std::vector<std::string> paths =
      ParseM3U(bytes, [](const std::string& name) { return name.size() % 2 == 0; });
  size_t total = 0;
  std::vector<TPlaylistEntry> entries;
  for (const std::string& path : paths) {
    FUZZ_CHECK(!path.empty(), "paths are not empty");
    total += path.size();
    entries.push_back({static_cast<int64_t>(path.size()), path.substr(0, 3), path, path});
  }
  // Decoding turns a byte into at most three (0x80 is "€" in code page 936).
  FUZZ_CHECK(total <= 3 * size, "entries do not overlap");

  for (const std::string& path : ParseM3U(bytes))
    FUZZ_CHECK(IsValidUtf8(path), "a path not known as it is comes out as UTF-8");
  // Relative paths resolved against a folder: each at most the folder longer.
  const std::string folder = "/music/lists";
  size_t resolved = 0;
  const std::vector<std::string> inFolder = ParseM3U(bytes, nullptr, folder);
  for (const std::string& path : inFolder) resolved += path.size();
  FUZZ_CHECK(resolved <= 3 * size + inFolder.size() * (folder.size() + 1),
             "resolved entries do not overlap");

  const std::string text = BuildM3U(entries);
  FUZZ_CHECK(text.starts_with("#EXTM3U\r\n") && text.ends_with("\r\n"), "export's frame");
  return 0;
}
