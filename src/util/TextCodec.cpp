#include "util/TextCodec.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include "util/HanziTables.h"

namespace {

// glibc's converter is named GBK; "CP936" is only an alias of the same module
// there, so both give the same table, including the single byte 80 for the euro
// sign that code page 936 has. GBK is the name every iconv knows.
constexpr const char* LegacyCharset = "GBK";

const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// The length of the run of ASCII bytes at the start of s, eight bytes at a time.
size_t AsciiPrefixLength(std::string_view s) {
  const char* p = s.data();
  const size_t n = s.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ULL) break;
  }
  while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
  return i;
}

// The character at p (n > 0 bytes available); see Utf8CharAt.
TUtf8Char Utf8CharAtBytes(const unsigned char* p, size_t n) {
  const unsigned char b = p[0];
  if (b < 0x80) return {1, true};
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    if (b == 0xE0)
      low = 0xA0;  // overlong below U+0800
    else if (b == 0xED)
      high = 0x9F;  // surrogates D800..DFFF
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0)
      low = 0x90;  // overlong below U+10000
    else if (b == 0xF4)
      high = 0x8F;  // above U+10FFFF
  } else {
    return {1, false};  // continuation byte, C0/C1 (always overlong) or F5..FF
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= n) return {i, false};  // cut off by the end
    const unsigned char next = p[i];
    if (i == 1 ? (next < low || next > high) : (next & 0xC0) != 0x80) return {i, false};
  }
  return {length, true};
}

// The code point of a well-formed character of the given length.
char32_t Utf8CodePoint(const unsigned char* p, size_t length) {
  switch (length) {
    case 1:
      return p[0];
    case 2:
      return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3:
      return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    default:
      return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
             (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
  }
}

// Calls f(codePoint) for each character of the UTF-8 text, with '?' for every
// byte that is not part of a well-formed character.
template <class F>
void ForEachUtf8CodePoint(std::string_view s, F f) {
  const unsigned char* p = Bytes(s);
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    const TUtf8Char c = Utf8CharAtBytes(p + i, n - i);
    if (!c.Valid) {
      f(U'?');
      ++i;
    } else {
      f(Utf8CodePoint(p + i, c.Length));
      i += c.Length;
    }
  }
}

size_t Utf8Length(char32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// A copy of the text with every byte that is not part of a well-formed UTF-8
// character replaced by '?'.
std::string ReplaceInvalidUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const unsigned char* p = Bytes(s);
  for (size_t i = 0; i < s.size();) {
    const TUtf8Char c = Utf8CharAtBytes(p + i, s.size() - i);
    if (!c.Valid) {
      out += '?';
      ++i;
    } else {
      out.append(s.data() + i, c.Length);
      i += c.Length;
    }
  }
  return out;
}

// One iconv descriptor, opened on first use in each thread and kept for the
// thread's life. Each use starts from the initial state.
class TIconv {
 public:
  TIconv(const char* to, const char* from) : FCd(iconv_open(to, from)) {
    if (FCd == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("text conversion from ") + from + " to " + to +
                               " is not available: " + std::strerror(errno));
  }
  ~TIconv() { iconv_close(FCd); }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;

  iconv_t Reset() {
    iconv(FCd, nullptr, nullptr, nullptr, nullptr);
    return FCd;
  }

 private:
  iconv_t FCd;
};

iconv_t FromGbk() {
  thread_local TIconv cd("UTF-8", LegacyCharset);
  return cd.Reset();
}

iconv_t ToGbk() {
  thread_local TIconv cd(LegacyCharset, "UTF-8");
  return cd.Reset();
}

// Collects converted bytes in a buffer on the stack and moves them to the heap
// only when a long text fills it, so that a short text costs one allocation of
// its exact size. With discard set, full buffers are thrown away (validation).
class TOutput {
 public:
  explicit TOutput(bool discard = false) : FDiscard(discard) {}

