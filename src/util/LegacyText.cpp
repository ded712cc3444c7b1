#include "util/LegacyText.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "util/HanziTables.h"
#include "util/TextCodec.h"

namespace {

using E = TLegacyEncoding;

struct TEncodingInfo {
  TLegacyEncoding Encoding;
  std::string_view Name;
  const char* Charset;  // iconv's name; nullptr where the bytes are checked here
};

constexpr size_t EncodingCount = 7;
constexpr std::array<TEncodingInfo, EncodingCount> Encodings{{
    {E::Windows1252, "cp1252", "CP1252"},
    {E::Utf8, "utf8", nullptr},
    {E::Gbk, "gbk", "GB18030"},
    {E::Big5, "big5", "CP950"},
    {E::ShiftJis, "sjis", "CP932"},
    {E::EucKr, "euc-kr", "CP949"},
    {E::Cp1251, "cp1251", "CP1251"},
}};

struct TAlias {
  std::string_view Name;
  TLegacyEncoding Encoding;
};
constexpr TAlias Aliases[] = {
    {"latin1", E::Windows1252},
    {"latin-1", E::Windows1252},
    {"iso-8859-1", E::Windows1252},
    {"iso8859-1", E::Windows1252},
    {"windows-1252", E::Windows1252},
    {"utf-8", E::Utf8},
    {"gb18030", E::Gbk},
    {"cp936", E::Gbk},
    {"gb2312", E::Gbk},
    {"euc-cn", E::Gbk},
    {"cp950", E::Big5},
    {"big-5", E::Big5},
    {"shift_jis", E::ShiftJis},
    {"shift-jis", E::ShiftJis},
    {"shiftjis", E::ShiftJis},
    {"cp932", E::ShiftJis},
    {"sjis", E::ShiftJis},
    {"cp949", E::EucKr},
    {"euckr", E::EucKr},
    {"uhc", E::EucKr},
    {"windows-1251", E::Cp1251},
};

const TEncodingInfo& Info(TLegacyEncoding encoding) {
  return Encodings[static_cast<size_t>(encoding)];
}

unsigned char At(std::string_view s, size_t i) {
  return static_cast<unsigned char>(s[i]);
}

// ---------------------------------------------------------------------------
// Strict decoding.

class TIconvFrom {
 public:
  explicit TIconvFrom(const char* from) : FCd(iconv_open("UTF-8", from)) {
    if (FCd == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("text conversion from ") + from +
                               " is not available: " + std::strerror(errno));
  }
  ~TIconvFrom() { iconv_close(FCd); }
  TIconvFrom(const TIconvFrom&) = delete;
  TIconvFrom& operator=(const TIconvFrom&) = delete;
  iconv_t Reset() {
    iconv(FCd, nullptr, nullptr, nullptr, nullptr);
    return FCd;
  }

