// The texts of the single-file editor: the audio information block, and the
// cut of a text to the bytes an ID3v1 field holds.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Mp3Builder.h"
#include "TestSupport.h"
#include "model/Mp3Classes.h"
#include "workflow/SingleEditorUtils.h"

namespace {

TEST(Mp3InfoText, ConstantBitRateFile) {
  TScopedTempDir dir;
  TFrameSpec frame;  // MPEG-1 Layer III, 128 kbit/s, 44100 Hz, joint stereo, original
  // Crc is turned on so the text shows CRC as 是.
  frame.Crc = true;
  const std::string bytes = MpegFrames(frame, 100);
  const std::string path = dir.Write("cbr.mp3", bytes);
  TTempFolder covers;
  const TMp3 record(path, covers);
  // The size line uses the exact byte count of the file written.
  EXPECT_EQ(Mp3InfoText(record),
            "大小: " + std::to_string(bytes.size()) +
                " 字节\n"
                "时长: 2 秒\n"
                "MPEG 1.0  Layer III\n"
                "128 kbit\n" +
                std::to_string(record.FrameCount()) +  // how frames are counted is not shown here
                " 帧\n"
                "44100 Hz 联合立体声\n"
                "\n"
                "CRC: 是\n"
                "版权: 否\n"
                "原创: 是\n"
                "重点: 无\n");
}

TEST(Mp3InfoText, VariableBitRateFileShowsTheSuffix) {
  TScopedTempDir dir;
  TFrameSpec frame;
  frame.ChannelMode = 3;  // mono
  frame.Original = false;
  frame.Copyright = true;
  // The Xing header declares 383 frames while only 10 real frames follow; the frame line shows
  // 383.
  const std::string path =
      dir.Write("vbr.mp3", XingFrame(frame, "Xing", 383, 0x01) + MpegFrames(frame, 10));
  TTempFolder covers;
  const TMp3 record(path, covers);
  // Without VBR the suffix checks below would test nothing.
  ASSERT_TRUE(record.IsVbr());
  const std::string text = Mp3InfoText(record);
  EXPECT_NE(text.find("\n时长: 10 秒\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" kbit (VBR)\n383 帧\n44100 Hz 单通道\n"), std::string::npos) << text;
  EXPECT_NE(text.find("版权: 是\n原创: 否\n"), std::string::npos) << text;
}

TEST(Mp3InfoText, EmptyRecord) {
  // An empty record gives zeros, a blank version line, nothing after "0 Hz " and an empty
  // emphasis.
  EXPECT_EQ(
      Mp3InfoText(TMp3()),
      "大小: 0 字节\n时长: 0 秒\n  \n0 kbit\n0 帧\n0 Hz \n\nCRC: 否\n版权: 否\n原创: 否\n重点: \n");
}

struct TCutCase {
  const char* Name;
  std::string Text;
  size_t Bytes;
  std::string Expected;
};

class CutToLegacyBytesTest : public testing::TestWithParam<TCutCase> {};

TEST_P(CutToLegacyBytesTest, KeepsWholeCharacters) {
  const TCutCase& c = GetParam();
  // The cut must equal the expected text and also fit within the limit, counted as GBK bytes.
  const std::string cut = CutToLegacyBytes(c.Text, c.Bytes);
  EXPECT_EQ(cut, c.Expected);
  EXPECT_LE(LegacyByteLength(cut), c.Bytes);
}

// Twenty Chinese characters: 40 bytes of GBK.
const std::string kTwentyChinese = "一二三四五六七八九十甲乙丙丁戊己庚辛壬癸";

// Worked cases: 30 bytes hold 15 two-byte characters; a 3-byte limit falls inside the first
// Chinese character, so only "ab" is kept; a character GBK lacks becomes a one-byte "?".
INSTANTIATE_TEST_SUITE_P(
    Cases, CutToLegacyBytesTest,
    testing::Values(
        TCutCase{"ChineseTitleGivesFifteenCharacters", kTwentyChinese, 30,
                 "一二三四五六七八九十甲乙丙丁戊"},
        TCutCase{"CutFallingInsideADoubleByteCharacter", "ab中文cd", 3, "ab"},
        TCutCase{"MixedTextThatFits", "ab中文cd", 8, "ab中文cd"},
        TCutCase{"DateGivesTheYear", "2008-05-01", 4, "2008"},
        TCutCase{"AsciiLongerThanTheField", std::string(40, 'x'), 30, std::string(30, 'x')},
        TCutCase{"CharacterGbkLacksBecomesQuestionMark", "a\xF0\x9F\x8E\xB5z", 30, "a?z"},
        TCutCase{"Empty", "", 30, ""}),
    RowName<TCutCase>);

TEST(LegacyByteLength, CountsGbkBytes) {
  EXPECT_EQ(LegacyByteLength("Title"), 5u);
  EXPECT_EQ(LegacyByteLength("中文"), 4u);
  EXPECT_EQ(LegacyByteLength(kTwentyChinese), 40u);
  // The character is counted as one byte because it is stored as "?".
  EXPECT_EQ(LegacyByteLength("\xF0\x9F\x8E\xB5"), 1u);  // stored as "?"
}

struct TGenreCase {
  const char* Name;
  std::string Genre;
  std::optional<std::string> ID3v1;  // nothing: the list has no such genre
};

class ID3v1GenreOfTest : public testing::TestWithParam<TGenreCase> {};

TEST_P(ID3v1GenreOfTest, GivesTheListNameOrNothing) {
  const TGenreCase& c = GetParam();
  const std::optional<std::string_view> name = ID3v1GenreOf(c.Genre);
  // The optional<string_view> is turned into an optional<string> so it can be compared.
  EXPECT_EQ(name ? std::optional<std::string>(*name) : std::nullopt, c.ID3v1);
}

// Letter case and outer blanks are ignored. A bare or bracketed number indexes the list, with text
// after the bracket ignored. 80 is the last index and 81 is past the end. A number followed by
// text, an unclosed bracket, or a name inside a longer text gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ID3v1GenreOfTest,
    testing::Values(TGenreCase{"ListName", "Jazz", "Jazz"},
                    TGenreCase{"OtherLetterCaseAndBlanks", " hard rock ", "Hard Rock"},
                    TGenreCase{"NumberInBrackets", "(17)", "Rock"},
                    TGenreCase{"NumberWithRefinement", "(13)Chinese Pop", "Pop"},
                    TGenreCase{"BareNumber", "0", "Blues"},
                    TGenreCase{"LastEntry", "(80)", "Unknown"},
                    TGenreCase{"NumberPastTheList", "(81)", std::nullopt},
                    TGenreCase{"NumberAndText", "17 Rock", std::nullopt},
                    TGenreCase{"UnclosedBracket", "(17", std::nullopt},
                    TGenreCase{"ChineseGenre", "华语摇滚", std::nullopt},
                    TGenreCase{"NameInsideALongerText", "Pop music", std::nullopt},
                    TGenreCase{"Empty", "  ", std::nullopt}),
    RowName<TGenreCase>);

TEST(YesNoText, BothValues) {
  EXPECT_EQ(YesNoText(true), "是");
  EXPECT_EQ(YesNoText(false), "否");
  // The suffix starts with a space, so it can follow "kbit" directly.
  EXPECT_EQ(VbrSuffix(true), " (VBR)");
  EXPECT_EQ(VbrSuffix(false), "");
}

}  // namespace
