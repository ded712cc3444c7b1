/*
 * Turns a renamer mask into a name, or, for a record without a path, into the preview's
 * placeholders. ExpandFileNameMask walks the mask byte by byte and hands each token letter to
 * TokenValue, which reads the record; TrackText pads and cuts the track. ReplaceInvalidChars and
 * FileNameWithoutExtension are helpers the renamer also uses on the expanded text.
 */
#include "workflow/FileNameMask.h"

#include <algorithm>

#include "util/FileUtils.h"
#include "util/TextCodec.h"

const std::array<TMaskToken, 10> MaskTokens = {{
    {'1', "<歌手>", "artist (ID3v1)"},
    {'2', "<歌名>", "title (ID3v1)"},
    {'3', "<专辑>", "album (ID3v1)"},
    {'4', "<年代>", "year (ID3v1)"},
    {'5', "<备注>", "comment (ID3v1)"},
    {'6', "<流派>", "genre (ID3v1)"},
    {'7', "<音轨>", "track (ID3v2), zero-padded and cut to the track format"},
    {'8', "<比特率>", "bit rate in kbit/s"},
    {'F', "<原文件名>", "the file's own name without .mp3"},
    {'T', "<时长>", "play time in seconds"},
}};

namespace {

// "0000" and the track, cut to its last `width` characters: "XX" and "3/12" give "12".
std::string TrackText(const TMp3& mp3, std::string_view trackFormat) {
  // The width is the number of letters in the format. Track "7" with "XXX" gives "00007" and then
  // "007"; an empty track gives zeros only, "00" for "XX".
  std::string track = "0000" + mp3.Track2();
  return track.substr(LastUtf8CharactersStart(track, trackFormat.size()));
}

std::string TokenValue(char letter, const TMp3& mp3, std::string_view trackFormat) {
  switch (letter) {
    case '1':
      return mp3.Artist();
    case '2':
      return mp3.Title();
    case '3':
      return mp3.Album();
    case '4':
      return mp3.Year();
    case '5':
      return mp3.Comment();
    case '6':
      return mp3.Genre();
    case '7':
      return TrackText(mp3, trackFormat);
    case '8':
      return std::to_string(mp3.Bitrate());
    case 'F':
      return FileNameWithoutExtension(mp3.FileName());
    case 'T':
      return std::to_string(mp3.Duration());
    // A letter with no token, lower-case "f" among them, is given back as typed with its "%".
    default:
      return std::string("%") + letter;
  }
}

}  // namespace

bool IsTrackFormat(std::string_view format) {
  return std::find(TrackFormats.begin(), TrackFormats.end(), format) != TrackFormats.end();
}

std::string MaskPlaceholder(char c) {
  for (const TMaskToken& token : MaskTokens)
    if (token.Letter == c) return std::string(token.Placeholder);
  return std::string("%") + c;
}

std::string ExpandFileNameMask(std::string_view mask, const TMp3& mp3,
                               std::string_view trackFormat) {
  // An empty FileName, as in a default TMp3, is what selects the placeholders over the record's
  // values.
  const bool preview = mp3.FileName().empty();
  std::string name;
  for (size_t p = 0; p < mask.size(); ++p) {
    // A "%" that is the mask's last byte has no letter after it, so it is copied as an ordinary
    // character.
    if (mask[p] != '%' || p + 1 == mask.size()) {
      name += mask[p];
      continue;
    }
    // A character of several bytes after "%" is no token: "%" stays, and the
    // character is copied on the next rounds.
    const char c = mask[p + 1];
    if (static_cast<unsigned char>(c) >= 0x80) {
      name += '%';
      continue;
    }
    name += preview ? MaskPlaceholder(c) : TokenValue(c, mp3, trackFormat);
    // Skips the token letter, which has been consumed together with its "%".
    ++p;
  }
  return name;
}

std::string FileNamePreview(std::string_view mask) {
  // The track format is only a filler here, since placeholders replace every value and so none is
  // read.
  return ExpandFileNameMask(mask, TMp3(), TrackFormats[0]) + ".mp3";
}

std::string ReplaceInvalidChars(std::string_view text, std::string_view replacement) {
  // One pass over the text: what the replacement puts in is not looked at
  // again, so the result grows at most by the replacement per character.
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    // Every invalid character is ASCII, and every byte of a multi-byte UTF-8 character is 0x80 or
    // above, so such characters pass through whole.
    if (InvalidFileNameChars.find(c) != std::string_view::npos)
      result += replacement;
    else
      result += c;
  }
  return result;
}

std::string FileNameWithoutExtension(std::string_view path) {
  std::string_view name = ExtractFileName(path);
  // Drops the last four characters whether or not they are ".mp3": "歌.mp3" gives "歌".
  return std::string(name.substr(0, LastUtf8CharactersStart(name, 4)));
}
