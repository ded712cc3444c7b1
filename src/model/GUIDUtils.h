#pragma once
// Globally unique names for the pictures extracted from tags.

#include <string>

// A new random GUID as 38 characters: "{", 32 upper-case hexadecimal digits in
// groups of 8-4-4-4-12 separated by hyphens, "}".
std::string CreateGuidString();
