/*
 * Table-driven checks of the text helpers: which bytes count as blank, how CutBetween pulls one
 * entry out of a buffer and what it leaves there, how HtmlToText strips markup and two entities,
 * and how FormatPlayTime renders seconds. Each parameterised suite pairs a case struct with a
 * PrintTo overload and names its tests after the case's Name field.
 */
#include <gtest/gtest.h>

#include <string>

#include "util/TextUtils.h"

namespace {

// gtest's name generators must return std::string, so this converts the case's C string.
std::string Name(const char* name) {
  return name;
}

TEST(IsBlankChar, OnlyCrLfTabAndSpace) {
  // The int(c) printed on failure shows the byte code, since several of these characters print as
  // nothing or as garbage.
  for (char c : {'\r', '\n', '\t', ' '}) EXPECT_TRUE(IsBlankChar(c)) << int(c);
  for (char c : {'\0', '\v', '\f', 'a', '<', '\x7f', '\xa0', '\xe3'})
    EXPECT_FALSE(IsBlankChar(c)) << int(c);
}

struct TCutCase {
  const char* Name;
  std::string Buffer;
  bool Consume;
  std::string Value;
  std::string BufferAfter;
};
// gtest finds PrintTo for a parameter type by lookup; printing only the name keeps buffers full of
// control bytes out of failure output.
void PrintTo(const TCutCase& c, std::ostream* os) {
  *os << c.Name;
}

class CutBetweenTest : public ::testing::TestWithParam<TCutCase> {};

TEST_P(CutBetweenTest, PlaylistEntries) {
  const TCutCase& c = GetParam();
  std::string buffer = c.Buffer;
  // Trace of FirstOfTwo: the value starts after the "\r\n" that follows "#EXTINF:" and stops
  // before "\r\n#EXTINF:", giving "/a.mp3". With Consume the buffer then begins at that untrimmed
  // value, so the next entry stays for the following call.
  EXPECT_EQ(CutBetween(buffer, "#EXTINF:", "\r\n", "\r\n#EXTINF:", c.Consume), c.Value);
  EXPECT_EQ(buffer, c.BufferAfter);
}

// An empty result alone is ambiguous. With no start tag or no line end, the buffer stays whole
// even with Consume, while EmptyEntryAtEnd empties it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutBetweenTest,
    ::testing::Values(
        TCutCase{"FirstOfTwo", "#EXTM3U\r\n#EXTINF:1,a\r\n/a.mp3\r\n#EXTINF:2,b\r\n/b.mp3\r\n",
                 true, "/a.mp3", "/a.mp3\r\n#EXTINF:2,b\r\n/b.mp3\r\n"},
        TCutCase{"WithoutConsumeKeepsBuffer", "#EXTINF:1,a\r\n/a.mp3\r\n#EXTINF:2\r\n", false,
                 "/a.mp3", "#EXTINF:1,a\r\n/a.mp3\r\n#EXTINF:2\r\n"},
        TCutCase{"LastRunsToTheEnd", "#EXTINF:2,b\r\n/b.mp3\r\n", true, "/b.mp3", "/b.mp3\r\n"},
        TCutCase{"TrimsBlanksAndControls", "#EXTINF:1\r\n\r\n \t/a b.mp3 \x01\r\n", true,
                 "/a b.mp3", "\r\n \t/a b.mp3 \x01\r\n"},
        TCutCase{"KeepsInnerLineBreaks", "#EXTINF:1\r\nx\r\n/a.mp3\r\n#EXTINF:2\r\n", true,
                 "x\r\n/a.mp3", "x\r\n/a.mp3\r\n#EXTINF:2\r\n"},
        TCutCase{"NoLineEndAfterTag", "#EXTINF:1,a", true, "", "#EXTINF:1,a"},
        TCutCase{"NoStartTag", "/a.mp3\r\n/b.mp3\r\n", true, "", "/a.mp3\r\n/b.mp3\r\n"},
        TCutCase{"EmptyEntryAtEnd", "#EXTINF:1\r\n", true, "", ""}),
    [](const auto& info) { return Name(info.param.Name); });

