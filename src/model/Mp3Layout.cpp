#include "model/Mp3Layout.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "model/ID3v1.h"
#include "model/MpegHeader.h"
#include "util/Bytes.h"
#include "util/FileIO.h"

namespace {

using ID3v2Layout::FooterSize;
using ID3v2Layout::HeaderSize;

// The source from `offset` on, as a source of its own.
class TOffsetSource final : public TByteSource {
 public:
  TOffsetSource(TByteSource& base, int64_t offset) : FBase(base), FOffset(offset) {}
  int64_t Size() const override { return std::max<int64_t>(FBase.Size() - FOffset, 0); }
  std::string_view Read(int64_t offset, size_t count) override {
    if (offset < 0) return {};
    return FBase.Read(FOffset + offset, count);
  }
  const std::string& Name() const override { return FBase.Name(); }

 private:
  TByteSource& FBase;
  int64_t FOffset;
};

// The source with `patch` in place of the bytes at `at` (running past its end
// if need be): the file as a write would leave it.
class TPatchedSource final : public TByteSource {
 public:
  TPatchedSource(TByteSource& base, int64_t at, std::string_view patch)
      : FBase(base), FAt(at), FPatch(patch) {}
  int64_t Size() const override {
    return std::max(FBase.Size(), FAt + static_cast<int64_t>(FPatch.size()));
  }
  std::string_view Read(int64_t offset, size_t count) override {
    if (offset < 0 || offset >= Size()) return {};
    count = static_cast<size_t>(std::min<uint64_t>(count, static_cast<uint64_t>(Size() - offset)));
    const int64_t end = offset + static_cast<int64_t>(count);
    const int64_t patchEnd = FAt + static_cast<int64_t>(FPatch.size());
    if (end <= FAt || offset >= patchEnd) return FBase.Read(offset, count);
    FBuffer.clear();
    for (int64_t pos = offset; pos < end;) {
      if (pos >= FAt && pos < patchEnd) {
        const int64_t n = std::min(end, patchEnd) - pos;
        FBuffer.append(FPatch.substr(static_cast<size_t>(pos - FAt), static_cast<size_t>(n)));
        pos += n;
        continue;
      }
      const int64_t limit = pos < FAt ? std::min(end, FAt) : end;
      const std::string_view part = FBase.Read(pos, static_cast<size_t>(limit - pos));
      if (part.empty()) break;
      FBuffer.append(part);
      pos += static_cast<int64_t>(part.size());
    }
    return FBuffer;
  }
  const std::string& Name() const override { return FBase.Name(); }

