#pragma once
// The tag fields of a record as tables that the readers, the writers and the
// command line share: the ID3v2 fields and the frames they stand for, and the
// ID3v1 fields and where they lie in the tag.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The 25 text-valued ID3v2 fields, in the order in which new frames are written.
// (The front cover, CoverFile, is a picture and handled on its own.)
// clang-format off
enum class TTag2Field : int {
  Title2, Artist2, Album2, Track2, Genre2, Year2, Publisher2, Copyright2, OriginalArtist2,
  OriginalLyricist2, Lyricist2, Composer2, Conductor2, Band2, Encoder2, RadioStationName2,
  FileOwner2, ArtistWebpage2, FileWebpage2, SourceWebpage2, RadioStationWebpage2,
  CommercialInfo2, CopyrightInfo2, Lyric2, Comment2
};
// clang-format on
inline constexpr size_t Tag2FieldCount = 25;

enum class TFrameKind { Text, Url, LangText };

struct TFrameInfo {
  TTag2Field Field;
  std::string_view Name;  // the record's field name, e.g. "Title2"
  std::string_view Id;    // ID3v2.3 / 2.4 frame ID
  std::string_view Id22;  // ID3v2.2 frame ID, empty when v2.2 has none
  TFrameKind Kind;
  bool HasAccessor;  // false for fields no editor shows (they still survive rewrites)
  // Quirks of single fields:
  // A date frame whose year (its first four characters) stands for the field
  // when no Id frame holds a value; new frames in v2.4 tags take this ID.
  std::string_view DateId = {};
  // COMM/USLT: frames whose description starts with this hold another
  // program's own data and never stand for the field.
  std::string_view ForeignDescription = {};
  // A new frame asks other programs to discard it when the audio is altered.
  bool DiscardOnAudioChange = false;
};

// Year2 is "TYER" in v2.3; in v2.4 tags new years go to "TDRC", whose year is
// read when there is no "TYER". Comments whose description starts with "iTun"
// hold iTunes' own data. An encoder's name no longer holds once the audio changes.
// clang-format off
inline constexpr std::array<TFrameInfo, Tag2FieldCount> FrameTable = {{
//  Field                            Name                    Id      Id22   Kind                  Accessor  DateId  Foreign  Discard
    {TTag2Field::Title2,             "Title2",               "TIT2", "TT2", TFrameKind::Text,     true},
    {TTag2Field::Artist2,            "Artist2",              "TPE1", "TP1", TFrameKind::Text,     true},
    {TTag2Field::Album2,             "Album2",               "TALB", "TAL", TFrameKind::Text,     true},
    {TTag2Field::Track2,             "Track2",               "TRCK", "TRK", TFrameKind::Text,     true},
    {TTag2Field::Genre2,             "Genre2",               "TCON", "TCO", TFrameKind::Text,     true},
    {TTag2Field::Year2,              "Year2",                "TYER", "TYE", TFrameKind::Text,     true,     "TDRC"},
    {TTag2Field::Publisher2,         "Publisher2",           "TPUB", "TPB", TFrameKind::Text,     true},
    {TTag2Field::Copyright2,         "Copyright2",           "TCOP", "TCR", TFrameKind::Text,     true},
    {TTag2Field::OriginalArtist2,    "OriginalArtist2",      "TOPE", "TOA", TFrameKind::Text,     true},
    {TTag2Field::OriginalLyricist2,  "OriginalLyricist2",    "TOLY", "TOL", TFrameKind::Text,     true},
    {TTag2Field::Lyricist2,          "Lyricist2",            "TEXT", "TXT", TFrameKind::Text,     true},
    {TTag2Field::Composer2,          "Composer2",            "TCOM", "TCM", TFrameKind::Text,     true},
    {TTag2Field::Conductor2,         "Conductor2",           "TPE3", "TP3", TFrameKind::Text,     true},
    {TTag2Field::Band2,              "Band2",                "TPE2", "TP2", TFrameKind::Text,     true},
    {TTag2Field::Encoder2,           "Encoder2",             "TENC", "TEN", TFrameKind::Text,     true,     {},     {},      true},
    {TTag2Field::RadioStationName2,  "RadioStationName2",    "TRSN", "",    TFrameKind::Text,     true},
    {TTag2Field::FileOwner2,         "FileOwner2",           "TOWN", "",    TFrameKind::Text,     false},
    {TTag2Field::ArtistWebpage2,     "ArtistWebpage2",       "WOAR", "WAR", TFrameKind::Url,      true},
    {TTag2Field::FileWebpage2,       "FileWebpage2",         "WOAF", "WAF", TFrameKind::Url,      true},
    {TTag2Field::SourceWebpage2,     "SourceWebpage2",       "WOAS", "WAS", TFrameKind::Url,      false},
    {TTag2Field::RadioStationWebpage2, "RadioStationWebpage2", "WORS", "",  TFrameKind::Url,      false},
    {TTag2Field::CommercialInfo2,    "CommercialInfo2",      "WCOM", "WCM", TFrameKind::Url,      true},
    {TTag2Field::CopyrightInfo2,     "CopyrightInfo2",       "WCOP", "WCP", TFrameKind::Url,      true},
    {TTag2Field::Lyric2,             "Lyric2",               "USLT", "ULT", TFrameKind::LangText, true},
    {TTag2Field::Comment2,           "Comment2",             "COMM", "COM", TFrameKind::LangText, true,     {},     "iTun"},
}};
// clang-format on

