#pragma once
// What the frames of an ID3v2 tag mean to the program: the record's 25 ID3v2
// fields and its front cover, read from the frames and written into them.

#include <cstdint>
#include <string>
#include <string_view>

#include "model/ID3v2Tag.h"
#include "model/TagFields.h"

// The front cover as found in a tag: the picture the record's CoverFile stands for.
struct TPictureRef {
  bool Present = false;
  std::string Mime;        // "image/jpeg" or "image/png"
  std::string Extension;   // ".jpg" or ".png"
  size_t FrameIndex = 0;   // index of its frame in TID3v2Tag::Frames
  int64_t DataOffset = -1; // where the picture's bytes lie raw in the source; -1: use Data
  uint32_t DataSize = 0;
  std::string Data;        // the picture's bytes when DataOffset < 0
};

// Fills the fields from the tag's frames (fields without a frame are left
// empty) and finds the front cover: a picture of type 3, or failing that of
// type 0, in JPEG or PNG.
void ReadID3v2Fields(const TID3v2Tag& tag, TID3v2Fields& fields, TPictureRef& cover);

// The picture's bytes. Reads them from the source when they were not loaded.
std::string LoadPicture(TByteSource& source, const TPictureRef& cover);

// Puts the field values into the tag. A field whose value equals what
// ReadID3v2Fields finds in the tag leaves its frame untouched; a changed value
// rewrites the frame it came from (or adds one); an empty value removes that
// frame. Every other frame stays as it is. A v2.2 tag is converted to v2.3
// first (frames without a v2.3 counterpart are dropped).
void ApplyID3v2Fields(TID3v2Tag& tag, const TID3v2Fields& fields);

// Replaces the front cover (as ReadID3v2Fields would choose it) by a picture of
// type 3 with the given MIME type and bytes, or adds one. Other pictures stay.
void SetFrontCover(TID3v2Tag& tag, std::string_view mime, std::string_view data);
// Removes the front cover frame, if any. Other pictures stay.
void RemoveFrontCover(TID3v2Tag& tag);

// Frame bodies, exposed for tests and the fixture builder.
// Text: the encoding byte decides (0 legacy GBK/Latin-1, 1 UTF-16 with BOM,
// 2 UTF-16BE, 3 UTF-8); terminating zeros are dropped.
std::string DecodeTextBody(std::string_view body);
// A text body for the tag version: encoding 0 when the text is plain ASCII,
// else UTF-16 with BOM (v2.2, v2.3) or UTF-8 (v2.4).
std::string EncodeTextBody(std::string_view utf8, int version);
