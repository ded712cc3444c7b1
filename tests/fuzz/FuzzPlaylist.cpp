// Fuzz target: importing a playlist from arbitrary bytes, and exporting what
// was read. Paths are never empty, UTF-8 unless a file of that very name
// exists, and entries do not overlap: what the import gives grows no faster
// than the file. A relative entry is resolved against the playlist's folder,
// and whether a file has a name is asked of that resolved name, never of a
// relative one (which the working folder would answer).

#include <set>

#include "FuzzSupport.h"
#include "util/Playlist.h"
#include "util/TextCodec.h"

namespace {

bool IsDrivePath(std::string_view path) {
  return path.size() >= 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') &&
         path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

}  // namespace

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

  // Names asked about are absolute, and a path that is not UTF-8 is a name
  // some file was said to have.
  std::set<std::string> existing;
  const auto exists = [&](const std::string& name) {
    FUZZ_CHECK(name.starts_with('/') || IsDrivePath(name) || IsWebAddress(name),
               "a relative name is looked for in the playlist's folder");
    if (name.size() % 2 != 0) return false;
    existing.insert(name);
    return true;
  };
  for (const std::string& path : ParseM3U(bytes, exists, folder))
    FUZZ_CHECK(IsValidUtf8(path) || existing.count(path) != 0,
               "a path that is not UTF-8 names a file that exists");

  const std::string text = BuildM3U(entries);
  FUZZ_CHECK(text.starts_with("#EXTM3U\r\n") && text.ends_with("\r\n"), "export's frame");
  return 0;
}
