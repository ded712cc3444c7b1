#pragma once
// Which legacy encoding wrote a short tag value, and how sure that is.
//
// Tag values are short (a few bytes to a few dozen), far too short for a general
// charset detector. Each candidate encoding decodes the bytes strictly (one
// invalid sequence excludes it); the decodings left are scored character by
// character by how likely each character is in text of that encoding, the
// values of one file are judged together, and an unclear file may take the
// encoding its album folder agrees on.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t LegacyEncodingCount = 7;

enum class TLegacyEncoding {
  Windows1252,  // genuine Latin-1 text: the bytes mean what other players show; never repaired
  Utf8,         // UTF-8 bytes stored where ISO-8859-1 was declared (or UTF-8 encoded twice)
  Gbk,          // decoded as GB18030 (CP936's superset)
  Big5,         // CP950
  ShiftJis,     // CP932
  EucKr,        // CP949: only when the user names it
  Cp1251,       // Cyrillic: only when the user names it
};

// "cp1252", "utf8", "gbk", "big5", "sjis", "euc-kr", "cp1251".
std::string_view LegacyEncodingName(TLegacyEncoding encoding);
// The names above and their common aliases ("latin1", "gb18030", "cp936", "cp950",
// "shift_jis", "cp932", "cp949", "windows-1251", ...), ignoring ASCII case.
std::optional<TLegacyEncoding> LegacyEncodingByName(std::string_view name);
// Utf8, Gbk, Big5, ShiftJis, Windows1252.
const std::vector<TLegacyEncoding>& DefaultLegacyCandidates();

enum class TConfidence { High, Medium, Unclear };

// A value's bytes as the tag holds them. For a value found in a Unicode frame (UTF-16 whose
// characters are all <= U+00FF, or UTF-8 encoded twice) the caller passes the bytes its
// characters stand for (each character's code point as one byte).
struct TLegacyValue {
  std::string Bytes;
  bool MayBeCut = false;  // it filled its ID3v1 field: a lone lead byte at the end may be dropped
};

struct TDecoding {
  TLegacyEncoding Encoding;
  std::string Text;  // UTF-8
  bool Cut = false;  // a half character at the end was dropped
  double Score = 0;  // higher is likelier; comparable within one verdict
};

struct TVerdict {
  // Every candidate that decodes strictly, best first. Ranked.front() is the proposal; when it
  // is Windows1252 the value is genuine Latin-1 and is left as it is. Empty for plain ASCII,
  // and when no candidate decodes the value (then it is Unclear).
  std::vector<TDecoding> Ranked;
  TConfidence Confidence = TConfidence::Unclear;
  // The score of the value's file under every encoding, named or not, by TLegacyEncoding's
  // order (an encoding that does not decode one of the file's values is marked down for it):
  // what the folder's pooling adds up.
  std::array<double, LegacyEncodingCount> FileScores{};
};

struct TLegacyOptions {
  std::vector<TLegacyEncoding> Candidates = DefaultLegacyCandidates();
};

// The values of one file, judged together (a file's fields share an encoding): one verdict per
// value, in order. The confidence is the proposal's lead over the runner-up and over EUC-KR and
// CP1251 when they are not candidates (they still hold back a verdict they rival); a value whose
// own reading clearly prefers another encoding than its file keeps it, at most Medium; GBK or
// Big5 bytes that read mostly as GBK kana are always Unclear.
std::vector<TVerdict> JudgeFileValues(const std::vector<TLegacyValue>& values,
                                      const TLegacyOptions& options = {});

// The files of one folder (an album), each as JudgeFileValues judged it with the same options: a
// file that is unclear on its own takes the encoding of the folder's clear verdict when that
// encoding decodes its values (its verdicts are re-ranked and get a confidence of their own), and
// a file that agrees with it may be raised to High. Files of other folders are not consulted.
void PoolFolderVerdicts(std::vector<std::vector<TVerdict>>& files,
                        const TLegacyOptions& options = {});
