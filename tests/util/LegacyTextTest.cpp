#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "TestSupport.h"
#include "util/LegacyText.h"

using namespace std::string_view_literals;
using E = TLegacyEncoding;

namespace {

TVerdict Judge(std::string_view bytes, bool mayBeCut = false, TLegacyOptions options = {}) {
  return JudgeFileValues({TLegacyValue{std::string(bytes), mayBeCut}}, options).front();
}

// --- Names ---

TEST(LegacyEncodingNames, NamesAndAliasesGoBothWays) {
  for (E e : {E::Windows1252, E::Utf8, E::Gbk, E::Big5, E::ShiftJis, E::EucKr, E::Cp1251})
    EXPECT_EQ(LegacyEncodingByName(LegacyEncodingName(e)), e);
  EXPECT_EQ(LegacyEncodingByName("GB18030"), E::Gbk);
  EXPECT_EQ(LegacyEncodingByName("cp936"), E::Gbk);
  EXPECT_EQ(LegacyEncodingByName("Shift_JIS"), E::ShiftJis);
  EXPECT_EQ(LegacyEncodingByName("cp949"), E::EucKr);
  EXPECT_EQ(LegacyEncodingByName("windows-1251"), E::Cp1251);
  EXPECT_EQ(LegacyEncodingByName("latin1"), E::Windows1252);
  EXPECT_EQ(LegacyEncodingByName("utf-16"), std::nullopt);
  EXPECT_EQ(LegacyEncodingByName(""), std::nullopt);
}

// --- Single values: the tricky byte strings ---

struct TVerdictRow {
  std::string_view Name;
  std::string_view Bytes;
  E Encoding;                              // the proposal
  std::string_view Text;                   // its text
  TConfidence AtLeast;                     // the confidence it must reach (Unclear: any)
  TConfidence AtMost = TConfidence::High;  // and must not pass
};

class LegacyVerdictTest : public testing::TestWithParam<TVerdictRow> {};

TEST_P(LegacyVerdictTest, ProposesTheWriterEncoding) {
  const TVerdictRow& row = GetParam();
  const TVerdict verdict = Judge(row.Bytes);
  ASSERT_FALSE(verdict.Ranked.empty());
  EXPECT_EQ(verdict.Ranked.front().Encoding, row.Encoding);
  EXPECT_EQ(verdict.Ranked.front().Text, row.Text);
  EXPECT_LE(static_cast<int>(verdict.Confidence), static_cast<int>(row.AtLeast));
  EXPECT_GE(static_cast<int>(verdict.Confidence), static_cast<int>(row.AtMost));
  // Best first, and every decoding strict: a candidate that fails is absent.
  for (size_t i = 1; i < verdict.Ranked.size(); ++i)
    EXPECT_GE(verdict.Ranked[i - 1].Score, verdict.Ranked[i].Score);
}

constexpr auto High = TConfidence::High;
constexpr auto Medium = TConfidence::Medium;
constexpr auto Unclear = TConfidence::Unclear;

INSTANTIATE_TEST_SUITE_P(
    Rows, LegacyVerdictTest,
    testing::Values(
        TVerdictRow{"Latin1Bjork", "Bj\xF6rk"sv, E::Windows1252, "Björk"sv, High},
        TVerdictRow{"Latin1Cafe", "Caf\xE9 del Mar"sv, E::Windows1252, "Café del Mar"sv, High},
        TVerdictRow{"Windows1252Quotes", "\x93Heroes\x94"sv, E::Windows1252, "“Heroes”"sv, Medium},
        TVerdictRow{"GbkUnknown", "\xCE\xB4\xD6\xAA"sv, E::Gbk, "未知"sv, Medium},
        TVerdictRow{"GbkLongTitle", "\xB5\xAB\xD4\xB8\xC8\xCB\xB3\xA4\xBE\xC3"sv, E::Gbk,
                    "但愿人长久"sv, High},
        TVerdictRow{"Big5JayChou", "\xA9P\xAAN\xAD\xDB"sv, E::Big5, "周杰倫"sv, Medium},
        TVerdictRow{"ShiftJisName", "\x89\x46\x91\xBD\x93\x63\x83\x71\x83\x4A\x83\x8B"sv,
                    E::ShiftJis, "宇多田ヒカル"sv, High},
        TVerdictRow{"Utf8Beyonce", "Beyonc\xC3\xA9"sv, E::Utf8, "Beyoncé"sv, Medium},
        // Also what a caller hands over for "BeyoncÃ©" in a UTF-8 or UTF-16 frame.
        TVerdictRow{"Utf8Chinese", "\xE5\x91\xA8\xE6\x9D\xB0\xE4\xBC\xA6"sv, E::Utf8, "周杰伦"sv,
                    High},
        // Without being named, EUC-KR holds back the GBK reading it rivals.
        TVerdictRow{"EucKrNotRepaired", "\xBE\xC6\xC0\xCC\xC0\xAF"sv, E::Gbk, "酒捞蜡"sv, Unclear,
                    Unclear}),
    RowName<TVerdictRow>);

// Never proposed as another encoding unless the user names theirs: Кино in
// CP1251, and GBK katakana (which read as common Big5 hanzi).
TEST(LegacyVerdict, NeverRepairedWithoutBeingNamed) {
  for (std::string_view bytes : {"\xCA\xE8\xED\xEE"sv, "\xA5\xC4\xA5\xAE\xA5\xCF\xA5\xAE"sv}) {
    const TVerdict verdict = Judge(bytes);
    ASSERT_FALSE(verdict.Ranked.empty());
    EXPECT_TRUE(verdict.Ranked.front().Encoding == E::Windows1252 ||
                verdict.Confidence == TConfidence::Unclear)
        << verdict.Ranked.front().Text;
  }
}

TEST(LegacyVerdict, PlainAsciiHasNoVerdict) {
  const TVerdict verdict = Judge("Hello"sv);
  EXPECT_TRUE(verdict.Ranked.empty());
}

TEST(LegacyVerdict, NamedEncodingsAreFound) {
  TLegacyOptions korean;
  korean.Candidates = {E::EucKr, E::Windows1252};
  const TVerdict iu = Judge("\xBE\xC6\xC0\xCC\xC0\xAF"sv, false, korean);
  EXPECT_EQ(iu.Ranked.front().Text, "아이유");
  EXPECT_NE(iu.Confidence, TConfidence::Unclear);

  TLegacyOptions cyrillic;
  cyrillic.Candidates = {E::Cp1251, E::Windows1252};
  const TVerdict kino = Judge("\xCA\xE8\xED\xEE"sv, false, cyrillic);
  EXPECT_EQ(kino.Ranked.front().Text, "Кино");
  EXPECT_NE(kino.Confidence, TConfidence::Unclear);
}

// --- Cut ID3v1 values ---

TEST(LegacyVerdict, AFullID3v1FieldDropsItsHalfCharacter) {
  // 周杰伦 - 叶惠美 - 以父之名 in GBK, cut at 30 bytes inside 之.
  const std::string bytes =
      "\xD6\xDC\xBD\xDC\xC2\xD7 - \xD2\xB6\xBB\xDD\xC3\xC0 - \xD2\xD4\xB8\xB8\xD6\xAE\xC3\xFB";
  const std::string cut = bytes.substr(0, 23);
  ASSERT_EQ(static_cast<unsigned char>(cut.back()), 0xD6);
  const TVerdict verdict = Judge(cut, /*mayBeCut=*/true);
  ASSERT_FALSE(verdict.Ranked.empty());
  EXPECT_EQ(verdict.Ranked.front().Encoding, E::Gbk);
  EXPECT_EQ(verdict.Ranked.front().Text, "周杰伦 - 叶惠美 - 以父");
  EXPECT_TRUE(verdict.Ranked.front().Cut);
  // Not cut when the field was not full: the lone byte excludes GBK.
  for (const TDecoding& d : Judge(cut).Ranked) EXPECT_NE(d.Encoding, E::Gbk);
  // A whole value is not marked cut.
  EXPECT_FALSE(Judge(bytes, true).Ranked.front().Cut);
}

// --- Pooling ---

TEST(LegacyPooling, AFileDecidesItsShortValue) {
  // 李白 alone is unclear; with its album and artist the file is clearly GBK.
  const TLegacyValue title{"\xC0\xEE\xB0\xD7", false};
  EXPECT_EQ(Judge(title.Bytes).Confidence, TConfidence::Unclear);
  const std::vector<TVerdict> verdicts =
      JudgeFileValues({title,
                       {"\xC0\xEE\xC8\xD9\xBA\xC6", false},
                       {"\xC4\xA3\xCC\xD8", false},
                       {"\xCE\xD2\xB5\xC4\xB8\xE8\xC9\xF9\xC0\xEF", false}});
  EXPECT_EQ(verdicts[0].Ranked.front().Text, "李白");
  EXPECT_NE(verdicts[0].Confidence, TConfidence::Unclear);
}

TEST(LegacyPooling, AGenuineLatin1ValueStaysInAGbkFile) {
  // A GBK title beside a Latin-1 artist: the artist keeps its own reading.
  const std::vector<TVerdict> verdicts = JudgeFileValues(
      {{"\xB5\xAB\xD4\xB8\xC8\xCB\xB3\xA4\xBE\xC3", false}, {"Bj\xF6rk", false}, {"abc", false}});
  EXPECT_EQ(verdicts[0].Ranked.front().Encoding, E::Gbk);
  EXPECT_EQ(verdicts[1].Ranked.front().Encoding, E::Windows1252);
  EXPECT_TRUE(verdicts[2].Ranked.empty());
}

TEST(LegacyPooling, AFolderDecidesItsUnclearFile) {
  // Three files of one GBK album; the last one's title alone is unclear.
  auto file = [](std::string title) { return JudgeFileValues({{std::move(title), false}}); };
  std::vector<std::vector<TVerdict>> folder{
      file("\xB5\xAB\xD4\xB8\xC8\xCB\xB3\xA4\xBE\xC3"),  // 但愿人长久
      file("\xB6\xC0\xC9\xCF\xCE\xF7\xC2\xA5"),          // 独上西楼
      file("\xC0\xEE\xB0\xD7")};                         // 李白
  ASSERT_EQ(folder[2][0].Confidence, TConfidence::Unclear);
  PoolFolderVerdicts(folder);
  EXPECT_EQ(folder[2][0].Ranked.front().Text, "李白");
  EXPECT_NE(folder[2][0].Confidence, TConfidence::Unclear);
  // A folder of one file decides nothing.
  std::vector<std::vector<TVerdict>> alone{file("\xC0\xEE\xB0\xD7")};
  PoolFolderVerdicts(alone);
  EXPECT_EQ(alone[0][0].Confidence, TConfidence::Unclear);
}

TEST(LegacyPooling, AKoreanFolderStaysUnclear) {
  auto file = [](std::string title) { return JudgeFileValues({{std::move(title), false}}); };
  // 아이유, 꽃, 너의 의미 in EUC-KR.
  std::vector<std::vector<TVerdict>> folder{file("\xBE\xC6\xC0\xCC\xC0\xAF"), file("\xB2\xC9"),
                                            file("\xB3\xCA\xC0\xC7 \xC0\xC7\xB9\xCC")};
  PoolFolderVerdicts(folder);
  for (const auto& f : folder)
    EXPECT_TRUE(f[0].Ranked.front().Encoding == E::Windows1252 ||
                f[0].Confidence == TConfidence::Unclear);
}

}  // namespace
