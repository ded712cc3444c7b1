// lorvane-tag cover: saves a file's front cover picture.

#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "model/Mp3Classes.h"
#include "util/FileIO.h"

namespace {

// Writes the picture's bytes to `to`: a new file, or a complete replacement
// of the file there (which must be writable), never a half-written one.
void SavePicture(const std::string& from, const std::string& to) {
  const std::string bytes = ReadWholeFile(from);
  if (!FileExists(to)) {
    WriteNewFile(to, bytes);
    return;
  }
  TFileStamp stamp = TFile(to, TFile::TMode::ReadWrite).Stamp();
  ReplaceFile(to, stamp, [&](TFile& out) { out.WriteAt(0, bytes); });
}

}  // namespace

int RunCover(const std::vector<std::string>& args, TContext& c) {
  TArguments a = SplitArguments(args, 1, [](const std::string&) { return false; });
  if (!a.Options.empty()) throw eUsage{"cover: unknown option --" + a.Options.front().first};
  if (a.Files.size() != 2) throw eUsage{"cover needs FILE and OUT"};
  const std::string& file = a.Files[0];
  const std::string& target = a.Files[1];

  if (SameFile(file, target)) {
    ReportFailure(c.Err, target + ": is the MP3 file itself; choose another OUT");
    return kExitFailed;
  }
  return StatusOf(RunOverFiles(c, {file}, TReadAheadRecords::TUse::Reading,
                               [&](TMp3& mp3, size_t, std::vector<TRunNote>&, TReplaceGroup&) {
                                 if (!mp3.HasCover()) throw eFileError(file, "has no front cover");
                                 SavePicture(mp3.CoverFile(), target);
                               }));
}

std::string CoverHelp() {
  return "Writes the front cover picture of FILE to OUT, byte for byte\n"
         "(OUT is replaced if it exists). Fails when FILE has no front cover.\n";
}
