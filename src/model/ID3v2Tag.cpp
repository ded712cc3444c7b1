#include "model/ID3v2Tag.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "model/TagFields.h"
#include "util/Bytes.h"
#include "util/FileIO.h"

namespace {

using namespace ID3v2FrameFlags;
using ID3v2Layout::SynchsafeMax;

constexpr int64_t TagHeaderSize = ID3v2Layout::HeaderSize;
constexpr uint8_t TagUnsynchronised = ID3v2Layout::Unsynchronised;
constexpr uint8_t TagExtendedHeader = ID3v2Layout::ExtendedHeader;
constexpr uint8_t TagFooter = ID3v2Layout::Footer;

// A frames region up to this size is read in one piece; a larger one frame by
// frame, so that padding and unread bodies cost nothing.
constexpr int64_t OneReadLimit = 64 * 1024;

bool IsIdChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsValidId(std::string_view id) {
  return std::all_of(id.begin(), id.end(), IsIdChar);
}

// Undoes unsynchronisation: every FF 00 becomes FF.
std::string Resynchronise(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    out.push_back(bytes[i]);
    if (ByteAt(bytes, i) == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == '\0') ++i;
  }
  return out;
}

// The offset in unsynchronised bytes that corresponds to `offset` bytes of
// their resynchronised form (the inverse of Resynchronise's counting).
size_t RawOffsetOf(std::string_view raw, size_t offset) {
  size_t i = 0;
  for (size_t produced = 0; produced < offset && i < raw.size(); ++produced) {
    if (ByteAt(raw, i) == 0xFF && i + 1 < raw.size() && raw[i + 1] == '\0') ++i;
    ++i;
  }
  return i;
}

// Whether a body of this frame holds a value of the record (text, URL,
// comment, lyrics): those are always read whole.
bool IsFieldFrame(std::string_view id, int version) {
  for (const TFrameInfo& info : FrameTable)
    if (id == (version == 2 ? info.Id22 : info.Id)) return true;
  return false;
}

// The frames region of a tag, in offsets from the start of the tag. It is
// either held in memory (read in one piece, or resynchronised as a whole) or
// read from the source piece by piece. Views returned by Get stay valid until
// the next call of Get.
class TFramesRegion {
 public:
  // The region [TagHeaderSize, end) of the source, read from it on demand.
  TFramesRegion(TByteSource& source, int64_t end) : FSource(&source), FEnd(end) {}
  // The region held in memory; sourceOffsets says whether its offsets are
  // also offsets in the source (false once resynchronised).
  TFramesRegion(std::string_view bytes, bool sourceOffsets)
      : FMemory(bytes),
        FInMemory(true),
        FSourceOffsets(sourceOffsets),
        FEnd(TagHeaderSize + static_cast<int64_t>(bytes.size())) {}

  int64_t End() const { return FEnd; }
  bool SourceOffsets() const { return FSourceOffsets; }

  // Up to count bytes at offset, never past the region's end.
  std::string_view Get(int64_t offset, size_t count) {
    if (offset < TagHeaderSize || offset >= FEnd) return {};
    count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), FEnd - offset));
    if (FInMemory) return FMemory.substr(static_cast<size_t>(offset - TagHeaderSize), count);
    return FSource->Read(offset, count);
  }

 private:
  TByteSource* FSource = nullptr;
  std::string_view FMemory;
  bool FInMemory = false;
  bool FSourceOffsets = true;
  int64_t FEnd;
};

// Walks the frames of a v2.2, v2.3 or v2.4 tag by their sizes.
class TFrameWalker {
 public:
  enum class TStop { RegionEnd, Padding, InvalidFrame, TooManyFrames };

  TFrameWalker(TFramesRegion& region, TID3v2Tag& tag, TID3v2Load load)
      : FRegion(region),
        FTag(tag),
        FLoad(load),
        FIdLength(tag.Version == 2 ? ID3v2Layout::FrameIdSizeV22 : ID3v2Layout::FrameIdSize),
        FHeaderLength(tag.Version == 2 ? ID3v2Layout::FrameHeaderSizeV22
                                       : ID3v2Layout::FrameHeaderSize) {}

