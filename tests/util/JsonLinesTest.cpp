/*
 * Sends text, numbers and flags through TJsonLineWriter and back through ParseJsonLine. It also
 * checks escapes that other writers produce, bytes that are not UTF-8 becoming U+FFFD, the refusal
 * of anything but one flat object of strings, integers and booleans, and hex conversion both ways.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "util/JsonLines.h"

namespace {

TEST(JsonLinesTest, WhatIsWrittenReadsBackTheSame) {
  // The texts cover empty input, JSON escapes, control bytes and DEL, multi-byte and four-byte
  // UTF-8, and an embedded NUL, which needs the length-9 constructor to survive.
  const std::string texts[] = {"",
                               "plain",
                               "quote \" backslash \\ slash /",
                               "line\nbreak\r\ttab \x01\x1F\x7F",
                               "周杰伦 Björk 🎵",
                               std::string("zero\0byte", 9)};
  std::string line;
  TJsonLineWriter w(line);
  for (size_t i = 0; i < std::size(texts); ++i) w.Text("t" + std::to_string(i), texts[i]);
  w.Number("big", INT64_MAX).Number("negative", -42).Flag("yes", true).Flag("no", false).End();
  // The first newline must be the last character: End adds exactly one, and the "\n" inside a text
  // must come out escaped.
  ASSERT_EQ(line.find('\n'), line.size() - 1) << "one line";

  const std::optional<TJsonFields> read = ParseJsonLine(line.substr(0, line.size() - 1));
  ASSERT_TRUE(read);
  for (size_t i = 0; i < std::size(texts); ++i) {
    const std::string* t = read->Text("t" + std::to_string(i));
    ASSERT_TRUE(t) << i;
    EXPECT_EQ(*t, texts[i]) << i;
  }
  EXPECT_EQ(read->Number("big"), INT64_MAX);
  EXPECT_EQ(read->Number("negative"), -42);
  EXPECT_EQ(read->Flag("yes"), true);
  EXPECT_EQ(read->Flag("no"), false);
  // Lookups are typed, so asking for a number field as text gives nullptr.
  EXPECT_EQ(read->Text("big"), nullptr) << "a number is not a text";
  EXPECT_FALSE(read->Has("missing"));
}

TEST(JsonLinesTest, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  std::string out;
  AppendJsonString(out,
                   "a\xFF"
                   "b\xC3");  // a stray byte, a character cut off
  EXPECT_EQ(out, "\"a\\ufffdb\\ufffd\"");
}

TEST(JsonLinesTest, EscapesOfOtherWritersAreRead) {
  // A surrogate pair joins into one character, a lone surrogate becomes U+FFFD, and spaces around
  // ":" and "," are accepted.
  const auto read = ParseJsonLine(R"({"a": "\u5468\ud83c\udfb5\/\b\f", "b":1 , "c" : "\ud800"})");
  ASSERT_TRUE(read);
  EXPECT_EQ(*read->Text("a"), "周🎵/\b\f");
  EXPECT_EQ(*read->Text("c"), "\xEF\xBF\xBD") << "a lone surrogate";
  EXPECT_EQ(read->Number("b"), 1);
}

TEST(JsonLinesTest, RefusesWhatIsNotOneFlatObject) {
  for (std::string_view bad :
       {"", "{", R"({"a": "cut)", R"({"a": 1,})", R"({"a": 1} x)", R"({"a": [1]})",
        R"({"a": {"b": 1}})", R"({"a": 1.5})", R"({a: 1})", "{\"a\": \"tab\there\"}",
        R"({"a": "\x"})", R"({"a": tru})", R"(["a"])"})
    EXPECT_FALSE(ParseJsonLine(bad)) << bad;
  EXPECT_TRUE(ParseJsonLine("{}"));
  EXPECT_TRUE(ParseJsonLine("{\"a\": 1}\r")) << "a line ended by CR LF";
}

TEST(JsonLinesTest, HexadecimalBothWays) {
  const std::string bytes("\x00\x7F\x80\xFF", 4);
  // Output is lower-case hex and input may be either case. An odd length or a non-hex digit gives
  // no bytes.
  EXPECT_EQ(HexText(bytes), "007f80ff");
  EXPECT_EQ(BytesFromHex("007F80ff"), bytes);
  EXPECT_FALSE(BytesFromHex("0"));
  EXPECT_FALSE(BytesFromHex("0g"));
}

}  // namespace