 private:
  iconv_t FCd;
};

// The length in bytes of the character that starts at s[i] in a double-byte
// encoding, by its lead byte alone (the decoder checks the rest).
size_t CharBytes(TLegacyEncoding encoding, std::string_view s, size_t i) {
  const unsigned char b = At(s, i);
  if (b < 0x80) return 1;
  switch (encoding) {
    case E::Gbk:
      if (b == 0x80 || b == 0xFF) return 1;
      return i + 1 < s.size() && At(s, i + 1) >= 0x30 && At(s, i + 1) <= 0x39 ? 4 : 2;
    case E::ShiftJis:
      return (b >= 0xA1 && b <= 0xDF) || b == 0x80 || b == 0xA0 || b >= 0xFD ? 1 : 2;
    case E::Big5:
    case E::EucKr:
      return b == 0x80 || b == 0xFF ? 1 : 2;
    default:
      return 1;
  }
}

// The bytes of an incomplete character at the end of s (0 when the last
// character is whole), for a value cut at its field's end.
size_t HalfCharAtEnd(TLegacyEncoding encoding, std::string_view s) {
  if (encoding == E::Utf8) {
    // Up to three bytes of a multi-byte character whose rest was cut off.
    for (size_t back = 1; back <= 3 && back <= s.size(); ++back) {
      const unsigned char b = At(s, s.size() - back);
      if ((b & 0xC0) == 0x80) continue;
      const size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      return need > back ? back : 0;
    }
    return 0;
  }
  size_t i = 0, last = 0;
  while (i < s.size()) {
    last = i;
    i += CharBytes(encoding, s, i);
  }
  return i > s.size() ? s.size() - last : 0;
}

bool DecodeStrict(TLegacyEncoding encoding, std::string_view bytes, std::string& out) {
  if (encoding == E::Utf8) {
    if (!IsValidUtf8(bytes)) return false;
    out.assign(bytes);
    return true;
  }
  thread_local std::array<std::unique_ptr<TIconvFrom>, EncodingCount> descriptors;
  auto& slot = descriptors[static_cast<size_t>(encoding)];
  if (!slot) slot = std::make_unique<TIconvFrom>(Info(encoding).Charset);
  iconv_t cd = slot->Reset();
  // Every encoding here gives at most 4 bytes of UTF-8 per byte.
  out.resize(bytes.size() * 4 + 4);
  char* in = const_cast<char*>(bytes.data());  // iconv does not write through it
  size_t inLeft = bytes.size();
  char* o = out.data();
  size_t oLeft = out.size();
  const size_t result = iconv(cd, &in, &inLeft, &o, &oLeft);
  out.resize(out.size() - oLeft);
  return result != static_cast<size_t>(-1) && inLeft == 0;
}

// ---------------------------------------------------------------------------
// Characters.

struct TChar {
  char32_t Code;
  unsigned char Second;  // the second byte of a double-byte character, else 0
};

char32_t NextCodePoint(std::string_view utf8, size_t& i) {
  const unsigned char b = At(utf8, i);
  size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  char32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
  for (size_t k = 1; k < length && i + k < utf8.size(); ++k)
    c = (c << 6) | (At(utf8, i + k) & 0x3F);
  i += length;
  return c;
}

// The decoded characters, each with the second byte it came from when the
// encoding gave it two bytes (a lone lead byte pairs with an ASCII letter in
// the shape Latin text takes: "Bj" F6 "rk").
void Characters(TLegacyEncoding encoding, std::string_view bytes, std::string_view utf8,
                std::vector<TChar>& out) {
  out.clear();
  size_t b = 0;
  for (size_t i = 0; i < utf8.size();) {
    TChar c{NextCodePoint(utf8, i), 0};
    if (b < bytes.size()) {
      const size_t width = CharBytes(encoding, bytes, b);
      if (width == 2 && b + 1 < bytes.size()) c.Second = At(bytes, b + 1);
      b += width;
    }
    out.push_back(c);
  }
}

bool IsAsciiLetter(char32_t c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
bool IsHanzi(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF);
}
bool IsKana(char32_t c) {
  return (c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FC);
}
bool IsHalfWidthKatakana(char32_t c) {
  return c >= 0xFF61 && c <= 0xFF9F;
}
bool IsHangul(char32_t c) {
  return c >= 0xAC00 && c <= 0xD7A3;
}
bool IsCyrillicLetter(char32_t c) {
  return (c >= 0x0410 && c <= 0x044F) || c == 0x0401 || c == 0x0451 ||
         (c >= 0x0402 && c <= 0x045F && c != 0x040D && c != 0x045D);
}
bool IsCyrillicUpper(char32_t c) {
  return (c >= 0x0400 && c <= 0x042F);
}
bool IsPrivateUse(char32_t c) {
  return (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000;
}
bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The letters of Western European text in Windows-1252.
bool IsLatinLower(char32_t c) {
  return (c >= 0xDF && c <= 0xFF && c != 0xF7) || c == 0x153 || c == 0x161 || c == 0x17E;
}
bool IsLatinUpper(char32_t c) {
  return (c >= 0xC0 && c <= 0xDE && c != 0xD7) || c == 0x152 || c == 0x160 || c == 0x17D ||
         c == 0x178;
}
bool IsLatinLetter(char32_t c) {
  return IsLatinLower(c) || IsLatinUpper(c);
}
// Accented letters of other European languages, Vietnamese and pinyin.
bool IsLatinExtendedLetter(char32_t c) {
  return (c >= 0x100 && c <= 0x17F) || c == 0x1A0 || c == 0x1A1 || c == 0x1AF || c == 0x1B0 ||
         (c >= 0x1CD && c <= 0x1DC) || (c >= 0x218 && c <= 0x21B) || (c >= 0x1E00 && c <= 0x1EFF);
}
// Punctuation names and titles carry.
bool IsCommonPunctuation(char32_t c) {
  switch (c) {
    case 0xA0:    // no-break space
    case 0xA1:    // ¡
    case 0xA9:    // ©
    case 0xAB:    // «
    case 0xAE:    // ®
    case 0xB0:    // °
    case 0xB4:    // ´
    case 0xB7:    // ·
    case 0xBB:    // »
    case 0xBF:    // ¿
    case 0x2013:  // –
    case 0x2014:  // —
    case 0x2018:  // ‘
    case 0x2019:  // ’
    case 0x201C:  // “
    case 0x201D:  // ”
    case 0x2026:  // …
    case 0x20AC:  // €
    case 0x2122:  // ™
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Scores. A character's score is about the log of how much likelier it is in
// text of the encoding than in the bytes of another encoding read through it.

constexpr double LevelScore[10] = {-4.0, -3.0, -2.5, -1.8, -1.0, -0.4, 0.3, 1.0, 1.8, 2.6};
constexpr double Implausible = -4.0;

int HanziLevel(const char* table, char32_t c) {
  if (c < HanziTableFirst || c - HanziTableFirst >= HanziTableSize) return 0;
  return table[c - HanziTableFirst] - '0';
}

// A CJK-encoding character that is neither hanzi nor kana.
double CjkOtherScore(char32_t c) {
  if (c >= 0xFF01 && c <= 0xFF5E) return 0.3;  // full-width ASCII
  if (c == 0x3000 || c == 0x3001 || c == 0x3002 || c == 0x3007 || (c >= 0x3008 && c <= 0x3011) ||
      c == 0x00B7 || c == 0x30FB || c == 0x2014 || c == 0x2026 || c == 0x2018 || c == 0x2019 ||
      c == 0x201C || c == 0x201D || c == 0xFF5E)
    return 0.5;  // 、。《》「」【】·…
  if (IsPrivateUse(c) || IsControl(c) || IsHalfWidthKatakana(c)) return Implausible;
  return -1.5;  // symbols, box drawing, Greek and Cyrillic letters, pinyin letters
}

// Hanzi next to Latin letters: "Bj鰎k", "R髎", where an accented letter paired
// with the ASCII letter after it.
double LatinShapePenalty(const std::vector<TChar>& chars, size_t i) {
  const bool before = i > 0 && IsAsciiLetter(chars[i - 1].Code);
  const bool after = i + 1 < chars.size() && IsAsciiLetter(chars[i + 1].Code);
  if (before && after) return -4.0;  // the sandwich
  if ((before || after) && IsAsciiLetter(chars[i].Second)) return -3.0;
  // A lone hanzi stuck to a Latin word ("Beyonc茅"): seldom meant.
  const bool cjkBefore = i > 0 && chars[i - 1].Code >= 0x80;
  const bool cjkAfter = i + 1 < chars.size() && chars[i + 1].Code >= 0x80;
  if ((before || after) && !cjkBefore && !cjkAfter) return -1.5;
  return 0;
}

double ChineseScore(const std::vector<TChar>& chars, const char* table) {
  double score = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i].Code;
    if (c < 0x80) continue;
    if (IsHanzi(c)) {
      const double shape = LatinShapePenalty(chars, i);
      score += LevelScore[HanziLevel(table, c)] + shape;
    } else if (IsKana(c)) {
      score += 0.5;
    } else {
      score += CjkOtherScore(c);
    }
  }
  return score;
}

double JapaneseScore(const std::vector<TChar>& chars) {
  double score = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i].Code;
    if (c < 0x80) continue;
    if (IsHanzi(c)) {
      const double shape = LatinShapePenalty(chars, i);
      score += LevelScore[HanziLevel(JapaneseLevels, c)] + shape;
    } else if (IsKana(c)) {
      score += 2.5;
    } else if (IsHalfWidthKatakana(c)) {
      score += -2.5;
    } else {
      score += CjkOtherScore(c);
    }
  }
  return score;
}