  // Where the frames start: after the extended header when there is one.
  int64_t FirstFrame() {
    if (FTag.Version == 2 || !(FTag.Flags & TagExtendedHeader)) return TagHeaderSize;
    std::string_view size = FRegion.Get(TagHeaderSize, 4);
    if (size.size() < 4) return FRegion.End();
    // v2.3: a plain size not counting its own 4 bytes; v2.4: a synchsafe size
    // counting them. Writers mix the two up: the other layout is taken when
    // only its end is followed by a frame.
    const int64_t v23 = TagHeaderSize + 4 + int64_t{GetBigEndian32(size, 0)};
    const int64_t v24 = TagHeaderSize + int64_t{GetSynchsafe32(size, 0)};
    const int64_t own = FTag.Version == 3 ? v23 : v24;
    const int64_t other = FTag.Version == 3 ? v24 : v23;
    const TLanding byOwn = Landing(own), byOther = Landing(other);
    if (byOwn != TLanding::Frame && byOther == TLanding::Frame) return other;
    // Neither layout leads anywhere: the flag is not to be trusted, and the
    // walk starts (and stops) right after the header, so that nothing past
    // it is taken for the tag's.
    if (byOwn == TLanding::Nothing && byOther == TLanding::Nothing) return TagHeaderSize;
    return own;
  }

  // Reads the frames from `pos` on; returns where and why the walk stopped.
  std::pair<int64_t, TStop> Walk(int64_t pos) {
    for (;;) {
      if (pos >= FRegion.End()) return {pos, TStop::RegionEnd};
      if (FTag.Frames.size() >= ID3v2MaxFrames) return {pos, TStop::TooManyFrames};
      std::string_view header = FRegion.Get(pos, FHeaderLength);
      if (header.empty()) return {pos, TStop::RegionEnd};
      if (header[0] == '\0') return {pos, TStop::Padding};
      if (header.size() < FHeaderLength || !IsValidId(header.substr(0, FIdLength)))
        return {pos, TStop::InvalidFrame};

      TID3v2Frame frame;
      frame.Id.assign(header.substr(0, FIdLength));
      uint32_t plain = 0;
      if (FTag.Version == 2) {
        plain = (uint32_t{ByteAt(header, 3)} << 16) | (uint32_t{ByteAt(header, 4)} << 8) |
                uint32_t{ByteAt(header, 5)};
      } else {
        plain = GetBigEndian32(header, 4);
        frame.Flags = static_cast<uint16_t>((ByteAt(header, 8) << 8) | ByteAt(header, 9));
      }
      const int64_t bodyStart = pos + FHeaderLength;
      int64_t size = FTag.Version == 4 ? V24FrameSize(header, plain, bodyStart) : plain;
      if (size > FRegion.End() - bodyStart) {  // clamped to the tag
        if (FOverrunAt < 0) FOverrunAt = bodyStart;
        size = FRegion.End() - bodyStart;
      }
      ReadBody(frame, bodyStart, static_cast<uint32_t>(size));
      FTag.Frames.push_back(std::move(frame));
      pos = bodyStart + size;
    }
  }

  // Where the body of the first frame that ran past the region's end starts
  // (in the region's offsets); -1 when none did.
  int64_t OverrunAt() const { return FOverrunAt; }

 private:
  // What follows a frame that ends at pos.
  enum class TLanding { Nothing, Padding, Frame };
  TLanding Landing(int64_t pos) {
    if (pos == FRegion.End()) return TLanding::Frame;  // the last frame fills the tag
    if (pos < TagHeaderSize || pos > FRegion.End()) return TLanding::Nothing;
    std::string_view next = FRegion.Get(pos, FHeaderLength);
    if (!next.empty() && next[0] == '\0') return TLanding::Padding;
    if (next.size() == FHeaderLength && IsValidId(next.substr(0, FIdLength)))
      return TLanding::Frame;
    return TLanding::Nothing;
  }

  // v2.4 frame sizes are synchsafe, but some writers put plain sizes into
  // v2.4 tags. The reading followed by another frame wins, the synchsafe one
  // first; failing that, the reading followed by padding (a zero byte inside
  // a picture must not cut the tag short).
  int64_t V24FrameSize(std::string_view header, uint32_t plain, int64_t bodyStart) {
    if ((plain & 0x80808080u) != 0) return plain;  // not synchsafe at all
    const uint32_t synchsafe = GetSynchsafe32(header, 4);
    if (synchsafe == plain) return plain;
    const TLanding bySynchsafe = Landing(bodyStart + synchsafe);
    if (bySynchsafe == TLanding::Frame) return synchsafe;
    const TLanding byPlain = Landing(bodyStart + plain);
    if (byPlain == TLanding::Frame) return plain;
    if (bySynchsafe == TLanding::Nothing && byPlain == TLanding::Padding) return plain;
    return synchsafe;
  }

