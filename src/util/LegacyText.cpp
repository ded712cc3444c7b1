#include "util/LegacyText.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "util/TextCodec.h"

namespace {

struct TEncodingInfo {
  TLegacyEncoding Encoding;
  std::string_view Name;
  const char* Charset;  // iconv's name; nullptr where the bytes are checked here
};

constexpr std::array<TEncodingInfo, 7> Encodings{{
    {TLegacyEncoding::Windows1252, "cp1252", "CP1252"},
    {TLegacyEncoding::Utf8, "utf8", nullptr},
    {TLegacyEncoding::Gbk, "gbk", "GB18030"},
    {TLegacyEncoding::Big5, "big5", "CP950"},
    {TLegacyEncoding::ShiftJis, "sjis", "CP932"},
    {TLegacyEncoding::EucKr, "euc-kr", "CP949"},
    {TLegacyEncoding::Cp1251, "cp1251", "CP1251"},
}};

const TEncodingInfo& Info(TLegacyEncoding encoding) {
  return Encodings[static_cast<size_t>(encoding)];
}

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

bool Strict(TLegacyEncoding encoding, std::string_view bytes, std::string& out) {
  if (encoding == TLegacyEncoding::Utf8) {
    if (!IsValidUtf8(bytes)) return false;
    out.assign(bytes);
    return true;
  }
  thread_local std::array<std::unique_ptr<TIconvFrom>, Encodings.size()> descriptors;
  auto& slot = descriptors[static_cast<size_t>(encoding)];
  if (!slot) slot = std::make_unique<TIconvFrom>(Info(encoding).Charset);
  iconv_t cd = slot->Reset();
  out.assign(bytes.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* o = out.data();
  size_t oLeft = out.size();
  if (iconv(cd, &in, &inLeft, &o, &oLeft) == static_cast<size_t>(-1)) return false;
  out.resize(out.size() - oLeft);
  return true;
}

}  // namespace

std::string_view LegacyEncodingName(TLegacyEncoding encoding) {
  return Info(encoding).Name;
}

std::optional<TLegacyEncoding> LegacyEncodingByName(std::string_view name) {
  for (const TEncodingInfo& info : Encodings)
    if (info.Name == name) return info.Encoding;
  return std::nullopt;
}

const std::vector<TLegacyEncoding>& DefaultLegacyCandidates() {
  static const std::vector<TLegacyEncoding> candidates{
      TLegacyEncoding::Utf8, TLegacyEncoding::Gbk, TLegacyEncoding::Big5, TLegacyEncoding::ShiftJis,
      TLegacyEncoding::Windows1252};
  return candidates;
}

std::vector<TVerdict> JudgeFileValues(const std::vector<TLegacyValue>& values,
                                      const TLegacyOptions& options) {
  std::vector<TVerdict> verdicts;
  for (const TLegacyValue& value : values) {
    TVerdict verdict;
    if (!IsAscii(value.Bytes)) {
      double score = static_cast<double>(options.Candidates.size());
      for (TLegacyEncoding encoding : options.Candidates) {
        TDecoding decoding{encoding, {}, false, score--};
        if (encoding == TLegacyEncoding::Windows1252) decoding.Score = -1;
        if (Strict(encoding, value.Bytes, decoding.Text)) {
          verdict.Ranked.push_back(std::move(decoding));
        } else if (value.MayBeCut && value.Bytes.size() > 1 &&
                   Strict(encoding, std::string_view(value.Bytes).substr(0, value.Bytes.size() - 1),
                          decoding.Text)) {
          decoding.Cut = true;
          verdict.Ranked.push_back(std::move(decoding));
        }
      }
      std::stable_sort(verdict.Ranked.begin(), verdict.Ranked.end(),
                       [](const TDecoding& a, const TDecoding& b) { return a.Score > b.Score; });
      if (!verdict.Ranked.empty()) verdict.Confidence = TConfidence::Medium;
    }
    verdicts.push_back(std::move(verdict));
  }
  return verdicts;
}

void PoolFolderVerdicts(std::vector<std::vector<TVerdict>>&) {}