// Common Hangul syllables, made by hand from ordinary Korean text: the syllables
// of most words, particles and endings (이, 다, 는, 의, 에, 가, 하, 고, ...).
constexpr char16_t CommonHangul[] = {
    0xAC00, 0xAC10, 0xAC15, 0xAC19, 0xAC1C, 0xAC70, 0xAC78, 0xAC83, 0xAC8C, 0xACB0, 0xACBD, 0xACC4,
    0xACE0, 0xACF5, 0xACFC, 0xAD00, 0xAD11, 0xAD50, 0xAD6C, 0xAD6D, 0xADC0, 0xADF8, 0xAE08, 0xAE30,
    0xAE38, 0xAE40, 0xAE4C, 0xAF43, 0xAFC8, 0xB05D, 0xB098, 0xB09C, 0xB0A0, 0xB0A8, 0xB0B4, 0xB108,
    0xB110, 0xB124, 0xB144, 0xB155, 0xB178, 0xB208, 0xB294, 0xB298, 0xB2C8, 0xB2D8, 0xB2E4, 0xB2E8,
    0xB2EC, 0xB2F9, 0xB300, 0xB354, 0xB370, 0xB3C4, 0xB3CC, 0xB3D9, 0xB418, 0xB450, 0xB458, 0xB4A4,
    0xB4DC, 0xB4E0, 0xB4E4, 0xB4F1, 0xB514, 0xB530, 0xB54C, 0xB610, 0xB77C, 0xB780, 0xB78C, 0xB791,
    0xB798, 0xB7EC, 0xB824, 0xB825, 0xB839, 0xB85C, 0xB85D, 0xB8CC, 0xB8E8, 0xB974, 0xB97C, 0xB9AC,
    0xB9C8, 0xB9CC, 0xB9D0, 0xB9D8, 0xBA70, 0xBA74, 0xBA85, 0xBAA8, 0xBAA9, 0xBABB, 0xBB34, 0xBB38,
    0xBB3C, 0xBBF8, 0xBBFC, 0xBC14, 0xBC15, 0xBC18, 0xBC1B, 0xBC1C, 0xBC24, 0xBC29, 0xBC30, 0xBC31,
    0xBC88, 0xBCC0, 0xBCC4, 0xBCD1, 0xBCF4, 0xBCF5, 0xBCF8, 0xBD04, 0xBD80, 0xBD84, 0xBD88, 0xBE44,
    0xBE5B, 0xC0AC, 0xC0B0, 0xC0B4, 0xC0BC, 0xC0C1, 0xC0C8, 0xC0C9, 0xC0DD, 0xC11C, 0xC11D, 0xC120,
    0xC124, 0xC131, 0xC138, 0xC18C, 0xC18D, 0xC190, 0xC1A1, 0xC218, 0xC21C, 0xC220, 0xC2A4, 0xC2AC,
    0xC2B9, 0xC2DC, 0xC2DD, 0xC2E0, 0xC2E4, 0xC2EC, 0xC528, 0xC544, 0xC548, 0xC54A, 0xC54C, 0xC55E,
    0xC57C, 0xC57D, 0xC591, 0xC5B4, 0xC5B8, 0xC5BC, 0xC5C5, 0xC5C6, 0xC5D0, 0xC5D4, 0xC5EC, 0xC5ED,
    0xC5F0, 0xC5F4, 0xC601, 0xC608, 0xC624, 0xC628, 0xC62C, 0xC640, 0xC644, 0xC655, 0xC65C, 0xC678,
    0xC694, 0xC6A9, 0xC6B0, 0xC6B4, 0xC6B8, 0xC6C3, 0xC6D0, 0xC6D4, 0xC704, 0xC720, 0xC740, 0xC744,
    0xC74C, 0xC751, 0xC758, 0xC774, 0xC778, 0xC77C, 0xC785, 0xC788, 0xC790, 0xC791, 0xC798, 0xC7A5,
    0xC7AC, 0xC800, 0xC801, 0xC804, 0xC808, 0xC810, 0xC815, 0xC81C, 0xC870, 0xC885, 0xC88B, 0xC8FC,
    0xC8FD, 0xC900, 0xC904, 0xC911, 0xC988, 0xC9C0, 0xC9C1, 0xC9C4, 0xC9D1, 0xCC28, 0xCC38, 0xCC3D,
    0xCC3E, 0xCC98, 0xCC9C, 0xCCAD, 0xCCB4, 0xCD08, 0xCD5C, 0xCD94, 0xCDA4, 0xCDE8, 0xCE58, 0xCE5C,
    0xCE74, 0xCF54, 0xD06C, 0xD0C0, 0xD130, 0xD1B5, 0xD2B8, 0xD2B9, 0xD30C, 0xD310, 0xD314, 0xD3C9,
    0xD3EC, 0xD45C, 0xD504, 0xD514, 0xD53C, 0xD558, 0xD559, 0xD55C, 0xD560, 0xD568, 0xD574, 0xD588,
    0xD615, 0xD638, 0xD654, 0xD658, 0xD68C, 0xD6C4, 0xD754, 0xD76C, 0xD788, 0xD798,
};

