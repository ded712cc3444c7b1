#pragma once
// Bytes told as pieces of other bytes: what a journal keeps of a file's old
// tag, most of which (a cover picture, say) lives on, moved, in the new one.
//
// Text form: pieces separated by single spaces, each either hexadecimal
// digits (those bytes as they are) or "=OFFSET+LENGTH" (LENGTH bytes of the
// basis from OFFSET, both decimal). The empty text stands for no bytes.

#include <optional>
#include <string>
#include <string_view>

// `target` told by pieces of `basis`: runs that both hold and that cover one
// of the basis's 64-byte blocks (every run of 127 bytes or more does) are
// taken from the basis, the rest is written out.
std::string EncodeByteDelta(std::string_view target, std::string_view basis);
// The bytes a delta tells, given the same basis; nothing when the text is
// not a delta or reaches past the end of the basis.
std::optional<std::string> DecodeByteDelta(std::string_view delta, std::string_view basis);
