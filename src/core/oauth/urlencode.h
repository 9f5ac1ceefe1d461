// Percent-encoding of signature texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Letters, digits, "-", "." and "_" are kept; a space becomes "+"; every other
// byte (0x80..0xFF and "~" included) becomes "%" and two upper-case hex digits.
// Writes a NUL after the text and returns the bytes written before it.
// `destination` must hold 3 x strlen(source) + 1 bytes.
size_t UrlEncode(const char* source, char* destination);
std::string UrlEncode(std::string_view source);