// Korean text: most syllables end in no consonant or in one of a few; the
// syllables of a random pair of bytes are often of rare shapes.
double HangulShapeScore(char32_t c) {
  const unsigned index = c - 0xAC00;
  const unsigned initial = index / 588, medial = index / 28 % 21, final = index % 28;
  double score = 0;
  // Finals: none; ㄱ ㄴ ㄹ ㅁ ㅇ; ㅂ ㅅ ㅆ; the rest.
  if (final == 0)
    score += 1.0;
  else if (final == 1 || final == 4 || final == 8 || final == 16 || final == 21)
    score += 0.4;
  else if (final == 17 || final == 19 || final == 20)
    score += -0.3;
  else
    score += -1.5;
  // Medials ㅒ ㅖ ㅙ ㅞ and ㅑ are rare.
  if (medial == 3 || medial == 7 || medial == 10 || medial == 15 || medial == 2) score += -1.0;
  // Initials ㄲ ㄸ ㅃ ㅉ and ㅋ ㅌ ㅍ are less common.
  if (initial == 1 || initial == 4 || initial == 8 || initial == 13 || initial == 15 ||
      initial == 16 || initial == 17)
    score += -0.5;
  return score;
}

double KoreanScore(const std::vector<TChar>& chars) {
  double score = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i].Code;
    if (c < 0x80) continue;
    if (IsHangul(c)) {
      // Syllables of the extension rows (second byte below A1) are rare.
      if (chars[i].Second < 0xA1)
        score += -2.0;
      else if (std::binary_search(std::begin(CommonHangul), std::end(CommonHangul), c))
        score += 2.0;
      else
        score += -0.5 + HangulShapeScore(c) * 0.5;
    } else if (IsHanzi(c)) {
      score += LevelScore[HanziLevel(TraditionalLevels, c)] - 1.5;
    } else {
      score += CjkOtherScore(c);
    }
  }
  return score;
}

