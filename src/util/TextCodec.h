#pragma once
// Conversions between the encodings found in tags and playlists and the UTF-8
// that the program holds.
//
// The legacy code page the program writes is GBK (code page 936). Tag text that
// says nothing about its encoding (ID3v1 fields, ID3v2 text under encoding byte
// 0) is read by the rule of DecodeLegacy (UTF-8, GBK or Windows-1252); names in
// playlists and lyrics files that are not UTF-8 are taken as GBK. GBK goes
// through iconv, which reports invalid input; UTF-8, UTF-16, ISO-8859-1 and
// Windows-1252 are converted here directly.
//
// Plain ASCII never reaches iconv. The iconv descriptors are opened once per
// thread and kept, so every function may be called from any thread.
// A missing GBK converter in the C library throws std::runtime_error.
//
// Input that is not valid UTF-8 handed to an encoder never fails: every byte
// that is not part of a valid UTF-8 character is taken as "?".

#include <cstddef>
#include <string>
#include <string_view>

bool IsAscii(std::string_view bytes);

// One UTF-8 character of a text: the bytes it takes, and whether it is well
// formed (no overlong form, no surrogate U+D800..U+DFFF, nothing above
// U+10FFFF, not cut off by the end). Bytes that are not a well-formed
// character count as the longest start of one that they hold, at least one
// byte: the bytes that one replacement character (U+FFFD) stands for.
struct TUtf8Char {
  size_t Length;
  bool Valid;
};
// The character that starts at text[at]; `at` must lie inside the text.
// Every walk over UTF-8 text in the program steps with it.
TUtf8Char Utf8CharAt(std::string_view text, size_t at);

// Appends code point `c` (at most U+10FFFF) to `out` in UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// Cutting UTF-8 text between characters, as Utf8CharAt steps over them
// (bytes that are no character are never split from each other either):
// at most maxBytes of the text;
std::string_view CutUtf8(std::string_view text, size_t maxBytes);
// the first `count` characters of the text (all of it when it has fewer);
std::string_view FirstUtf8Characters(std::string_view text, size_t count);
// where the last `count` characters of the text start (0 when it has fewer).
size_t LastUtf8CharactersStart(std::string_view text, size_t count);

// Well-formed UTF-8: no overlong forms, no surrogates (U+D800..U+DFFF), nothing
// above U+10FFFF, no cut-off character at the end.
bool IsValidUtf8(std::string_view bytes);
// Whether the bytes are a complete, valid GBK text.
bool IsValidGbk(std::string_view bytes);

// A tag value stored as legacy text (an ID3v1 field, an ID3v2 frame under
// encoding byte 0) as its writer most likely meant it, decided per value:
// 1. UTF-8, when the bytes hold more than ASCII, are valid UTF-8 and every
//    character lies in a plausible script: CJK, kana, Hangul, Latin letters
//    with accents, Cyrillic, common punctuation and symbols. (GBK "未知",
//    CE B4 D6 AA, is valid UTF-8 too, but as Greek and a Hebrew mark.)
// 2. GBK, when every double-byte character lies in the GB2312 area (lead
//    A1-F7 without the empty rows AA-AF, trail A1-FE), or is a hanzi in
//    common use (traditional forms and the rarer names GBK added), and no
//    ASCII letter stands right before and after one CJK character, nor next
//    to one whose second byte is an ASCII letter: the shape accented Latin
//    letters take when read as GBK (Björk, 42 6A F6 72 6B, as "Bj鰎k").
// 3. Otherwise Windows-1252 (œ, € and curly quotes at 80-9F); its five
//    unassigned bytes become U+0081, U+008D, U+008F, U+0090 and U+009D.
// mayBeCut: the value filled its ID3v1 field, so a writer that cut it by
// bytes may have left half a character at the end; that half is dropped when
// the rest then reads as UTF-8 or GBK.
std::string DecodeLegacy(std::string_view bytes, bool mayBeCut = false);
// Windows-1252 as above.
std::string DecodeWindows1252(std::string_view bytes);
// Text that is not UTF-8 in a file name or a lyrics file: GBK when the bytes
// are valid GBK, else ISO-8859-1.
std::string DecodeGbkOrLatin1(std::string_view bytes);
std::string DecodeLatin1(std::string_view bytes);

// UTF-8 to GBK; a character that GBK lacks becomes "?".
std::string EncodeLegacy(std::string_view utf8);
// As EncodeLegacy, then cut to at most maxBytes on a character boundary
// (never in the middle of a double-byte character).
std::string EncodeLegacyFit(std::string_view utf8, size_t maxBytes);

// UTF-16 text. A leading byte-order mark (FF FE or FE FF) decides the byte
// order and is dropped; without one, bigEndianDefault decides. A final odd byte
// is dropped; unpaired surrogates become U+FFFD. A code unit 0000 gives a zero byte.
std::string DecodeUtf16(std::string_view bytes, bool bigEndianDefault);
// UTF-8 to UTF-16 little-endian with its byte-order mark FF FE in front.
std::string EncodeUtf16WithBom(std::string_view utf8);

// UTF-8 as stored in a tag: returned as it is when valid, else decoded as GBK or ISO-8859-1.
std::string DecodeUtf8Lenient(std::string_view bytes);
