#include "workflow/EncodingRepair.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "model/GenreNames.h"
#include "model/ID3v1.h"
#include "model/ID3v2Format.h"
#include "model/ID3v2Tag.h"
#include "model/Mp3Layout.h"
#include "model/TagFields.h"
#include "util/AsciiUtils.h"
#include "util/FileIO.h"
#include "util/TextCodec.h"

namespace {

constexpr size_t npos = std::string_view::npos;

// Text frames that hold numbers, dates, times and codes: whatever their bytes,
// they are never legacy text to repair. ID3v2.2 IDs after the v2.3/2.4 ones.
constexpr std::array<std::string_view, 35> NeverRepaired = {
    "TRCK", "TPOS", "TYER", "TDAT", "TLEN", "TBPM", "TDRC", "TORY", "TDOR", "TIME", "TSIZ", "TDEN",
    "TDRL", "TDTG", "TDLY", "TRDA", "TSRC", "TCMP", "TLAN", "TKEY", "TRK",  "TPA",  "TYE",  "TDA",
    "TLE",  "TBP",  "TOR",  "TIM",  "TSI",  "TRD",  "TRC",  "TDY",  "TLA",  "TCP",  "TKE"};

enum class TShape {
  Text,      // encoding, then strings
  UserText,  // TXXX: encoding, description, value
  LangText,  // COMM, USLT: encoding, language, description, text
  Other      // never touched
};

TShape ShapeOf(std::string_view id, int version) {
  const bool v22 = version == 2;
  if (id == (v22 ? "TXX" : "TXXX")) return TShape::UserText;
  if (id == (v22 ? "COM" : "COMM") || id == (v22 ? "ULT" : "USLT")) return TShape::LangText;
  if (id.empty() || id[0] != 'T') return TShape::Other;
  for (std::string_view never : NeverRepaired)
    if (id == never) return TShape::Other;
  return TShape::Text;
}

// Frames whose bodies are stored compressed, encrypted or with a group byte
// are not read, and so never rewritten.
bool IsStoredPlain(const TID3v2Frame& frame, int version) {
  using namespace ID3v2FrameFlags;
  if (version == 3) return !(frame.Flags & (V23Compressed | V23Encrypted | V23Grouped));
  if (version == 4)
    return !(frame.Flags &
             (V24Compressed | V24Encrypted | V24Grouped | V24Unsynchronised | V24DataLength));
  return true;
}

bool IsUtf16(uint8_t encoding) {
  return encoding == 1 || encoding == 2;
}

std::string Terminator(uint8_t encoding) {
  return std::string(IsUtf16(encoding) ? 2 : 1, '\0');
}

// Where the terminator of a string starting at `from` lies: one zero byte, or
// for UTF-16 two on a character boundary.
size_t FindTerminator(std::string_view s, size_t from, uint8_t encoding) {
  if (!IsUtf16(encoding)) return s.find('\0', from);
  for (size_t i = from; i + 1 < s.size(); i += 2)
    if (s[i] == '\0' && s[i + 1] == '\0') return i;
  return npos;
}

// A frame's body taken apart: the bytes before its strings (the encoding
// byte, and the language of COMM/USLT), the strings, and whether the last of
// them ends in a terminator. Joining them again gives the body back.
struct TFrameStrings {
  uint8_t Encoding = 0;
  std::string Prefix;
  std::vector<std::string> Parts;
  bool Terminated = false;

  std::string Join(uint8_t encoding) const {
    std::string out = Prefix;
    out[0] = static_cast<char>(encoding);
    for (size_t i = 0; i < Parts.size(); ++i) {
      if (i > 0) out += Terminator(encoding);
      out += Parts[i];
    }
    if (Terminated) out += Terminator(encoding);
    return out;
  }
};

std::optional<TFrameStrings> SplitFrame(std::string_view body, TShape shape) {
  const size_t prefix = shape == TShape::LangText ? 4 : 1;
  if (body.size() < prefix || static_cast<uint8_t>(body[0]) > 3) return std::nullopt;
  TFrameStrings r;
  r.Encoding = static_cast<uint8_t>(body[0]);
  r.Prefix = std::string(body.substr(0, prefix));
  const std::string_view area = body.substr(prefix);
  const size_t terminator = IsUtf16(r.Encoding) ? 2 : 1;
  for (size_t pos = 0;;) {
    const size_t end = FindTerminator(area, pos, r.Encoding);
    if (end == npos) {
      r.Parts.emplace_back(area.substr(pos));
      break;
    }
    r.Parts.emplace_back(area.substr(pos, end - pos));
    pos = end + terminator;
    if (pos == area.size()) {
      r.Terminated = true;
      break;
    }
  }
  return r;
}

// Reads the UTF-16 strings of one frame in turn: under encoding 1 each may
// start with its own byte-order mark, and one without follows the one before.
class TUtf16Reader {
 public:
  explicit TUtf16Reader(uint8_t encoding) : FBigEndian(encoding == 2) {}