TEST(CutBetween, TagsOfSeveralCharacters) {
  std::string buffer = "head<b>skip|value;rest";
  EXPECT_EQ(CutBetween(buffer, "<b>", "|", ";", true), "value");
  EXPECT_EQ(buffer, "value;rest");
}

struct THtmlCase {
  const char* Name;
  std::string Html;
  std::string Text;
};
void PrintTo(const THtmlCase& c, std::ostream* os) {
  *os << c.Name;
}

class HtmlToTextTest : public ::testing::TestWithParam<THtmlCase> {};

TEST_P(HtmlToTextTest, Converts) {
  EXPECT_EQ(HtmlToText(GetParam().Html), GetParam().Text);
}

// "&gt;" becomes '>' before tags are stripped, so "<b&gt;" turns into a tag and vanishes. An
// unclosed '<' drops the rest of the text, while a lone '>' stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlToTextTest,
    ::testing::Values(THtmlCase{"PlainPath", "/music/a.mp3", "/music/a.mp3"},
                      THtmlCase{"TagsDropped", "<a href=\"x\">/music/a.mp3</a>", "/music/a.mp3"},
                      THtmlCase{"BlanksBeforeTextDropped", " \t\r\n/a.mp3", "/a.mp3"},
                      THtmlCase{"BlanksAfterTagDropped", "<p>  /a b.mp3", "/a b.mp3"},
                      THtmlCase{"BlanksInsideTextKept", "/a\r\n b.mp3 ", "/a\r\n b.mp3 "},
                      THtmlCase{"NbspRemovedAnyCase", "/a&nbsp;b&NBSP;c&NbSp;.mp3", "/abc.mp3"},
                      THtmlCase{"GtReplacedAnyCase", "/a&gt;b&GT;.mp3", "/a>b>.mp3"},
                      THtmlCase{"NbspBeforeGt", "&n&gt;bsp;x", "&n>bsp;x"},
                      THtmlCase{"GtReplacedBeforeTagsAreSeen", "<b&gt;/a.mp3", "/a.mp3"},
                      THtmlCase{"OtherEntitiesKept", "/a&amp;b&lt;c.mp3", "/a&amp;b&lt;c.mp3"},
                      THtmlCase{"UnclosedTagDropsTheRest", "/a<b.mp3", "/a"},
                      THtmlCase{"LoneGreaterThanInText", "/a>b.mp3", "/a>b.mp3"},
                      THtmlCase{"Chinese", "<i>/音乐/歌曲.mp3</i>", "/音乐/歌曲.mp3"},
                      THtmlCase{"Empty", "", ""}),
    [](const auto& info) { return Name(info.param.Name); });

struct TTimeCase {
  const char* Name;
  int64_t Seconds;
  const char* Text;
};
void PrintTo(const TTimeCase& c, std::ostream* os) {
  *os << c.Name;
}

class FormatPlayTimeTest : public ::testing::TestWithParam<TTimeCase> {};

TEST_P(FormatPlayTimeTest, Formats) {
  EXPECT_EQ(FormatPlayTime(GetParam().Seconds), GetParam().Text);
}

// Hours don't wrap at a day and widen past two digits: 360061 = 100×3600 + 61 gives "100:01:01".
// Negative input clamps to zero.
INSTANTIATE_TEST_SUITE_P(Cases, FormatPlayTimeTest,
                         ::testing::Values(TTimeCase{"Zero", 0, "00:00:00"},
                                           TTimeCase{"Seconds", 59, "00:00:59"},
                                           TTimeCase{"HourMinuteSecond", 3725, "01:02:05"},
                                           TTimeCase{"LastSecondOfADay", 86399, "23:59:59"},
                                           TTimeCase{"FullDay", 86400, "24:00:00"},
                                           TTimeCase{"MoreThanADay", 90000, "25:00:00"},
                                           TTimeCase{"HundredHours", 360061, "100:01:01"},
                                           TTimeCase{"Negative", -5, "00:00:00"}),
                         [](const auto& info) { return Name(info.param.Name); });

}  // namespace
