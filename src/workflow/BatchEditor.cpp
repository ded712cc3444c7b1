#include "workflow/BatchEditor.h"

#include "util/FileIO.h"
#include "util/FileUtils.h"
#include "util/TextCodec.h"
#include "workflow/FileNameMask.h"

namespace {

bool HasFileToken(std::string_view text) {
  return text.find("%F") != std::string_view::npos;
}

// Every "%F" and "%f" of the text replaced by `value`.
std::string ReplaceFileToken(std::string_view text, std::string_view value) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 'F' || text[i + 1] == 'f')) {
      out += value;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// ASCII characters up to 0x40. Every byte of a UTF-8 character beyond ASCII
// is 0x80 or more, so trimming these bytes trims whole characters.
bool IsTrimmedChar(char c) {
  return static_cast<unsigned char>(c) <= 0x40;
}

// The lines of the text, split at CR, LF or CR LF, each followed by CR LF.
std::string WithCrLfLines(std::string_view text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    out.append(text.substr(start, end - start));
    out += "\r\n";
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    start = end + 1;
  }
  return out;
}

bool IsField(const TFieldAssignment& a, TTag2Field field) {
  return a.Field.Kind == TFieldKind::Tag2 && a.Field.Tag2 == field;
}

bool IsTag1Title(const TFieldAssignment& a) {
  return a.Field.Kind == TFieldKind::Tag1 && a.Field.Name == "Title";
}

// The assignment's value for this file; none when the lyric file is missing.
std::optional<std::string> ValueFor(const TFieldAssignment& a, const TMp3& mp3,
                                    std::vector<TRunNote>& notes) {
  const std::string& path = mp3.FileName();
  if (IsTag1Title(a) || IsField(a, TTag2Field::Title2)) return TitleValue(a.Value, path);
  if (!IsField(a, TTag2Field::Lyric2)) return a.Value;
  std::optional<std::string> lyricFile = LyricFileName(a.Value, path);
  if (!lyricFile) return a.Value;
  std::optional<std::string> lyric = ReadLyricFile(*lyricFile);
  if (!lyric)
    notes.push_back({TNoteKind::LyricFileMissing, *lyricFile,
                     path + ": the lyric file " + *lyricFile +
                         " does not exist; the lyrics were left as they are"});
  return lyric;
}

// The assignments of one tag with the values computed for this file.
std::vector<TFieldAssignment> ValuesFor(const TMp3& mp3, const TBatchSettings& settings,
                                        size_t position, TTagKind tag,
                                        std::vector<TRunNote>& notes) {
  std::vector<TFieldAssignment> values;
  for (const TFieldAssignment& a : settings.Fields) {
    if (a.Field.Tag() != tag) continue;
    if (std::optional<std::string> value = ValueFor(a, mp3, notes))
      values.push_back({a.Field, std::move(*value)});
  }
  if (tag == TTagKind::ID3v2 && settings.TrackNumbering)
    values.push_back(
        {Tag2Field(TTag2Field::Track2), TrackNumber(*settings.TrackNumbering, position)});
  return values;
}

}  // namespace

std::string FileNameTitle(std::string_view path) {
  std::string_view name = ExtractFileName(path);
  return std::string(name.substr(0, name.size() - ExtractFileExt(name).size()));
}

std::string SmartFileNameTitle(std::string_view path) {
  const std::string title = FileNameTitle(path);
  size_t first = 0;
  while (first < title.size() && IsTrimmedChar(title[first])) ++first;
  if (first == title.size()) return title;  // nothing but such characters
  size_t end = title.size();
  while (IsTrimmedChar(title[end - 1])) --end;
  return title.substr(first, end - first);
}

std::string TitleValue(std::string_view text, std::string_view path) {
  if (HasFileToken(text)) return ReplaceFileToken(text, FileNameTitle(path));
  if (text == "%f") return SmartFileNameTitle(path);
  return std::string(text);
}

std::optional<std::string> LyricFileName(std::string_view text, std::string_view path) {
  if (!HasFileToken(text)) return std::nullopt;
  return ReplaceFileToken(text, path.substr(0, path.size() - ExtractFileExt(path).size()));
}

std::optional<std::string> ReadLyricFile(const std::string& path) {
  if (!FileExists(path)) return std::nullopt;
  std::string_view bytes;
  const std::string content = ReadWholeFile(path);
  bytes = content;
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (IsValidUtf8(bytes)) return WithCrLfLines(bytes);
  return WithCrLfLines(DecodeGbkOrLatin1(bytes));
}

std::string TrackNumber(const TTrackNumbering& numbering, size_t position) {
  const int64_t number = numbering.From + static_cast<int64_t>(position) * numbering.Step;
  std::string digits = std::to_string(number < 0 ? -number : number);
  const size_t width = IsTrackFormat(numbering.Format) ? numbering.Format.size() : 0;
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return number < 0 ? "-" + digits : digits;
}

void ApplyBatch(TMp3& mp3, const TBatchSettings& settings, size_t position,
                std::vector<TRunNote>& notes, TReplaceGroup* group) {
  // Each tag's values are computed just before it is written, so a lyric
  // file that cannot be read fails the ID3v2 step after the ID3v1 step is done.
  if (settings.RemoveID3v1)
    mp3.RemoveID3v1();
  else
    WriteTag(mp3, TTagKind::ID3v1, ValuesFor(mp3, settings, position, TTagKind::ID3v1, notes));
  if (settings.RemoveID3v2)
    mp3.RemoveID3v2(group);
  else
    WriteTag(mp3, TTagKind::ID3v2, ValuesFor(mp3, settings, position, TTagKind::ID3v2, notes),
             group);
}