  char* Free() { return FBuffer + FUsed; }
  size_t FreeSize() const { return sizeof FBuffer - FUsed; }
  void Commit(const char* end) { FUsed = static_cast<size_t>(end - FBuffer); }
  // Empties the buffer; false when it was empty already (no progress is possible).
  bool Spill() {
    if (FUsed == 0) return false;
    if (!FDiscard) FHeap.append(FBuffer, FUsed);
    FUsed = 0;
    return true;
  }
  void Put(char c) {
    if (FUsed == sizeof FBuffer) Spill();
    FBuffer[FUsed++] = c;
  }
  std::string Take() {
    if (FHeap.empty()) return std::string(FBuffer, FUsed);
    FHeap.append(FBuffer, FUsed);
    return std::move(FHeap);
  }

 private:
  bool FDiscard;
  size_t FUsed = 0;
  char FBuffer[1024];
  std::string FHeap;
};

[[noreturn]] void ThrowConversionError(const char* what) {
  throw std::runtime_error(std::string("text conversion ") + what +
                           " failed: " + std::strerror(errno));
}

// GBK to UTF-8 into out; false when the bytes are not valid GBK (an invalid or
// incomplete double-byte character).
bool GbkToUtf8(std::string_view in, TOutput& out) {
  iconv_t cd = FromGbk();
  char* inPtr = const_cast<char*>(in.data());  // iconv does not write through it
  size_t inLeft = in.size();
  while (inLeft > 0) {
    char* outPtr = out.Free();
    size_t outLeft = out.FreeSize();
    const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.Commit(outPtr);
    if (result != static_cast<size_t>(-1)) break;
    if (errno == EILSEQ || errno == EINVAL) return false;
    if (errno != E2BIG || !out.Spill()) ThrowConversionError("from GBK");
  }
  return true;
}

// Well-formed UTF-8 to GBK; a character GBK lacks becomes '?'.
std::string Utf8ToGbk(std::string_view in) {
  // glibc converts UTF-8 to GBK in two steps; when the second one stops at a
  // character GBK lacks, it converts the first step's input again to find the
  // place. Handing iconv pieces of bounded size keeps a text full of such
  // characters from costing time that grows with the square of its length.
  constexpr size_t PieceSize = 128;
  iconv_t cd = ToGbk();
  TOutput out;
  char* inPtr = const_cast<char*>(in.data());  // iconv does not write through it
  size_t inLeft = in.size();
  while (inLeft > 0) {
    size_t piece = inLeft;
    if (piece > PieceSize) {
      // End the piece where a character starts.
      piece = CutUtf8(std::string_view(inPtr, inLeft), PieceSize).size();
    }
    size_t pieceLeft = piece;
    char* outPtr = out.Free();
    size_t outLeft = out.FreeSize();
    const size_t result = iconv(cd, &inPtr, &pieceLeft, &outPtr, &outLeft);
    out.Commit(outPtr);
    inLeft -= piece - pieceLeft;
    if (result != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) {
      if (!out.Spill()) ThrowConversionError("to GBK");
    } else if (errno == EILSEQ || errno == EINVAL) {
      // iconv stopped at a character GBK lacks: skip it and go on.
      const TUtf8Char c = Utf8CharAtBytes(reinterpret_cast<const unsigned char*>(inPtr), inLeft);
      const size_t length = c.Valid ? c.Length : 1;
      inPtr += length;
      inLeft -= length;
      out.Put('?');
    } else {
      ThrowConversionError("to GBK");
    }
  }
  return out.Take();
}

bool IsGbkLeadByte(unsigned char b) {
  return b >= 0x81 && b <= 0xFE;
}

size_t GbkCharCount(std::string_view gbk) {
  size_t count = 0;
  for (size_t i = 0; i < gbk.size(); ++count)
    i += IsGbkLeadByte(static_cast<unsigned char>(gbk[i])) ? 2 : 1;
  return count;
}

size_t Utf8CharCount(std::string_view utf8) {
  size_t count = 0;
  for (unsigned char b : utf8) count += (b & 0xC0) != 0x80;
  return count;
}

// Well-formed UTF-8 to GBK with one GBK character for every character of the
// text. glibc's converter drops some characters without reporting an error
// (the tag characters U+E0000 to U+E007F, for one), so a result that comes up
// short is made again one character at a time, with "?" for each dropped one.
std::string Utf8ToGbkChecked(std::string_view utf8) {
  std::string gbk = Utf8ToGbk(utf8);
  if (GbkCharCount(gbk) == Utf8CharCount(utf8)) return gbk;
  std::string out;
  out.reserve(gbk.size() + 16);
  for (size_t i = 0; i < utf8.size();) {
    const TUtf8Char c = Utf8CharAtBytes(Bytes(utf8) + i, utf8.size() - i);
    const size_t length = c.Valid ? c.Length : 1;
    const std::string one = Utf8ToGbk(utf8.substr(i, length));
    out += GbkCharCount(one) == 1 ? one : std::string("?");
    i += length;
  }
  return out;
}

