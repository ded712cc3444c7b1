#include "model/ID3v1.h"

#include "model/GenreNames.h"
#include "util/TextCodec.h"

namespace {

constexpr size_t TitleAt = 3, ArtistAt = 33, AlbumAt = 63, YearAt = 93, CommentAt = 97;
constexpr size_t TrackMarkAt = 125, TrackAt = 126, GenreAt = 127;
constexpr size_t TextWidth = 30, YearWidth = 4, CommentWidthV11 = 28;
constexpr unsigned char NoGenre = 255;

unsigned char ByteAt(std::string_view s, size_t at) {
  return static_cast<unsigned char>(s[at]);
}

// ID3v1.1: a zero at 125 and a track number (not zero) at 126.
bool IsID3v11(std::string_view tag) {
  return ByteAt(tag, TrackMarkAt) == 0 && ByteAt(tag, TrackAt) != 0;
}

size_t CommentWidth(std::string_view tag) {
  return IsID3v11(tag) ? CommentWidthV11 : TextWidth;
}

std::string_view TrimControlAndSpace(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

// The bytes of one field's text: up to the first zero byte or the field's end,
// without bytes 0..32 at either end.
std::string_view FieldText(std::string_view field) {
  const size_t zero = field.find('\0');
  std::string_view text = TrimControlAndSpace(field.substr(0, zero));
  // Writers that cut text by bytes leave the first half of a double-byte
  // character at the end of a full field. Drop it rather than read the whole
  // field as Latin-1.
  const bool fillsField = zero == std::string_view::npos && !text.empty() &&
                          text.data() + text.size() == field.data() + field.size();
  if (fillsField && ByteAt(text, text.size() - 1) >= 0x81 && !IsValidGbk(text)) {
    const std::string_view head = text.substr(0, text.size() - 1);
    if (!IsAscii(head) && IsValidGbk(head)) return TrimControlAndSpace(head);
  }
  return text;
}

std::string ParseText(std::string_view field) {
  return DecodeLegacy(FieldText(field));
}

}  // namespace

bool IsID3v1(std::string_view tag) {
  return tag.size() == ID3v1Size && tag.starts_with("TAG");
}

TID3v1Fields ParseID3v1(std::string_view tag) {
  TID3v1Fields fields;
  if (!IsID3v1(tag)) return fields;
  fields.Title = ParseText(tag.substr(TitleAt, TextWidth));
  fields.Artist = ParseText(tag.substr(ArtistAt, TextWidth));
  fields.Album = ParseText(tag.substr(AlbumAt, TextWidth));
  fields.Year = ParseText(tag.substr(YearAt, YearWidth));
  fields.Comment = ParseText(tag.substr(CommentAt, CommentWidth(tag)));
  const unsigned char genre = ByteAt(tag, GenreAt);
  if (genre < GenreNames.size()) fields.Genre = GenreNames[genre];
  return fields;
}

std::string RenderID3v1(const TID3v1Fields& fields, std::string_view oldTag) {
  const bool hadTag = IsID3v1(oldTag);
  const bool keepTrack = hadTag && IsID3v11(oldTag);
  std::string tag(ID3v1Size, ' ');
  tag.replace(0, 3, "TAG");

  auto put = [&](size_t at, size_t width, const std::string& value) {
    // A field read as Latin-1 would not survive encoding as GBK: while it keeps
    // the value the old tag gave it, keep its bytes.
    if (hadTag) {
      const std::string_view old = oldTag.substr(at, width);
      const std::string_view oldText = FieldText(old);
      if (!IsValidGbk(oldText) && DecodeLatin1(oldText) == value) {
        tag.replace(at, width, old);
        return;
      }
    }
    const std::string bytes = EncodeLegacyFit(value, width);
    tag.replace(at, bytes.size(), bytes);
  };
  put(TitleAt, TextWidth, fields.Title);
  put(ArtistAt, TextWidth, fields.Artist);
  put(AlbumAt, TextWidth, fields.Album);
  put(YearAt, YearWidth, fields.Year);
  put(CommentAt, keepTrack ? CommentWidthV11 : TextWidth, fields.Comment);
  if (keepTrack) {
    tag[TrackMarkAt] = '\0';
    tag[TrackAt] = oldTag[TrackAt];
  }

  // A genre byte beyond the list reads as an empty genre; while the genre is
  // still empty, keep that byte (other programs know more genres).
  const int genre = GenreIndex(fields.Genre);
  const bool keepGenre =
      hadTag && fields.Genre.empty() && ByteAt(oldTag, GenreAt) >= GenreNames.size();
  tag[GenreAt] = keepGenre   ? oldTag[GenreAt]
                 : genre < 0 ? static_cast<char>(NoGenre)
                             : static_cast<char>(genre);
  return tag;
}
