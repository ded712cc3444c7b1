#pragma once
// Conversions between the encodings found in tags and playlists and the UTF-8
// that the program holds. The legacy code page is GBK (code page 936): it is
// what files say nothing about their encoding are taken to use.
// All conversions go through iconv, which reports invalid input.

#include <cstddef>
#include <string>
#include <string_view>

bool IsAscii(std::string_view bytes);
bool IsValidUtf8(std::string_view bytes);
// Whether the bytes are a complete, valid GBK text.
bool IsValidGbk(std::string_view bytes);

// Legacy text: GBK when the bytes are valid GBK, else ISO-8859-1.
std::string DecodeLegacy(std::string_view bytes);
std::string DecodeLatin1(std::string_view bytes);

// UTF-8 to GBK; a character that GBK lacks becomes "?".
std::string EncodeLegacy(std::string_view utf8);
// As EncodeLegacy, then cut to at most maxBytes on a character boundary
// (never in the middle of a double-byte character).
std::string EncodeLegacyFit(std::string_view utf8, size_t maxBytes);

// UTF-16 text. A leading byte-order mark (FF FE or FE FF) decides the byte
// order and is dropped; without one, bigEndianDefault decides. A final odd byte
// is dropped; unpaired surrogates become U+FFFD.
std::string DecodeUtf16(std::string_view bytes, bool bigEndianDefault);
// UTF-8 to UTF-16 little-endian with its byte-order mark FF FE in front.
std::string EncodeUtf16WithBom(std::string_view utf8);

// UTF-8 as stored in a tag: returned as it is when valid, else decoded as legacy text.
std::string DecodeUtf8Lenient(std::string_view bytes);
