/*
 * Tests the text conversions. These are the display rule DecodeLegacy for bytes of unknown
 * encoding, encoding UTF-8 to GBK with "?" for what GBK lacks, both whole and fitted to a byte
 * limit, UTF-8 validation, stepping and cutting, lenient decoding, and UTF-16 both ways. Most
 * sections pair a row struct with a parameterised test and an INSTANTIATE_TEST_SUITE_P that passes
 * RowName as the name generator. A final test runs conversions from several threads at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "util/TextCodec.h"

using namespace std::string_view_literals;

namespace {

// Concatenates count copies of s, so a count of zero gives an empty string. The long-text tests
// use it to build inputs of thousands of bytes.
std::string Repeat(std::string_view s, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += s;
  return out;
}

// --- Legacy text: the display rule ---

struct TLegacyDecodeRow {
  std::string_view Name;
  std::string_view Bytes;
  std::string_view Utf8;
  // True when the bytes fill a fixed-size field, so a partial last character may be dropped. It
  // defaults to false, and NotCutUnlessFull shows the same five bytes then kept as five
  // single-byte characters.
  bool MayBeCut = false;
};

class LegacyDecodeTest : public testing::TestWithParam<TLegacyDecodeRow> {};

// The expected text is compared byte for byte with DecodeLegacy's UTF-8, with the cut flag taken
// from the row.
TEST_P(LegacyDecodeTest, ShowsTheTextAsItsWriterMeantIt) {
  const auto& row = GetParam();
  EXPECT_EQ(DecodeLegacy(row.Bytes, row.MayBeCut), row.Utf8);
}

// The expected strings are plain literals in the source, so rows such as GbkChinese compare the
// right bytes only when the source is compiled with a UTF-8 execution character set.
INSTANTIATE_TEST_SUITE_P(
    Rows, LegacyDecodeTest,
    testing::Values(
        TLegacyDecodeRow{"Empty", ""sv, ""sv},
        TLegacyDecodeRow{"Ascii", "Hello, World"sv, "Hello, World"sv},
        TLegacyDecodeRow{"ControlBytesKept",
                         "\x01"sv
                         "a\tb"sv,
                         "\x01"sv
                         "a\tb"sv},
        // GBK in the GB2312 area.
        TLegacyDecodeRow{"GbkChinese", "\xD6\xD0\xCE\xC4"sv, "中文"sv},
        TLegacyDecodeRow{"GbkMixedWithAscii", "A\xD6\xD0-\xCE\xC4z"sv, "A中-文z"sv},
        TLegacyDecodeRow{"GbkJayChou", "\xD6\xDC\xBD\xDC\xC2\xD7"sv, "周杰伦"sv},
        // Valid UTF-8, but Greek and a Hebrew mark, and Cyrillic: not UTF-8.
        TLegacyDecodeRow{"GbkUnknownLooksLikeUtf8", "\xCE\xB4\xD6\xAA"sv, "未知"sv},
        TLegacyDecodeRow{"GbkOnlyLooksLikeUtf8", "\xCE\xA8\xD2\xBB"sv, "唯一"sv},
        TLegacyDecodeRow{"GbkXueLooksLikeUtf8", "\xD1\xA6\xD6\xAE\xC7\xAB"sv, "薛之谦"sv},
        // GBK kana lie in the GB2312 area.
        TLegacyDecodeRow{"GbkKatakana", "\xA5\xC4\xA5\xAE\xA5\xCF\xA5\xAE"sv, "ツギハギ"sv},
        // Outside the GB2312 area: hanzi in common use are GBK.
        TLegacyDecodeRow{"GbkTraditionalForm", "\xD6\xDC\xBD\xDC\x82\x90"sv, "周杰倫"sv},
        TLegacyDecodeRow{"GbkRareNameCharacter", "\xCC\xD5\x86\xB4"sv, "陶喆"sv},
        TLegacyDecodeRow{"GbkZeroSign", "\xB6\xFE\xA9\x96"sv, "二〇"sv},
        TLegacyDecodeRow{"Latin1CopyrightBeforeAName", "\xA9Sony"sv, "©Sony"sv},
        TLegacyDecodeRow{"EuroSingleByte", "5\x80"sv, "5€"sv},
        // Latin-1 accented letters pair into valid GBK: the Latin shapes.
        TLegacyDecodeRow{"Latin1Bjork", "Bj\xF6rk"sv, "Björk"sv},
        TLegacyDecodeRow{"Latin1SigurRos", "Sigur R\xF3s"sv, "Sigur Rós"sv},
        TLegacyDecodeRow{"Latin1Motorhead", "Mot\xF6rhead"sv, "Motörhead"sv},
        TLegacyDecodeRow{"Latin1Francoise", "Fran\xE7oise Hardy"sv, "Françoise Hardy"sv},
        TLegacyDecodeRow{"Latin1Senor", "Se\xF1or Coconut"sv, "Señor Coconut"sv},
        TLegacyDecodeRow{"Latin1Cafe", "Caf\xE9 del Mar"sv, "Café del Mar"sv},
        TLegacyDecodeRow{"Latin1LeadByteAtEnd", "Caf\xE9"sv, "Café"sv},
        TLegacyDecodeRow{"Latin1BadTrailByte", "\xE9t\xE9 \xE0 Paris"sv, "été à Paris"sv},
        TLegacyDecodeRow{"Latin1ByteFF", "\xA0\xFF"sv, "\u00A0ÿ"sv},
        // Windows-1252, not ISO-8859-1: 80..9F are letters and punctuation.
        TLegacyDecodeRow{"Windows1252Oe", "\x8Cuvres compl\xE8tes"sv, "Œuvres complètes"sv},
        TLegacyDecodeRow{"Windows1252Quotes", "\x93Heroes\x94"sv, "“Heroes”"sv},
        TLegacyDecodeRow{"Windows1252Euro", "9,99 \x80"sv, "9,99 €"sv},
        TLegacyDecodeRow{"Windows1252Apostrophe",
                         "Je t\x92"
                         "aime\x85"sv,
                         "Je t’aime…"sv},
        // Its unassigned bytes stay C1 controls; the whole text is one encoding.
        TLegacyDecodeRow{"WholeTextFallsBack", "\xD6\xD0\xCE\xC4\x81"sv, "ÖÐÎÄ\u0081"sv},
        // UTF-8 put where Latin-1 was declared.
        TLegacyDecodeRow{"Utf8Beyonce", "Beyonc\xC3\xA9"sv, "Beyoncé"sv},
        TLegacyDecodeRow{"Utf8Chinese", "\xE5\x91\xA8\xE6\x9D\xB0\xE4\xBC\xA6"sv, "周杰伦"sv},
        TLegacyDecodeRow{"Utf8Cyrillic", "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE"sv, "Кино"sv},
        TLegacyDecodeRow{"Utf8Hangul", "\xEC\x95\x84\xEC\x9D\xB4\xEC\x9C\xA0"sv, "아이유"sv},
        // Other encodings the rule does not guess: shown as GBK or Windows-1252.
        TLegacyDecodeRow{"Big5ShownAsWindows1252", "\xA9P\xAAN\xAD\xDB"sv, "©PªN\u00ADÛ"sv},
        TLegacyDecodeRow{"EucKrShownAsGbk", "\xBE\xC6\xC0\xCC\xC0\xAF"sv, "酒捞蜡"sv},
        TLegacyDecodeRow{"Cp1251ShownAsGbk", "\xCA\xE8\xED\xEE"sv, "疏眍"sv},
        // A full ID3v1 field cut by bytes: the half character is dropped.
        TLegacyDecodeRow{"CutGbk", "\xD6\xDC\xBD\xDC\xC2"sv, "周杰"sv, true},
        TLegacyDecodeRow{"CutUtf8", "Beyonc\xC3\xA9 \xE5\x91"sv, "Beyoncé "sv, true},
        TLegacyDecodeRow{"NotCutUnlessFull", "\xD6\xDC\xBD\xDC\xC2"sv, "ÖÜ½ÜÂ"sv},
        TLegacyDecodeRow{"CutLatin1StaysWhole", "Caf\xE9"sv, "Café"sv, true}),
    RowName<TLegacyDecodeRow>);

TEST(LegacyDecode, LongTextsConvertWhole) {
  // Each repeat is a two-byte GBK character, a space and 'a', so the text is 8000 bytes. Both
  // decoders must give the same result for it.
  const std::string gbk = Repeat("\xD6\xD0 a", 2000);
  EXPECT_TRUE(IsValidGbk(gbk));
  EXPECT_EQ(DecodeLegacy(gbk), Repeat("中 a", 2000));
  EXPECT_EQ(DecodeGbkOrLatin1(gbk), Repeat("中 a", 2000));
  // A fault after the first few kilobytes still sends the whole text to Windows-1252.
  const std::string broken = gbk + "\xFF";
  // One 0xFF at byte 8000 makes the whole text invalid GBK. Both decoders then map every byte
  // singly, each GBK pair showing as two letters and 0xFF as ÿ.
  EXPECT_FALSE(IsValidGbk(broken));
  EXPECT_EQ(DecodeLegacy(broken), Repeat("ÖÐ a", 2000) + "ÿ");
  EXPECT_EQ(DecodeGbkOrLatin1(broken), Repeat("ÖÐ a", 2000) + "ÿ");
}

// --- UTF-8 to GBK ---

struct TLegacyEncodeRow {
  std::string_view Name;
  std::string_view Utf8;
  std::string_view Gbk;
};

class LegacyEncodeTest : public testing::TestWithParam<TLegacyEncodeRow> {};

// Each row gives the exact GBK bytes expected, so one "?" per missing character is checked as well
// as the converted ones.
TEST_P(LegacyEncodeTest, EncodesWithQuestionMarkForMissingCharacters) {
  EXPECT_EQ(EncodeLegacy(GetParam().Utf8), GetParam().Gbk);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LegacyEncodeTest,
    testing::Values(TLegacyEncodeRow{"Empty", ""sv, ""sv},
                    TLegacyEncodeRow{"Ascii"sv, "Hello"sv, "Hello"sv},
                    TLegacyEncodeRow{"Chinese", "中文"sv, "\xD6\xD0\xCE\xC4"sv},
                    TLegacyEncodeRow{"Mixed", "A中-文z"sv, "A\xD6\xD0-\xCE\xC4z"sv},
                    TLegacyEncodeRow{"Euro", "5€"sv, "5\x80"sv},
                    TLegacyEncodeRow{"EmojiBecomesQuestionMark", "a😀b"sv, "a?b"sv},
                    TLegacyEncodeRow{"HangulBecomesQuestionMark", "한"sv, "?"sv},
                    TLegacyEncodeRow{"MissingBetweenChinese", "中😀한文"sv, "\xD6\xD0??\xCE\xC4"sv},
                    // Characters glibc's converter drops without an error.
                    TLegacyEncodeRow{"TagCharacter", "中\U000E0001文"sv, "\xD6\xD0?\xCE\xC4"sv},
                    TLegacyEncodeRow{"TagCharactersOnly", "\U000E0041\U000E007F"sv, "??"sv},
                    TLegacyEncodeRow{"InvalidByte",
                                     "a\xFF"sv
                                     "b"sv,
                                     "a?b"sv},
                    TLegacyEncodeRow{"CutOffCharacterAtEnd", "中\xE4\xB8"sv, "\xD6\xD0??"sv},
                    TLegacyEncodeRow{"StrayContinuationByte", "\x80中"sv, "?\xD6\xD0"sv},
                    TLegacyEncodeRow{"EncodedSurrogate", "\xED\xA0\x80中"sv, "???\xD6\xD0"sv},
                    TLegacyEncodeRow{"Overlong", "\xC0\xAF中"sv, "??\xD6\xD0"sv}),
    RowName<TLegacyEncodeRow>);

TEST(LegacyEncode, LongTextsConvertWhole) {
  // 2000 repeats of a three-byte character and 'a' make 8000 input bytes, which must become 6000
  // GBK bytes.
  EXPECT_EQ(EncodeLegacy(Repeat("中a", 2000)), Repeat("\xD6\xD0"
                                                      "a",
                                                      2000));
  // Many missing characters in a row: each becomes one "?".
  EXPECT_EQ(EncodeLegacy("中" + Repeat("😀", 3000) + "文"),
            "\xD6\xD0" + std::string(3000, '?') + "\xCE\xC4");
  // Characters of one to four bytes, so that they straddle every kind of boundary.
  EXPECT_EQ(EncodeLegacy(Repeat("a😀中é", 1000)), Repeat("a?\xD6\xD0\xA8\xA6", 1000));
  // A dropped character far into a long text.
  EXPECT_EQ(EncodeLegacy(Repeat("中", 500) + "\U000E0001" + Repeat("a", 500)),
            Repeat("\xD6\xD0", 500) + "?" + std::string(500, 'a'));
}

// Bytes that pass IsValidGbk must come back unchanged after decoding and encoding again, through
// either decoder.
TEST(LegacyEncode, GbkTextSurvivesTheRoundTrip) {
  for (std::string_view gbk :
       {"\xD6\xD0\xCE\xC4"sv, "Caf\xA8\xA6 \x80 abc"sv, "\xB0\xA1\xF7\xFE"sv}) {
    // ASSERT ends the test at the first sample that is not valid GBK, because the round trip is
    // only expected to hold for GBK input.
    ASSERT_TRUE(IsValidGbk(gbk));
    EXPECT_EQ(EncodeLegacy(DecodeLegacy(gbk)), gbk);
    EXPECT_EQ(EncodeLegacy(DecodeGbkOrLatin1(gbk)), gbk);
  }
}

struct TLegacyFitRow {
  std::string_view Name;
  std::string_view Utf8;
  // Upper bound on the GBK bytes returned. A character that would cross it is left out whole, and
  // so is everything after it.
  size_t MaxBytes;
  std::string_view Gbk;
};

class LegacyFitTest : public testing::TestWithParam<TLegacyFitRow> {};

TEST_P(LegacyFitTest, CutsOnACharacterBoundary) {
  EXPECT_EQ(EncodeLegacyFit(GetParam().Utf8, GetParam().MaxBytes), GetParam().Gbk);
}

// 16 Chinese characters, 32 bytes in GBK.
constexpr std::string_view Chinese16 = "一二三四五六七八九十百千万亿中文";
// 30 bytes, matching the SixteenChineseKeepFifteen row, in which a 30-byte limit keeps the first
// fifteen characters of Chinese16.
constexpr std::string_view Chinese15Gbk =
    "\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5\xCA\xAE\xB0\xD9"
    "\xC7\xA7\xCD\xF2\xD2\xDA\xD6\xD0";

INSTANTIATE_TEST_SUITE_P(
    Rows, LegacyFitTest,
    testing::Values(
        TLegacyFitRow{"ShortTextWhole", "中文"sv, 30, "\xD6\xD0\xCE\xC4"sv},
        TLegacyFitRow{"ExactFit", "中文"sv, 4, "\xD6\xD0\xCE\xC4"sv},
        TLegacyFitRow{"AsciiCutAtLimit", "Hello"sv, 4, "Hell"sv},
        TLegacyFitRow{"SixteenChineseKeepFifteen", Chinese16, 30, Chinese15Gbk},
        // 31 bytes whose 30th is the first half of a character: that half is dropped.
        TLegacyFitRow{"HalfCharacterDropped"sv, "A一二三四五六七八九十百千万亿中"sv, 30,
                      "A\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5"sv
                      "\xCA\xAE\xB0\xD9\xC7\xA7\xCD\xF2\xD2\xDA"sv},
        TLegacyFitRow{"OneCharacterTooWide", "中"sv, 1, ""sv},
        TLegacyFitRow{"ZeroBytes", "中文"sv, 0, ""sv},
        // The euro sign is a single byte; the character after it does not fit.
        TLegacyFitRow{"EuroIsSingleByte", "€中"sv, 2, "\x80"sv},
        TLegacyFitRow{"MissingCharactersCountOneByte", "😀😀中"sv, 3, "??"sv},
        TLegacyFitRow{"MissingCharactersThenChinese", "😀😀中"sv, 4, "??\xD6\xD0"sv},
        TLegacyFitRow{"InvalidBytesCountOneByte", "\xFF\xFF\xFF"sv, 2, "??"sv},
        TLegacyFitRow{"StrayContinuationBytesAtStart",
                      "\x80\x80"sv
                      "abc"sv,
                      3, "??a"sv},
        TLegacyFitRow{"YearOfFiveCharacters", "20245"sv, 4, "2024"sv}),
    RowName<TLegacyFitRow>);

TEST(LegacyFit, LongTextKeepsOnlyWhatFits) {
  // 5000 two-byte characters against a limit of 31: fifteen fill 30 bytes, the sixteenth would
  // reach 32, and so the last byte stays unused.
  const std::string fitted = EncodeLegacyFit(Repeat("中", 5000), 31);
  EXPECT_EQ(fitted, Repeat("\xD6\xD0", 15));
}

// --- UTF-8 validation ---

struct TUtf8Row {
  std::string_view Name;
  std::string_view Bytes;
  bool Valid;
};

class Utf8ValidationTest : public testing::TestWithParam<TUtf8Row> {};

TEST_P(Utf8ValidationTest, AcceptsOnlyWellFormedUtf8) {
  // The view's length is passed, not a terminator, so the embedded zero in ZeroByte counts as part
  // of the text.
  EXPECT_EQ(IsValidUtf8(GetParam().Bytes), GetParam().Valid);
}

// The sv suffix keeps the zero byte inside "a\0b", which a plain char pointer would end at. In the
// two long rows 17 ASCII bytes come first, two blocks of eight plus one, so the byte under test
// sits at offset 17.
INSTANTIATE_TEST_SUITE_P(
    Rows, Utf8ValidationTest,
    testing::Values(TUtf8Row{"Empty", ""sv, true}, TUtf8Row{"Ascii"sv, "abc"sv, true},
                    TUtf8Row{"ZeroByte", "a\0b"sv, true},
                    TUtf8Row{"TwoBytes"sv, "\xC3\xA9"sv, true},
                    TUtf8Row{"ThreeBytes", "\xE4\xB8\xAD"sv, true},
                    TUtf8Row{"FourBytes", "\xF0\x9F\x98\x80"sv, true},
                    TUtf8Row{"LastBeforeSurrogates", "\xED\x9F\xBF"sv, true},
                    TUtf8Row{"FirstAfterSurrogates", "\xEE\x80\x80"sv, true},
                    TUtf8Row{"HighestCodePoint", "\xF4\x8F\xBF\xBF"sv, true},
                    TUtf8Row{"OverlongTwoBytesC0", "\xC0\xAF"sv, false},
                    TUtf8Row{"OverlongTwoBytesC1", "\xC1\xBF"sv, false},
                    TUtf8Row{"OverlongThreeBytes", "\xE0\x80\xAF"sv, false},
                    TUtf8Row{"OverlongFourBytes", "\xF0\x80\x80\xAF"sv, false},
                    TUtf8Row{"HighSurrogate", "\xED\xA0\x80"sv, false},
                    TUtf8Row{"LowSurrogate", "\xED\xBF\xBF"sv, false},
                    TUtf8Row{"AboveHighestCodePoint", "\xF4\x90\x80\x80"sv, false},
                    TUtf8Row{"LeadByteF5", "\xF5\x80\x80\x80"sv, false},
                    TUtf8Row{"StrayContinuation", "a\x80"sv, false},
                    TUtf8Row{"CutOffAtEnd", "\xE4\xB8"sv, false},
                    TUtf8Row{"CutOffInMiddle",
                             "\xE4\xB8"sv
                             "a"sv,
                             false},
                    TUtf8Row{"GbkBytes", "\xD6\xD0\xCE\xC4"sv, false},
                    // Past the first eight-byte blocks of ASCII.
                    TUtf8Row{"LongAsciiThenChinese", "abcdefghijklmnopq中"sv, true},
                    TUtf8Row{"LongAsciiThenBadByte", "abcdefghijklmnopq\xFF"sv, false}),
    RowName<TUtf8Row>);

// --- Stepping through UTF-8 a character at a time ---

struct TStepRow {
  std::string_view Name;
  std::string_view Bytes;
  // Each step's length in bytes, negative for bytes that are no character.
  std::vector<int> Steps;
};

class Utf8StepTest : public testing::TestWithParam<TStepRow> {};

// A walk visits every byte once; bytes that are no character take as many
// bytes as one replacement character stands for.
TEST_P(Utf8StepTest, StepsOverWholeCharactersAndBadBytes) {
  const std::string_view text = GetParam().Bytes;
  std::vector<int> steps;
  // at grows by c.Length each turn, so the walk ends. The ASSERT stops the test if a zero length
  // would otherwise loop forever.
  for (size_t at = 0; at < text.size();) {
    const TUtf8Char c = Utf8CharAt(text, at);
    ASSERT_GE(c.Length, 1u);
    // The sign records validity and the magnitude records bytes consumed, so one vector checks
    // both.
    steps.push_back(c.Valid ? static_cast<int>(c.Length) : -static_cast<int>(c.Length));
    if (c.Valid) {
      // Each step reported valid must itself pass IsValidUtf8, which keeps Utf8CharAt and the
      // validator in agreement.
      EXPECT_TRUE(IsValidUtf8(text.substr(at, c.Length)));
    }
    at += c.Length;
  }
  EXPECT_EQ(steps, GetParam().Steps);
}

// In these rows a sequence cut off by the end or by ASCII is one bad unit covering all its bytes
// (-2, -3), while overlong, surrogate and out-of-range sequences are bad one byte at a time.
INSTANTIATE_TEST_SUITE_P(
    Rows, Utf8StepTest,
    testing::Values(TStepRow{"AsciiChineseLatin", "a中é"sv, {1, 3, 2}},
                    TStepRow{"FourBytes", "\xF0\x9F\x98\x80"sv, {4}},
                    TStepRow{"CutOffAtEnd", "a\xE4\xB8"sv, {1, -2}},
                    TStepRow{"CutOffBeforeAscii",
                             "\xF0\x9F\x98"sv
                             "x"sv,
                             {-3, 1}},
                    TStepRow{"OverlongTwoBytes", "\xC0\xAF"sv, {-1, -1}},
                    TStepRow{"OverlongThreeBytes", "\xE0\x80\xAF"sv, {-1, -1, -1}},
                    TStepRow{"Surrogate", "\xED\xA0\x80"sv, {-1, -1, -1}},
                    TStepRow{"AboveHighestCodePoint", "\xF4\x90\x80\x80"sv, {-1, -1, -1, -1}},
                    TStepRow{"StrayContinuations", "\x80\xBF中"sv, {-1, -1, 3}},
                    TStepRow{"GbkBytes", "\xD6\xD0\xCE\xC4"sv, {-1, -1, -1, -1}}),
    RowName<TStepRow>);

// Cuts fall between characters as a walk steps over them; bytes that are no
// character are units of their own, so a cut neither splits them nor drops them.
TEST(Utf8Cut, CutsBetweenCharactersAsTheWalkStepsOverThem) {
  // CutUtf8 limits bytes. 中 takes bytes 1 to 3 of "a中b", so a limit of 3 keeps only "a", while 4
  // keeps "a中".
  EXPECT_EQ(CutUtf8("a中b"sv, 3), "a"sv);
  EXPECT_EQ(CutUtf8("a中b"sv, 4), "a中"sv);
  EXPECT_EQ(CutUtf8("abc"sv, 5), "abc"sv);
  // The cut-off pair is one bad unit of two bytes that would end at byte 3, so a limit of 2 keeps
  // only "a".
  EXPECT_EQ(CutUtf8("a\xE4\xB8z"sv, 2), "a"sv);
  // Stray continuation bytes are one-byte units, so a limit of 2 keeps two of the three.
  EXPECT_EQ(CutUtf8("\x80\x80\x80"sv, 2), "\x80\x80"sv);

  // FirstUtf8Characters counts characters, not bytes: three characters of "中文ab" are 7 bytes.
  // Asking for more than there are returns the whole text, and bad bytes count one each.
  EXPECT_EQ(FirstUtf8Characters("中文ab"sv, 3), "中文a"sv);
  EXPECT_EQ(FirstUtf8Characters("ab"sv, 5), "ab"sv);
  EXPECT_EQ(FirstUtf8Characters("\x80\x80"
                                "ab"sv,
                                2),
            "\x80\x80"sv);

  // Returns the byte offset where the last n characters begin. The 8-byte "00003/12" gives 6 for
  // two. "歌曲.mp3" is 6 + 4 bytes, so four start at 6. More than the text holds gives 0, and zero
  // gives the length.
  EXPECT_EQ(LastUtf8CharactersStart("00003/12"sv, 2), 6u);
  EXPECT_EQ(LastUtf8CharactersStart("歌曲.mp3"sv, 4), 6u);
  EXPECT_EQ(LastUtf8CharactersStart("ab"sv, 5), 0u);
  EXPECT_EQ(LastUtf8CharactersStart("ab"sv, 0), 2u);
}

struct TLenientRow {
  std::string_view Name;
  std::string_view Bytes;
  std::string_view Utf8;
};

class Utf8LenientTest : public testing::TestWithParam<TLenientRow> {};

TEST_P(Utf8LenientTest, KeepsValidUtf8AndDecodesTheRestAsLegacy) {
  // The expected outputs are the same UTF-8 the DecodeLegacy rows give for GBK and Latin-1 bytes,
  // while valid UTF-8 passes unchanged.
  EXPECT_EQ(DecodeUtf8Lenient(GetParam().Bytes), GetParam().Utf8);
}

INSTANTIATE_TEST_SUITE_P(Rows, Utf8LenientTest,
                         testing::Values(TLenientRow{"ValidUtf8", "中文 ok", "中文 ok"},
                                         TLenientRow{"GbkBytes", "\xD6\xD0\xCE\xC4", "中文"},
                                         TLenientRow{"Latin1Bytes", "Caf\xE9", "Café"}),
                         RowName<TLenientRow>);

// --- UTF-16 ---

struct TUtf16Row {
  std::string_view Name;
  std::string_view Bytes;
  // Byte order used when the bytes start with no byte-order mark.
  bool BigEndianDefault;
  std::string_view Utf8;
};

class Utf16DecodeTest : public testing::TestWithParam<TUtf16Row> {};

TEST_P(Utf16DecodeTest, Decodes) {
  EXPECT_EQ(DecodeUtf16(GetParam().Bytes, GetParam().BigEndianDefault), GetParam().Utf8);
}

// An odd last byte is dropped and an unpaired surrogate becomes U+FFFD. In TwoHighSurrogates only
// the first high surrogate is replaced and the second pairs with the low one that follows. A zero
// unit gives a zero byte, kept by the sv suffix.
INSTANTIATE_TEST_SUITE_P(
    Rows, Utf16DecodeTest,
    testing::Values(
        TUtf16Row{"Empty", ""sv, false, ""sv}, TUtf16Row{"BomOnly"sv, "\xFF\xFE"sv, true, ""sv},
        // The byte-order mark wins over the default.
        TUtf16Row{"LittleEndianBom", "\xFF\xFE\x2D\x4E\x87\x65"sv, true, "中文"sv},
        TUtf16Row{"BigEndianBom", "\xFE\xFF\x4E\x2D\x65\x87"sv, false, "中文"sv},
        TUtf16Row{"BigEndianNoBom", "\x4E\x2D\x65\x87"sv, true, "中文"sv},
        TUtf16Row{"LittleEndianNoBom", "\x2D\x4E\x41\x00"sv, false, "中A"sv},
        TUtf16Row{"OddByteDropped", "\xFF\xFE\x41\x00\x42"sv, false, "A"sv},
        TUtf16Row{"SingleByte", "\xFF"sv, false, ""sv},
        TUtf16Row{"SurrogatePairLittleEndian", "\xFF\xFE\x3D\xD8\x00\xDE"sv, false, "😀"sv},
        TUtf16Row{"SurrogatePairBigEndian", "\xD8\x3D\xDE\x00"sv, true, "😀"sv},
        TUtf16Row{"LoneHighSurrogate", "\xFF\xFE\x3D\xD8\x41\x00"sv, false, "\uFFFDA"sv},
        TUtf16Row{"LoneLowSurrogate", "\xFF\xFE\x00\xDE\x41\x00"sv, false, "\uFFFDA"sv},
        TUtf16Row{"HighSurrogateAtEnd", "\xFF\xFE\x41\x00\x3D\xD8"sv, false, "A\uFFFD"sv},
        TUtf16Row{"TwoHighSurrogates", "\xFF\xFE\x3D\xD8\x3D\xD8\x00\xDE"sv, false, "\uFFFD😀"sv},
        TUtf16Row{"ZeroUnitGivesZeroByte", "\xFF\xFE\x61\x00\x00\x00"sv, false, "a\0"sv}),
    RowName<TUtf16Row>);

struct TUtf16EncodeRow {
  std::string_view Name;
  std::string_view Utf8;
  std::string_view Bytes;
};

class Utf16EncodeTest : public testing::TestWithParam<TUtf16EncodeRow> {};

TEST_P(Utf16EncodeTest, WritesLittleEndianWithBom) {
  const auto& row = GetParam();
  // The output always starts with FF FE in these rows, so even empty input gives two bytes.
  const std::string bytes = EncodeUtf16WithBom(row.Utf8);
  EXPECT_EQ(bytes, row.Bytes);
  // The round trip is checked only for valid UTF-8: InvalidByte encodes 0xFF as '?' (3F 00), so
  // decoding gives "a?" rather than the input.
  if (IsValidUtf8(row.Utf8)) {
    EXPECT_EQ(DecodeUtf16(bytes, true), row.Utf8);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Utf16EncodeTest,
    testing::Values(TUtf16EncodeRow{"Empty", ""sv, "\xFF\xFE"sv},
                    TUtf16EncodeRow{"Ascii", "Ab"sv, "\xFF\xFE\x41\x00\x62\x00"sv},
                    TUtf16EncodeRow{"Chinese", "中文"sv, "\xFF\xFE\x2D\x4E\x87\x65"sv},
                    TUtf16EncodeRow{"SurrogatePair", "😀"sv, "\xFF\xFE\x3D\xD8\x00\xDE"sv},
                    TUtf16EncodeRow{"InvalidByte", "a\xFF"sv, "\xFF\xFE\x61\x00\x3F\x00"sv}),
    RowName<TUtf16EncodeRow>);

// Each thread converts with descriptors of its own.
TEST(TextCodecThreads, ConversionsInParallelGiveTheSameResults) {
  // Four threads each run 2000 rounds of three conversions. Each thread counts failures in its own
  // slot, so no counter is shared between threads.
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (size_t t = 0; t < failures.size(); ++t) {
    // failures is captured by reference and never resized while threads run, so each element
    // reference stays valid until the joins.
    threads.emplace_back([&failures, t] {
      for (int i = 0; i < 2000; ++i) {
        if (DecodeLegacy("\xD6\xD0\xCE\xC4") != "中文") ++failures[t];
        if (EncodeLegacy("中😀文") != "\xD6\xD0?\xCE\xC4") ++failures[t];
        if (DecodeLegacy("Caf\xE9") != "Café") ++failures[t];
      }
    });
  }
  // All threads are joined before the counts are read, so every increment is visible to the checks
  // below.
  for (auto& thread : threads) thread.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
