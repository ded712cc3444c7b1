// Fuzz target: the tag operations on a file made of arbitrary bytes. A few
// fields are set (Chinese among them), then WriteID3v2, WriteID3v1,
// RemoveID3v2 and RemoveID3v1 run one after another, each on the file the
// one before left. An operation that throws must leave the file as it was; one
// that succeeds must keep the audio a read found and every byte after it, and
// the new values must read back from the file.

#include <algorithm>
#include <functional>
#include <optional>

#include "FuzzSupport.h"
#include "model/ID3v2Tag.h"
#include "model/Mp3Classes.h"
#include "model/Mp3Layout.h"
#include "model/MpegHeader.h"

namespace {

const std::string kTitle2 = "标题 Fuzz ✓";
const std::string kArtist2 = "歌手";
const std::string kTitle = "中文标题";  // fits the ID3v1 field in GBK
const std::string kArtist = "Artist";

// Where what a read takes for the file's audio starts: its first MPEG frame,
// or, without one, where the tags after the audio begin. Writing or removing
// the ID3v2 tag keeps every byte from there on.
size_t AudioFrom(const std::string& bytes) {
  TMemorySource source(bytes);
  const TMp3Layout layout = ReadLayout(source);
  if (auto first = FindFrameHeader(source, layout.AudioStart, layout.AudioEnd))
    return static_cast<size_t>(first->Offset);
  return static_cast<size_t>(std::max<int64_t>(layout.AudioEnd, layout.AudioStart));
}

size_t CommonSuffix(std::string_view a, std::string_view b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
  return n;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

TMp3 Reread(const std::string& path) {
  return TMp3(path, fuzz::Scratch());
}

// Runs one operation; when it throws eFileError, the file must be unchanged.
// Returns whether it succeeded, and the file's bytes before and after.
bool Run(const std::string& path, const std::function<void()>& operation, std::string& before,
         std::string& after) {
  before = fuzz::GetFile(path);
  try {
    operation();
  } catch (const eFileError&) {
    FUZZ_CHECK(fuzz::GetFile(path) == before, "a refused operation leaves the file as it was");
    return false;
  }
  after = fuzz::GetFile(path);
  return true;
}

void WriteTag2(TMp3& mp3, const std::string& path) {
  mp3.SetTitle2(kTitle2);
  mp3.SetArtist2(kArtist2);
  std::string before, after;
  if (!Run(
          path, [&] { mp3.WriteID3v2(); }, before, after))
    return;
  const size_t kept = before.size() - std::min(AudioFrom(before), before.size());
  FUZZ_CHECK(CommonSuffix(before, after) >= kept, "WriteID3v2 keeps the audio and what follows it");
  TMp3 back = Reread(path);
  FUZZ_CHECK(back.HasID3v2(), "WriteID3v2 leaves a tag");
  FUZZ_CHECK(back.Title2() == kTitle2 && back.Artist2() == kArtist2,
             "WriteID3v2's values read back");
}

void WriteTag1(TMp3& mp3, const std::string& path) {
  mp3.SetTitle(kTitle);
  mp3.SetArtist(kArtist);
  std::string before, after;
  if (!Run(
          path, [&] { mp3.WriteID3v1(); }, before, after))
    return;
  const bool appended = after.size() == before.size() + 128;
  FUZZ_CHECK(appended || after.size() == before.size(), "WriteID3v1 adds 128 bytes or none");
  const size_t kept = appended ? before.size() : before.size() - 128;
  FUZZ_CHECK(StartsWith(after, std::string_view(before).substr(0, kept)),
             "WriteID3v1 keeps the bytes before the tag");
  TMp3 back = Reread(path);
  FUZZ_CHECK(back.HasID3v1() && back.Title() == kTitle && back.Artist() == kArtist,
             "WriteID3v1's values read back");
}

void RemoveTag2(TMp3& mp3, const std::string& path) {
  std::string before, after;
  if (!Run(
          path, [&] { mp3.RemoveID3v2(); }, before, after))
    return;
  const size_t kept = before.size() - std::min(AudioFrom(before), before.size());
  FUZZ_CHECK(after.size() >= kept && std::string_view(before).ends_with(after),
             "RemoveID3v2 keeps the audio and what follows it");
  // A file that held nothing but tags may now be refused as no MP3 file.
  bool tagLeft = false;
  try {
    tagLeft = Reread(path).HasID3v2();
  } catch (const eFileError&) {
  }
  FUZZ_CHECK(!tagLeft, "RemoveID3v2 leaves no tag");
}

void RemoveTag1(TMp3& mp3, const std::string& path) {
  std::string before, after;
  if (!Run(
          path, [&] { mp3.RemoveID3v1(); }, before, after))
    return;
  FUZZ_CHECK(after.size() + 128 >= before.size() && StartsWith(before, after),
             "RemoveID3v1 cuts at most the tag off the end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::InputFile(fuzz::AsText(data, size));
  std::optional<TMp3> mp3;
  try {
    mp3.emplace(path, fuzz::Scratch());
  } catch (const eFileError&) {
    return 0;
  }
  WriteTag2(*mp3, path);
  WriteTag1(*mp3, path);
  RemoveTag2(*mp3, path);
  RemoveTag1(*mp3, path);
  return 0;
}
