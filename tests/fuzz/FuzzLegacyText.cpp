// Fuzz target: the legacy-text detection and the display rule. Arbitrary bytes,
// split at each zero byte into the values of one file (and the file repeated
// as a small album folder), never crash them; every decoding a verdict ranks
// really decodes the value's bytes (or all but a half character at the end of
// a value that may be cut); the ranking is best first with no encoding twice;
// and the display rule always gives valid UTF-8.

#include <iconv.h>

#include <set>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "util/LegacyText.h"
#include "util/TextCodec.h"

namespace {

// The bytes decoded strictly by iconv itself, or false.
bool Decodes(TLegacyEncoding encoding, std::string_view bytes, std::string& text) {
  static const char* const Charsets[] = {"CP1252", "UTF-8", "GB18030", "CP950",
                                         "CP932",  "CP949", "CP1251"};
  iconv_t cd = iconv_open("UTF-8", Charsets[static_cast<size_t>(encoding)]);
  FUZZ_CHECK(cd != reinterpret_cast<iconv_t>(-1), "iconv knows the encoding");
  text.assign(bytes.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size(), outLeft = text.size();
  char* out = text.data();
  const size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
  iconv_close(cd);
  text.resize(text.size() - outLeft);
  return result != static_cast<size_t>(-1) && inLeft == 0;
}

void CheckVerdict(const TLegacyValue& value, const TVerdict& verdict) {
  if (IsAscii(value.Bytes)) FUZZ_CHECK(verdict.Ranked.empty(), "ASCII has no verdict");
  std::set<TLegacyEncoding> seen;
  for (size_t i = 0; i < verdict.Ranked.size(); ++i) {
    const TDecoding& d = verdict.Ranked[i];
    FUZZ_CHECK(seen.insert(d.Encoding).second, "no encoding ranked twice");
    if (i > 0) FUZZ_CHECK(verdict.Ranked[i - 1].Score >= d.Score, "best first");
    FUZZ_CHECK(IsValidUtf8(d.Text), "a decoding is UTF-8");
    FUZZ_CHECK(!d.Cut || value.MayBeCut, "only a value that may be cut is cut");
    bool decodes = false;
    std::string text;
    if (!d.Cut) {
      decodes = Decodes(d.Encoding, value.Bytes, text) && text == d.Text;
    } else {
      for (size_t drop = 1; drop <= 3 && drop < value.Bytes.size() && !decodes; ++drop)
        decodes =
            Decodes(d.Encoding, std::string_view(value.Bytes).substr(0, value.Bytes.size() - drop),
                    text) &&
            text == d.Text;
    }
    FUZZ_CHECK(decodes, "a ranked decoding really decodes the bytes");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes = fuzz::AsText(data, size);
  const unsigned char flags = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
  if (!bytes.empty()) bytes.remove_prefix(1);

  std::vector<TLegacyValue> values;
  for (size_t start = 0; values.size() < 8;) {
    const size_t end = std::min(bytes.find('\0', start), bytes.size());
    values.push_back(
        {std::string(bytes.substr(start, end - start)), ((flags >> (values.size() % 8)) & 1) != 0});
    if (end >= bytes.size()) break;
    start = end + 1;
  }

  TLegacyOptions options;
  if (flags & 0x80) options.Candidates.push_back(TLegacyEncoding::EucKr);
  if (flags & 0x40) options.Candidates.push_back(TLegacyEncoding::Cp1251);
  const std::vector<TVerdict> verdicts = JudgeFileValues(values, options);
  FUZZ_CHECK(verdicts.size() == values.size(), "one verdict a value");
  for (size_t i = 0; i < values.size(); ++i) {
    CheckVerdict(values[i], verdicts[i]);
    FUZZ_CHECK(IsValidUtf8(DecodeLegacy(values[i].Bytes, values[i].MayBeCut)),
               "the display rule gives UTF-8");
  }

  // An album of this file and of each value alone.
  std::vector<std::vector<TVerdict>> folder{verdicts};
  for (const TLegacyValue& value : values) folder.push_back(JudgeFileValues({value}, options));
  PoolFolderVerdicts(folder, options);
  CheckVerdict(values[0], folder[0][0]);
  for (size_t i = 0; i < values.size(); ++i) CheckVerdict(values[i], folder[i + 1][0]);
  return 0;
}
