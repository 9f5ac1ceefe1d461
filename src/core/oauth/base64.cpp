/*
 * Turns three bytes at a time into four characters, then pads a last group of one or two bytes.
 * The string overload sizes a buffer and has the pointer overload fill it.
 */
#include "core/oauth/base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

size_t EncodedLength(size_t length) {
    return (length + 2) / 3 * 4;
}

}  // namespace

void Base64Encode(const uint8_t* data, size_t length, char* destination) {
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const uint32_t group =
            (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
        *destination++ = kAlphabet[(group >> 18) & 63];
        *destination++ = kAlphabet[(group >> 12) & 63];
        *destination++ = kAlphabet[(group >> 6) & 63];
        *destination++ = kAlphabet[group & 63];
    }
    // The single byte 0x4D gives the group 0x4D0000, whose first two indices are 19 and 16, so the
    // text is "TQ==".
    const size_t rest = length - i;
    if (rest > 0) {
        const uint32_t group =
            (uint32_t{data[i]} << 16) | (rest == 2 ? uint32_t{data[i + 1]} << 8 : 0);
        *destination++ = kAlphabet[(group >> 18) & 63];
        *destination++ = kAlphabet[(group >> 12) & 63];
        *destination++ = rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        *destination++ = '=';
    }
    *destination = 0;
}

std::string Base64Encode(const uint8_t* data, size_t length) {
    // The extra character makes room for the NUL that the pointer overload writes; pop_back drops
    // it again.
    std::string result(EncodedLength(length) + 1, '\0');
    Base64Encode(data, length, result.data());
    result.pop_back();
    return result;
}