  void ReadBody(TID3v2Frame& frame, int64_t bodyStart, uint32_t size) {
    bool raw = false;  // compressed or encrypted: kept as stored
    bool unsynchronised = false;
    bool dataLength = false;
    bool grouped = false;
    if (FTag.Version == 3) {
      raw = frame.Flags & (V23Compressed | V23Encrypted);
    } else if (FTag.Version == 4) {
      raw = frame.Flags & (V24Compressed | V24Encrypted);
      // The header's flag stands for every frame being unsynchronised.
      const bool anyUnsync = (frame.Flags & V24Unsynchronised) || (FTag.Flags & TagUnsynchronised);
      if (raw && anyUnsync) frame.Flags |= V24Unsynchronised;  // stays true once rendered
      unsynchronised = !raw && anyUnsync;
      dataLength = !raw && (frame.Flags & V24DataLength);
      grouped = frame.Flags & V24Grouped;
    }
    const size_t prefix = grouped ? 1 : 0;  // the group byte comes before the indicator

    if (FLoad == TID3v2Load::SkipLargeBodies && FRegion.SourceOffsets() && !raw &&
        !unsynchronised && !(dataLength && grouped) && size > ID3v2LargeBody &&
        !IsFieldFrame(frame.Id, FTag.Version)) {
      int64_t offset = bodyStart;
      if (dataLength) {
        offset += 4;
        size -= 4;
        frame.Flags &= ~V24DataLength;
      }
      const bool picture = frame.Id == (FTag.Version == 2 ? "PIC" : "APIC");
      frame.Body.assign(
          FRegion.Get(offset, picture ? prefix + ID3v2PictureFieldsMax : ID3v2BodyPreview));
      frame.BodyOffset = offset;
      frame.BodySize = size;
      return;
    }

    std::string_view stored = FRegion.Get(bodyStart, size);
    if (unsynchronised) {
      frame.Body = Resynchronise(stored);
      frame.Flags &= ~V24Unsynchronised;
    } else {
      frame.Body.assign(stored);
    }
    if (dataLength && frame.Body.size() >= prefix + 4) {
      frame.Body.erase(prefix, 4);
      frame.Flags &= ~V24DataLength;
    }
    frame.BodySize = static_cast<uint32_t>(frame.Body.size());
  }

  TFramesRegion& FRegion;
  TID3v2Tag& FTag;
  TID3v2Load FLoad;
  size_t FIdLength;
  size_t FHeaderLength;
  int64_t FOverrunAt = -1;
};

void CheckRenderable(const TID3v2Tag& tag) {
  if (tag.Version != 3 && tag.Version != 4)
    throw std::logic_error("an ID3v2." + std::to_string(tag.Version) + " tag cannot be written");
  for (const TID3v2Frame& frame : tag.Frames) {
    if (!frame.IsComplete())
      throw std::logic_error("ID3v2 frame " + frame.Id + " was read without its body");
    if (frame.Id.size() != 4 || !IsValidId(frame.Id))
      throw std::logic_error("\"" + frame.Id + "\" is not an ID3v2.3/2.4 frame ID");
  }
}

}  // namespace

bool HasID3v2Header(TByteSource& source) {
  std::string_view header = source.Read(0, TagHeaderSize);
  return header.size() == TagHeaderSize && header.substr(0, 3) == ID3v2Layout::HeaderMark;
}