// Windows-1252's characters for 80..9F; its five unassigned bytes stay C1 controls.
constexpr char32_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool IsCjkCharacter(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x3040 && c <= 0x30FF);
}

// A character a tag value in UTF-8 plausibly holds.
bool IsPlausibleCharacter(char32_t c) {
  return c < 0x80 ||                                              // ASCII
         (c >= 0xA0 && c <= 0x17F) ||                             // Latin-1 and Latin Extended-A
         c == 0x1A0 || c == 0x1A1 || c == 0x1AF || c == 0x1B0 ||  // Vietnamese ơ ư
         (c >= 0x1CD && c <= 0x1DC) ||                            // pinyin ǎ ǐ ǒ ǔ ǖ ǘ ǚ ǜ
         (c >= 0x218 && c <= 0x21B) ||                            // Romanian ș ț
         (c >= 0x1E00 && c <= 0x1EFF) ||                          // Vietnamese
         (c >= 0x400 && c <= 0x45F) || c == 0x490 || c == 0x491 ||      // Cyrillic
         (c >= 0x2010 && c <= 0x203A) || c == 0x20AC || c == 0x2122 ||  // punctuation, €, ™
         (c >= 0x3000 && c <= 0x30FF) ||                                // CJK punctuation, kana
         (c >= 0x3130 && c <= 0x318F) ||                                // Hangul letters
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7A3) ||  // Hangul syllables
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF01 && c <= 0xFFEF) ||
         (c >= 0x1F300 && c <= 0x1FAFF);  // emoji
}

bool IsPlausibleUtf8(std::string_view bytes) {
  if (!IsValidUtf8(bytes)) return false;
  bool plausible = true;
  ForEachUtf8CodePoint(bytes,
                       [&](char32_t c) { plausible = plausible && IsPlausibleCharacter(c); });
  return plausible;
}

bool IsAsciiLetter(unsigned char b) {
  return (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
}

bool InGb2312Area(unsigned char lead, unsigned char trail) {
  return lead >= 0xA1 && lead <= 0xF7 && !(lead >= 0xAA && lead <= 0xAF) && trail >= 0xA1 &&
         trail <= 0xFE;
}

// A hanzi in common use in simplified or traditional text.
bool IsCommonHanzi(char32_t c) {
  if (c < HanziTableFirst || c - HanziTableFirst >= HanziTableSize) return false;
  const size_t i = c - HanziTableFirst;
  return SimplifiedLevels[i] >= '2' || TraditionalLevels[i] >= '5';
}

// GBK by the rule of DecodeLegacy, or nothing.
std::optional<std::string> DecodeDisplayGbk(std::string_view bytes) {
  // The double-byte characters, by the bytes: where each starts, whether it
  // lies in the GB2312 area, whether its trail byte is an ASCII letter.
  struct TPair {
    size_t At;
    bool Gb2312;
    bool LetterTrail;
  };
  std::vector<TPair> pairs;
  const unsigned char* p = Bytes(bytes);
  for (size_t i = 0; i < bytes.size();) {
    if (p[i] < 0x81 || p[i] == 0xFF) {
      ++i;
      continue;
    }
    if (i + 1 >= bytes.size()) return std::nullopt;
    pairs.push_back({i, InGb2312Area(p[i], p[i + 1]), IsAsciiLetter(p[i + 1])});
    i += 2;
  }
  TOutput out;
  if (!GbkToUtf8(bytes, out)) return std::nullopt;
  std::string text = out.Take();
  // Walk the characters beside the pairs: one character for each pair and for
  // each single byte.
  std::vector<char32_t> chars;
  ForEachUtf8CodePoint(text, [&](char32_t c) { chars.push_back(c); });
  size_t pair = 0, byte = 0;
  for (size_t k = 0; k < chars.size(); ++k) {
    const bool isPair = pair < pairs.size() && pairs[pair].At == byte;
    if (!isPair) {
      ++byte;
      continue;
    }
    const TPair& pr = pairs[pair++];
    byte += 2;
    const char32_t c = chars[k];
    const bool letterBefore = k > 0 && chars[k - 1] < 0x80 && IsAsciiLetter(chars[k - 1]);
    const bool letterAfter =
        k + 1 < chars.size() && chars[k + 1] < 0x80 && IsAsciiLetter(chars[k + 1]);
    if (IsCjkCharacter(c) && letterBefore && letterAfter) return std::nullopt;  // "Bj鰎k"
    if (!pr.Gb2312) {
      // GBK's additions: hanzi, the zero 〇 and CJK punctuation.
      const bool cjkPunctuation = (c >= 0x3000 && c <= 0x303F) || (c >= 0xFE30 && c <= 0xFE4F);
      if (!IsCommonHanzi(c) && !cjkPunctuation) return std::nullopt;
      if (pr.LetterTrail && (letterBefore || letterAfter)) return std::nullopt;  // "R髎"
    }
  }
  return text;
}

// The bytes of a UTF-8 character cut off at the end (0 when there is none).
size_t Utf8HalfAtEnd(std::string_view bytes) {
  const unsigned char* p = Bytes(bytes);
  const size_t n = bytes.size();
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    const unsigned char b = p[n - back];
    if ((b & 0xC0) == 0x80) continue;
    const size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 1;
    return need > back ? back : 0;
  }
  return 0;
}

