#include "model/Mp3Layout.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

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

// The first `limit` bytes of the source, as a source of their own.
class TPrefixSource final : public TByteSource {
 public:
  TPrefixSource(TByteSource& base, int64_t limit)
      : FBase(base), FSize(std::clamp<int64_t>(limit, 0, base.Size())) {}
  int64_t Size() const override { return FSize; }
  std::string_view Read(int64_t offset, size_t count) override {
    if (offset < 0 || offset >= FSize) return {};
    return FBase.Read(offset, static_cast<size_t>(std::min<uint64_t>(
                                  count, static_cast<uint64_t>(FSize - offset))));
  }
  const std::string& Name() const override { return FBase.Name(); }

 private:
  TByteSource& FBase;
  int64_t FSize;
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

// Whether the source starts with an ID3v2 header whose layout is known: a
// version from 2 to 4, a revision that is not FF and a synchsafe size.
bool IsKnownHeader(TByteSource& source) {
  const std::string_view h = source.Read(0, HeaderSize);
  if (h.size() < HeaderSize || h.substr(0, 3) != ID3v2Layout::HeaderMark) return false;
  const int version = ByteAt(h, 3);
  if (version < 2 || version > 4 || ByteAt(h, 4) == 0xFF) return false;
  for (size_t i = 6; i < 10; ++i)
    if (ByteAt(h, i) & 0x80) return false;
  return true;
}

// The end that the header of an ID3v2 tag starting the source claims for it:
// header, frames and padding, and the footer when the flags announce one and
// it is there. Precondition: HasID3v2Header(source).
int64_t ClaimedTagEnd(TByteSource& source) {
  const std::string_view h = source.Read(0, HeaderSize);
  const bool footerFlag = ByteAt(h, 3) == 4 && (ByteAt(h, 5) & ID3v2Layout::Footer);
  const int64_t end = HeaderSize + int64_t{GetSynchsafe32(h, 6)};
  if (footerFlag && source.Read(end, 3) == ID3v2Layout::FooterMark) return end + FooterSize;
  return end;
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
  // A footer the flags announce counts only where it is.
  const int64_t paddingEnd = tag.TagEnd - (tag.HasFooter ? FooterSize : 0);
  const int64_t end = ZeroBytesEnd(source, tag.FramesEnd, paddingEnd);
  return end < paddingEnd ? end : tag.TagEnd;
}

namespace {

// What the tags at the start may take of a source: nothing past Limit, which
// lowers where a tag is cut short, and nothing of an ID3v1 tag at the end of
// the file. That tag is looked for only when needed.
class TLeadingBounds {
 public:
  explicit TLeadingBounds(TByteSource& source) : FSource(source), FLimit(source.Size()) {}
  int64_t Limit() const { return FLimit; }
  void Lower(int64_t to) { FLimit = std::min(FLimit, to); }

  // Where an ID3v1 tag at the end of the file starts; the size without one.
  int64_t ID3v1Start() {
    if (FID3v1Start < 0) {
      const int64_t v1 = FSource.Size() - static_cast<int64_t>(ID3v1Size);
      FID3v1Start = v1 >= 0 && IsID3v1(FSource.Read(v1, ID3v1Size)) ? v1 : FSource.Size();
    }
    return FID3v1Start;
  }

  // Where whatever claims the bytes up to `claimed` must end at the latest:
  // Limit, or where an ID3v1 tag at the end of the file starts.
  int64_t ClaimLimit(int64_t claimed) {
    const int64_t v1 = FSource.Size() - static_cast<int64_t>(ID3v1Size);
    if (claimed <= v1 || FLimit <= v1) return FLimit;
    return std::min(FLimit, ID3v1Start());
  }

