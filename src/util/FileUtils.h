#pragma once
// Folder and file helpers of the file list: listing the files of a folder by
// extension, telling folders from files, and writing whole small files
// (playlists; ReadWholeFile of util/FileIO.h reads them). Paths are the file
// system's own byte strings (UTF-8 here). All calls to the operating system for
// these jobs stay in FileUtils.cpp.
// Failures throw eFileError (util/FileIO.h), whose message names the path and
// the reason.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/PathUtils.h"  // ExtractFileName, ExtractFileExt, HasFileExt, SameTextAscii

// The entries lying directly in `folder` whose name's extension (the part from
// the last dot of the name, dot included) equals `ext` ignoring the case of
// ASCII letters, e.g. ext ".mp3" keeps "SONG.MP3" and "a.Mp3" but not
// "a.mp3x" or "a.mp". Entries of every kind are returned (a subfolder named
// "x.mp3" too); "." and ".." never. Each result is folder + "/" + name (no
// second "/" when `folder` already ends in one). Sorted by name, byte for
// byte; subfolders are not searched.
// Throws eFileError naming the folder when it cannot be read.
std::vector<std::string> FindFilesByExt(const std::string& folder, std::string_view ext);

// The folders lying directly in `folder`, each as folder + "/" + name, sorted
// by name byte for byte. Links to folders are not among them, so a walk down
// the tree never loops. Throws eFileError naming the folder when it cannot be
// read.
std::vector<std::string> FindSubfolders(const std::string& folder);

// One entry of a folder, as a file dialog lists it.
struct TFolderEntry {
  std::string Name;       // the file system's bytes, whatever their encoding
  bool IsFolder = false;  // a folder, or a link to one
  uint64_t Size = 0;      // of a file, in bytes
  int64_t Modified = 0;   // the time of the last change, in seconds since 1970
};

// The entries lying directly in `folder` ("." and ".." left out), in the order
// the system gives them. Links are followed; one that leads nowhere is listed
// as a file of size 0. Unlike Qt's folder listing, names that are not UTF-8
// (GBK names from older systems) are listed too.
// Throws eFileError naming the folder when it cannot be read.
std::vector<TFolderEntry> ListFolder(const std::string& folder);

// Whether `path` names a folder (symbolic links followed). False when it does
// not exist or cannot be examined.
bool IsFolder(const std::string& path);

// Replaces the contents of `path` with `bytes`, creating the file when it does
// not exist, through ReplaceFile (util/FileIO.h): the new contents go to a
// temporary file beside it first, which is renamed over the target only when
// fully written, so a failure leaves an existing file as it was. Throws
// eFileError naming the file and the reason.
void WriteFileBytes(const std::string& path, std::string_view bytes);
