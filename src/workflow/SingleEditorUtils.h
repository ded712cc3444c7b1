#pragma once
// What the single-file editor shows and copies, as plain text functions that
// the window, the command line and the tests share. Texts are UTF-8.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class TMp3;

// The widths of the ID3v1 text fields in bytes of the GBK encoding, which is
// how the tag stores them.
inline constexpr size_t kID3v1TextBytes = 30;
inline constexpr size_t kID3v1YearBytes = 4;

// "是" or "否".
std::string YesNoText(bool value);
// " (VBR)" for a variable bit rate, else empty.
std::string VbrSuffix(bool isVbr);

// The audio information of a record: size, play time, version and layer, bit
// rate, frames, sample rate and channels, then (after an empty line) the CRC,
// copyright, original and emphasis flags. Lines end with "\n".
std::string Mp3InfoText(const TMp3& record);

// How many bytes the text takes in the ID3v1 tag (GBK; a character GBK lacks
// counts as the one "?" it is stored as).
size_t LegacyByteLength(std::string_view utf8);
// The longest start of the text that fits in maxBytes of GBK, cut between
// characters, never inside a double-byte one; returned as UTF-8. A character
// GBK lacks comes back as the "?" the tag would store.
std::string CutToLegacyBytes(std::string_view utf8, size_t maxBytes);

// The name of the genre list (GenreNames) that a genre text stands for, as an
// ID3v1 tag can hold it: the name itself, letter case aside ("rock" gives
// "Rock"), or an entry's number as ID3v2 tags write it ("(17)", "17",
// "(17)Rock"); blanks around the text do not count. Nothing for a genre the
// list has not ("华语摇滚") and for an empty text.
std::optional<std::string_view> ID3v1GenreOf(std::string_view genre);
