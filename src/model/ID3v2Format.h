#pragma once
// The layout of an ID3v2 tag (versions 2.2, 2.3 and 2.4), shared by its reader,
// its writer and the record's tag operations.
//
//   header   "ID3" | major version | revision | flags | size (4, synchsafe)
//            The size counts the bytes after the header, footer excluded.
//   frames   v2.2: ID (3) | size (3)                      = 6 bytes, then the body
//            v2.3: ID (4) | size (4)            | flags (2) = 10 bytes, then the body
//            v2.4: ID (4) | size (4, synchsafe) | flags (2) = 10 bytes, then the body
//   padding  zero bytes up to the size
//   footer   v2.4 only, with the footer flag: the header again, starting "3DI"

#include <cstdint>
#include <string_view>

namespace ID3v2Layout {
inline constexpr std::string_view HeaderMark = "ID3";
inline constexpr std::string_view FooterMark = "3DI";
inline constexpr int64_t HeaderSize = 10;
inline constexpr int64_t FooterSize = 10;
inline constexpr size_t FrameHeaderSize = 10;    // v2.3, v2.4
inline constexpr size_t FrameHeaderSizeV22 = 6;  // v2.2
inline constexpr size_t FrameIdSize = 4;         // v2.3, v2.4
inline constexpr size_t FrameIdSizeV22 = 3;      // v2.2

// Header flags.
inline constexpr uint8_t Unsynchronised = 0x80;
inline constexpr uint8_t ExtendedHeader = 0x40;  // in v2.2: the whole tag is compressed
inline constexpr uint8_t Footer = 0x10;          // v2.4

// The largest value of a synchsafe size field.
inline constexpr uint32_t SynchsafeMax = 0x0FFFFFFF;
}  // namespace ID3v2Layout

// Frame flags as stored (high byte: status, low byte: format).
namespace ID3v2FrameFlags {
// v2.3
inline constexpr uint16_t V23Compressed = 0x0080;  // body starts with a 4-byte size
inline constexpr uint16_t V23Encrypted = 0x0040;   // body starts with the method byte
inline constexpr uint16_t V23Grouped = 0x0020;     // body starts with the group byte
// v2.4
inline constexpr uint16_t V24Grouped = 0x0040;  // body starts with the group byte
inline constexpr uint16_t V24Compressed = 0x0008;
inline constexpr uint16_t V24Encrypted = 0x0004;
inline constexpr uint16_t V24Unsynchronised = 0x0002;
inline constexpr uint16_t V24DataLength = 0x0001;  // a 4-byte data length indicator
}  // namespace ID3v2FrameFlags