 private:
  TByteSource& FBase;
  int64_t FAt;
  std::string_view FPatch;
  std::string FBuffer;
};

uint32_t LittleEndian32(std::string_view bytes, size_t at) {
  return uint32_t{ByteAt(bytes, at)} | uint32_t{ByteAt(bytes, at + 1)} << 8 |
         uint32_t{ByteAt(bytes, at + 2)} << 16 | uint32_t{ByteAt(bytes, at + 3)} << 24;
}

// The end its header gives a tag that starts the source (header, frames,
// padding and a footer the flags announce); -1 when the source does not start
// with a plausible ID3v2 header.
int64_t DeclaredTagEnd(TByteSource& source) {
  const std::string_view h = source.Read(0, HeaderSize);
  if (h.size() < HeaderSize || h.substr(0, 3) != ID3v2Layout::HeaderMark) return -1;
  const int version = ByteAt(h, 3);
  if (version < 2 || version > 4 || ByteAt(h, 4) == 0xFF) return -1;
  for (size_t i = 6; i < 10; ++i)
    if (ByteAt(h, i) & 0x80) return -1;
  const bool footer = version == 4 && (ByteAt(h, 5) & ID3v2Layout::Footer);
  return HeaderSize + int64_t{GetSynchsafe32(h, 6)} + (footer ? FooterSize : 0);
}

// APEv2: a 32-byte footer "APETAGEX", version, size (of the items and the
// footer), item count, flags (bit 31: a 32-byte header comes first), 8 zero
// bytes. Returns where the tag starts, or -1.
int64_t ApeTagStart(TByteSource& source, int64_t end) {
  constexpr int64_t kFooter = 32;
  if (end < kFooter) return -1;
  const std::string_view f = source.Read(end - kFooter, kFooter);
  if (f.size() < kFooter || f.substr(0, 8) != "APETAGEX") return -1;
  const int64_t size = LittleEndian32(f, 12);
  const bool header = (LittleEndian32(f, 20) & 0x80000000u) != 0;
  if (size < kFooter) return -1;
  return end - size - (header ? kFooter : 0);
}

// Lyrics3v2: "LYRICSBEGIN", fields, the block's size in 6 decimal digits
// (from "LYRICSBEGIN" up to the digits), "LYRICS200".
int64_t Lyrics3TagStart(TByteSource& source, int64_t end) {
  constexpr int64_t kTail = 15;
  if (end < kTail) return -1;
  const std::string_view tail = source.Read(end - kTail, kTail);
  if (tail.size() < kTail || tail.substr(6) != "LYRICS200") return -1;
  int64_t size = 0;
  for (char c : tail.substr(0, 6)) {
    if (c < '0' || c > '9') return -1;
    size = size * 10 + (c - '0');
  }
  const int64_t start = end - kTail - size;
  if (start < 0 || source.Read(start, 11) != "LYRICSBEGIN") return -1;
  return start;
}

// An ID3v2 tag with a footer: the footer repeats the header with "3DI".
int64_t AppendedID3v2Start(TByteSource& source, int64_t end) {
  if (end < HeaderSize + FooterSize) return -1;
  const std::string_view f = source.Read(end - FooterSize, FooterSize);
  if (f.size() < FooterSize || f.substr(0, 3) != ID3v2Layout::FooterMark) return -1;
  for (size_t i = 6; i < 10; ++i)
    if (ByteAt(f, i) & 0x80) return -1;
  const int64_t start = end - FooterSize - int64_t{GetSynchsafe32(f, 6)} - HeaderSize;
  if (start < 0 || source.Read(start, 3) != ID3v2Layout::HeaderMark) return -1;
  return start;
}

struct TSignature {
  int64_t Offset;
  std::string_view Bytes;
  int64_t SecondOffset;  // -1: no second part
  std::string_view Second;
  std::string_view Phrase;
};

constexpr std::array<TSignature, 9> kSignatures = {{
    {0, "RIFF", 8, "WAVE", "a WAV file"},
    {0, "FORM", 8, "AIFF", "an AIFF file"},
    {0, "FORM", 8, "AIFC", "an AIFF file"},
    {0, "fLaC", -1, "", "a FLAC file"},
    {0, "OggS", -1, "", "an Ogg file"},
    {0, "DSD ", -1, "", "a DSF file"},
    {0, "MAC ", -1, "", "a Monkey's Audio file"},
    {0, "wvpk", -1, "", "a WavPack file"},
    {4, "ftyp", -1, "", "an MP4 file"},
}};

}  // namespace

int64_t ZeroBytesEnd(TByteSource& source, int64_t at, int64_t limit) {
  // Mostly the first byte is not zero: a small first read, larger ones after.
  for (int64_t chunk = 4 * 1024; at < limit; chunk = 64 * 1024) {
    const std::string_view block =
        source.Read(at, static_cast<size_t>(std::min<int64_t>(limit - at, chunk)));
    if (block.empty()) break;
    auto nonZero = std::find_if(block.begin(), block.end(), [](char c) { return c != 0; });
    if (nonZero != block.end()) return at + (nonZero - block.begin());
    at += static_cast<int64_t>(block.size());
  }
  return limit;
}

int64_t TagRoomEnd(TByteSource& source, const TID3v2Tag& tag) {
  const bool footer = tag.Version == 4 && (tag.Flags & ID3v2Layout::Footer);
  const int64_t paddingEnd = tag.TagEnd - (footer ? FooterSize : 0);
  const int64_t end = ZeroBytesEnd(source, tag.FramesEnd, paddingEnd);
  return end < paddingEnd ? end : tag.TagEnd;
}

namespace {

// The room of an ID3v2 header that the source starts with, when it follows
// other tags: 0 when the source starts with no header. A complete tag (the end
// its header gives lies within the source) takes its room. So does an
// incomplete one whose frames could be read: its frames are a tag's, and no
// MPEG frame starts with "ID3". Of any other header only the header itself is
// taken, as its size cannot be trusted to spare the audio behind it.
int64_t FollowingTagRoom(TByteSource& rest) {
  if (!HasID3v2Header(rest)) return 0;
  const int64_t declared = DeclaredTagEnd(rest);
  if (declared < 0) return HeaderSize;
  const TID3v2Tag tag = ReadID3v2Tag(rest, TID3v2Load::SkipLargeBodies);
  if (declared > rest.Size() && tag.FramesEnd >= tag.TagEnd) return HeaderSize;
  return std::max<int64_t>(TagRoomEnd(rest, tag), HeaderSize);
}

}  // namespace

