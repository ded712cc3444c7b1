#include "util/Playlist.h"

#include <algorithm>
#include <filesystem>

#include "util/FileIO.h"
#include "util/FileUtils.h"
#include "util/TextCodec.h"
#include "util/TextUtils.h"

namespace {

constexpr std::string_view kHeader = "#EXTM3U";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kFileScheme = "file://";
constexpr std::string_view kExtInf = "#EXTINF:";
constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kNameBytes = 30;

// A tag value as one line: a line break inside it would split the entry and
// make its path line unreadable, so control characters become spaces.
std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return line;
}

// Lines as a text reader sees them: CR LF, LF and CR each end a line; a line
// end at the very end does not start another (empty) line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

std::string_view WithoutByteOrderMark(std::string_view bytes) {
  return bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark
             ? bytes.substr(kByteOrderMark.size())
             : bytes;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The local path of a "file://" address: the host part ("" or "localhost")
// dropped and "%xx" decoded ("%00" kept as it is). An address of another host is kept as it is.
std::string FileUrlPath(const std::string& url) {
  std::string_view rest = std::string_view(url).substr(kFileScheme.size());
  const size_t slash = rest.find('/');
  const std::string_view host = rest.substr(0, slash);
  if (slash == std::string_view::npos || !(host.empty() || host == "localhost")) return url;
  rest.remove_prefix(slash);
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    const int high = i + 2 < rest.size() && rest[i] == '%' ? HexValue(rest[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(rest[i + 2]) : -1;
    if (low >= 0 && high * 16 + low != 0) {  // a zero byte would end the name
      path += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

bool IsDrivePath(std::string_view path) {
  return path.size() >= 3 &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
         path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

// Whether a path is to be resolved against the playlist's folder: not
// absolute, no Windows drive path and no web address.
bool IsRelative(std::string_view path) {
  return !path.empty() && path.front() != '/' && !IsDrivePath(path) && !IsWebAddress(path);
}

// The path with "\" taken for "/", as playlists made on Windows write it. In
// a name that is not UTF-8 (GBK from such a playlist) the second byte of a
// double-byte character may be "\" too, and stays.
std::string WithSlashes(std::string path) {
  const bool utf8 = IsValidUtf8(path);
  for (size_t i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    if (!utf8 && byte >= 0x81 && byte <= 0xFE && i + 1 < path.size())
      ++i;  // a double-byte character
    else if (path[i] == '\\')
      path[i] = '/';
  }
  return path;
}

// A relative path of a playlist in `folder`, made absolute.
std::string Resolve(const std::string& folder, std::string path,
                    const std::function<bool(const std::string&)>& existsAsIs) {
  auto joined = [&] {
    const std::string base = folder.back() == '/' ? folder : folder + "/";
    return std::filesystem::path(base + path).lexically_normal().native();
  };
  if (path.find('\\') != std::string::npos && !(existsAsIs && existsAsIs(joined())))
    path = WithSlashes(std::move(path));
  return joined();
}

// Whether a file has the name `path` as it stands, a relative one looked
// for in the playlist's folder (none without a folder).
bool ExistsAsIs(const std::string& path, const std::string& folder,
                const std::function<bool(const std::string&)>& existsAsIs) {
  if (!existsAsIs) return false;
  if (!IsRelative(path)) return existsAsIs(path);
  return !folder.empty() && existsAsIs(Resolve(folder, path, existsAsIs));
}

// The path of an entry from the text between its "#EXTINF:" line and the
// next entry: trimmed and passed through HtmlToText, unless a file has the
// name as it stands (a name with "<b>" or "&gt;" in it); a "file://" address
// gives the bytes of its local path. A name that is not UTF-8 is decoded as
// GBK, once, unless a file has it as it stands.
std::string EntryPath(std::string_view raw, const std::string& folder,
                      const std::function<bool(const std::string&)>& existsAsIs) {
  const std::string trimmed(TrimControl(raw));
  if (trimmed.find_first_of("<&") != std::string::npos && ExistsAsIs(trimmed, folder, existsAsIs))
    return trimmed;
  std::string path = HtmlToText(trimmed);
  if (path.starts_with(kFileScheme)) path = FileUrlPath(path);
  if (!IsValidUtf8(path) && !ExistsAsIs(path, folder, existsAsIs)) path = DecodeGbkOrLatin1(path);
  return path;
}

}  // namespace

bool HasM3UHeader(std::string_view bytes) {
  bytes = WithoutByteOrderMark(bytes.substr(0, bytes.find('\0')));
  const std::vector<std::string_view> lines = SplitLines(bytes.substr(0, kHeader.size() + 2));
  return !lines.empty() && lines.front() == kHeader;
}

bool IsWebAddress(std::string_view path) {
  const size_t colon = path.find("://");
  if (colon == std::string_view::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    const char c = path[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
      return false;
  }
  return true;
}

std::string ExtInfLine(const TPlaylistEntry& entry) {
  std::string line(kExtInf);
  line += std::to_string(entry.Duration);
  line += ',';
  if (!entry.Artist.empty() || !entry.Title.empty()) {
    line += OneLine(entry.Artist);
    line += " - ";
    line += OneLine(entry.Title);
  } else {
    line += OneLine(CutUtf8(ExtractFileName(entry.Path), kNameBytes));
  }
  return line;
}

std::string BuildM3U(const std::vector<TPlaylistEntry>& entries) {
  std::string text(kHeader);
  text += kLineEnd;
  for (const TPlaylistEntry& entry : entries) {
    text += ExtInfLine(entry);
    text += kLineEnd;
    text += entry.Path;
    text += kLineEnd;
  }
  return text;
}

std::vector<std::string> ParseM3U(std::string_view bytes,
                                  const std::function<bool(const std::string&)>& existsAsIs,
                                  const std::string& folder) {
  // The markers are ASCII, and no byte of a GBK character is a line end, "<",
  // ">" or "&": the entries are found in the raw bytes, and each path is
  // decoded on its own, so that one name in another encoding spoils no other.
  bytes = WithoutByteOrderMark(bytes.substr(0, bytes.find('\0')));
  const std::vector<std::string_view> lines = SplitLines(bytes);
  if (lines.empty() || lines.front() != kHeader) return {};

  // One text in which every line ends in CR LF, whatever the file used.
  std::string joined;
  joined.reserve(bytes.size() + lines.size());
  for (std::string_view line : lines) {
    joined += line;
    joined += kLineEnd;
  }

  // Entries do not overlap: the search for the next "#EXTINF:" goes on after
  // the end of the current entry's path, so that an "#EXTINF:" inside a path
  // line (say "/#EXTINF:") opens no entry of its own. Every byte is looked at
  // a bounded number of times, whatever the playlist holds.
  const std::string entryEnd = std::string(kLineEnd) + std::string(kExtInf);
  const std::string_view text = joined;
  std::vector<std::string> paths;
  for (size_t pos = text.find(kExtInf); pos != std::string_view::npos;) {
    const size_t lineEnd = text.find(kLineEnd, pos + kExtInf.size());
    if (lineEnd == std::string_view::npos) break;
    const size_t pathStart = lineEnd + kLineEnd.size();
    size_t pathEnd = text.find(entryEnd, pathStart);
    if (pathEnd == std::string_view::npos) pathEnd = text.size();
    std::string path = EntryPath(text.substr(pathStart, pathEnd - pathStart), folder, existsAsIs);
    if (path.empty()) break;
    // A web address is handed on as it stands: opening it fails and names it.
    if (IsRelative(path)) {
      if (folder.empty()) break;
      path = Resolve(folder, std::move(path), existsAsIs);
    }
    paths.push_back(std::move(path));
    pos = text.find(kExtInf, pathEnd);
  }
  return paths;
}

std::vector<std::string> ParseM3UFile(const std::string& path, std::string_view bytes) {
  const size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  if (folder.empty()) folder = "/";
  return ParseM3U(
      bytes, [](const std::string& name) { return FileExists(name); }, folder);
}

std::vector<std::string> ReadM3UFile(const std::string& path) {
  return ParseM3UFile(path, ReadWholeFile(path));
}

void WriteM3UFile(const std::string& path, const std::vector<TPlaylistEntry>& entries) {
  // A line break would split the path line, and the entry would come back
  // as another path: such a list is refused before anything is written.
  for (const TPlaylistEntry& entry : entries)
    if (entry.Path.find_first_of("\r\n") != std::string::npos)
      throw eFileError(path,
                       "the path of \"" + OneLine(entry.Path) +
                           "\" holds a line break, which a playlist cannot hold; "
                           "no playlist was written",
                       TFileOp::Write, 0, TFileFault::PathHasLineBreak);
  WriteFileBytes(path, BuildM3U(entries));
}
