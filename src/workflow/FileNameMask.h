#pragma once
// The renamer's mask language. A mask is a text in which "%" and the
// character after it form a token that stands for a value of the file's
// record; every other character stands for itself:
//   %1 artist  %2 title  %3 album  %4 year  %5 comment  %6 genre (the ID3v1
//   fields), %7 the ID3v2 track cut to the track format, %8 the bit rate,
//   %F the file's name without ".mp3", %T the play time in seconds.
// "%" before any other character, and a "%" that ends the mask, stay as they
// are. Token letters are case-sensitive ("%f" is no token).

#include <array>
#include <string>
#include <string_view>

#include "model/Mp3Classes.h"

// The track formats: the track is padded with zeros to, and cut to, as many
// digits as the format has letters.
inline constexpr std::array<std::string_view, 4> TrackFormats = {"X", "XX", "XXX", "XXXX"};
bool IsTrackFormat(std::string_view format);

// One token of the mask language.
struct TMaskToken {
  char Letter;                   // the character after "%"
  std::string_view Placeholder;  // what the preview shows, e.g. "<歌手>"
  std::string_view Meaning;      // in English, for the command line's help
};
extern const std::array<TMaskToken, 10> MaskTokens;

// The preview's placeholder of the token "%c"; "%" and c for a character
// that makes no token.
std::string MaskPlaceholder(char c);

// The mask expanded for the record. `trackFormat` is one of TrackFormats.
// A record without a path (FileName empty) gives the placeholders instead of
// the values, which is the preview.
std::string ExpandFileNameMask(std::string_view mask, const TMp3& mp3,
                               std::string_view trackFormat);
// The preview line of a mask: its placeholders followed by ".mp3".
std::string FileNamePreview(std::string_view mask);

// The characters that file names of the program may not hold.
inline constexpr std::string_view InvalidFileNameChars = "/\\:*?<>\"|";
// Every occurrence of each of InvalidFileNameChars replaced by `replacement`
// (which may be empty or longer than one character). The replacement is put
// in as it is, even when it holds one of those characters.
std::string ReplaceInvalidChars(std::string_view text, std::string_view replacement);

// The last component of the path without its last four characters (the
// ".mp3" of the files in the list).
std::string FileNameWithoutExtension(std::string_view path);
