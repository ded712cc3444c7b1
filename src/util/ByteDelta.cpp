/*
 * Encodes a target byte string as hex literals and copies from a basis, and decodes that text back
 * with the same basis. The encoder indexes the basis's 64-byte blocks by a polynomial hash and
 * slides a rolling hash of the same kind over the target. On a hit confirmed byte for byte, it
 * grows the match both ways, then emits the pending literal and a copy.
 */
#include "util/ByteDelta.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "util/JsonLines.h"

namespace {

// Runs shorter than this are written out; the basis is indexed at every
// block of this size.
constexpr size_t kBlock = 64;
// The hash multiplier; all arithmetic wraps modulo 2^64, which keeps the rolling update equal to
// HashOf.
constexpr uint64_t kBase = 1099511628211ULL;

// Used with n = kBlock - 1 as the weight of a window's first byte.
uint64_t Power(size_t n) {
  uint64_t p = 1;
  for (size_t i = 0; i < n; ++i) p *= kBase;
  return p;
}

// The first byte is weighted highest; p must have kBlock bytes.
uint64_t HashOf(const unsigned char* p) {
  uint64_t h = 0;
  for (size_t i = 0; i < kBlock; ++i) h = h * kBase + p[i];
  return h;
}

// An empty run adds no piece, since the decoder rejects empty pieces.
void AddLiteral(std::string& out, std::string_view bytes) {
  if (bytes.empty()) return;
  if (!out.empty()) out += ' ';
  out += HexText(bytes);
}

void AddCopy(std::string& out, size_t offset, size_t length) {
  if (!out.empty()) out += ' ';
  out += '=' + std::to_string(offset) + '+' + std::to_string(length);
}

}  // namespace

std::string EncodeByteDelta(std::string_view target, std::string_view basis) {
  std::string out;
  // With no full block on either side, no copy can be found. An empty target gives the empty text.
  if (target.size() < kBlock || basis.size() < kBlock) {
    AddLiteral(out, target);
    return out;
  }
  const auto* t = reinterpret_cast<const unsigned char*>(target.data());
  const auto* b = reinterpret_cast<const unsigned char*>(basis.data());
  std::unordered_map<uint64_t, size_t> blocks;
  blocks.reserve(basis.size() / kBlock);
  // emplace keeps the first offset for a repeated hash.
  for (size_t at = 0; at + kBlock <= basis.size(); at += kBlock) blocks.emplace(HashOf(b + at), at);

  const uint64_t dropFactor = Power(kBlock - 1);
  size_t literal = 0;  // where the bytes not yet told start
  size_t pos = 0;
  uint64_t hash = HashOf(t);
  while (pos + kBlock <= target.size()) {
    auto found = blocks.find(hash);
    if (found != blocks.end() && std::memcmp(t + pos, b + found->second, kBlock) == 0) {
      size_t from = found->second, start = pos, length = kBlock;
      while (start > literal && from > 0 && t[start - 1] == b[from - 1]) --start, --from, ++length;
      while (start + length < target.size() && from + length < basis.size() &&
             t[start + length] == b[from + length])
        ++length;
      AddLiteral(out, target.substr(literal, start - literal));
      AddCopy(out, from, length);
      // Example: a target equal to a 200-byte basis matches block 0 at pos 0, grows forward to
      // 200, and yields "=0+200".
      pos = literal = start + length;
      if (pos + kBlock <= target.size()) hash = HashOf(t + pos);
      continue;
    }
    // Drops t[pos]'s term, shifts, and adds the entering byte. This is skipped at the last window,
    // where t[pos + kBlock] lies past the end.
    if (pos + kBlock < target.size()) hash = (hash - t[pos] * dropFactor) * kBase + t[pos + kBlock];
    ++pos;
  }
  AddLiteral(out, target.substr(literal));
  return out;
}

std::optional<std::string> DecodeByteDelta(std::string_view delta, std::string_view basis) {
  std::string out;
  while (!delta.empty()) {
    const size_t space = delta.find(' ');
    const std::string_view piece = delta.substr(0, space);
    // A leading, trailing or doubled space leaves an empty piece, which is rejected next.
    delta = space == std::string_view::npos ? std::string_view() : delta.substr(space + 1);
    if (piece.empty()) return std::nullopt;
    if (piece[0] != '=') {
      std::optional<std::string> bytes = BytesFromHex(piece);
      if (!bytes) return std::nullopt;
      out += *bytes;
      continue;
    }
    const size_t plus = piece.find('+');
    if (plus == std::string_view::npos) return std::nullopt;
    size_t offset = 0, length = 0;
    const char* begin = piece.data() + 1;
    const char* middle = piece.data() + plus;
    const char* end = piece.data() + piece.size();
    const auto first = std::from_chars(begin, middle, offset);
    const auto second = std::from_chars(middle + 1, end, length);
    // Each number must fill its side exactly, so "=12+" or "=1x+3" fail.
    if (first.ec != std::errc() || first.ptr != middle || second.ec != std::errc() ||
        second.ptr != end)
      return std::nullopt;
    // Subtracting instead of adding keeps offset + length from wrapping around.
    if (offset > basis.size() || length > basis.size() - offset) return std::nullopt;
    out += basis.substr(offset, length);
  }
  return out;
}
