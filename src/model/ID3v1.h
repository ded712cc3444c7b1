#pragma once
// The 128-byte ID3v1 tag at the end of a file: reading its fields and building
// a new tag. Text is GBK in the tag and UTF-8 in the fields.

#include <cstddef>
#include <string>
#include <string_view>

#include "model/TagFields.h"

inline constexpr size_t ID3v1Size = 128;

// Whether the 128 bytes begin with "TAG".
bool IsID3v1(std::string_view tag);

// The fields of a tag. Precondition: IsID3v1(tag) and tag.size() == 128.
TID3v1Fields ParseID3v1(std::string_view tag);

// A new tag for the fields. `oldTag` is the tag it replaces (empty when the
// file has none): when that was an ID3v1.1 tag (zero at byte 125, a track
// number at 126), the track number is kept and the comment limited to 28 bytes.
std::string RenderID3v1(const TID3v1Fields& fields, std::string_view oldTag);