// Cyrillic text: words of small letters, maybe with a capital first, or in
// capitals; Russian letters more than the other Cyrillic ones.
bool IsRussianLetter(char32_t c) {
  return (c >= 0x0410 && c <= 0x044F) || c == 0x0401 || c == 0x0451;
}

double CyrillicScore(const std::vector<TChar>& chars) {
  double score = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i].Code;
    if (c < 0x80) continue;
    const char32_t prev = i > 0 ? chars[i - 1].Code : U' ';
    const char32_t next = i + 1 < chars.size() ? chars[i + 1].Code : U' ';
    const bool prevLetter = IsCyrillicLetter(prev);
    if (!IsCyrillicLetter(c)) {
      const bool inWord = prevLetter && IsCyrillicLetter(next);
      score += IsCommonPunctuation(c) && !inWord ? 0.3 : Implausible;
      continue;
    }
    double s;
    if (IsAsciiLetter(prev) || IsAsciiLetter(next))
      s = -3.0;  // Latin and Cyrillic letters in one word
    else if (!IsCyrillicUpper(c))
      s = prevLetter ? 1.6 : 0.8;
    else if (!prevLetter)
      s = c == 0x042A || c == 0x042B || c == 0x042C ? -2.0 : 1.0;  // no word starts with Ъ Ы Ь
    else if (IsCyrillicUpper(prev) && !(IsCyrillicLetter(next) && !IsCyrillicUpper(next)))
      s = -0.5;  // a word in capitals
    else
      s = -3.0;  // a capital after a small letter, or before one inside a word
    if (!IsRussianLetter(c)) s -= 2.0;
    score += s;
  }
  return score;
}

// Genuine Western European text: accented letters among ASCII letters, seldom
// two together, capitals only at a word's start or in a word of capitals.
double Windows1252Score(const std::vector<TChar>& chars) {
  double score = 0;
  size_t run = 0;  // non-ASCII characters in a row
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i].Code;
    if (c < 0x80) {
      run = 0;
      continue;
    }
    ++run;
    const char32_t prev = i > 0 ? chars[i - 1].Code : U' ';
    const char32_t next = i + 1 < chars.size() ? chars[i + 1].Code : U' ';
    const bool prevLetter = IsAsciiLetter(prev) || IsLatinLetter(prev);
    const bool nextLetter = IsAsciiLetter(next) || IsLatinLetter(next);
    const bool nearAscii = IsAsciiLetter(prev) || IsAsciiLetter(next);
    double s;
    if (IsLatinLower(c)) {
      s = nearAscii ? 2.0 : prevLetter || nextLetter ? 0.3 : 0.8;
    } else if (IsLatinUpper(c)) {
      const bool prevUpper = (prev >= 'A' && prev <= 'Z') || IsLatinUpper(prev);
      const bool nextUpper = (next >= 'A' && next <= 'Z') || IsLatinUpper(next);
      const bool nextLower = (next >= 'a' && next <= 'z') || IsLatinLower(next);
      if (!prevLetter && nextLower)
        s = 1.5;  // Émile, Über
      else if ((prevUpper || !prevLetter) && (nextUpper || !nextLetter))
        s = nearAscii ? 1.0 : -0.5;  // MÖTLEY CRÜE
      else
        s = -1.5;
    } else if (IsCommonPunctuation(c)) {
      s = prevLetter && nextLetter && c != 0x2019 && c != 0xB7 ? -0.5 : 0.5;
    } else if (IsControl(c)) {
      s = Implausible;
    } else {
      const bool nearDigit = (prev >= '0' && prev <= '9') || (next >= '0' && next <= '9');
      s = nearDigit ? 0 : -1.0;  // ½ ² £ by a number; other symbols
    }
    // Â, Ã, Å... before a symbol or 80..9F: the shape of UTF-8 read as Windows-1252.
    if (prev >= 0xC2 && prev <= 0xEF && (c < 0xC0 || c > 0xFF) && !IsLatinLetter(c)) s -= 3.0;
    if (run >= 3) s -= 1.5;
    score += s;
  }
  return score;
}

