#include "model/ID3v1.h"

#include "model/GenreNames.h"
#include "util/AsciiUtils.h"
#include "util/TextCodec.h"

namespace {

constexpr size_t TrackMarkAt = 125, TrackAt = 126;
constexpr size_t GenreAt = ID3v1FieldByName("Genre")->Offset;
constexpr size_t CommentWidthV11 = 28;
constexpr unsigned char NoGenre = 255;

unsigned char ByteAt(std::string_view s, size_t at) {
  return static_cast<unsigned char>(s[at]);
}

// ID3v1.1: a zero at 125 and a track number (not zero) at 126.
bool IsID3v11(std::string_view tag) {
  return ByteAt(tag, TrackMarkAt) == 0 && ByteAt(tag, TrackAt) != 0;
}

// The bytes a text field takes in a tag that is (or keeps being) ID3v1.1 or not.
size_t TextWidth(const TID3v1FieldInfo& info, bool v11) {
  return info.Kind == TID3v1Kind::Comment && v11 ? CommentWidthV11 : info.Width;
}

// The bytes of one field's text: up to the first zero byte or the field's end,
// without bytes 0..32 at either end.
std::string_view FieldText(std::string_view field) {
  return TrimControl(field.substr(0, field.find('\0')));
}

// Whether the text runs to the field's end: writers that cut text by bytes may
// have left half a character there.
bool FillsField(std::string_view field) {
  const std::string_view text = FieldText(field);
  return !text.empty() && text.data() + text.size() == field.data() + field.size();
}

std::string ParseText(std::string_view field) {
  return std::string(TrimControl(DecodeLegacy(FieldText(field), FillsField(field))));
}

}  // namespace

bool IsID3v1(std::string_view tag) {
  return tag.size() == ID3v1Size && tag.starts_with("TAG");
}

TID3v1Fields ParseID3v1(std::string_view tag) {
  TID3v1Fields fields;
  if (!IsID3v1(tag)) return fields;
  const bool v11 = IsID3v11(tag);
  for (const TID3v1FieldInfo& info : ID3v1FieldTable) {
    std::string& value = fields.*info.Member;
    if (info.Kind != TID3v1Kind::Genre) {
      value = ParseText(tag.substr(info.Offset, TextWidth(info, v11)));
    } else if (ByteAt(tag, info.Offset) < GenreNames.size()) {
      value = GenreNames[ByteAt(tag, info.Offset)];
    }
  }
  return fields;
}

std::string RenderID3v1(const TID3v1Fields& fields, std::string_view oldTag) {
  const bool hadTag = IsID3v1(oldTag);
  const bool keepTrack = hadTag && IsID3v11(oldTag);
  std::string tag(ID3v1Size, ' ');
  tag.replace(0, 3, "TAG");

  auto put = [&](size_t at, size_t width, const std::string& value) {
    // A field not written in GBK (Latin-1 "Café", UTF-8) keeps its bytes while
    // its value is unchanged: other players read them as they are. A GBK field
    // is written afresh (a half character at its end dropped).
    const std::string bytes = EncodeLegacyFit(value, width);
    if (hadTag) {
      const std::string_view old = oldTag.substr(at, width);
      if (ParseText(old) == value && !FieldText(old).starts_with(bytes)) {
        tag.replace(at, width, old);
        return;
      }
    }
    tag.replace(at, bytes.size(), bytes);
  };
  for (const TID3v1FieldInfo& info : ID3v1FieldTable)
    if (info.Kind != TID3v1Kind::Genre)
      put(info.Offset, TextWidth(info, keepTrack), fields.*info.Member);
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
