// Fuzz target: the text codec. Decoders give valid UTF-8 whatever the bytes;
// encoders give valid GBK or UTF-16 that decodes back, a character that GBK
// lacks as "?"; the byte-limited cut stays within its limit and on a
// character boundary.

#include "FuzzSupport.h"
#include "util/TextCodec.h"

namespace {

// The characters of valid UTF-8 text (bytes that start one).
size_t Utf8Characters(std::string_view text) {
  size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

void CheckDecoders(std::string_view bytes) {
  FUZZ_CHECK(IsValidUtf8(DecodeLegacy(bytes)), "DecodeLegacy gives UTF-8");
  FUZZ_CHECK(IsValidUtf8(DecodeLegacy(bytes, true)), "DecodeLegacy of a cut value gives UTF-8");
  FUZZ_CHECK(IsValidUtf8(DecodeGbkOrLatin1(bytes)), "DecodeGbkOrLatin1 gives UTF-8");
  FUZZ_CHECK(IsValidUtf8(DecodeWindows1252(bytes)), "DecodeWindows1252 gives UTF-8");
  const std::string latin1 = DecodeLatin1(bytes);
  FUZZ_CHECK(IsValidUtf8(latin1) && Utf8Characters(latin1) == bytes.size(),
             "DecodeLatin1: one character a byte");
  FUZZ_CHECK(IsValidUtf8(DecodeUtf16(bytes, false)), "DecodeUtf16 LE gives UTF-8");
  FUZZ_CHECK(IsValidUtf8(DecodeUtf16(bytes, true)), "DecodeUtf16 BE gives UTF-8");
  const std::string lenient = DecodeUtf8Lenient(bytes);
  FUZZ_CHECK(IsValidUtf8(lenient), "DecodeUtf8Lenient gives UTF-8");
  if (IsValidUtf8(bytes)) FUZZ_CHECK(lenient == bytes, "valid UTF-8 stays as it is");
  if (IsAscii(bytes)) FUZZ_CHECK(IsValidUtf8(bytes) && IsValidGbk(bytes), "ASCII is both");
}

void CheckEncoders(std::string_view bytes) {
  const std::string gbk = EncodeLegacy(bytes);
  FUZZ_CHECK(IsValidGbk(gbk), "EncodeLegacy gives GBK");
  if (IsValidUtf8(bytes)) {
    FUZZ_CHECK(Utf8Characters(DecodeGbkOrLatin1(gbk)) == Utf8Characters(bytes),
               "EncodeLegacy keeps every character, or writes ? for it");
    FUZZ_CHECK(DecodeUtf16(EncodeUtf16WithBom(bytes), false) == bytes, "UTF-16 round trip");
  }
  const size_t limit = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) % 40;
  const std::string cut = EncodeLegacyFit(bytes, limit);
  FUZZ_CHECK(cut.size() <= limit, "the cut stays within its limit");
  FUZZ_CHECK(gbk.starts_with(cut), "the cut is the start of the whole");
  FUZZ_CHECK(IsValidGbk(cut), "the cut ends on a character boundary");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::AsText(data, size);
  CheckDecoders(bytes);
  CheckEncoders(bytes);
  return 0;
}