 private:
  TByteSource& FSource;
  int64_t FLimit;
  int64_t FID3v1Start = -1;
};

// Where the audio that lies from `from` on ends, as the end of the file tells
// it: before an ID3v1 tag, and the APEv2 tags and Lyrics3v2 blocks before it.
int64_t EndOfAudio(TByteSource& source, TLeadingBounds& bounds, int64_t from) {
  const int64_t end = bounds.ID3v1Start();
  return AudioEndBefore(source, std::min(from, end), end, false);
}

// The first MPEG frame from `from` on that a header walk confirms within the
// audio, when it lies before `before` and not past Limit.
std::optional<int64_t> FrameBefore(TByteSource& source, TLeadingBounds& bounds, int64_t from,
                                   int64_t before) {
  const auto frame = FindFrameHeader(source, from, EndOfAudio(source, bounds, from));
  if (frame && frame->Offset < before && frame->Offset <= bounds.Limit()) return frame->Offset;
  return std::nullopt;
}

// The ID3v2 tag whose header lies at `at`, read (with `load`) as the tags at
// the start take it; the bounds are lowered to where it was cut short.
// `cutShort`: it was; `atFrame`: at an MPEG frame.
TID3v2Tag TakeTag(TByteSource& source, TLeadingBounds& bounds, int64_t at, TID3v2Load load,
                  bool& cutShort, bool& atFrame) {
  TOffsetSource whole(source, at);
  const int64_t claimed = at + ClaimedTagEnd(whole);
  cutShort = atFrame = false;
  // A claim past the end of the audio: the tag ends at the first MPEG frame
  // after its header, or before the tags at the end.
  const int64_t limit = bounds.ClaimLimit(claimed);
  if (claimed > limit) {
    const int64_t from = std::min(at + HeaderSize, limit);
    const std::optional<int64_t> frame = FrameBefore(source, bounds, from, claimed);
    bounds.Lower(frame ? *frame : EndOfAudio(source, bounds, from));
    cutShort = true;
    atFrame = frame.has_value();
  }
  const auto read = [&] {
    TPrefixSource within(source, bounds.Limit());
    TOffsetSource rest(within, at);
    return ReadID3v2Tag(rest, load);
  };
  TID3v2Tag tag = read();
  // A frame that claims more than the tag holds: an MPEG frame in its claim
  // is audio, and the tag ends there.
  if (!cutShort && tag.OverrunAt >= 0) {
    if (const auto frame = FrameBefore(source, bounds, at + tag.OverrunAt, claimed)) {
      bounds.Lower(*frame);
      cutShort = atFrame = true;
      tag = read();
    }
  }
  return tag;
}

// Whether an ID3v2 header lies at `at` within the bounds; of a known layout
// when `known`.
bool HeaderAt(TByteSource& source, TLeadingBounds& bounds, int64_t at, bool known = false) {
  TPrefixSource within(source, bounds.ClaimLimit(at + HeaderSize));
  TOffsetSource rest(within, at);
  return HasID3v2Header(rest) && (!known || IsKnownHeader(rest));
}

// The room of an ID3v2 header at `at` behind other tags: 0 when no header
// lies there within the bounds.
int64_t FollowingTagRoom(TByteSource& source, TLeadingBounds& bounds, int64_t at) {
  if (!HeaderAt(source, bounds, at)) return 0;
  if (!HeaderAt(source, bounds, at, true)) return HeaderSize;
  bool cutShort = false, atFrame = false;
  const TID3v2Tag tag = TakeTag(source, bounds, at, TID3v2Load::SkipLargeBodies, cutShort, atFrame);
  if (cutShort && !atFrame && tag.FramesEnd >= tag.TagEnd) return HeaderSize;
  TPrefixSource within(source, bounds.Limit());
  TOffsetSource rest(within, at);
  return std::max<int64_t>(TagRoomEnd(rest, tag), HeaderSize);
}

// The tags at the start: where they end, each header and its end in `tags`
// when given, and in `more` whether more headers follow than are taken.
// `first` is the tag at offset 0 as ReadFirstID3v2Tag read it, or nullptr.
int64_t WalkLeadingTags(TByteSource& source, const TFirstTag* first, std::vector<TLeadingTag>* tags,
                        bool* more) {
  TLeadingBounds bounds(source);
  int64_t at = 0;
  int count = 0;
  if (first || StartsWithID3v2Tag(source)) {
    TFirstTag read;
    if (!first) {
      bool cutShort = false, atFrame = false;
      read.Tag = TakeTag(source, bounds, 0, TID3v2Load::SkipLargeBodies, cutShort, atFrame);
      read.Limit = bounds.Limit();
      first = &read;
    }
    bounds.Lower(first->Limit);
    TPrefixSource within(source, bounds.Limit());
    at = TagRoomEnd(within, first->Tag);
    if (tags) tags->push_back({0, at});
    ++count;
  }
  bool framed = false;
  for (;; ++count) {
    const int64_t next = ZeroBytesEnd(source, at, bounds.Limit());
    if (!framed && HeaderAt(source, bounds, next)) {
      // Behind the first tag, no tag reaches the first MPEG frame that a
      // header walk confirms: the tag before may have been cut there, and
      // once it is rewritten whole, only this keeps the frame from them.
      if (const auto frame = FrameBefore(source, bounds, at, source.Size())) bounds.Lower(*frame);
      framed = true;
    }
    const int64_t room = FollowingTagRoom(source, bounds, next);
    if (room == 0) break;
    if (count == ID3v2MaxLeadingTags) {
      if (more) *more = true;
      break;
    }
    at = next + room;
    if (tags) tags->push_back({next, at});
  }
  return at;
}

}  // namespace

bool StartsWithID3v2Tag(TByteSource& source) {
  TLeadingBounds bounds(source);
  if (!HeaderAt(source, bounds, 0)) return false;
  // A frame that begins inside the header puts FF into its version, revision
  // or size: the header of a known layout holds none.
  if (IsKnownHeader(source)) return true;
  const auto frame = FindFrameHeader(source, 3, EndOfAudio(source, bounds, 3));
  return !frame || frame->Offset >= HeaderSize;
}

TFirstTag ReadFirstID3v2Tag(TByteSource& source, TID3v2Load load) {
  TLeadingBounds bounds(source);
  bool cutShort = false, atFrame = false;
  TFirstTag first;
  first.Tag = TakeTag(source, bounds, 0, load, cutShort, atFrame);
  first.Limit = bounds.Limit();
  return first;
}

std::vector<TLeadingTag> LeadingTags(TByteSource& source) {
  std::vector<TLeadingTag> tags;
  WalkLeadingTags(source, nullptr, &tags, nullptr);
  return tags;
}

int64_t LeadingTagsEnd(TByteSource& source) {
  return WalkLeadingTags(source, nullptr, nullptr, nullptr);
}

int64_t AudioEndBefore(TByteSource& source, int64_t start, int64_t end, bool footerTags) {
  constexpr int kMostTrailingTags = 16;
  for (int n = 0; n < kMostTrailingTags; ++n) {
    int64_t tagStart = ApeTagStart(source, end);
    if (tagStart < start) tagStart = Lyrics3TagStart(source, end);
    if (tagStart < start && footerTags) {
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

TMp3Layout ReadLayout(TByteSource& source, const TFirstTag* first) {
  TMp3Layout layout;
  const int64_t size = source.Size();
  layout.AudioStart = WalkLeadingTags(source, first, nullptr, &layout.MoreTags);
  int64_t end = size;
  const auto v1 = static_cast<int64_t>(ID3v1Size);
  if (size - v1 >= layout.AudioStart && IsID3v1(source.Read(size - v1, ID3v1Size))) {
    layout.HasID3v1 = true;
    end -= v1;
  }
  layout.AudioEnd = AudioEndBefore(source, layout.AudioStart, end);
  // Zero bytes after the tags are no part of the audio, whatever its format
  // (removing the ID3v2 tag takes them too); they are skipped as far as the
  // search for MPEG frames would look. An MP4 file starts with the size of its
  // first box, whose first bytes may be zero too.
  const int64_t nonZero = ZeroBytesEnd(
      source, layout.AudioStart, std::min(layout.AudioEnd, layout.AudioStart + kFrameSearchLimit));
  for (int64_t at = nonZero; at >= std::max(layout.AudioStart, nonZero - 3); --at) {
    layout.Foreign = ForeignFormatAt(source, at);
    if (!layout.Foreign.empty()) break;
  }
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

bool ID3v1WouldBeFound(TByteSource& source, int64_t at, std::string_view tag, int64_t audioStart) {
  TPatchedSource after(source, at, tag);
  const int64_t end = LeadingTagsEnd(after);
  return end <= at && end == audioStart;
}
