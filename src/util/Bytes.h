#pragma once
// Tiny codecs for the big-endian integers of the MPEG and ID3 formats.
// Buffers are std::string / std::string_view holding raw bytes.

#include <cstdint>
#include <string>
#include <string_view>

// The byte at index i, as an unsigned value. Precondition: i < s.size().
inline uint8_t ByteAt(std::string_view s, size_t i) {
  return static_cast<uint8_t>(s[i]);
}

// 32-bit big-endian at s[i..i+3]. Precondition: i + 4 <= s.size().
inline uint32_t GetBigEndian32(std::string_view s, size_t i) {
  return (uint32_t{ByteAt(s, i)} << 24) | (uint32_t{ByteAt(s, i + 1)} << 16) |
         (uint32_t{ByteAt(s, i + 2)} << 8) | uint32_t{ByteAt(s, i + 3)};
}

inline void PutBigEndian32(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

// Synchsafe integers (ID3v2): four bytes of which the low 7 bits count.
inline uint32_t GetSynchsafe32(std::string_view s, size_t i) {
  return (uint32_t{ByteAt(s, i) & 0x7Fu} << 21) | (uint32_t{ByteAt(s, i + 1) & 0x7Fu} << 14) |
         (uint32_t{ByteAt(s, i + 2) & 0x7Fu} << 7) | uint32_t{ByteAt(s, i + 3) & 0x7Fu};
}

// Precondition: v < 2^28.
inline void PutSynchsafe32(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>((v >> 21) & 0x7F));
  out.push_back(static_cast<char>((v >> 14) & 0x7F));
  out.push_back(static_cast<char>((v >> 7) & 0x7F));
  out.push_back(static_cast<char>(v & 0x7F));
}
