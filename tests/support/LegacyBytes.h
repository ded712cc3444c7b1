#pragma once
// Bytes of a text in a legacy code page, for fixtures: LegacyBytes("CP950",
// "周杰倫") gives A9 50 AA 4E AD DB. Made with glibc's iconv, not with the
// program's codecs.

#include <iconv.h>

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

inline std::string LegacyBytes(const char* charset, std::string_view utf8) {
  iconv_t cd = iconv_open(charset, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no iconv for this charset");
  std::string in(utf8), out(utf8.size() * 4 + 4, '\0');
  char* src = in.data();
  char* dst = out.data();
  size_t srcLeft = in.size(), dstLeft = out.size();
  const size_t done = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1)) throw std::runtime_error("not representable");
  out.resize(out.size() - dstLeft);
  return out;
}

// The same for a code page named by its label in tests/data/legacy-names.txt
// ("gbk", "big5", "sjis", "euc-kr", "cp1251", "cp1252", "utf8").
inline std::string LegacyBytesOf(const std::string& label, std::string_view utf8) {
  static const std::map<std::string, const char*> charsets{
      {"gbk", "GBK"},       {"big5", "CP950"},    {"sjis", "CP932"}, {"euc-kr", "CP949"},
      {"cp1251", "CP1251"}, {"cp1252", "CP1252"}, {"utf8", "UTF-8"}};
  return LegacyBytes(charsets.at(label), utf8);
}
