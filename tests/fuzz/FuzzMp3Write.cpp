// Fuzz target: the tag operations on a file made of arbitrary bytes. A few
// fields are set (Chinese among them), then WriteID3v2, WriteID3v1,
// RemoveID3v2 and RemoveID3v1 run one after another, each on the file the
// one before left; a second copy of the file gets the two writes the other
// way round. Checked:
// - an operation that throws leaves the file as it was;
// - one that succeeds keeps every MPEG frame that a header walk confirms
//   behind the tags, also inside a tag whose claim cannot be its own (a size
//   past the end of the audio, a frame past the end of its tag), and every
//   byte after it; the new values read back;
// - it leaves a file that the operations accept (the file is no more refused
//   for holding no MPEG frame than it was);
// - appending or removing the ID3v1 tag does not move where the audio starts;
// - the two writes give the same file in either order.

#include <algorithm>
#include <functional>
#include <optional>

#include "FuzzSupport.h"
#include "model/ID3v1.h"
#include "model/ID3v2Tag.h"
#include "model/Mp3Classes.h"
#include "model/Mp3Layout.h"
#include "model/MpegHeader.h"
#include "util/Bytes.h"

namespace {

const std::string kTitle2 = "标题 Fuzz ✓";
const std::string kArtist2 = "歌手";
const std::string kTitle = "中文标题";  // fits the ID3v1 field in GBK
const std::string kArtist = "Artist";

constexpr int64_t kHeader = 10;

// Where an ID3v1 tag at the end of the file starts; its size without one.
int64_t ID3v1Start(TByteSource& source) {
  const int64_t size = source.Size();
  return size >= 128 && IsID3v1(source.Read(size - 128, 128)) ? size - 128 : size;
}

// Where the audio from `from` on ends, as the end of the file tells it:
// before an ID3v1 tag and the APEv2 tags and Lyrics3v2 blocks before that.
int64_t EndOfAudio(TByteSource& source, int64_t from) {
  const int64_t end = ID3v1Start(source);
  return AudioEndBefore(source, std::min(from, end), end, false);
}

// The end that the ID3v2 header at `at` claims for its tag (header, size,
// and a footer where the flags announce one and it is there).
int64_t ClaimedEnd(TByteSource& source, int64_t at) {
  const std::string header(source.Read(at, kHeader));
  const int64_t end = at + kHeader + int64_t{GetSynchsafe32(header, 6)};
  const bool footer = header[3] == 4 && (static_cast<uint8_t>(header[5]) & 0x10);
  return footer && source.Read(end, 3) == "3DI" ? end + kHeader : end;
}

// Whether the ID3v2 header at `at` is of a layout the reader knows (version 2
// to 4, revision not FF, a synchsafe size). Behind the first tag, a header
// of another layout is taken alone: its size says nothing.
bool KnownLayout(TByteSource& source, int64_t at) {
  const std::string header(source.Read(at, kHeader));
  if (header[3] < 2 || header[3] > 4 || static_cast<uint8_t>(header[4]) == 0xFF) return false;
  return std::none_of(header.begin() + 6, header.end(),
                      [](char c) { return static_cast<uint8_t>(c) & 0x80; });
}

// The first MPEG frame from `from` on that a header walk confirms before the
// audio ends, if it lies before `before`.
std::optional<int64_t> FrameBefore(TByteSource& source, int64_t from, int64_t before) {
  const auto frame = FindFrameHeader(source, from, EndOfAudio(source, from));
  if (frame && frame->Offset < before) return frame->Offset;
  return std::nullopt;
}

// From where a write or removal of the ID3v2 tag keeps every byte: the
// first MPEG frame behind the tags (or, without one, where the tags after the
// audio begin), and before that the first MPEG frame that a header walk
// confirms where a tag's claim is not its own: inside a tag whose claim runs
// past the end of the audio, inside what a frame claims beyond the end of its
// tag, behind a tag's frames and zero padding, and behind the first tag when
// more follow. The tags at the start are taken as the layout lists them, up
// to the first tag cut short; what each claims is judged here on its own.
size_t ProtectedFrom(const std::string& bytes) {
  TMemorySource source(bytes);
  const TMp3Layout layout = ReadLayout(source);
  int64_t from = std::max(layout.AudioEnd, layout.AudioStart);
  if (auto first = FindFrameHeader(source, layout.AudioStart, layout.AudioEnd))
    from = first->Offset;
  const std::vector<TLeadingTag> tags = LeadingTags(source);
  // Behind the first tag, no tag reaches the first MPEG frame.
  const bool first = StartsWithID3v2Tag(source);
  if (tags.size() > (first ? 1u : 0u))
    if (auto frame = FrameBefore(source, first ? tags[0].End : 0, bytes.size()))
      from = std::min(from, *frame);
  for (size_t i = 0; i < tags.size(); ++i) {
    const int64_t at = tags[i].Offset;
    if (at > 0 && !KnownLayout(source, at)) continue;
    const int64_t claimed = ClaimedEnd(source, at);
    if (claimed > ID3v1Start(source)) {
      if (auto frame = FrameBefore(source, at + kHeader, claimed)) from = std::min(from, *frame);
      break;
    }
    TMemorySource tagBytes(
        bytes.substr(static_cast<size_t>(at), static_cast<size_t>(claimed - at)));
    const TID3v2Tag tag = ReadID3v2Tag(tagBytes, TID3v2Load::SkipLargeBodies);
    if (tag.OverrunAt >= 0) {
      if (auto frame = FrameBefore(source, at + tag.OverrunAt, claimed)) {
        from = std::min(from, *frame);
        break;
      }
    }
    // Up to the next tag, the bytes behind the frames and their zero padding
    // (a footer is no padding) are no part of this tag.
    const bool footer =
        claimed - at - kHeader > int64_t{GetSynchsafe32(bytes, static_cast<size_t>(at) + 6)};
    const int64_t paddingEnd = claimed - (footer ? kHeader : 0);
    int64_t room = at + tag.FramesEnd;
    while (room < paddingEnd && bytes[static_cast<size_t>(room)] == '\0') ++room;
    const int64_t next = i + 1 < tags.size() ? std::min(claimed, tags[i + 1].Offset) : claimed;
    if (room < paddingEnd)
      if (auto frame = FrameBefore(source, room, next)) from = std::min(from, *frame);
  }
  return static_cast<size_t>(from);
}

int64_t AudioStart(const std::string& bytes) {
  TMemorySource source(bytes);
  return ReadLayout(source).AudioStart;
}

// Whether the tag operations accept the file's layout (it is no other audio
// format, and holds an MPEG frame or nothing but tags).
bool Accepted(const std::string& bytes) {
  TMemorySource source(bytes);
  try {
    CheckTagsWritable(source, ReadLayout(source), "file");
  } catch (const eFileError&) {
    return false;
  }
  return true;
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

// Runs one operation; when it throws eFileError, the file must be unchanged,
// and when it succeeds, the file must be one the operations accept. Returns
// whether it succeeded, and the file's bytes before and after.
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
  FUZZ_CHECK(Accepted(after), "a file an operation left is accepted by the operations");
  return true;
}

bool WriteTag2(TMp3& mp3, const std::string& path) {
  mp3.SetTitle2(kTitle2);
  mp3.SetArtist2(kArtist2);
  std::string before, after;
  if (!Run(
          path, [&] { mp3.WriteID3v2(); }, before, after))
    return false;
  const size_t kept = before.size() - std::min(ProtectedFrom(before), before.size());
  FUZZ_CHECK(CommonSuffix(before, after) >= kept, "WriteID3v2 keeps the audio and what follows it");
  TMp3 back = Reread(path);
  FUZZ_CHECK(back.HasID3v2(), "WriteID3v2 leaves a tag");
  FUZZ_CHECK(back.Title2() == kTitle2 && back.Artist2() == kArtist2,
             "WriteID3v2's values read back");
  return true;
}

bool WriteTag1(TMp3& mp3, const std::string& path) {
  mp3.SetTitle(kTitle);
  mp3.SetArtist(kArtist);
  std::string before, after;
  if (!Run(
          path, [&] { mp3.WriteID3v1(); }, before, after))
    return false;
  const bool appended = after.size() == before.size() + 128;
  FUZZ_CHECK(appended || after.size() == before.size(), "WriteID3v1 adds 128 bytes or none");
  const size_t kept = appended ? before.size() : before.size() - 128;
  FUZZ_CHECK(StartsWith(after, std::string_view(before).substr(0, kept)),
             "WriteID3v1 keeps the bytes before the tag");
  FUZZ_CHECK(AudioStart(after) == AudioStart(before), "WriteID3v1 does not move the audio");
  TMp3 back = Reread(path);
  FUZZ_CHECK(back.HasID3v1() && back.Title() == kTitle && back.Artist() == kArtist,
             "WriteID3v1's values read back");
  return true;
}

void RemoveTag2(TMp3& mp3, const std::string& path) {
  std::string before, after;
  if (!Run(
          path, [&] { mp3.RemoveID3v2(); }, before, after))
    return;
  const size_t kept = before.size() - std::min(ProtectedFrom(before), before.size());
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
  // Unless another ID3v1 tag now ends the file, the audio starts where it did.
  const bool anotherTag =
      after.size() >= 128 && IsID3v1(std::string_view(after).substr(after.size() - 128));
  FUZZ_CHECK(anotherTag || AudioStart(after) == AudioStart(before),
             "RemoveID3v1 does not move the audio");
}

std::optional<TMp3> Record(const std::string& path) {
  std::optional<TMp3> mp3;
  try {
    mp3.emplace(path, fuzz::Scratch());
  } catch (const eFileError&) {
  }
  return mp3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::AsText(data, size);
  const std::string path = fuzz::InputFile(bytes);
  std::optional<TMp3> mp3 = Record(path);
  if (!mp3) return 0;
  const bool tag2 = WriteTag2(*mp3, path);
  const bool tag1 = WriteTag1(*mp3, path);
  const std::string written = fuzz::GetFile(path);

  // The same writes the other way round give the same file.
  const std::string other = fuzz::Scratch().Path() + "other.mp3";
  fuzz::PutFile(other, bytes);
  std::optional<TMp3> reversed = Record(other);
  FUZZ_CHECK(reversed.has_value(), "the same bytes make a record");
  const bool tag1First = WriteTag1(*reversed, other);
  const bool tag2Second = WriteTag2(*reversed, other);
  FUZZ_CHECK(tag1First == tag1 && tag2Second == tag2 && fuzz::GetFile(other) == written,
             "the order of the two writes does not matter");

  RemoveTag2(*mp3, path);
  RemoveTag1(*mp3, path);
  return 0;
}
