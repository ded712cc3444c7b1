#include <gtest/gtest.h>

#include <random>
#include <string>

#include "TestSupport.h"
#include "util/ByteDelta.h"

namespace {

std::string RandomBytes(size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(count, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

struct TDeltaRow {
  std::string_view Name;
  std::string Target, Basis;
  size_t MostChars;  // the delta's text is at most this long
};

// An old tag and the new one written in its place: the picture is the same
// bytes at another offset, the text frames before it changed.
TDeltaRow MovedPicture() {
  const std::string picture = RandomBytes(200000, 1);
  const std::string oldHead = "ID3\3\0\0" + RandomBytes(40, 2) + picture + std::string(100, '\0');
  const std::string newHead = "ID3\3\0\0" + RandomBytes(90, 3) + picture + std::string(1024, '\0');
  return {"MovedPicture", oldHead, newHead, 2 * 150 + 64};
}

class ByteDeltaTest : public testing::TestWithParam<TDeltaRow> {};

TEST_P(ByteDeltaTest, TellsTheTargetExactlyAndBriefly) {
  const TDeltaRow& row = GetParam();
  const std::string delta = EncodeByteDelta(row.Target, row.Basis);
  EXPECT_LE(delta.size(), row.MostChars);
  const std::optional<std::string> decoded = DecodeByteDelta(delta, row.Basis);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, row.Target);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ByteDeltaTest,
    testing::Values(MovedPicture(), TDeltaRow{"Empty", "", "basis", 0},
                    TDeltaRow{"ShorterThanABlock", "ID3 short", RandomBytes(500, 4), 18},
                    // Nothing in common: every byte written out.
                    TDeltaRow{"Unrelated", RandomBytes(3000, 5), RandomBytes(3000, 6), 6000},
                    // The same bytes: one piece.
                    TDeltaRow{"Identical", RandomBytes(5000, 7), RandomBytes(5000, 7), 20},
                    // Runs reaching the start and the end of the basis.
                    TDeltaRow{"StartOfTheBasis", RandomBytes(300, 8).substr(0, 70) + "xyz",
                              RandomBytes(300, 8), 20},
                    TDeltaRow{"EndOfTheBasis", "xyz" + RandomBytes(300, 9).substr(100),
                              RandomBytes(300, 9), 20}),
    RowName<TDeltaRow>);

TEST(ByteDeltaTest, RefusesWhatIsNoDelta) {
  const std::string basis = "0123456789";
  for (std::string_view bad : {"zz", "abc", "=3", "=3+", "=+3", "=x+1", "=5+6", "=11+0", "00  00",
                               " 00", "=1+1 =99999999999999999999+1"})
    EXPECT_FALSE(DecodeByteDelta(bad, basis)) << bad;
  EXPECT_EQ(DecodeByteDelta("=2+3 41", basis), "234A");
}

}  // namespace
