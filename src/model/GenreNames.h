#pragma once
// The genre list of the ID3v1 tag: indexes 0 to 79 as published with the tag,
// 80 "Unknown". The ID3v1 reader and writer and the genre drop-downs use it.

#include <array>
#include <string_view>

// clang-format off
inline constexpr std::array<std::string_view, 81> GenreNames = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz",
    "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno",
    "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno",
    "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental",
    "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk",
    "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave",
    "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy",
    "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American",
    "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal",
    "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock", "Unknown"};
// clang-format on

// The index of the entry equal to name (byte for byte, letter case counts), or -1.
constexpr int GenreIndex(std::string_view name) {
  for (size_t i = 0; i < GenreNames.size(); ++i)
    if (GenreNames[i] == name) return static_cast<int>(i);
  return -1;
}
