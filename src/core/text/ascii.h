// Small helpers for the ASCII parts of protocol texts (header names, schemes,
// host names), where case is not significant and blanks around a value do
// not count. Bytes from 0x80 are never changed and only match themselves,
// whatever the process's locale.
#pragma once

#include <string>
#include <string_view>

// 'A'..'Z' become 'a'..'z'; every other byte stays as it is.
constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with 'A'..'Z' made lower case.
std::string AsciiLowerCase(std::string_view text);

// True when both texts have the same length and the same bytes once
// 'A'..'Z' are made lower case on both sides.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// The text without the spaces and tabs at its start and end (HTTP's optional
// white space around a header value).
std::string_view TrimSpacesAndTabs(std::string_view text);
