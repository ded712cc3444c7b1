// Fuzz target: the renamer's mask language. The input is split at zero bytes
// into the mask, the replacement text and the record's fields.

#include <array>
#include <vector>

#include "FuzzSupport.h"
#include "util/TextCodec.h"
#include "workflow/FileNameMask.h"
#include "workflow/FileRenamer.h"

namespace {

// Splits at the first count-1 zero bytes; the last part keeps any remaining zeros, and missing
// parts are padded as empty strings (so "a\0b" with count 10 gives "a", "b" and eight empty
// parts).
std::vector<std::string> Parts(std::string_view bytes, size_t count) {
  std::vector<std::string> parts;
  while (parts.size() + 1 < count) {
    const size_t end = bytes.find('\0');
    if (end == std::string_view::npos) break;
    parts.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  parts.emplace_back(bytes);
  parts.resize(count);
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::AsText(data, size);
  std::vector<std::string> p = Parts(bytes, 10);
  TRenameSettings settings;
  settings.Mask = p[0];
  settings.Replacement = p[1];
  // The input size picks the track format, so inputs of different lengths cover each format.
  settings.TrackFormat = std::string(TrackFormats[size % TrackFormats.size()]);
  TMp3 mp3;
  mp3.SetArtist(p[2]);
  mp3.SetTitle(p[3]);
  mp3.SetAlbum(p[4]);
  mp3.SetYear(p[5]);
  mp3.SetComment(p[6]);
  mp3.SetGenre(p[7]);
  mp3.SetTrack2(p[8]);

  FUZZ_CHECK(FileNamePreview(settings.Mask).ends_with(".mp3"), "the preview names an MP3 file");
  mp3.SetFileName("/music/" + p[9] + ".mp3");
  const std::string name = NewFileName(mp3, settings);
  // The check only applies when the replacement itself holds no invalid character, because the
  // renamer may write the replacement into the name.
  if (settings.Replacement.find_first_of(InvalidFileNameChars) == std::string::npos)
    FUZZ_CHECK(name.find_first_of(InvalidFileNameChars) == std::string::npos,
               "no character names may not hold is left");
  // UTF-8 output is demanded only when every part, including the file name, is valid UTF-8.
  bool allUtf8 = true;
  for (const std::string& part : p) allUtf8 = allUtf8 && IsValidUtf8(part);
  if (allUtf8) FUZZ_CHECK(IsValidUtf8(name), "UTF-8 in, UTF-8 out");
  // Indices 0, 1 and 12 cover the first candidates and a two-digit one.
  for (int k : {0, 1, 12})
    FUZZ_CHECK(CandidateFileName(name, k).ends_with(".mp3"), "candidates end in .mp3");
  return 0;
}