TID3v2Tag ReadID3v2Tag(TByteSource& source, TID3v2Load load) {
  TID3v2Tag tag;
  std::string_view header = source.Read(0, TagHeaderSize);
  if (header.size() < TagHeaderSize || header.substr(0, 3) != ID3v2Layout::HeaderMark) return tag;
  tag.Version = ByteAt(header, 3);
  tag.Revision = ByteAt(header, 4);
  tag.Flags = ByteAt(header, 5);
  const int64_t size = GetSynchsafe32(header, 6);
  const int64_t sourceSize = source.Size();
  // A footer counts only where it really is.
  const bool footer = tag.Version == 4 && (tag.Flags & TagFooter) &&
                      source.Read(TagHeaderSize + size, 3) == ID3v2Layout::FooterMark;

  tag.TagEnd = std::min(TagHeaderSize + size + (footer ? ID3v2Layout::FooterSize : 0), sourceSize);
  tag.FramesEnd = tag.TagEnd;
  tag.HasFooter = footer;
  if (tag.Version < 2 || tag.Version > 4) return tag;                   // a layout we do not know
  if (tag.Version == 2 && (tag.Flags & TagExtendedHeader)) return tag;  // compressed: unreadable

  const int64_t regionEnd = std::min(TagHeaderSize + size, sourceSize);
  const auto regionSize = static_cast<size_t>(std::max<int64_t>(regionEnd - TagHeaderSize, 0));
  // v2.2 and v2.3 unsynchronise the whole tag, frame headers included; v2.4
  // unsynchronises frame bodies only.
  const bool tagWideUnsync = tag.Version < 4 && (tag.Flags & TagUnsynchronised);

  std::string resynchronised;
  std::optional<TFramesRegion> region;
  if (tagWideUnsync) {
    resynchronised = Resynchronise(source.Read(TagHeaderSize, regionSize));
    region.emplace(resynchronised, false);
  } else if (regionEnd - TagHeaderSize <= OneReadLimit) {
    region.emplace(source.Read(TagHeaderSize, regionSize), true);
  } else {
    region.emplace(source, regionEnd);
  }

  TFrameWalker walker(*region, tag, load);
  const auto [stop, reason] = walker.Walk(walker.FirstFrame());
  tag.Truncated = reason == TFrameWalker::TStop::TooManyFrames;
  // Where the frames stop in the source; a resynchronised region is mapped
  // back to the unsynchronised bytes it came from.
  const auto inSource = [&](int64_t offset) {
    if (!tagWideUnsync) return offset;
    return TagHeaderSize + static_cast<int64_t>(RawOffsetOf(
                               source.Read(TagHeaderSize, regionSize),
                               static_cast<size_t>(std::max<int64_t>(offset - TagHeaderSize, 0))));
  };
  const int64_t framesEnd = inSource(stop);
  tag.FramesEnd = std::min(framesEnd, tag.TagEnd);
  if (walker.OverrunAt() >= 0) tag.OverrunAt = std::min(inSource(walker.OverrunAt()), tag.TagEnd);

  // A size that counted the tag's own header: the frames end exactly at
  // `size` and what follows them is neither padding nor a frame (audio).
  if (!footer && reason == TFrameWalker::TStop::InvalidFrame && framesEnd == size)
    tag.TagEnd = std::min(size, sourceSize);
  return tag;
}

std::string LoadFrameBody(TByteSource& source, const TID3v2Tag& /*tag*/, const TID3v2Frame& frame) {
  if (frame.IsComplete()) return frame.Body;
  std::string_view body = source.Read(frame.BodyOffset, frame.BodySize);
  if (body.size() != frame.BodySize)
    throw eFileError(
        source.Name(),
        "the file ends inside ID3v2 frame " + frame.Id + " (was it changed by another program?)",
        TFileOp::Read, 0, TFileFault::Damaged);
  return std::string(body);
}

size_t RenderedID3v2Size(const TID3v2Tag& tag) {
  CheckRenderable(tag);
  size_t size = TagHeaderSize;
  for (const TID3v2Frame& frame : tag.Frames)
    size += ID3v2Layout::FrameHeaderSize + frame.Body.size();
  return size;
}

std::string RenderID3v2Tag(const TID3v2Tag& tag, size_t padding) {
  const size_t total = RenderedID3v2Size(tag) + padding;
  if (total - TagHeaderSize > SynchsafeMax)
    throw std::length_error("the ID3v2 tag is too large to be written (" + std::to_string(total) +
                            " bytes)");
  std::string out;
  out.reserve(total);
  out += ID3v2Layout::HeaderMark;
  out += static_cast<char>(tag.Version);
  out += '\0';  // revision
  out += '\0';  // flags
  PutSynchsafe32(out, static_cast<uint32_t>(total - TagHeaderSize));
  for (const TID3v2Frame& frame : tag.Frames) {
    out += frame.Id;
    const auto size = static_cast<uint32_t>(frame.Body.size());
    if (tag.Version == 4)
      PutSynchsafe32(out, size);
    else
      PutBigEndian32(out, size);
    out += static_cast<char>(frame.Flags >> 8);
    out += static_cast<char>(frame.Flags & 0xFF);
    out += frame.Body;
  }
  out.append(padding, '\0');
  return out;
}
