#include "model/ID3v2Frames.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "util/AsciiUtils.h"
#include "util/FileIO.h"
#include "util/TextCodec.h"

namespace {

constexpr size_t npos = std::string_view::npos;

// Several values of one text frame (v2.4 separates them by zeros) are shown as one text.
constexpr std::string_view ListSeparator = " / ";
// The language of a comment or lyrics frame the program adds: "unknown".
constexpr std::string_view NewFrameLanguage = "XXX";

// ---------------------------------------------------------------------------
// Frame flags, as stored high byte first.
//   v2.3: %abc00000 %ijk00000  a tag alter, b file alter, c read only;
//                              i compressed, j encrypted, k grouping byte
//   v2.4: %0abc0000 %0h00kmnp  a, b, c as above; h grouping byte, k compressed,
//                              m encrypted, n unsynchronised, p data length indicator
// The status bits (a, b, c) describe the frame; the format bits describe how
// its body is stored and no longer hold once the program writes a plain body.

constexpr uint16_t StatusFlagMask(int version) {
  return version >= 4 ? 0x7000 : 0xE000;
}

// The part of a frame's body that holds its fields: after the group byte (and
// a v2.4 data length indicator, which the reader normally drops already).
// Nothing when the body is compressed or encrypted, which the program does not read.
std::optional<std::string_view> FrameContent(const TID3v2Frame& frame, int version) {
  using namespace ID3v2FrameFlags;
  std::string_view body = frame.Body;
  size_t skip = 0;
  if (version == 3) {
    if (frame.Flags & (V23Compressed | V23Encrypted)) return std::nullopt;
    if (frame.Flags & V23Grouped) skip += 1;
  } else if (version >= 4) {
    if (frame.Flags & (V24Compressed | V24Encrypted)) return std::nullopt;
    if (frame.Flags & V24Grouped) skip += 1;
    if (frame.Flags & V24DataLength) skip += 4;
  }
  if (skip > body.size()) return std::nullopt;
  return body.substr(skip);
}

// The readable content of one frame, by its index in the tag.
struct TFrameContent {
  size_t Index;
  std::string_view Content;
};

// The content of each frame with this ID, in tag order; frames whose bodies
// the program cannot read (compressed, encrypted) are left out.
std::vector<TFrameContent> ContentsWithId(const TID3v2Tag& tag, std::string_view id) {
  std::vector<TFrameContent> out;
  for (size_t i = 0; i < tag.Frames.size(); ++i) {
    const TID3v2Frame& frame = tag.Frames[i];
    if (frame.Id != id) continue;
    if (auto content = FrameContent(frame, tag.Version)) out.push_back({i, *content});
  }
  return out;
}

// ---------------------------------------------------------------------------
// Strings inside frame bodies. Encoding byte: 0 legacy (GBK when valid, else
// ISO-8859-1), 1 UTF-16 with a byte-order mark, 2 UTF-16BE, 3 UTF-8.

bool IsUtf16(uint8_t encoding) {
  return encoding == 1 || encoding == 2;
}
size_t TerminatorSize(uint8_t encoding) {
  return IsUtf16(encoding) ? 2 : 1;
}

// Where the zero terminator of a string that starts at `from` lies: one zero
// byte, or for UTF-16 two zero bytes on a character boundary. npos when none.
size_t FindTerminator(std::string_view s, size_t from, uint8_t encoding) {
  if (!IsUtf16(encoding)) return s.find('\0', from);
  for (size_t i = from; i + 1 < s.size(); i += 2)
    if (s[i] == '\0' && s[i + 1] == '\0') return i;
  return npos;
}

// UTF-16 without a byte-order mark under encoding 1 breaks the rule, but some
// writers do it. The zero high bytes of Latin letters tell the byte order.
bool LooksBigEndian(std::string_view s) {
  size_t evenZeros = 0, oddZeros = 0;
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    if (s[i] == '\0') ++evenZeros;
    if (s[i + 1] == '\0') ++oddZeros;
  }
  return evenZeros > oddZeros;
}

// Decodes the strings of one frame body in turn. Under encoding 1 a string
// without its own byte-order mark follows the order of the one before.
class TStringDecoder {
 public:
  explicit TStringDecoder(uint8_t encoding) : FEncoding(encoding) {}