// Whether the text ends in a lone GBK lead byte.
bool GbkHalfAtEnd(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) i += IsGbkLeadByte(static_cast<unsigned char>(bytes[i])) ? 2 : 1;
  return i > bytes.size();
}

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsAscii(std::string_view bytes) {
  return AsciiPrefixLength(bytes) == bytes.size();
}

TUtf8Char Utf8CharAt(std::string_view text, size_t at) {
  return Utf8CharAtBytes(Bytes(text) + at, text.size() - at);
}

std::string_view CutUtf8(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t cut = 0;
  while (cut < maxBytes) {
    const size_t next = cut + Utf8CharAtBytes(Bytes(text) + cut, text.size() - cut).Length;
    if (next > maxBytes) break;
    cut = next;
  }
  return text.substr(0, cut);
}

std::string_view FirstUtf8Characters(std::string_view text, size_t count) {
  size_t at = 0;
  for (; count > 0 && at < text.size(); --count)
    at += Utf8CharAtBytes(Bytes(text) + at, text.size() - at).Length;
  return text.substr(0, at);
}

size_t LastUtf8CharactersStart(std::string_view text, size_t count) {
  if (count == 0) return text.size();
  std::vector<size_t> starts;
  for (size_t at = 0; at < text.size();
       at += Utf8CharAtBytes(Bytes(text) + at, text.size() - at).Length)
    starts.push_back(at);
  return starts.size() <= count ? 0 : starts[starts.size() - count];
}

bool IsValidUtf8(std::string_view bytes) {
  const unsigned char* p = Bytes(bytes);
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      i += AsciiPrefixLength(bytes.substr(i));
      continue;
    }
    const TUtf8Char c = Utf8CharAtBytes(p + i, n - i);
    if (!c.Valid) return false;
    i += c.Length;
  }
  return true;
}

bool IsValidGbk(std::string_view bytes) {
  if (IsAscii(bytes)) return true;
  TOutput sink(/*discard=*/true);
  return GbkToUtf8(bytes, sink);
}

std::string DecodeGbkOrLatin1(std::string_view bytes) {
  if (IsAscii(bytes)) return std::string(bytes);
  TOutput out;
  if (GbkToUtf8(bytes, out)) return out.Take();
  return DecodeLatin1(bytes);
}

std::string DecodeWindows1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (unsigned char b : bytes)
    AppendUtf8(out, b >= 0x80 && b < 0xA0 ? Windows1252High[b - 0x80] : b);
  return out;
}

