/*
 * Renames a record's file to the name its mask gives, in the file's own folder. NewFileName builds
 * the base name, CheckName rejects an unusable name before any candidate is tried, and RenameMp3
 * then tries numbered candidates in order. Each candidate's length is checked, and one that
 * RenameNoReplace reports as existing is skipped. Only a rename that succeeds changes the record's
 * FileName.
 */
#include "workflow/FileRenamer.h"

#include <algorithm>

#include "util/FileIO.h"
#include "util/FileUtils.h"
#include "workflow/FileNameMask.h"

namespace {

// Checked against each candidate, including ".mp3" and any number, but not against the folder
// part.
constexpr size_t kLongestName = 255;  // bytes of one name on the file systems of Linux
constexpr int kMostCandidates = 100000;

// The folder part of the path with its trailing "/"; empty for a bare name.
std::string_view FolderPart(std::string_view path) {
  // "a/b/c.mp3" gives "a/b/", and "c.mp3" gives "".
  return path.substr(0, path.size() - ExtractFileName(path).size());
}

void CheckName(const std::string& path, const std::string& name) {
  if (name.empty())
    throw eFileError(path, "the file name mask gives an empty name; the file keeps its name",
                     TFileOp::Rename, 0, TFileFault::EmptyName);
  // The view has length 2 so that the NUL byte is searched for too; the bare literal would end at
  // the NUL and find only "/".
  if (name.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
    throw eFileError(path,
                     "the new name \"" + name +
                         "\" holds a character that file names cannot hold; the file "
                         "keeps its name",
                     TFileOp::Rename, 0, TFileFault::NameHasSlash);
  // A line break or another control character (from a tag, say) would make
  // a name that lists and scripts take apart.
  if (std::any_of(name.begin(), name.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
    throw eFileError(path,
                     "the new name holds a control character (such as a line break), which "
                     "this program puts in no file name; the file keeps its name",
                     TFileOp::Rename, 0, TFileFault::NameHasControl);
}

void CheckLength(const std::string& path, const std::string& candidate) {
  if (candidate.size() > kLongestName)
    throw eFileError(path,
                     "the new name \"" + candidate + "\" is longer than " +
                         std::to_string(kLongestName) + " bytes; the file keeps its name",
                     TFileOp::Rename, 0, TFileFault::NameTooLong);
}

}  // namespace

std::string NewFileName(const TMp3& mp3, const TRenameSettings& settings) {
  return ReplaceInvalidChars(ExpandFileNameMask(settings.Mask, mp3, settings.TrackFormat),
                             settings.Replacement);
}

std::string CandidateFileName(std::string_view name, int k) {
  std::string candidate(name);
  // Candidate 0 carries no number: "N.mp3", then "N(1).mp3".
  if (k > 0) candidate += "(" + std::to_string(k) + ")";
  return candidate + ".mp3";
}

TRenameResult RenameMp3(TMp3& mp3, const TRenameSettings& settings) {
  const std::string oldPath = mp3.FileName();
  if (oldPath.empty()) throw eFileError("(no file)", "the record stands for no file");
  const std::string name = NewFileName(mp3, settings);
  CheckName(oldPath, name);
  const std::string folder(FolderPart(oldPath));
  for (int k = 0; k < kMostCandidates; ++k) {
    const std::string candidate = CandidateFileName(name, k);
    const std::string newPath = folder + candidate;
    // The file's current name counts as free, so a second run with the same settings renames
    // nothing and returns equal paths.
    if (newPath == oldPath) return {oldPath, oldPath};
    // The number makes later candidates longer: with a 250-byte name, "N.mp3" is 254 bytes, but
    // "N(1).mp3" is 257, which throws instead of trying further numbers.
    CheckLength(oldPath, candidate);
    try {
      // Any error other than eFileExists propagates before SetFileName, so the record keeps its
      // old path.
      RenameNoReplace(oldPath, newPath);
    } catch (const eFileExists&) {
      continue;  // taken: the next number
    }
    mp3.SetFileName(newPath);
    return {oldPath, newPath};
  }
  // Reached only after all kMostCandidates numbers, 0 to 99999, were taken.
  throw eFileError(
      oldPath,
      "every candidate for the name \"" + name + ".mp3\" is taken; the file keeps its name",
      TFileOp::Rename, 0, TFileFault::NoFreeName);
}