  std::string Decode(std::string_view raw) {
    switch (FEncoding) {
      case 1:
        if (raw.size() >= 2 && raw[0] == '\xFF' && raw[1] == '\xFE') {
          FBigEndian = false;
          FOrderKnown = true;
        } else if (raw.size() >= 2 && raw[0] == '\xFE' && raw[1] == '\xFF') {
          FBigEndian = true;
          FOrderKnown = true;
        } else if (!FOrderKnown && !raw.empty()) {
          FBigEndian = LooksBigEndian(raw);
          FOrderKnown = true;
        }
        return DecodeUtf16(raw, FBigEndian);
      case 2:
        return DecodeUtf16(raw, true);
      case 3:
        return IsAscii(raw) ? std::string(raw) : DecodeUtf8Lenient(raw);
      default:  // 0, and bytes no version defines: the legacy code page
        return IsAscii(raw) ? std::string(raw) : DecodeLegacy(raw);
    }
  }

 private:
  uint8_t FEncoding;
  bool FBigEndian = false;
  bool FOrderKnown = false;
};

// The strings of `raw` separated by terminators, empty ones left out, joined
// with ListSeparator. Terminating zeros thus never reach the text.
std::string DecodeStringList(std::string_view raw, uint8_t encoding, TStringDecoder& decoder) {
  std::string out;
  size_t pos = 0;
  while (pos < raw.size()) {
    size_t end = FindTerminator(raw, pos, encoding);
    if (end == npos) end = raw.size();
    std::string value = decoder.Decode(raw.substr(pos, end - pos));
    if (!value.empty()) {
      if (!out.empty()) out += ListSeparator;
      out += value;
    }
    pos = end + TerminatorSize(encoding);
  }
  return out;
}

// Encoding 0 only for plain ASCII, which every reader takes the same way.
uint8_t ChooseEncoding(int version, std::string_view a, std::string_view b = {}) {
  if (IsAscii(a) && IsAscii(b)) return 0;
  return version >= 4 ? 3 : 1;
}

std::string EncodeString(std::string_view utf8, uint8_t encoding) {
  return encoding == 1 ? EncodeUtf16WithBom(utf8) : std::string(utf8);
}

// ---------------------------------------------------------------------------
// COMM / USLT: encoding, language (3 bytes), description, terminator, text.

struct TLangText {
  uint8_t Encoding = 0;
  std::string Language;  // the three bytes as stored
  std::string Description;
  std::string Text;
};

std::optional<TLangText> ParseLangText(std::string_view content) {
  if (content.size() < 4) return std::nullopt;
  TLangText r;
  r.Encoding = static_cast<uint8_t>(content[0]);
  r.Language = std::string(content.substr(1, 3));
  TStringDecoder decoder(r.Encoding);
  size_t end = FindTerminator(content, 4, r.Encoding);
  if (end == npos) {  // no terminator: all description, no text
    r.Description = decoder.Decode(content.substr(4));
    return r;
  }
  r.Description = decoder.Decode(content.substr(4, end - 4));
  r.Text = DecodeStringList(content.substr(end + TerminatorSize(r.Encoding)), r.Encoding, decoder);
  return r;
}

std::string EncodeLangText(int version, std::string_view language, std::string_view description,
                           std::string_view text) {
  uint8_t encoding = ChooseEncoding(version, description, text);
  std::string body(1, static_cast<char>(encoding));
  body += language.substr(0, 3);
  body.append(3 - std::min<size_t>(3, language.size()), ' ');
  body += EncodeString(description, encoding);
  body.append(TerminatorSize(encoding), '\0');
  body += EncodeString(text, encoding);
  return body;
}

// ---------------------------------------------------------------------------
// Pictures. APIC (v2.3/2.4): encoding, MIME type, 0, picture type, description,
// terminator, data. PIC (v2.2): encoding, three-letter image format, picture
// type, description, terminator, data.

constexpr uint8_t FrontCoverType = 3;
constexpr uint8_t OtherPictureType = 0;

struct TPictureFrame {
  uint8_t Type = 0;
  std::string Mime;    // "image/jpeg" or "image/png"; empty for a format the program does not show
  size_t DataPos = 0;  // where the picture's bytes start in the frame's content
};