// UTF-8 that holds more than ASCII is seldom valid by chance: a character of a
// plausible script scores high, any other very low.
double Utf8Score(const std::vector<TChar>& chars) {
  double score = 0;
  for (const TChar& ch : chars) {
    const char32_t c = ch.Code;
    if (c < 0x80) continue;
    if (IsHanzi(c)) {
      const int level = std::max({HanziLevel(SimplifiedLevels, c), HanziLevel(TraditionalLevels, c),
                                  HanziLevel(JapaneseLevels, c)});
      score += LevelScore[level] + 1.0;
    } else if (IsLatinLetter(c) || IsLatinExtendedLetter(c)) {
      score += 4.0;
    } else if (IsKana(c) || IsHangul(c) || IsCyrillicLetter(c)) {
      score += 3.0;
    } else if (IsCommonPunctuation(c) || (c >= 0x2010 && c <= 0x2027) ||
               (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF5E) ||
               (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF)) {
      score += 2.0;
    } else if (c >= 0x391 && c <= 0x3C9) {
      score += 0.5;  // Greek letters
    } else {
      score += -5.0;
    }
  }
  return score;
}

double Score(TLegacyEncoding encoding, const std::vector<TChar>& chars) {
  switch (encoding) {
    case E::Windows1252:
      return Windows1252Score(chars);
    case E::Utf8:
      return Utf8Score(chars);
    case E::Gbk:
      return ChineseScore(chars, SimplifiedLevels);
    case E::Big5:
      return ChineseScore(chars, TraditionalLevels);
    case E::ShiftJis:
      return JapaneseScore(chars);
    case E::EucKr:
      return KoreanScore(chars);
    case E::Cp1251:
      return CyrillicScore(chars);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Judging.

// What one value gives under every encoding, named or not: the encodings the
// user did not name still hold back the confidence of a verdict they rival.
struct TReading {
  bool Decodes = false;
  TDecoding Decoding;
};

struct TValueReadings {
  bool Ascii = true;
  std::array<TReading, EncodingCount> ByEncoding;
};

TValueReadings ReadValue(const TLegacyValue& value) {
  TValueReadings r;
  if (IsAscii(value.Bytes)) return r;
  r.Ascii = false;
  std::vector<TChar> chars;
  for (const TEncodingInfo& info : Encodings) {
    TReading& reading = r.ByEncoding[static_cast<size_t>(info.Encoding)];
    reading.Decoding.Encoding = info.Encoding;
    std::string_view bytes = value.Bytes;
    if (!DecodeStrict(info.Encoding, bytes, reading.Decoding.Text)) {
      const size_t half = value.MayBeCut ? HalfCharAtEnd(info.Encoding, bytes) : 0;
      if (half == 0 || half == bytes.size()) continue;
      bytes.remove_suffix(half);
      if (!DecodeStrict(info.Encoding, bytes, reading.Decoding.Text)) continue;
      reading.Decoding.Cut = true;
    }
    reading.Decodes = true;
    Characters(info.Encoding, bytes, reading.Decoding.Text, chars);
    reading.Decoding.Score = Score(info.Encoding, chars);
  }
  return r;
}

// Margins, in score points, that a proposal must lead its rivals by.
constexpr double HighMargin = 6.0;
constexpr double MediumMargin = 2.5;
// What an encoding that does not decode a value of the file loses for it.
constexpr double UndecodablePenalty = 12.0;
// A value (or a file) whose own reading prefers another encoding by this much
// keeps its own.
constexpr double ConflictMargin = 6.0;

// Leaving a value as it is cannot harm it: a verdict of genuine Latin-1 needs
// less of a lead.
constexpr double Latin1HighMargin = 3.0;
constexpr double Latin1MediumMargin = 1.5;

TConfidence FromMargin(double margin, TLegacyEncoding best) {
  const bool latin1 = best == E::Windows1252;
  return margin >= (latin1 ? Latin1HighMargin : HighMargin)       ? TConfidence::High
         : margin >= (latin1 ? Latin1MediumMargin : MediumMargin) ? TConfidence::Medium
                                                                  : TConfidence::Unclear;
}

TConfidence AtMost(TConfidence a, TConfidence limit) {
  return static_cast<int>(a) < static_cast<int>(limit) ? limit : a;
}

bool IsCandidate(const TLegacyOptions& options, TLegacyEncoding e) {
  return std::find(options.Candidates.begin(), options.Candidates.end(), e) !=
         options.Candidates.end();
}

// Encodings used only when named: when not, they still hold back a verdict
// they read about as well (아이유 in EUC-KR reads as the common hanzi 酒捞蜡).
bool IsRival(const TLegacyOptions& options, TLegacyEncoding e) {
  return (e == E::EucKr || e == E::Cp1251) && !IsCandidate(options, e);
}

// Bytes of GBK kana (rows A4 and A5): Japanese names typed on a Chinese system
// read as common Big5 hanzi and cannot be told apart on their own.
bool MostlyGbkKana(std::string_view bytes) {
  size_t pairs = 0, kana = 0;
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    const unsigned char b = At(bytes, i);
    if (b < 0x81) continue;
    ++pairs;
    if ((b == 0xA4 || b == 0xA5) && At(bytes, i + 1) >= 0xA1) ++kana;
    ++i;
  }
  return pairs > 0 && 2 * kana > pairs;
}

// The same, judged on the decoded text.
bool MostlyKana(std::string_view utf8) {
  size_t wide = 0, kana = 0;
  for (size_t i = 0; i < utf8.size();) {
    const char32_t c = NextCodePoint(utf8, i);
    if (c < 0x80) continue;
    ++wide;
    if (IsKana(c)) ++kana;
  }
  return wide > 0 && 2 * kana > wide;
}

const TDecoding* Find(const TVerdict& verdict, TLegacyEncoding e) {
  for (const TDecoding& d : verdict.Ranked)
    if (d.Encoding == e) return &d;
  return nullptr;
}

void SortRanked(TVerdict& verdict) {
  std::stable_sort(verdict.Ranked.begin(), verdict.Ranked.end(),
                   [](const TDecoding& a, const TDecoding& b) { return a.Score > b.Score; });
}

}  // namespace