int64_t FollowingTagsEnd(TByteSource& source, int64_t at) {
  for (int n = 1; n < ID3v2MaxLeadingTags; ++n) {
    const int64_t next = ZeroBytesEnd(source, at, source.Size());
    TOffsetSource rest(source, next);
    const int64_t room = FollowingTagRoom(rest);
    if (room == 0) break;
    at = next + room;
  }
  return at;
}

int64_t LeadingTagsEnd(TByteSource& source, const TID3v2Tag& first) {
  return FollowingTagsEnd(source, TagRoomEnd(source, first));
}

int64_t LeadingTagsEnd(TByteSource& source) {
  if (!HasID3v2Header(source)) return FollowingTagsEnd(source, 0);
  return LeadingTagsEnd(source, ReadID3v2Tag(source, TID3v2Load::SkipLargeBodies));
}

int64_t AudioEndBefore(TByteSource& source, int64_t start, int64_t end) {
  constexpr int kMostTrailingTags = 16;
  for (int n = 0; n < kMostTrailingTags; ++n) {
    int64_t tagStart = ApeTagStart(source, end);
    if (tagStart < start) tagStart = Lyrics3TagStart(source, end);
    if (tagStart < start) {
      tagStart = AppendedID3v2Start(source, end);
      // Some programs append their ID3v2 tag after an ID3v1 tag that was
      // there: that block is no audio either.
      const auto v1 = static_cast<int64_t>(ID3v1Size);
      if (tagStart - v1 >= start && IsID3v1(source.Read(tagStart - v1, ID3v1Size))) tagStart -= v1;
    }
    if (tagStart < start || tagStart >= end) break;
    end = tagStart;
  }
  return end;
}

std::string_view ForeignFormatAt(TByteSource& source, int64_t offset) {
  const std::string_view head = source.Read(offset, 12);
  for (const TSignature& s : kSignatures) {
    const auto at = static_cast<size_t>(s.Offset);
    if (head.size() < at + s.Bytes.size() || head.substr(at, s.Bytes.size()) != s.Bytes) continue;
    if (s.SecondOffset >= 0) {
      const auto second = static_cast<size_t>(s.SecondOffset);
      if (head.size() < second + s.Second.size() ||
          head.substr(second, s.Second.size()) != s.Second)
        continue;
    }
    return s.Phrase;
  }
  return {};
}

TMp3Layout ReadLayout(TByteSource& source, const TID3v2Tag* first) {
  TMp3Layout layout;
  const int64_t size = source.Size();
  if (first)
    layout.AudioStart = LeadingTagsEnd(source, *first);
  else
    layout.AudioStart = LeadingTagsEnd(source);
  int64_t end = size;
  const auto v1 = static_cast<int64_t>(ID3v1Size);
  if (size - v1 >= layout.AudioStart && IsID3v1(source.Read(size - v1, ID3v1Size))) {
    layout.HasID3v1 = true;
    end -= v1;
  }
  layout.AudioEnd = AudioEndBefore(source, layout.AudioStart, end);
  layout.Foreign = ForeignFormatAt(source, layout.AudioStart);
  return layout;
}

void CheckTagsWritable(TByteSource& source, const TMp3Layout& layout, const std::string& fileName) {
  if (!layout.Foreign.empty())
    throw eFileError(
        fileName,
        "is " + std::string(layout.Foreign) + ", not MP3; its tags were left as they were",
        TFileOp::Write, 0, TFileFault::ForeignFormat);
  if (layout.AudioStart < layout.AudioEnd &&
      !FindFrameHeader(source, layout.AudioStart, layout.AudioEnd))
    throw eFileError(fileName,
                     "holds no MPEG audio frame, so it is no MP3 file; it was left as it was",
                     TFileOp::Write, 0, TFileFault::NoAudio);
}

bool ID3v1WouldBeFound(TByteSource& source, int64_t at, std::string_view tag) {
  // The new bytes may also complete a tag behind the first, so the file as
  // it would be is read, not the file as it is.
  TPatchedSource after(source, at, tag);
  return LeadingTagsEnd(after) <= at;
}
