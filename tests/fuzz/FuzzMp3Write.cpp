// Fuzz target: the tag operations on a file made of arbitrary bytes. A few
// fields are set (Chinese among them), then WriteID3v2, WriteID3v1,
// RemoveID3v2 and RemoveID3v1 run one after another, each on the file the
// one before left. An operation that throws must leave the file as it was; one
// that succeeds must leave every byte outside its tag as it was, and the new
// values must read back from the file.

#include <algorithm>
#include <functional>
#include <optional>

#include "FuzzSupport.h"
#include "model/ID3v2Tag.h"
#include "model/Mp3Classes.h"

namespace {

const std::string kTitle2 = "标题 Fuzz ✓";
const std::string kArtist2 = "歌手";
const std::string kTitle = "中文标题";  // fits the ID3v1 field in GBK
const std::string kArtist = "Artist";

// Where the ID3v2 tags at the start of the file end: the first tag as its
// header gives it (clamped to the file), and each further tag that follows
// directly or after zero bytes of padding; 0 without a tag. Bytes after that
// are never a tag's, whatever the tags' frames say.
size_t TagsEnd(const std::string& bytes) {
  size_t end = 0;
  for (size_t at = 0;;) {
    TMemorySource source(bytes.substr(at));
    if (!HasID3v2Header(source)) return end;
    end = at + static_cast<size_t>(ReadID3v2Tag(source, TID3v2Load::SkipLargeBodies).TagEnd);
    end = std::min(end, bytes.size());
    at = bytes.find_first_not_of('\0', end);
    if (at == std::string::npos) return end;
  }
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
  const size_t kept = before.size() - TagsEnd(before);
  FUZZ_CHECK(CommonSuffix(before, after) >= kept, "WriteID3v2 keeps the bytes after the tags");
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
  // The zero bytes right after the tags (padding, or the start of a file
  // without a tag) go too.
  const size_t end = before.find_first_not_of('\0', TagsEnd(before));
  const size_t kept = end == std::string::npos ? 0 : before.size() - end;
  FUZZ_CHECK(after.size() >= kept && std::string_view(before).ends_with(after),
             "RemoveID3v2 keeps the bytes after the tags");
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