std::string_view LegacyEncodingName(TLegacyEncoding encoding) {
  return Info(encoding).Name;
}

std::optional<TLegacyEncoding> LegacyEncodingByName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const TEncodingInfo& info : Encodings)
    if (info.Name == lower) return info.Encoding;
  for (const TAlias& alias : Aliases)
    if (alias.Name == lower) return alias.Encoding;
  return std::nullopt;
}

const std::vector<TLegacyEncoding>& DefaultLegacyCandidates() {
  static const std::vector<TLegacyEncoding> candidates{E::Utf8, E::Gbk, E::Big5, E::ShiftJis,
                                                       E::Windows1252};
  return candidates;
}

std::vector<TVerdict> JudgeFileValues(const std::vector<TLegacyValue>& values,
                                      const TLegacyOptions& options) {
  std::vector<TValueReadings> readings;
  readings.reserve(values.size());
  for (const TLegacyValue& value : values) readings.push_back(ReadValue(value));

  // The file's score under each encoding: its values' scores added, less a
  // penalty for each value the encoding cannot decode.
  std::array<double, EncodingCount> fileScore{};
  for (const TValueReadings& r : readings) {
    if (r.Ascii) continue;
    for (size_t e = 0; e < EncodingCount; ++e)
      fileScore[e] +=
          r.ByEncoding[e].Decodes ? r.ByEncoding[e].Decoding.Score : -UndecodablePenalty;
  }

  std::vector<TVerdict> verdicts(values.size());
  for (size_t v = 0; v < values.size(); ++v) {
    const TValueReadings& r = readings[v];
    if (r.Ascii) continue;
    TVerdict& verdict = verdicts[v];
    verdict.FileScores = fileScore;
    auto own = [&](TLegacyEncoding e) -> const TReading& {
      return r.ByEncoding[static_cast<size_t>(e)];
    };
    auto pooled = [&](TLegacyEncoding e) { return fileScore[static_cast<size_t>(e)]; };

    // The value's own best and the file's best, to notice a file whose values
    // were written in different encodings.
    std::optional<TLegacyEncoding> ownBest, pooledBest;
    for (TLegacyEncoding e : options.Candidates) {
      if (!own(e).Decodes) continue;
      if (!ownBest || own(e).Decoding.Score > own(*ownBest).Decoding.Score) ownBest = e;
      if (!pooledBest || pooled(e) > pooled(*pooledBest)) pooledBest = e;
    }
    if (!ownBest) continue;
    const bool mixed =
        own(*ownBest).Decoding.Score - own(*pooledBest).Decoding.Score >= ConflictMargin;
    auto rank = [&](TLegacyEncoding e) { return mixed ? own(e).Decoding.Score : pooled(e); };

    for (TLegacyEncoding e : options.Candidates) {
      if (!own(e).Decodes) continue;
      TDecoding d = own(e).Decoding;
      d.Score = rank(e);
      verdict.Ranked.push_back(std::move(d));
    }
    SortRanked(verdict);
    const TLegacyEncoding best = verdict.Ranked.front().Encoding;

    // The lead over the runner-up and over the rivals not named; one that
    // reads the same text (punctuation that two code pages share) is no rival.
    const std::string& text = verdict.Ranked.front().Text;
    double margin = HighMargin * 4;
    for (size_t k = 1; k < verdict.Ranked.size(); ++k)
      if (verdict.Ranked[k].Text != text) {
        margin = verdict.Ranked[0].Score - verdict.Ranked[k].Score;
        break;
      }
    for (const TEncodingInfo& info : Encodings)
      if (IsRival(options, info.Encoding) && own(info.Encoding).Decodes &&
          own(info.Encoding).Decoding.Text != text)
        margin = std::min(margin, rank(best) - (mixed ? own(info.Encoding).Decoding.Score
                                                      : pooled(info.Encoding)));
    verdict.Confidence = FromMargin(margin, best);
    if (best != E::Windows1252) {
      // The proposal must read well in itself.
      const double itself = own(best).Decoding.Score;
      if (itself <= 0) verdict.Confidence = AtMost(verdict.Confidence, TConfidence::Medium);
      if (itself <= -3) verdict.Confidence = TConfidence::Unclear;
      if ((best == E::Gbk || best == E::Big5) && MostlyGbkKana(values[v].Bytes))
        verdict.Confidence = TConfidence::Unclear;
    }
    if (mixed) verdict.Confidence = AtMost(verdict.Confidence, TConfidence::Medium);
  }
  return verdicts;
}

