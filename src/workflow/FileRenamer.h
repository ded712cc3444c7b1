#pragma once
// Renaming one MP3 file after its tags. The new name stays in the file's own
// folder and ends in ".mp3"; a name that is taken gets a number: "N.mp3",
// "N(1).mp3", "N(2).mp3" and so on. Names are compared byte for byte, so a
// name that differs only in letter case is another name.

#include <string>
#include <string_view>

#include "model/Mp3Classes.h"

struct TRenameSettings {
  std::string Mask = "%1 - %2";
  std::string TrackFormat = "XX";  // one of TrackFormats
  std::string Replacement;         // for the characters names may not hold
};

// The name the settings give the record, without ".mp3":
// ReplaceInvalidChars(ExpandFileNameMask(...)).
std::string NewFileName(const TMp3& mp3, const TRenameSettings& settings);

// The k-th candidate for the name: "N.mp3" for 0, "N(k).mp3" after that.
std::string CandidateFileName(std::string_view name, int k);

struct TRenameResult {
  std::string OldPath;
  std::string NewPath;  // equal to OldPath when the file kept its name
  bool Renamed() const { return OldPath != NewPath; }
};

// Renames the record's file to the first candidate that is free or is the
// file's own current name (then nothing changes, so renaming twice with the
// same settings changes no name). Nothing existing is ever replaced, even a
// file that appears at the target while the candidates are tried. On
// success the record's FileName is the new path.
// Throws eFileError naming the file and the reason, leaving file and record
// as they were: when the name comes out empty, when it holds a character no
// file name can hold ("/") or a control character (a line break, say), when
// it is longer than 255 bytes, or when the file system refuses the rename.
// The file keeps its folder: a link is renamed as a link, never followed.
TRenameResult RenameMp3(TMp3& mp3, const TRenameSettings& settings);
