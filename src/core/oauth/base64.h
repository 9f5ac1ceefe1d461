// Base64 (RFC 4648: "A".."Z", "a".."z", "0".."9", "+", "/", "=" padding, no
// line breaks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes the text and a NUL; `destination` needs 4 x ceil(length / 3) + 1 bytes.
void Base64Encode(const uint8_t* data, size_t length, char* destination);
std::string Base64Encode(const uint8_t* data, size_t length);