void PoolFolderVerdicts(std::vector<std::vector<TVerdict>>& files, const TLegacyOptions& options) {
  // The folder's score under each encoding: its files' scores added.
  std::array<double, EncodingCount> folderScore{};
  size_t judged = 0;
  std::vector<const TVerdict*> firstOf(files.size(), nullptr);
  for (size_t f = 0; f < files.size(); ++f) {
    for (const TVerdict& verdict : files[f])
      if (!verdict.Ranked.empty()) {
        firstOf[f] = &verdict;
        break;
      }
    if (!firstOf[f]) continue;
    ++judged;
    for (size_t e = 0; e < EncodingCount; ++e) folderScore[e] += firstOf[f]->FileScores[e];
  }
  if (judged < 2) return;

  std::optional<TLegacyEncoding> best;
  for (TLegacyEncoding e : options.Candidates)
    if (!best || folderScore[static_cast<size_t>(e)] > folderScore[static_cast<size_t>(*best)])
      best = e;
  if (!best) return;
  const double top = folderScore[static_cast<size_t>(*best)];
  double margin = HighMargin * 4;
  for (const TEncodingInfo& info : Encodings)
    if (info.Encoding != *best &&
        (IsCandidate(options, info.Encoding) || IsRival(options, info.Encoding)))
      margin = std::min(margin, top - folderScore[static_cast<size_t>(info.Encoding)]);
  if (margin < HighMargin) return;  // no clear verdict for the folder

  for (size_t f = 0; f < files.size(); ++f) {
    if (!firstOf[f]) continue;
    const auto& own = firstOf[f]->FileScores;
    // How much the file on its own prefers another named encoding.
    double deficit = 0;
    for (TLegacyEncoding e : options.Candidates)
      deficit = std::max(deficit, own[static_cast<size_t>(e)] - own[static_cast<size_t>(*best)]);
    if (deficit >= ConflictMargin) continue;
    const TConfidence confidence = FromMargin(margin - deficit, *best);
    for (TVerdict& verdict : files[f]) {
      if (verdict.Ranked.empty() || !Find(verdict, *best)) continue;
      const bool agrees = verdict.Ranked.front().Encoding == *best;
      if (agrees && static_cast<int>(verdict.Confidence) <= static_cast<int>(confidence)) continue;
      if (!agrees && verdict.Confidence != TConfidence::Unclear) continue;
      for (TDecoding& d : verdict.Ranked) d.Score = folderScore[static_cast<size_t>(d.Encoding)];
      SortRanked(verdict);
      verdict.Confidence = confidence;
      if (const TDecoding* gbk = Find(verdict, E::Gbk); gbk && MostlyKana(gbk->Text))
        verdict.Confidence = TConfidence::Unclear;
    }
  }
}
