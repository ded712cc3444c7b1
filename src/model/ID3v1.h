#pragma once
// The 128-byte ID3v1 tag at the end of a file: reading its fields and building
// a new tag. Text is GBK in the tag and UTF-8 in the fields.
//
// Layout (offsets into the 128 bytes; ID3v1FieldTable in TagFields.h):
//   0 "TAG" | 3 title (30) | 33 artist (30) | 63 album (30) | 93 year (4)
//   | 97 comment (30) | 127 genre index
// ID3v1.1 puts a zero at 125 and a track number at 126, which leaves the
// comment 28 bytes.

#include <cstddef>
#include <string>
#include <string_view>

#include "model/TagFields.h"

inline constexpr size_t ID3v1Size = 128;

// Whether the bytes are 128 long and begin with "TAG".
bool IsID3v1(std::string_view tag);

// The fields of a tag. Each text is read up to its first zero byte or its end,
// trimmed of bytes 0..32 at both ends and decoded as legacy text; genre indexes
// above 80 give an empty genre. Gives empty fields when !IsID3v1(tag).
TID3v1Fields ParseID3v1(std::string_view tag);

// A new tag for the fields. Texts are encoded as GBK ("?" for a character GBK
// lacks), cut on a character boundary to fit their field, and padded with
// spaces. The genre byte is the index of the GenreNames entry equal to Genre,
// or 255 (read back as empty) when none is.
// `oldTag` is the tag it replaces (empty when the file has none):
// - when that was an ID3v1.1 tag (zero at byte 125, a track number at 126),
//   the track number is kept and the comment limited to 28 bytes;
// - a field that the old tag held as Latin-1 text (not valid GBK) and whose value
//   is still what that text reads as keeps the old bytes, so that text in
//   another code page survives a rewrite of the other fields.
std::string RenderID3v1(const TID3v1Fields& fields, std::string_view oldTag);