  // The code units of the string; none for an odd number of bytes.
  std::optional<std::u16string> Units(std::string_view raw) {
    if (raw.size() % 2 != 0) return std::nullopt;
    if (raw.size() >= 2 && raw[0] == '\xFF' && raw[1] == '\xFE') {
      FBigEndian = false;
      raw.remove_prefix(2);
    } else if (raw.size() >= 2 && raw[0] == '\xFE' && raw[1] == '\xFF') {
      FBigEndian = true;
      raw.remove_prefix(2);
    }
    std::u16string units;
    units.reserve(raw.size() / 2);
    for (size_t i = 0; i < raw.size(); i += 2) {
      const auto a = static_cast<uint8_t>(raw[i]), b = static_cast<uint8_t>(raw[i + 1]);
      units += static_cast<char16_t>(FBigEndian ? (a << 8) | b : (b << 8) | a);
    }
    return units;
  }

 private:
  bool FBigEndian;
};

// UTF-16 code units as UTF-8; none when a surrogate stands alone (the text
// could not be written again as it is).
std::optional<std::string> Utf8FromUnits(std::u16string_view units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    const char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      return std::nullopt;
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

// The code points of well-formed UTF-8.
std::u32string CodePoints(std::string_view utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<uint8_t>(utf8[i]);
    const size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
    for (size_t k = 1; k < length && i + k < utf8.size(); ++k)
      c = (c << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    out += c;
    i += length;
  }
  return out;
}

// One string of a tag as the repair sees it.
struct TPart {
  bool Candidate = false;  // may be legacy text: the engine judges it
  bool Widened = false;    // its characters stand for the bytes in Value
  TLegacyValue Value;
  std::string Shown;
  // The string's text where it can be written again unchanged as Unicode
  // (plain ASCII, or Unicode text); none for legacy bytes.
  std::optional<std::string> Text;
};

TPart ReadPart(std::string_view raw, uint8_t encoding, TUtf16Reader& utf16) {
  TPart p;
  if (IsUtf16(encoding)) {
    std::optional<std::u16string> units = utf16.Units(raw);
    if (!units) return p;  // not UTF-16 at all: left alone
    const bool latin =
        std::all_of(units->begin(), units->end(), [](char16_t u) { return u < 0x100; });
    const bool ascii =
        std::all_of(units->begin(), units->end(), [](char16_t u) { return u < 0x80; });
    p.Text = Utf8FromUnits(*units);
    if (latin && !ascii) {
      p.Candidate = p.Widened = true;
      for (char16_t u : *units) p.Value.Bytes += static_cast<char>(u);
      p.Shown = *p.Text;
    }
    return p;
  }
  if (IsAscii(raw)) {
    p.Text = std::string(raw);
    return p;
  }
  if (encoding == 3 && IsValidUtf8(raw)) {
    p.Text = std::string(raw);
    const std::u32string points = CodePoints(raw);
    if (std::all_of(points.begin(), points.end(), [](char32_t c) { return c < 0x100; })) {
      p.Candidate = p.Widened = true;
      for (char32_t c : points) p.Value.Bytes += static_cast<char>(c);
      p.Shown = *p.Text;
    }
    return p;
  }
  // Legacy bytes: under encoding 0, or under encoding 3 where they are not UTF-8.
  p.Candidate = true;
  p.Value.Bytes = std::string(raw);
  p.Shown = DecodeWindows1252(raw);
  return p;
}

// The bytes of an ID3v1 field's text: up to its first zero byte, without
// bytes 0..32 at either end. `filled`: the text runs to the field's end.
std::string_view ID3v1FieldText(std::string_view field, bool& filled) {
  const size_t zero = field.find('\0');
  const std::string_view text = TrimControl(field.substr(0, zero));
  filled =
      zero == npos && !text.empty() && text.data() + text.size() == field.data() + field.size();
  return text;
}

bool IsID3v11(std::string_view tag) {
  return tag[125] == '\0' && tag[126] != '\0';
}

// The bytes an ID3v1 text field takes: the comment of an ID3v1.1 tag leaves
// its last two to the track number.
size_t ID3v1Width(const TID3v1FieldInfo& info, bool v11) {
  return info.Kind == TID3v1Kind::Comment && v11 ? 28 : info.Width;
}

size_t ID3v1Width(const TID3v1FieldInfo& info, std::string_view tag) {
  return ID3v1Width(info, IsID3v11(tag));
}

bool IsYear(const TID3v1FieldInfo& info) {
  return info.Name == "Year";
}

// Every string of the tags that the repair looks at, with its place. A value
// whose frame was read without its body is loaded from `source`.
struct TFound {
  TRepairValue Value;
  TPart Part;
};

std::string FieldName(std::string_view id, TShape shape, size_t index, const TPart& description,
                      std::string_view descriptionRaw) {
  std::string name(id);
  if (shape == TShape::UserText || shape == TShape::LangText) {
    if (index == 0) return name + " description";
    const std::string label = description.Text ? *description.Text : description.Shown;
    if (!descriptionRaw.empty()) name += ":" + label;
    if (index > 1) name += " (" + std::to_string(index) + ")";
    return name;
  }
  if (index > 0) name += " (" + std::to_string(index + 1) + ")";
  return name;
}

std::vector<TFound> FindValues(const TID3v2Tag* tag, std::string_view tail, TByteSource* source,
                               std::vector<size_t>* unwritable = nullptr) {
  std::vector<TFound> found;
  if (tag) {
    for (size_t f = 0; f < tag->Frames.size(); ++f) {
      const TID3v2Frame& frame = tag->Frames[f];
      const TShape shape = ShapeOf(frame.Id, tag->Version);
      if (shape == TShape::Other || !IsStoredPlain(frame, tag->Version)) continue;
      std::string loaded;
      if (!frame.IsComplete()) {
        if (!source) continue;
        loaded = LoadFrameBody(*source, *tag, frame);
      }
      const std::string_view body = frame.IsComplete() ? std::string_view(frame.Body) : loaded;
      std::optional<TFrameStrings> strings = SplitFrame(body, shape);
      if (!strings) continue;
      TUtf16Reader utf16(strings->Encoding);
      TPart description;
      for (size_t s = 0; s < strings->Parts.size(); ++s) {
        TPart part = ReadPart(strings->Parts[s], strings->Encoding, utf16);
        if (s == 0 && shape != TShape::Text) description = part;
        if (!part.Candidate && !part.Text && unwritable &&
            (unwritable->empty() || unwritable->back() != f))
          unwritable->push_back(f);
        if (!part.Candidate) continue;
        TFound v;
        v.Value.Place = TValuePlace{false, f, s};
        v.Value.Field = FieldName(frame.Id, shape, s, description,
                                  s > 0 && shape != TShape::Text ? strings->Parts[0] : "");
        v.Value.Encoding = strings->Encoding;
        v.Value.Value = part.Value;
        v.Value.Widened = part.Widened;
        v.Value.Shown = part.Shown;
        v.Part = std::move(part);
        found.push_back(std::move(v));
      }
    }
  }
  if (IsID3v1(tail)) {
    for (size_t i = 0; i < ID3v1FieldTable.size(); ++i) {
      const TID3v1FieldInfo& info = ID3v1FieldTable[i];
      if (info.Kind == TID3v1Kind::Genre || IsYear(info)) continue;
      bool filled = false;
      const std::string_view text =
          ID3v1FieldText(tail.substr(info.Offset, ID3v1Width(info, tail)), filled);
      if (IsAscii(text)) continue;
      TFound v;
      v.Value.Place = TValuePlace{true, i, 0};
      v.Value.Field = "ID3v1 " + std::string(info.Name);
      v.Value.Value = TLegacyValue{std::string(text), filled};
      v.Value.Shown = DecodeWindows1252(text);
      v.Part.Candidate = true;
      v.Part.Value = v.Value.Value;
      v.Part.Shown = v.Value.Shown;
      found.push_back(std::move(v));
    }
  }
  return found;
}

bool Accepted(TConfidence confidence, TConfidence accept) {
  return confidence != TConfidence::Unclear &&
         static_cast<int>(confidence) <= static_cast<int>(accept);
}

bool IsGenuine(const TRepairValue& v) {
  const TDecoding* p = v.Proposal();
  return p && p->Encoding == TLegacyEncoding::Windows1252;
}

// The text a value is written as: the proposal for a repaired one; for a
// genuine Latin-1 one its text as it reads now (for Unicode frames the
// characters themselves, for legacy bytes their Windows-1252 reading).
std::optional<std::string> WrittenText(const TRepairValue& v) {
  if (v.Action == TRepairAction::Repair) return v.Proposal()->Text;
  if (!IsGenuine(v)) return std::nullopt;
  if (v.Widened) return DecodeLatin1(v.Value.Bytes);
  return v.Proposal()->Text;
}

// The bytes an ID3v1 field holds for a repaired value when it is written in
// GBK: the text cut on a character boundary to the field's width.
std::string ID3v1Bytes(std::string_view text, size_t width) {
  return EncodeLegacyFit(text, width);
}

// GBK holds every character of the text ("?" only where the text has one).
bool GbkHolds(std::string_view utf8) {
  const std::string gbk = EncodeLegacy(utf8);
  return std::count(gbk.begin(), gbk.end(), '?') == std::count(utf8.begin(), utf8.end(), '?');
}

void SetNote(TRepairValue& v, TRepairNote why) {
  v.Why = why;
  v.Note = std::string(RepairNoteText(why));
}

void Demote(TRepairValue& v, TRepairAction action, TRepairNote why) {
  if (v.Action != TRepairAction::Repair) return;
  v.Action = action;
  SetNote(v, why);
}

// An ID3v1 value read as GBK whose bytes are what --v1 sync would write.
bool IsGbkAlready(const TRepairValue& v, bool v11) {
  const TDecoding* p = v.Proposal();
  return p && p->Encoding == TLegacyEncoding::Gbk &&
         ID3v1Bytes(p->Text, ID3v1Width(ID3v1FieldTable[v.Place.Index], v11)) == v.Value.Bytes;
}

// An ID3v1 value that --v1 sync does not write. Beside an ID3v2 tag it is
// kept, whether repaired or left for review: deciding it would change
// nothing. Without one, a repaired value still goes into the new ID3v2 tag.
// `cannotHold`: GBK cannot hold the text; else its GBK bytes would read as
// another encoding.
void NotSynced(TRepairValue& v, bool hasV2, bool cannotHold) {
  if (hasV2) {
    v.Action = TRepairAction::Keep;
    SetNote(v, cannotHold ? TRepairNote::GbkCannotHold : TRepairNote::GbkReadsOtherwise);
  } else if (v.Action == TRepairAction::Repair) {
    SetNote(v,
            cannotHold ? TRepairNote::NewTagOnlyCannotHold : TRepairNote::NewTagOnlyReadsOtherwise);
  }
}

// The ID3v1 tag's values as --v1 sync would leave them: the `synced` fields
// written in GBK, the others as they are.
std::vector<TLegacyValue> FutureID3v1(const TFileRepair& file, const std::vector<size_t>& synced) {
  std::vector<TLegacyValue> future;
  for (const TRepairValue& v : file.Values) {
    if (!v.Place.InID3v1) continue;
    TLegacyValue value = v.Value;
    if (std::find(synced.begin(), synced.end(), v.Place.Index) != synced.end()) {
      const size_t width = ID3v1Width(ID3v1FieldTable[v.Place.Index], file.ID3v11);
      value.Bytes = ID3v1Bytes(v.Proposal()->Text, width);
      value.MayBeCut = value.Bytes.size() == width;
    }
    future.push_back(std::move(value));
  }
  return future;
}

// Which of the fields the detection reads as something other than GBK once
// `synced` are written in GBK.
std::vector<size_t> NotReadAsGbk(const TFileRepair& file, const std::vector<size_t>& synced,
                                 const std::vector<size_t>& asked, const TRepairOptions& options) {
  const std::vector<TVerdict> verdicts = JudgeFileValues(FutureID3v1(file, synced), options.Legacy);
  std::vector<size_t> out;
  size_t i = 0;
  for (const TRepairValue& v : file.Values) {
    if (!v.Place.InID3v1) continue;
    const TVerdict& verdict = verdicts[i++];
    const bool gbk =
        !verdict.Ranked.empty() && verdict.Ranked.front().Encoding == TLegacyEncoding::Gbk;
    if (!gbk && std::find(asked.begin(), asked.end(), v.Place.Index) != asked.end())
      out.push_back(v.Place.Index);
  }
  return out;
}

// --v1 sync: which ID3v1 fields are written anew in GBK. Only repaired values
// whose text GBK holds, and only where the detection reads the GBK bytes back
// as GBK, beside the other values of the tag as they will be: GBK bytes of
// Cyrillic or kana may read as Big5 hanzi, which a later run would take for
// legacy text to repair. Beside an ID3v2 tag, a value that reads as GBK
// already, or that sync could never write, is kept: there is nothing to
// decide for it, and a later run (which judges it without the ID3v2 values
// now repaired) finds it so too.
void DecideSync(TFileRepair& file, bool hasV2, const TRepairOptions& options) {
  std::vector<size_t> writable;  // fields whose proposal GBK holds and differs from the bytes
  for (TRepairValue& v : file.Values) {
    if (!v.Place.InID3v1 || !v.Proposal() || IsGenuine(v)) continue;
    if (hasV2 && IsGbkAlready(v, file.ID3v11)) {
      v.Action = TRepairAction::Keep;
      SetNote(v, TRepairNote::GbkAlready);
    } else if (!GbkHolds(v.Proposal()->Text)) {
      NotSynced(v, hasV2, true);
    } else if (!IsGbkAlready(v, file.ID3v11)) {
      writable.push_back(v.Place.Index);
    }
  }
  auto each = [&](size_t field, auto&& f) {
    for (TRepairValue& v : file.Values)
      if (v.Place.InID3v1 && v.Place.Index == field) f(v);
  };
  for (size_t field : writable)
    each(field, [&](TRepairValue& v) {
      if (v.Action == TRepairAction::Repair) file.SyncedFields.push_back(field);
    });
  for (;;) {
    const std::vector<size_t> refused =
        NotReadAsGbk(file, file.SyncedFields, file.SyncedFields, options);
    if (refused.empty()) break;
    for (size_t field : refused) {
      file.SyncedFields.erase(std::find(file.SyncedFields.begin(), file.SyncedFields.end(), field));
      each(field, [&](TRepairValue& v) { NotSynced(v, hasV2, false); });
    }
  }
  if (!hasV2) return;
  for (size_t field : writable)
    each(field, [&](TRepairValue& v) {
      if (v.Action != TRepairAction::Review) return;
      std::vector<size_t> trial = file.SyncedFields;
      trial.push_back(field);
      if (!NotReadAsGbk(file, trial, {field}, options).empty()) NotSynced(v, hasV2, false);
    });
}

// The ID3v1 fields and where the ID3v2 tag keeps them.
struct TID3v1Frame {
  std::string_view Name;  // of ID3v1FieldTable
  std::string_view Id, Id24;
};
constexpr std::array<TID3v1Frame, 5> ID3v1Frames = {{
    {"Title", "TIT2", "TIT2"},
    {"Artist", "TPE1", "TPE1"},
    {"Album", "TALB", "TALB"},
    {"Year", "TYER", "TDRC"},
    {"Comment", "COMM", "COMM"},
}};

bool TagHasFrame(const TID3v2Tag& tag, std::string_view id) {
  return std::any_of(tag.Frames.begin(), tag.Frames.end(),
                     [&](const TID3v2Frame& f) { return f.Id == id; });
}

// A text body: encoding 0 for plain ASCII, else UTF-16 with a byte-order mark.
std::string TextBody(std::string_view text) {
  if (IsAscii(text)) return std::string(1, '\0') + std::string(text);
  return std::string(1, '\1') + EncodeUtf16WithBom(text);
}

std::string CommentBody(std::string_view text) {
  if (IsAscii(text)) return std::string("\0XXX\0", 5) + std::string(text);
  return std::string("\1XXX", 4) + EncodeUtf16WithBom("") + std::string(2, '\0') +
         EncodeUtf16WithBom(text);
}

void AddFrame(TID3v2Tag& tag, std::string_view id, std::string body) {
  TID3v2Frame frame;
  frame.Id = std::string(id);
  frame.Body = std::move(body);
  frame.BodySize = static_cast<uint32_t>(frame.Body.size());
  tag.Frames.push_back(std::move(frame));
}

// Puts the ID3v1 tag's values into frames the ID3v2 tag lacks: a new tag
// gets them all, an existing one those it has no frame for.
void AddID3v1Frames(TID3v2Tag& tag, std::string_view tail,
                    const std::vector<TRepairValue>& values) {
  for (const TID3v1Frame& target : ID3v1Frames) {
    const std::string_view id = tag.Version >= 4 ? target.Id24 : target.Id;
    if (TagHasFrame(tag, id) || (target.Name == "Year" && TagHasFrame(tag, target.Id))) continue;
    const TID3v1FieldInfo& info = *ID3v1FieldByName(target.Name);
    bool filled = false;
    const std::string_view raw =
        ID3v1FieldText(tail.substr(info.Offset, ID3v1Width(info, tail)), filled);
    std::string text;
    if (IsAscii(raw)) {
      text = std::string(raw);
    } else {
      const size_t row = static_cast<size_t>(&info - ID3v1FieldTable.data());
      auto v = std::find_if(values.begin(), values.end(), [&](const TRepairValue& v) {
        return v.Place == TValuePlace{true, row, 0};
      });
      if (v == values.end()) continue;
      std::optional<std::string> written = WrittenText(*v);
      if (!written) {
        // Left for review: its bytes as they are, as legacy text, so that
        // players show it as they did from the ID3v1 tag and a later run
        // finds it again.
        const std::string legacy(raw);
        AddFrame(tag, id,
                 id == "COMM" ? std::string("\0XXX\0", 5) + legacy : std::string(1, '\0') + legacy);
        continue;
      }
      // A half character dropped at the end may leave a space before it.
      text = std::string(TrimControl(*written));
    }
    if (text.empty()) continue;
    AddFrame(tag, id, id == "COMM" ? CommentBody(text) : TextBody(text));
  }
  const auto genre = static_cast<uint8_t>(tail[127]);
  if (genre < GenreNames.size() - 1 && !TagHasFrame(tag, "TCON"))
    AddFrame(tag, "TCON", TextBody(GenreNames[genre]));
  if (IsID3v11(tail) && !TagHasFrame(tag, "TRCK"))
    AddFrame(tag, "TRCK", TextBody(std::to_string(static_cast<uint8_t>(tail[126]))));
}

}  // namespace

std::string_view ConfidenceName(TConfidence confidence) {
  switch (confidence) {
    case TConfidence::High:
      return "high";
    case TConfidence::Medium:
      return "medium";
    case TConfidence::Unclear:
      break;
  }
  return "unclear";
}

std::string_view RepairNoteText(TRepairNote note) {
  switch (note) {
    case TRepairNote::None:
      break;
    case TRepairNote::NoReading:
      return "no encoding reads it";
    case TRepairNote::GenuineLatin1:
      return "genuine Latin-1";
    case TRepairNote::OldTag:
      return "ID3v2.2 tag: write it as ID3v2.3 first (lorvane-tag set)";
    case TRepairNote::UnwritableFrame:
      return "its frame holds text that is not valid UTF-16";
    case TRepairNote::SharesFrame:
      return "shares its frame with a value left for review";
    case TRepairNote::ID3v1Kept:
      return "ID3v1 tag kept (--v1 keep)";
    case TRepairNote::ID3v1RemoveWaits:
      return "the ID3v1 tag goes only once all its values are decided";
    case TRepairNote::IntoNewTag:
      return "into a new ID3v2 tag";
    case TRepairNote::GbkAlready:
      return "GBK already";
    case TRepairNote::GbkCannotHold:
      return "GBK cannot hold it: the ID3v1 field is kept";
    case TRepairNote::GbkReadsOtherwise:
      return "its GBK bytes would read as another encoding: the ID3v1 field is kept";
    case TRepairNote::NewTagOnlyCannotHold:
      return "into the new ID3v2 tag; GBK cannot hold it in the ID3v1 tag";
    case TRepairNote::NewTagOnlyReadsOtherwise:
      return "into the new ID3v2 tag; its GBK bytes would read as another encoding in the ID3v1 "
             "tag";
  }
  return "";
}

std::string_view RepairActionName(TRepairAction action) {
  switch (action) {
    case TRepairAction::Repair:
      return "repair";
    case TRepairAction::Review:
      return "review";
    case TRepairAction::Keep:
      break;
  }
  return "keep";
}

TFileRepair ScanRepairFile(const std::string& fileName) {
  TFile file(fileName, TFile::TMode::Read);
  TFileSource source(file);
  TFileRepair r;
  r.FileName = fileName;
  r.Stamp = file.Stamp();
  std::optional<TFirstTag> first;
  if (StartsWithID3v2Tag(source)) first = ReadFirstID3v2Tag(source, TID3v2Load::SkipLargeBodies);
  const TMp3Layout layout = ReadLayout(source, first ? &*first : nullptr);
  const TID3v2Tag* tag = first ? &first->Tag : nullptr;
  CheckTagsWritable(source, layout, fileName);
  r.ID3v2Version = tag ? tag->Version : 0;
  r.HasID3v1 = layout.HasID3v1;
  std::string tail;
  if (layout.HasID3v1) tail = std::string(source.Read(source.Size() - ID3v1Size, ID3v1Size));
  r.ID3v11 = IsID3v1(tail) && IsID3v11(tail);
  for (TFound& f : FindValues(tag, tail, &source, &r.UnwritableFrames))
    r.Values.push_back(std::move(f.Value));
  return r;
}

void JudgeRepairFolder(std::vector<TFileRepair>& files, const TRepairOptions& options) {
  std::vector<std::vector<TVerdict>> verdicts;
  verdicts.reserve(files.size());
  for (TFileRepair& file : files) {
    std::vector<TLegacyValue> values;
    values.reserve(file.Values.size());
    for (const TRepairValue& v : file.Values) values.push_back(v.Value);
    verdicts.push_back(values.empty() ? std::vector<TVerdict>()
                                      : JudgeFileValues(values, options.Legacy));
  }
  PoolFolderVerdicts(verdicts, options.Legacy);
  for (size_t i = 0; i < files.size(); ++i)
    for (size_t k = 0; k < files[i].Values.size(); ++k)
      files[i].Values[k].Verdict = k < verdicts[i].size() ? std::move(verdicts[i][k]) : TVerdict{};
  DecideRepairActions(files, options);
}

void DecideRepairActions(std::vector<TFileRepair>& files, const TRepairOptions& options) {
  for (TFileRepair& file : files) {
    for (TRepairValue& v : file.Values) {
      SetNote(v, TRepairNote::None);
      if (v.Verdict.Ranked.empty()) {
        v.Action = TRepairAction::Review;
        SetNote(v, TRepairNote::NoReading);
      } else if (IsGenuine(v)) {
        v.Action = TRepairAction::Keep;
        SetNote(v, TRepairNote::GenuineLatin1);
      } else if (Accepted(v.Verdict.Confidence, options.Accept)) {
        v.Action = TRepairAction::Repair;
      } else {
        v.Action = TRepairAction::Review;
      }
    }

    // An ID3v2.2 tag is rewritten only by converting it, which may drop frames.
    if (file.ID3v2Version == 2)
      for (TRepairValue& v : file.Values)
        if (!v.Place.InID3v1) Demote(v, TRepairAction::Review, TRepairNote::OldTag);

    // A frame is rewritten whole: every other string in it must have a text
    // (until no more repair waits).
    for (bool demoted = true; demoted;) {
      demoted = false;
      for (TRepairValue& v : file.Values) {
        if (v.Place.InID3v1 || v.Action != TRepairAction::Repair) continue;
        const bool unwritable =
            std::find(file.UnwritableFrames.begin(), file.UnwritableFrames.end(), v.Place.Index) !=
            file.UnwritableFrames.end();
        const bool waits =
            std::any_of(file.Values.begin(), file.Values.end(), [&](const TRepairValue& other) {
              return !other.Place.InID3v1 && other.Place.Index == v.Place.Index &&
                     !WrittenText(other);
            });
        if (unwritable)
          Demote(v, TRepairAction::Review, TRepairNote::UnwritableFrame);
        else if (waits)
          Demote(v, TRepairAction::Review, TRepairNote::SharesFrame);
        demoted = demoted || unwritable || waits;
      }
    }
  }
  // What becomes of the ID3v1 tag is decided per file.
  for (TFileRepair& file : files) {
    bool v1Resolved = true, anyV1Repair = false, anyV2Repair = false;
    for (const TRepairValue& v : file.Values) {
      if (v.Place.InID3v1) {
        v1Resolved = v1Resolved && WrittenText(v).has_value();
        anyV1Repair = anyV1Repair || v.Action == TRepairAction::Repair;
      } else {
        anyV2Repair = anyV2Repair || v.Action == TRepairAction::Repair;
      }
    }
    const bool hasV2 = file.ID3v2Version != 0;
    file.SyncedFields.clear();
    file.CreateID3v2 = !hasV2 && anyV1Repair;
    file.DropID3v1 = options.ID3v1 == TID3v1Mode::Remove && file.HasID3v1 && v1Resolved &&
                     (anyV1Repair || anyV2Repair);
    for (TRepairValue& v : file.Values) {
      if (!v.Place.InID3v1) continue;
      if (options.ID3v1 == TID3v1Mode::Keep && hasV2) {
        if (v.Action != TRepairAction::Keep) SetNote(v, TRepairNote::ID3v1Kept);
        v.Action = TRepairAction::Keep;
      } else if (options.ID3v1 == TID3v1Mode::Remove && hasV2 && !file.DropID3v1) {
        Demote(v, TRepairAction::Review, TRepairNote::ID3v1RemoveWaits);
      } else if (v.Action == TRepairAction::Repair && file.CreateID3v2) {
        SetNote(v, TRepairNote::IntoNewTag);
      }
    }
    if (options.ID3v1 == TID3v1Mode::Sync && file.HasID3v1) DecideSync(file, hasV2, options);
    file.WantsWrite =
        file.CreateID3v2 || file.DropID3v1 ||
        std::any_of(file.Values.begin(), file.Values.end(),
                    [](const TRepairValue& v) { return v.Action == TRepairAction::Repair; });
  }
}

TTagRewrite PlanRepair(const TFileRepair& file) {
  const std::string changed =
      "was changed by another program since it was read; it was left as it was";
  return PlanTagRewrite(file.FileName, [&](TTagDraft& draft) {
    const std::vector<TFound> fresh =
        FindValues(draft.HasID3v2 ? &draft.Tag : nullptr, draft.Tail, nullptr);
    const bool same = fresh.size() == file.Values.size() &&
                      (draft.HasID3v2 ? draft.Tag.Version : 0) == file.ID3v2Version &&
                      std::equal(fresh.begin(), fresh.end(), file.Values.begin(),
                                 [](const TFound& f, const TRepairValue& v) {
                                   return f.Value.Place == v.Place &&
                                          f.Value.Encoding == v.Encoding &&
                                          f.Value.Value.Bytes == v.Value.Bytes;
                                 });
    if (!same)
      throw eFileError(file.FileName, changed, TFileOp::Read, 0, TFileFault::ChangedMeanwhile);
    if (!file.WantsWrite) return;

    // The frames of repaired values, each rewritten whole as UTF-16.
    std::vector<size_t> frames;
    for (const TRepairValue& v : file.Values)
      if (!v.Place.InID3v1 && v.Action == TRepairAction::Repair) frames.push_back(v.Place.Index);
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    for (size_t index : frames) {
      TID3v2Frame& frame = draft.Tag.Frames[index];
      const TShape shape = ShapeOf(frame.Id, draft.Tag.Version);
      std::optional<TFrameStrings> strings = SplitFrame(frame.Body, shape);
      if (!strings) throw eFileError(file.FileName, changed);
      TUtf16Reader utf16(strings->Encoding);
      TFrameStrings rewritten = *strings;
      for (size_t s = 0; s < strings->Parts.size(); ++s) {
        const TPart part = ReadPart(strings->Parts[s], strings->Encoding, utf16);
        auto v = std::find_if(file.Values.begin(), file.Values.end(), [&](const TRepairValue& v) {
          return v.Place == TValuePlace{false, index, s};
        });
        std::optional<std::string> text = v != file.Values.end() ? WrittenText(*v) : part.Text;
        if (!text)
          throw eFileError(file.FileName, "holds text in frame " + frame.Id +
                                              " that cannot be written as Unicode; it was left as "
                                              "it was");
        rewritten.Parts[s] = EncodeUtf16WithBom(*text);
      }
      frame.Body = rewritten.Join(1);
      frame.BodySize = static_cast<uint32_t>(frame.Body.size());
      draft.TagEdited = true;
    }

    if (file.CreateID3v2 || (file.DropID3v1 && draft.HasID3v2)) {
      const size_t before = draft.Tag.Frames.size();
      AddID3v1Frames(draft.Tag, draft.Tail, file.Values);
      draft.TagEdited = draft.TagEdited || draft.Tag.Frames.size() != before;
    }
    if (file.DropID3v1) {
      draft.Tail.clear();
    } else {
      for (const TRepairValue& v : file.Values) {
        if (!v.Place.InID3v1 || std::find(file.SyncedFields.begin(), file.SyncedFields.end(),
                                          v.Place.Index) == file.SyncedFields.end())
          continue;
        const TID3v1FieldInfo& info = ID3v1FieldTable[v.Place.Index];
        const size_t width = ID3v1Width(info, draft.Tail);
        std::string bytes = ID3v1Bytes(v.Proposal()->Text, width);
        bytes.resize(width, '\0');
        draft.Tail.replace(info.Offset, width, bytes);
      }
    }
  });
}