// Row i of FrameTable describes field i.
constexpr bool FrameTableFollowsFields() {
  for (size_t i = 0; i < FrameTable.size(); ++i)
    if (static_cast<size_t>(FrameTable[i].Field) != i) return false;
  return static_cast<size_t>(TTag2Field::Comment2) + 1 == Tag2FieldCount;
}
static_assert(FrameTableFollowsFields(), "FrameTable's rows must follow the order of TTag2Field");

inline constexpr const TFrameInfo& FrameInfo(TTag2Field f) {
  return FrameTable[static_cast<size_t>(f)];
}

// The field named name ("Title2", ...), if there is one.
constexpr std::optional<TTag2Field> Tag2FieldByName(std::string_view name) {
  for (const auto& info : FrameTable)
    if (info.Name == name) return info.Field;
  return std::nullopt;
}

// The 25 values, UTF-8, indexed by TTag2Field. Empty means no frame.
using TID3v2Fields = std::array<std::string, Tag2FieldCount>;

// The six ID3v1 fields, UTF-8. Genre is a name from GenreNames or empty.
struct TID3v1Fields {
  std::string Title, Artist, Album, Year, Comment, Genre;
  bool operator==(const TID3v1Fields&) const = default;
};

// Where each ID3v1 field lies in the 128-byte tag, and how it is stored.
enum class TID3v1Kind {
  Text,     // legacy text padded to the width
  Comment,  // the same; ID3v1.1 keeps its last two bytes for a track number
  Genre     // one byte: an index into GenreNames
};

// The six ID3v1 fields, in the order of the tag.
enum class TTag1Field : int { Title, Artist, Album, Year, Comment, Genre };

struct TID3v1FieldInfo {
  TTag1Field Field;
  std::string_view Name;  // the record's field name, e.g. "Title"
  std::string TID3v1Fields::*Member;
  size_t Offset;  // into the tag
  size_t Width;   // in bytes
  TID3v1Kind Kind;
};

// In the order of the tag (and of the record's ID3v1 fields).
// clang-format off
inline constexpr std::array<TID3v1FieldInfo, 6> ID3v1FieldTable = {{
//  Field                 Name       Member                  Offset Width Kind
    {TTag1Field::Title,   "Title",   &TID3v1Fields::Title,   3,    30,   TID3v1Kind::Text},
    {TTag1Field::Artist,  "Artist",  &TID3v1Fields::Artist,  33,   30,   TID3v1Kind::Text},
    {TTag1Field::Album,   "Album",   &TID3v1Fields::Album,   63,   30,   TID3v1Kind::Text},
    {TTag1Field::Year,    "Year",    &TID3v1Fields::Year,    93,   4,    TID3v1Kind::Text},
    {TTag1Field::Comment, "Comment", &TID3v1Fields::Comment, 97,   30,   TID3v1Kind::Comment},
    {TTag1Field::Genre,   "Genre",   &TID3v1Fields::Genre,   127,  1,    TID3v1Kind::Genre},
}};
// clang-format on

// Row i of ID3v1FieldTable describes field i.
constexpr bool ID3v1FieldTableFollowsFields() {
  for (size_t i = 0; i < ID3v1FieldTable.size(); ++i)
    if (static_cast<size_t>(ID3v1FieldTable[i].Field) != i) return false;
  return static_cast<size_t>(TTag1Field::Genre) + 1 == ID3v1FieldTable.size();
}
static_assert(ID3v1FieldTableFollowsFields(),
              "ID3v1FieldTable's rows must follow the order of TTag1Field");

inline constexpr const TID3v1FieldInfo& ID3v1FieldInfo(TTag1Field f) {
  return ID3v1FieldTable[static_cast<size_t>(f)];
}

// The ID3v1 field named name ("Title", ...), if there is one.
constexpr const TID3v1FieldInfo* ID3v1FieldByName(std::string_view name) {
  for (const auto& info : ID3v1FieldTable)
    if (info.Name == name) return &info;
  return nullptr;
}
