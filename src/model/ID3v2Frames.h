#pragma once
// What the frames of an ID3v2 tag mean to the program: the record's 25 ID3v2
// fields and its front cover, read from the frames and written into them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/ID3v2Tag.h"
#include "model/TagFields.h"

// The front cover as found in a tag: the picture the record's CoverFile stands for.
struct TPictureRef {
  bool Present = false;
  std::string Mime;         // "image/jpeg" or "image/png"
  std::string Extension;    // ".jpg" or ".png"
  size_t FrameIndex = 0;    // index of its frame in TID3v2Tag::Frames
  int64_t DataOffset = -1;  // where the picture's bytes lie raw in the source; -1: use Data
  uint32_t DataSize = 0;
  std::string Data;  // the picture's bytes when DataOffset < 0
};

// Fills the fields from the tag's frames (fields without a frame are left
// empty) and finds the front cover: the last picture of type 3, or failing
// that the last of type 0, in JPEG or PNG. A damaged picture frame (no
// terminator for its MIME type or description, or fields that run past
// ID3v2PictureFieldsMax) is never the cover, whether the tag was read whole
// or without large bodies.
//
// A later frame of an ID replaces the value of an earlier one, except that a
// frame without a value does not erase an earlier value. Year2 is TYER, or
// else the first four characters (the year) of TDRC. Comment2 is the COMM with
// an empty description, or else one whose description does not start with
// "iTun" (those hold iTunes' own data); Lyric2 is the USLT with an empty
// description, or else any; among equals the later frame wins. Frames whose
// bodies are compressed or encrypted are not read.
void ReadID3v2Fields(const TID3v2Tag& tag, TID3v2Fields& fields, TPictureRef& cover);
// The field values alone, without looking for the front cover.
void ReadID3v2Fields(const TID3v2Tag& tag, TID3v2Fields& fields);

// The picture's bytes. Reads them from the source when they were not loaded.
// Throws eFileError when the source ends before the picture does.
std::string LoadPicture(TByteSource& source, const TPictureRef& cover);

// Puts the field values into the tag. A field whose value equals what
// ReadID3v2Fields finds in the tag leaves its frames untouched, byte for byte;
// a changed value rewrites the body of the frame it came from in place (a
// COMM/USLT keeps its language and description), or appends a new frame after
// the existing ones; an empty value removes the field's frames. Either way no
// other frame of the field is left to bring back an old value: for a text or
// URL field every other frame of its ID goes, for COMM/USLT every other frame
// of the same language and description, and in both cases the frames of the
// ID the program cannot read (compressed, encrypted). Every other frame stays
// as it is. A v2.2 tag is converted to v2.3 first.
// Precondition: every frame IsComplete() (the tag was read whole).
void ApplyID3v2Fields(TID3v2Tag& tag, const TID3v2Fields& fields);

// Replaces the front cover (as ReadID3v2Fields would choose it) by a picture of
// type 3 with the given MIME type and bytes, or adds one; other front covers
// in JPEG or PNG and damaged picture frames (which another program might
// still take for the cover) are removed. Other pictures stay.
// A v2.2 tag is converted to v2.3 first.
void SetFrontCover(TID3v2Tag& tag, std::string_view mime, std::string_view data);
// Removes the front cover frame, every other picture that ReadID3v2Fields
// would take for it in its place, and damaged picture frames. Other pictures
// stay. A v2.2 tag is converted to v2.3 first.
void RemoveFrontCover(TID3v2Tag& tag);

// Turns a v2.2 tag into a v2.3 tag: three-letter IDs become their four-letter
// twins, PIC becomes APIC (its image format becomes a MIME type), and frames
// without a v2.3 twin of the same layout are dropped. Does nothing to other
// versions. Precondition: every frame IsComplete().
void ConvertID3v22To23(TID3v2Tag& tag);

// The frame flag, as stored high byte first, that asks other programs to
// discard the frame when the audio is altered (a new TENC carries it).
constexpr uint16_t DiscardOnAudioChangeFlag(int version) {
  return version >= 4 ? 0x2000 : 0x4000;
}

// Frame bodies, exposed for tests and the fixture builder.
// Text: the encoding byte decides (0 legacy GBK/Latin-1, 1 UTF-16 with BOM,
// 2 UTF-16BE, 3 UTF-8); terminating zeros are dropped. Several values
// separated by zeros (as v2.4 stores lists) are joined with " / ".
std::string DecodeTextBody(std::string_view body);
// A text body for the tag version: encoding 0 when the text is plain ASCII,
// else UTF-16 with BOM (v2.2, v2.3) or UTF-8 (v2.4). No terminating zero.
std::string EncodeTextBody(std::string_view utf8, int version);
// URL: ISO-8859-1 bytes with no encoding byte; reading stops at a zero byte.
std::string DecodeUrlBody(std::string_view body);
// Characters beyond ISO-8859-1 are written percent-encoded (as UTF-8), the
// form a URL takes them in; so is each byte that is not part of a well-formed
// UTF-8 character.
std::string EncodeUrlBody(std::string_view utf8);
