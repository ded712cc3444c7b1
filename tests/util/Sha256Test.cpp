/*
 * Checks the SHA-256 helpers against fixed digests. Each row's input is hashed once with
 * Sha256Hex. It is then hashed again by feeding a TSha256 in pieces of several sizes, calling
 * Finish and turning the bytes into hex by hand. Matching results for every piece size show that
 * splitting the input does not change the digest.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "util/Sha256.h"

namespace {

// Gives 768 bytes with each value from 0 to 255 three times, so zero bytes and bytes above 127
// (negative as char) both reach the hash.
std::string AllBytesThrice() {
  std::string s;
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

struct TDigestRow {
  std::string_view Name;
  std::string Input;
  std::string_view Digest;  // from another implementation
};

class Sha256Test : public testing::TestWithParam<TDigestRow> {};

// Lengths around the padding's boundaries (55, 56, 64 bytes of the last
// block) are where a hand-made implementation goes wrong.
TEST_P(Sha256Test, GivesThePublishedDigestInOnePieceAndInAnyPieces) {
  const TDigestRow& row = GetParam();
  EXPECT_EQ(Sha256Hex(row.Input), row.Digest);
  // Piece sizes 63 and 65 leave a partial block between calls, while 64 lands on block edges. For
  // example, 1000 bytes in pieces of 64 give fifteen full pieces and then one of 40.
  for (size_t piece : {1, 7, 63, 64, 65}) {
    TSha256 hash;
    // substr clips the last piece to what remains. An empty input adds nothing, so only Finish
    // runs.
    for (size_t at = 0; at < row.Input.size(); at += piece)
      hash.Add(std::string_view(row.Input).substr(at, piece));
    std::string hex;
    // High nibble first with lowercase digits, so the text compares equal to Sha256Hex's output
    // and to the row's digest.
    for (uint8_t b : hash.Finish()) {
      static constexpr char digits[] = "0123456789abcdef";
      hex += digits[b >> 4];
      hex += digits[b & 15];
    }
    EXPECT_EQ(hex, row.Digest) << "pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, Sha256Test,
    testing::Values(
        TDigestRow{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        TDigestRow{"Abc", "abc",
                   "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        TDigestRow{"FiftySixBytes", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        TDigestRow{"ThousandA", std::string(1000, 'a'),
                   "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
        TDigestRow{"EveryByteValue", AllBytesThrice(),
                   "f3a25aa93aa2fbba28d79260535bbd6a5eb0fc1c24a8b0f04e12b484c1dfe363"}),
    RowName<TDigestRow>);

}  // namespace
