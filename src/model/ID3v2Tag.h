#pragma once
// The ID3v2 tag at the start of a file (versions 2.2, 2.3 and 2.4): its header,
// the walk over its frames and the rendering of a tag from frames. What the
// frames mean is in ID3v2Frames.h.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/ID3v2Format.h"
#include "util/ByteSource.h"

struct TID3v2Frame {
  std::string Id;      // four characters (three in a v2.2 tag)
  uint16_t Flags = 0;  // the two flag bytes as stored, high byte first (0 in v2.2)
  // The body with unsynchronisation undone. When the frame was read without
  // its body (see TID3v2Load), Body holds only the body's first bytes and
  // BodyOffset >= 0 says where the whole raw body lies in the source.
  //
  // The reader leaves every complete body ready to be rendered as it is: a
  // v2.4 frame's unsynchronisation is undone and its data length indicator
  // dropped (both flags cleared). A compressed or encrypted frame is kept raw,
  // with its flags; a grouped frame's body starts with its group byte.
  std::string Body;
  int64_t BodyOffset = -1;
  // The length of the whole body: Body.size() for a complete frame, the
  // number of bytes at BodyOffset otherwise.
  uint32_t BodySize = 0;
  bool IsComplete() const { return BodyOffset < 0; }
};

struct TID3v2Tag {
  int Version = 3;  // major version: 2, 3 or 4
  int Revision = 0;
  uint8_t Flags = 0;  // header flags as read
  // Offset of the first byte after the tag: header, frames, padding and footer.
  // Where a tag's size field counted its own 10-byte header too (as some
  // writers did), the frames end at that size and the audio starts there;
  // TagEnd is then that size. Never past the end of the source.
  int64_t TagEnd = 0;
  // Offset in the source where the frames stop: padding, or whatever else
  // lies before TagEnd, starts here. TagEnd when the frames could not be
  // placed in the source (a tag unsynchronised as a whole, an unknown layout).
  int64_t FramesEnd = 0;
  std::vector<TID3v2Frame> Frames;
  // More frames than ID3v2MaxFrames: the walk stopped there, so the tag
  // cannot be rewritten without losing the rest.
  bool Truncated = false;
  // The footer the flags announce is there (and counted in TagEnd).
  bool HasFooter = false;
  // Where the body of the first frame whose size runs past the tag's end (or
  // past the end of the source) starts: its body was cut there, and what its
  // size claims beyond is not the frame's. -1 when every frame fits.
  int64_t OverrunAt = -1;
};

// The most frames read from one tag (a hostile tag of empty frames would
// otherwise take memory many times its size).
inline constexpr size_t ID3v2MaxFrames = 65536;

enum class TID3v2Load {
  Everything,      // every body whole: for rewriting the tag
  SkipLargeBodies  // bodies of pictures and unknown frames over a few KiB are
                   // not read (only their first bytes): for listing files
};

// Bodies over this size may be left unread by TID3v2Load::SkipLargeBodies...
inline constexpr uint32_t ID3v2LargeBody = 4096;
// ...and then Body holds this many of their first bytes.
inline constexpr size_t ID3v2BodyPreview = 256;
// A picture frame's fields before the picture (encoding, MIME type, picture
// type, description and their terminators) must end within this many bytes
// of its content, or the frame is damaged. A picture frame read without its
// body keeps at least this many of its first bytes (and its group byte), so
// that listing and rewriting judge it by the same bytes.
inline constexpr size_t ID3v2PictureFieldsMax = 4096;

// Whether the source starts with an ID3v2 tag header ("ID3" and 10 bytes).
bool HasID3v2Header(TByteSource& source);

// Reads the tag at the start of the source. Precondition: HasID3v2Header.
// A damaged tag yields the frames that could be read; nothing outside the
// source (nor outside the tag) is ever read. Throws eFileError only when the
// source itself cannot be read.
TID3v2Tag ReadID3v2Tag(TByteSource& source, TID3v2Load load);

// The whole body of a frame read without it (BodyOffset >= 0); the frame's
// Body when it is complete. Throws eFileError when the source no longer holds
// the body.
std::string LoadFrameBody(TByteSource& source, const TID3v2Tag& tag, const TID3v2Frame& frame);

// The tag as bytes: a 10-byte header of tag.Version (2.2 tags are not
// rendered: convert them first), no unsynchronisation, no extended header,
// no footer, the frames in order, then `padding` zero bytes. The size field
// counts the bytes after the header. Throws std::logic_error for a v2.2 tag,
// a frame that is not complete or whose ID has not four characters, and
// std::length_error for a tag too large for its size field.
std::string RenderID3v2Tag(const TID3v2Tag& tag, size_t padding);
// The length RenderID3v2Tag would give with no padding (throws as it does).
size_t RenderedID3v2Size(const TID3v2Tag& tag);