std::string DecodeLegacy(std::string_view bytes, bool mayBeCut) {
  if (IsAscii(bytes)) return std::string(bytes);
  // A cut value is tried whole and then without its half character.
  auto head = [&](size_t half) {
    return mayBeCut && half > 0 && half < bytes.size() ? bytes.substr(0, bytes.size() - half)
                                                       : std::string_view{};
  };
  if (IsPlausibleUtf8(bytes)) return std::string(bytes);
  const std::string_view utf8Head = head(Utf8HalfAtEnd(bytes));
  if (!IsAscii(utf8Head) && IsPlausibleUtf8(utf8Head)) return std::string(utf8Head);
  if (auto text = DecodeDisplayGbk(bytes)) return *std::move(text);
  const std::string_view gbkHead = head(GbkHalfAtEnd(bytes) ? 1 : 0);
  if (!IsAscii(gbkHead))
    if (auto text = DecodeDisplayGbk(gbkHead)) return *std::move(text);
  return DecodeWindows1252(bytes);
}

std::string DecodeLatin1(std::string_view bytes) {
  size_t high = 0;
  for (unsigned char b : bytes) high += b >> 7;
  std::string out;
  out.reserve(bytes.size() + high);
  for (unsigned char b : bytes) AppendUtf8(out, b);
  return out;
}

std::string EncodeLegacy(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  if (!IsValidUtf8(utf8)) return Utf8ToGbkChecked(ReplaceInvalidUtf8(utf8));
  return Utf8ToGbkChecked(utf8);
}

std::string EncodeLegacyFit(std::string_view utf8, size_t maxBytes) {
  // Every character gives at least one byte, so characters after the first
  // maxBytes cannot be kept: leave them out of the conversion.
  utf8 = FirstUtf8Characters(utf8, maxBytes);
  std::string gbk = EncodeLegacy(utf8);
  // GBK bytes 81..FE lead a double-byte character; the rest (ASCII and the
  // euro sign 80) stand alone.
  size_t keep = 0;
  while (keep < gbk.size()) {
    const size_t width = IsGbkLeadByte(static_cast<unsigned char>(gbk[keep])) ? 2 : 1;
    if (keep + width > maxBytes) break;
    keep += width;
  }
  gbk.resize(keep);
  return gbk;
}

std::string DecodeUtf16(std::string_view bytes, bool bigEndianDefault) {
  const unsigned char* p = Bytes(bytes);
  bool bigEndian = bigEndianDefault;
  size_t begin = 0;
  if (bytes.size() >= 2) {
    if (p[0] == 0xFF && p[1] == 0xFE) {
      bigEndian = false;
      begin = 2;
    } else if (p[0] == 0xFE && p[1] == 0xFF) {
      bigEndian = true;
      begin = 2;
    }
  }
  const size_t end = begin + ((bytes.size() - begin) & ~size_t{1});  // drops a final odd byte
  auto unit = [&](size_t at) -> char32_t {
    return bigEndian ? (char32_t(p[at]) << 8) | p[at + 1] : (char32_t(p[at + 1]) << 8) | p[at];
  };
  auto forEach = [&](auto f) {
    for (size_t i = begin; i < end; i += 2) {
      const char32_t u = unit(i);
      if (u >= 0xD800 && u <= 0xDBFF && i + 2 < end) {
        const char32_t next = unit(i + 2);
        if (next >= 0xDC00 && next <= 0xDFFF) {
          f(0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
          i += 2;
          continue;
        }
      }
      f(u >= 0xD800 && u <= 0xDFFF ? char32_t{0xFFFD} : u);
    }
  };
  size_t length = 0;
  forEach([&](char32_t c) { length += Utf8Length(c); });
  std::string out;
  out.reserve(length);
  forEach([&](char32_t c) { AppendUtf8(out, c); });
  return out;
}

std::string EncodeUtf16WithBom(std::string_view utf8) {
  size_t units = 1;  // the byte-order mark
  ForEachUtf8CodePoint(utf8, [&](char32_t c) { units += c >= 0x10000 ? 2 : 1; });
  std::string out;
  out.reserve(2 * units);
  auto put = [&out](char32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  put(0xFEFF);
  ForEachUtf8CodePoint(utf8, [&](char32_t c) {
    if (c >= 0x10000) {
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      put(c);
    }
  });
  return out;
}

std::string DecodeUtf8Lenient(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return DecodeGbkOrLatin1(bytes);
}