// The MIME type for the formats the program shows, else empty.
std::string ImageMime(std::string_view format, bool v22) {
  std::string f = AsciiLowerCase(format);
  if (v22) {
    if (f == "jpg") return "image/jpeg";
    if (f == "png") return "image/png";
    return {};
  }
  if (f == "image/jpeg" || f == "image/jpg") return "image/jpeg";
  if (f == "image/png") return "image/png";
  return {};
}

// The picture's fields. They must end within the first ID3v2PictureFieldsMax
// bytes of the content, so that a frame read without its body (whose content
// is at least those bytes) is judged exactly as when it is read whole.
std::optional<TPictureFrame> ParsePicture(std::string_view content, bool v22) {
  content = content.substr(0, ID3v2PictureFieldsMax);
  if (content.empty()) return std::nullopt;
  uint8_t encoding = static_cast<uint8_t>(content[0]);
  std::string_view format;
  size_t pos;
  if (v22) {
    if (content.size() < 4) return std::nullopt;
    format = content.substr(1, 3);
    pos = 4;
  } else {
    size_t end = content.find('\0', 1);
    if (end == npos) return std::nullopt;
    format = content.substr(1, end - 1);
    pos = end + 1;
  }
  if (pos >= content.size()) return std::nullopt;
  TPictureFrame r;
  r.Type = static_cast<uint8_t>(content[pos++]);
  size_t descriptionEnd = FindTerminator(content, pos, encoding);
  if (descriptionEnd == npos) return std::nullopt;
  r.DataPos = descriptionEnd + TerminatorSize(encoding);
  r.Mime = ImageMime(format, v22);
  return r;
}

struct TCoverFrame {
  size_t Index = 0;
  TPictureFrame Picture;
  size_t ContentSkip = 0;  // bytes of the body before its content
};

// The pictures that may stand for the front cover: the JPEG and PNG pictures of
// type 3, or when there is none, those of type 0; in tag order.
std::vector<TCoverFrame> FrontCoverFrames(const TID3v2Tag& tag) {
  const bool v22 = tag.Version == 2;
  std::vector<TCoverFrame> front, other;
  for (const TFrameContent& c : ContentsWithId(tag, v22 ? "PIC" : "APIC")) {
    const TID3v2Frame& frame = tag.Frames[c.Index];
    auto picture = ParsePicture(c.Content, v22);
    if (!picture || picture->Mime.empty()) continue;
    TCoverFrame found{c.Index, *picture, frame.Body.size() - c.Content.size()};
    if (picture->Type == FrontCoverType) front.push_back(found);
    if (picture->Type == OtherPictureType) other.push_back(found);
  }
  return front.empty() ? other : front;
}

// The picture frames whose fields cannot be read (ParsePicture refuses them),
// in tag order. Compressed or encrypted ones are not judged.
std::vector<size_t> DamagedPictureFrames(const TID3v2Tag& tag) {
  const bool v22 = tag.Version == 2;
  std::vector<size_t> out;
  for (const TFrameContent& c : ContentsWithId(tag, v22 ? "PIC" : "APIC"))
    if (!ParsePicture(c.Content, v22)) out.push_back(c.Index);
  return out;
}

// Erases the frames at these indexes.
void EraseFrames(TID3v2Tag& tag, std::vector<size_t> indexes) {
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  for (auto i = indexes.rbegin(); i != indexes.rend(); ++i)
    tag.Frames.erase(tag.Frames.begin() + static_cast<std::ptrdiff_t>(*i));
}

// The front cover: the last of those pictures, as a later frame replaces an earlier one.
std::optional<TCoverFrame> FindFrontCover(const TID3v2Tag& tag) {
  std::vector<TCoverFrame> frames = FrontCoverFrames(tag);
  if (frames.empty()) return std::nullopt;
  return frames.back();
}

std::string FrontCoverBody(std::string_view mime, std::string_view data) {
  std::string body(1, '\0');  // encoding 0: the description is empty
  body += mime;
  body += '\0';
  body += static_cast<char>(FrontCoverType);
  body += '\0';
  body += data;
  return body;
}

// ---------------------------------------------------------------------------
// Which frame a field's value comes from.

struct TFieldSource {
  std::optional<size_t> Index;  // the frame; none when the tag has no frame for the field
  std::string Value;            // the field's value as read from it
  bool FromDate = false;        // read from the year of the field's date frame (DateId)
  std::string WholeText;        // the date frame's text
  std::string Language;         // COMM / USLT: as stored
  std::string Description;
};

