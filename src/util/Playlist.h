#pragma once
// Extended M3U playlists, as the file list exports and imports them.
//
// Written form: UTF-8 without byte-order mark, every line (the last included)
// ending in CR LF. Line 1 is "#EXTM3U"; then two lines per entry:
//   #EXTINF:<seconds>,<artist> - <title>     (when artist or title is set)
//   #EXTINF:<seconds>,<file name>            (when both are empty; the name
//                                             with extension, cut to at most
//                                             30 bytes on a character boundary)
//   <full path>
//
// Read form: each path is UTF-8 when its bytes are valid UTF-8; otherwise it
// is taken as it stands when a file of that very name exists (a name that is
// not UTF-8, exported as it is), else decoded as GBK. CR LF, LF and
// CR all end lines; a NUL byte ends the text. The first line must be exactly
// "#EXTM3U", after a UTF-8 byte-order mark if there is one (a different case
// or a trailing blank make the file import nothing). Each "#EXTINF:" opens an
// entry whose path is the text from the next line up to the line break before
// the following line that starts with "#EXTINF:", trimmed and passed through
// HtmlToText (unless a file has the trimmed name as it stands). The next entry
// is looked for after that path, so entries never overlap. Then:
//   - "file://" addresses are local paths ("%20" and the like decoded);
//   - another web address ("http://...") is taken as it stands, so that
//     opening it fails and names it (IsWebAddress tells such paths);
//   - a relative path is resolved against the playlist's own folder ("../"
//     and "./" resolved by name; "\" taken for "/" when the name with "\"
//     does not exist, as playlists made on Windows write it);
//   - a path that is still not absolute (a Windows drive path) is taken as it
//     stands, so that opening it fails and names it;
//   - an entry without a path ends the reading.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What an exported entry needs to know about one row's file.
struct TPlaylistEntry {
  int64_t Duration = 0;  // play time in whole seconds
  std::string Artist;    // ID3v1 artist, UTF-8
  std::string Title;     // ID3v1 title, UTF-8
  std::string Path;      // full path, the row's key
};

// The "#EXTINF:" line of one entry, without its line end.
std::string ExtInfLine(const TPlaylistEntry& entry);

// The whole playlist text for the entries in order (UTF-8, CR LF line ends).
// No entries give "#EXTM3U\r\n".
std::string BuildM3U(const std::vector<TPlaylistEntry>& entries);

// Whether the bytes start with the header line "#EXTM3U" (after a UTF-8
// byte-order mark if there is one). Without it a file is no playlist.
bool HasM3UHeader(std::string_view bytes);

// Whether a path is a web address: a scheme of letters, digits, "+", "-" or
// "." and then "://", such as "http://host/a.mp3" ("file://" included).
bool IsWebAddress(std::string_view path);

// The paths to add, in order, from a playlist file's bytes. Bytes without the
// header line (an empty file too) give no paths.
// `existsAsIs` tells whether a file has exactly the given name; without it,
// paths that are not UTF-8 are always decoded. `folder` is the playlist's own
// folder, against which relative paths are resolved; without it a relative
// path ends the reading.
std::vector<std::string> ParseM3U(
    std::string_view bytes, const std::function<bool(const std::string&)>& existsAsIs = nullptr,
    const std::string& folder = std::string());

// The paths of the playlist file at `path` whose bytes are `bytes`, as
// ParseM3U gives them, relative paths resolved against the playlist's folder
// and names that are not UTF-8 checked against the files that exist.
std::vector<std::string> ParseM3UFile(const std::string& path, std::string_view bytes);

// Reads the playlist file at `path` and parses it as ParseM3UFile does.
// Throws eFileError naming the file when it cannot be read.
std::vector<std::string> ReadM3UFile(const std::string& path);

// Writes BuildM3U(entries) to `path`, replacing an existing file only once the
// new contents are complete. Throws eFileError naming the file and the reason,
// also, before anything is written, when a path holds a line break (CR or LF),
// which would make it two lines.
void WriteM3UFile(const std::string& path, const std::vector<TPlaylistEntry>& entries);
