/*
 * Builds a random version-4 GUID string from std::random_device and prints it upper-case in
 * braces.
 */
#include "model/GUIDUtils.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>

std::string CreateGuidString() {
  // A version-4 (random) GUID.
  std::random_device device;
  std::array<uint8_t, 16> b{};
  // Each 32-bit draw fills four bytes, lowest byte first.
  for (size_t i = 0; i < b.size(); i += 4) {
    uint32_t r = device();
    for (size_t k = 0; k < 4; ++k) b[i + k] = static_cast<uint8_t>(r >> (8 * k));
  }
  // Byte 6's high nibble becomes 4 (version) and byte 8's top bits become 10 (variant).
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  // 38 characters plus the terminating zero.
  char text[39];
  std::snprintf(text, sizeof text,
                "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                b[14], b[15]);
  return text;
}