// The last frame of the ID that holds a value: a later frame replaces an
// earlier one, but an empty one does not erase it. Without a value, the last
// frame of the ID, if any.
template <typename Decode>
TFieldSource LastWithValue(const TID3v2Tag& tag, std::string_view id, Decode decode) {
  TFieldSource found;
  for (const TFrameContent& c : ContentsWithId(tag, id)) {
    std::string value = decode(c.Content);
    if (!value.empty() || found.Value.empty()) {
      found.Index = c.Index;
      if (!value.empty()) found.Value = std::move(value);
    }
  }
  return found;
}

// The one with an empty description, else one whose description does not
// start with `foreign` (COMM: "iTun"). Within each choice a frame with text
// comes before an empty one, and among equals the later frame wins.
TFieldSource LangTextSource(const TID3v2Tag& tag, std::string_view id, std::string_view foreign) {
  struct TCandidate {
    size_t Index;
    TLangText Parsed;
  };
  std::vector<TCandidate> candidates;
  for (const TFrameContent& c : ContentsWithId(tag, id))
    if (auto parsed = ParseLangText(c.Content)) candidates.push_back({c.Index, std::move(*parsed)});
  auto emptyDescription = [](const TCandidate& c) { return c.Parsed.Description.empty(); };
  auto fallback = [&](const TCandidate& c) {
    return foreign.empty() || !c.Parsed.Description.starts_with(foreign);
  };
  const TCandidate* chosen = nullptr;
  // Passes 0 and 1 want a frame with text; passes 2 and 3 take one without.
  for (int pass = 0; pass < 4 && !chosen; ++pass) {
    for (auto c = candidates.rbegin(); c != candidates.rend(); ++c) {
      bool tierOk = pass % 2 == 0 ? emptyDescription(*c) : fallback(*c);
      bool textOk = pass < 2 ? !c->Parsed.Text.empty() : true;
      if (tierOk && textOk) {
        chosen = &*c;
        break;
      }
    }
  }
  TFieldSource r;
  if (!chosen) return r;
  r.Index = chosen->Index;
  r.Value = chosen->Parsed.Text;
  r.Language = chosen->Parsed.Language;
  r.Description = chosen->Parsed.Description;
  return r;
}

TFieldSource FindSource(const TID3v2Tag& tag, TTag2Field field) {
  const TFrameInfo& info = FrameInfo(field);
  const bool v22 = tag.Version == 2;
  const std::string_view id = v22 ? info.Id22 : info.Id;
  if (id.empty()) return {};
  switch (info.Kind) {
    case TFrameKind::Url:
      return LastWithValue(tag, id, DecodeUrlBody);
    case TFrameKind::LangText:
      return LangTextSource(tag, id, info.ForeignDescription);
    case TFrameKind::Text:
      break;
  }
  TFieldSource r = LastWithValue(tag, id, DecodeTextBody);
  if (!info.DateId.empty() && !v22 && r.Value.empty()) {
    TFieldSource date = LastWithValue(tag, info.DateId, DecodeTextBody);
    if (date.Index && (!date.Value.empty() || !r.Index)) {
      date.FromDate = true;
      date.WholeText = date.Value;
      date.Value = std::string(FirstUtf8Characters(date.WholeText, 4));
      return date;
    }
  }
  return r;
}

