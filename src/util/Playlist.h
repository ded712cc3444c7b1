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
// "#EXTM3U" (a byte-order mark, a different case or a trailing blank make the
// file import nothing). Each "#EXTINF:" opens an entry whose path is the text
// from the next line up to the line break before the following line that
// starts with "#EXTINF:", trimmed and passed through HtmlToText (unless a file
// has the trimmed name as it stands). The next entry is looked for after that
// path, so entries never overlap. Reading stops at the first path that is not
// absolute (does not start with "/").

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

// The paths to add, in order, from a playlist file's bytes. Bytes without the
// header line (an empty file too) give no paths.
// `existsAsIs` tells whether a file has exactly the given name; without it,
// paths that are not UTF-8 are always decoded.
std::vector<std::string> ParseM3U(
    std::string_view bytes, const std::function<bool(const std::string&)>& existsAsIs = nullptr);

// Reads the playlist file at `path` and parses it as ParseM3U does.
// Throws eFileError naming the file when it cannot be read.
std::vector<std::string> ReadM3UFile(const std::string& path);

// Writes BuildM3U(entries) to `path`, replacing an existing file only once the
// new contents are complete. Throws eFileError naming the file and the reason,
// also, before anything is written, when a path holds a line break (CR or LF),
// which would make it two lines.
void WriteM3UFile(const std::string& path, const std::vector<TPlaylistEntry>& entries);
