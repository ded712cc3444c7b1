#pragma once
// Small text helpers of the file list and the playlist reader. Texts are UTF-8
// byte strings; every character these helpers look for is ASCII, so they work
// byte by byte without ever splitting a multi-byte character.

#include <cstdint>
#include <string>
#include <string_view>

#include "util/AsciiUtils.h"  // TrimControl

// True for CR, LF, TAB and space.
bool IsBlankChar(char c);

// Cuts a value out of `buffer`:
//   1. on a copy, everything up to and including the first `startTag` is
//      dropped (when `startTag` does not occur, nothing is found: the result
//      is empty and `buffer` stays as it is);
//   2. then everything up to and including the first `lineEnd` is dropped;
//      when there is none, the result is empty and `buffer` stays as it is;
//   3. the value is what now comes before the first `endTag` (all of it when
//      `endTag` does not occur), trimmed as TrimControl does;
//   4. when `consume` is set, `buffer` becomes the copy of step 2, which
//      starts with the value.
// Playlist entries: CutBetween(text, "#EXTINF:", "\r\n", "\r\n#EXTINF:", true)
// gives the path of the first entry and leaves the text from that path on.
std::string CutBetween(std::string& buffer, std::string_view startTag, std::string_view lineEnd,
                       std::string_view endTag, bool consume);
// The same on a view of the text: consuming moves the view forward, copying
// nothing, so a long playlist is read in one pass.
std::string CutBetween(std::string_view& buffer, std::string_view startTag,
                       std::string_view lineEnd, std::string_view endTag, bool consume);

// Plain text from a bit of HTML: every "&nbsp;" is removed and then every
// "&gt;" replaced with ">" (both ignoring case); tags "<...>" are dropped;
// blanks (IsBlankChar) before the first text and right after each tag are
// dropped; everything inside a text part, line breaks included, is kept.
std::string HtmlToText(std::string_view text);

// A play time in whole seconds as "hh:mm:ss". Hours are not wrapped at a day:
// 90000 gives "25:00:00"; 100 hours and more use as many digits as needed.
// Negative values show as "00:00:00".
std::string FormatPlayTime(int64_t seconds);