bool IsFourDigitYear(std::string_view s) {
  return s.size() == 4 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A new year for a date (TDRC) keeps the date's month, day and time.
std::string WithNewYear(std::string_view whole, std::string_view year) {
  if (IsFourDigitYear(year) && whole.size() > 4 && IsFourDigitYear(whole.substr(0, 4)) &&
      whole[4] == '-')
    return std::string(year) + std::string(whole.substr(4));
  return std::string(year);
}

std::string NewBody(const TFrameInfo& info, const TFieldSource& source, std::string_view value,
                    int version) {
  switch (info.Kind) {
    case TFrameKind::Url:
      return EncodeUrlBody(value);
    case TFrameKind::LangText:
      return source.Index ? EncodeLangText(version, source.Language, source.Description, value)
                          : EncodeLangText(version, NewFrameLanguage, "", value);
    case TFrameKind::Text:
      break;
  }
  if (source.FromDate) return EncodeTextBody(WithNewYear(source.WholeText, value), version);
  return EncodeTextBody(value, version);
}

void SetBody(TID3v2Frame& frame, std::string body, int version) {
  frame.Flags &= StatusFlagMask(version);
  frame.Body = std::move(body);
  frame.BodyOffset = -1;
  frame.BodySize = static_cast<uint32_t>(frame.Body.size());
}

// The ID of a frame the program adds for the field.
std::string NewFrameId(const TFrameInfo& info, int version) {
  return std::string(!info.DateId.empty() && version >= 4 ? info.DateId : info.Id);
}

// Marks the frames that a new value of the field replaces, so that no other
// frame brings back an old value (for this program, which lets a later frame
// win, or for others, which may show the first or all of them):
// - text and URL fields: every frame of the ID the value goes to; clearing a
//   field with a date frame (Year2) takes its frames and the date frames alike;
// - COMM and USLT: the frames with the language and description of the one
//   the value came from (or goes to);
// - and in both cases the frames of the ID whose bodies the program cannot read
//   (compressed, encrypted), which may hold the old value.
void MarkFramesOfField(const TID3v2Tag& tag, const TFrameInfo& info, const TFieldSource& source,
                       bool clearing, std::vector<bool>& removed) {
  if (info.Kind != TFrameKind::LangText) {
    const std::string id =
        source.Index ? tag.Frames[*source.Index].Id : NewFrameId(info, tag.Version);
    const bool withDates = clearing && !info.DateId.empty();
    for (size_t i = 0; i < tag.Frames.size(); ++i) {
      const std::string& frameId = tag.Frames[i].Id;
      if (frameId == id || (withDates && (frameId == info.Id || frameId == info.DateId)))
        removed[i] = true;
    }
    return;
  }
  const std::string_view language = source.Index ? source.Language : NewFrameLanguage;
  for (size_t i = 0; i < tag.Frames.size(); ++i) {
    const TID3v2Frame& frame = tag.Frames[i];
    if (frame.Id != info.Id) continue;
    auto content = FrameContent(frame, tag.Version);
    if (!content) {
      removed[i] = true;
      continue;
    }
    auto parsed = ParseLangText(*content);
    if (parsed && parsed->Language == language && parsed->Description == source.Description)
      removed[i] = true;
  }
}

// ---------------------------------------------------------------------------
// v2.2 to v2.3. Only frames whose body layout is the same in both versions are
// carried over (PIC aside, which is rewritten). The others (CRM encrypted
// meta frames, LNK links naming three-letter IDs, EQU and RVA adjustments, and
// whatever is unknown) cannot be turned into v2.3 frames faithfully and are dropped.

struct TIdTwin {
  std::string_view V22, V23;
};

constexpr std::array<TIdTwin, 65> V22Twins = {{
    {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"}, {"TCR", "TCOP"},
    {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"}, {"TIM", "TIME"},
    {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"}, {"TOA", "TOPE"},
    {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"}, {"TP1", "TPE1"},
    {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"},
    {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"}, {"TSI", "TSIZ"}, {"TSS", "TSSE"},
    {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"},
    {"TYE", "TYER"}, {"TCP", "TCMP"}, {"TST", "TSOT"}, {"TSP", "TSOP"}, {"TSA", "TSOA"},
    {"TS2", "TSO2"}, {"TSC", "TSOC"}, {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"},
    {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"}, {"WXX", "WXXX"}, {"COM", "COMM"},
    {"ULT", "USLT"}, {"UFI", "UFID"}, {"CNT", "PCNT"}, {"POP", "POPM"}, {"GEO", "GEOB"},
    {"MCI", "MCDI"}, {"ETC", "ETCO"}, {"STC", "SYTC"}, {"SLT", "SYLT"}, {"IPL", "IPLS"},
    {"REV", "RVRB"}, {"MLL", "MLLT"}, {"BUF", "RBUF"}, {"CRA", "AENC"}, {"PIC", "APIC"},
}};

std::optional<std::string_view> V23Twin(std::string_view id) {
  for (const auto& twin : V22Twins)
    if (twin.V22 == id) return twin.V23;
  return std::nullopt;
}

// PIC's content as APIC's: the three-letter format becomes a MIME type.
std::optional<std::string> PicToApic(std::string_view pic) {
  if (pic.size() < 5) return std::nullopt;
  std::string format = AsciiLowerCase(pic.substr(1, 3));
  std::string mime;
  if (format == "jpg") {
    mime = "image/jpeg";
  } else if (format == "-->") {
    mime = "-->";  // the picture is a link: the same marker in both versions
  } else {
    while (!format.empty() && (format.back() == ' ' || format.back() == '\0')) format.pop_back();
    mime = "image/" + format;
  }
  std::string body(1, pic[0]);
  body += mime;
  body += '\0';
  body += pic.substr(4);
  return body;
}

void ConvertIfV22(TID3v2Tag& tag) {
  if (tag.Version == 2) ConvertID3v22To23(tag);
}

}  // namespace

// ---------------------------------------------------------------------------

std::string DecodeTextBody(std::string_view body) {
  if (body.empty()) return {};
  uint8_t encoding = static_cast<uint8_t>(body[0]);
  TStringDecoder decoder(encoding);
  return DecodeStringList(body.substr(1), encoding, decoder);
}

std::string EncodeTextBody(std::string_view utf8, int version) {
  uint8_t encoding = ChooseEncoding(version, utf8);
  return std::string(1, static_cast<char>(encoding)) + EncodeString(utf8, encoding);
}

std::string DecodeUrlBody(std::string_view body) {
  body = body.substr(0, body.find('\0'));
  return IsAscii(body) ? std::string(body) : DecodeLatin1(body);
}

std::string EncodeUrlBody(std::string_view utf8) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const TUtf8Char c = Utf8CharAt(utf8, i);
    const auto lead = static_cast<uint8_t>(utf8[i]);
    if (c.Valid && c.Length == 1) {
      out += utf8[i];
    } else if (c.Valid && c.Length == 2 && lead <= 0xC3) {
      // U+0080 to U+00FF: one ISO-8859-1 byte
      out += static_cast<char>(((lead & 0x03) << 6) | (static_cast<uint8_t>(utf8[i + 1]) & 0x3F));
    } else {
      // Any other character, and bytes that are no character, percent-encoded.
      for (size_t k = 0; k < c.Length; ++k) {
        const auto b = static_cast<uint8_t>(utf8[i + k]);
        out += '%';
        out += Hex[b >> 4];
        out += Hex[b & 0x0F];
      }
    }
    i += c.Length;
  }
  return out;
}

void ReadID3v2Fields(const TID3v2Tag& tag, TID3v2Fields& fields) {
  for (const TFrameInfo& info : FrameTable)
    fields[static_cast<size_t>(info.Field)] = FindSource(tag, info.Field).Value;
}

void ReadID3v2Fields(const TID3v2Tag& tag, TID3v2Fields& fields, TPictureRef& cover) {
  ReadID3v2Fields(tag, fields);

  cover = TPictureRef{};
  auto found = FindFrontCover(tag);
  if (!found) return;
  const TID3v2Frame& frame = tag.Frames[found->Index];
  const size_t dataStart = found->ContentSkip + found->Picture.DataPos;
  if (frame.IsComplete()) {
    cover.Data = frame.Body.substr(std::min(dataStart, frame.Body.size()));
    cover.DataSize = static_cast<uint32_t>(cover.Data.size());
  } else {
    // Only the first bytes were read. A frame read so was stored plain (the
    // reader loads unsynchronised bodies whole), so the picture's bytes lie in
    // the source as they are.
    if (frame.BodySize < dataStart) return;
    cover.DataOffset = frame.BodyOffset + static_cast<int64_t>(dataStart);
    cover.DataSize = static_cast<uint32_t>(frame.BodySize - dataStart);
  }
  cover.Present = true;
  cover.Mime = found->Picture.Mime;
  cover.Extension = cover.Mime == "image/png" ? ".png" : ".jpg";
  cover.FrameIndex = found->Index;
}

std::string LoadPicture(TByteSource& source, const TPictureRef& cover) {
  if (!cover.Present) return {};
  if (cover.DataOffset < 0) return cover.Data;
  constexpr size_t Chunk = 1 << 20;
  std::string out;
  out.reserve(cover.DataSize);
  int64_t pos = cover.DataOffset;
  while (out.size() < cover.DataSize) {
    std::string_view part = source.Read(pos, std::min<size_t>(cover.DataSize - out.size(), Chunk));
    if (part.empty())
      throw eFileError(source.Name(), "the cover picture runs past the end of the file",
                       TFileOp::Read, 0, TFileFault::Damaged);
    out += part;
    pos += static_cast<int64_t>(part.size());
  }
  return out;
}

void ApplyID3v2Fields(TID3v2Tag& tag, const TID3v2Fields& fields) {
  ConvertIfV22(tag);
  const int version = tag.Version;
  std::vector<bool> removed(tag.Frames.size(), false);
  std::vector<TID3v2Frame> added;
  // The fields read from disjoint sets of frames, so each field's frame is
  // found in the tag as read; removals wait until the end to keep indexes valid.
  for (const TFrameInfo& info : FrameTable) {
    const std::string& value = fields[static_cast<size_t>(info.Field)];
    TFieldSource source = FindSource(tag, info.Field);
    if (value == source.Value) continue;
    MarkFramesOfField(tag, info, source, value.empty(), removed);
    if (value.empty()) continue;
    std::string body = NewBody(info, source, value, version);
    if (source.Index) {
      removed[*source.Index] = false;
      SetBody(tag.Frames[*source.Index], std::move(body), version);
      continue;
    }
    TID3v2Frame frame;
    frame.Id = NewFrameId(info, version);
    if (info.DiscardOnAudioChange) frame.Flags = DiscardOnAudioChangeFlag(version);
    SetBody(frame, std::move(body), version);
    added.push_back(std::move(frame));
  }
  std::vector<TID3v2Frame> frames;
  frames.reserve(tag.Frames.size() + added.size());
  for (size_t i = 0; i < tag.Frames.size(); ++i)
    if (!removed[i]) frames.push_back(std::move(tag.Frames[i]));
  for (TID3v2Frame& frame : added) frames.push_back(std::move(frame));
  tag.Frames = std::move(frames);
}

void SetFrontCover(TID3v2Tag& tag, std::string_view mime, std::string_view data) {
  ConvertIfV22(tag);
  std::string body = FrontCoverBody(mime, data);
  std::vector<TCoverFrame> covers = FrontCoverFrames(tag);
  std::vector<size_t> erased = DamagedPictureFrames(tag);
  if (covers.empty()) {
    EraseFrames(tag, std::move(erased));
    TID3v2Frame frame;
    frame.Id = "APIC";
    SetBody(frame, std::move(body), tag.Version);
    tag.Frames.push_back(std::move(frame));
    return;
  }
  // The picture chosen as the cover gets the new one; other front covers go,
  // so that no reader shows an old one. Pictures of type 0 that merely stood
  // in for a missing front cover stay beside it.
  const size_t chosen = covers.back().Index;
  SetBody(tag.Frames[chosen], std::move(body), tag.Version);
  covers.pop_back();
  if (!covers.empty() && covers.front().Picture.Type == FrontCoverType)
    for (const TCoverFrame& c : covers) erased.push_back(c.Index);
  EraseFrames(tag, std::move(erased));
}

void RemoveFrontCover(TID3v2Tag& tag) {
  ConvertIfV22(tag);
  std::vector<size_t> erased = DamagedPictureFrames(tag);
  for (const TCoverFrame& c : FrontCoverFrames(tag)) erased.push_back(c.Index);
  EraseFrames(tag, std::move(erased));
}

void ConvertID3v22To23(TID3v2Tag& tag) {
  if (tag.Version != 2) return;
  std::vector<TID3v2Frame> frames;
  frames.reserve(tag.Frames.size());
  for (TID3v2Frame& frame : tag.Frames) {
    auto twin = V23Twin(frame.Id);
    if (!twin) continue;
    TID3v2Frame converted;
    converted.Id = std::string(*twin);
    if (frame.Id == "PIC") {
      auto body = PicToApic(frame.Body);
      if (!body) continue;
      SetBody(converted, std::move(*body), 3);
    } else {
      SetBody(converted, std::move(frame.Body), 3);
    }
    frames.push_back(std::move(converted));
  }
  tag.Frames = std::move(frames);
  tag.Version = 3;
  tag.Revision = 0;
  tag.Flags = 0;  // the v2.2 header flags mean other things in v2.3
}
