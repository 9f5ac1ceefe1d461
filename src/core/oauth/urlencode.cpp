/*
 * Encodes text byte by byte through EncodeByte, which both forms of UrlEncode share. The pointer
 * form stops at the first NUL, while the view form encodes a NUL as "%00".
 */
#include "core/oauth/urlencode.h"

namespace {

bool IsKept(unsigned char c) {
    // Plain ASCII ranges, so the locale has no say.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// Writes the encoding of one byte; returns the bytes written (1 or 3).
size_t EncodeByte(unsigned char c, char* out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (IsKept(c)) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c == ' ') {
        out[0] = '+';
        return 1;
    }
    out[0] = '%';
    out[1] = kHex[c >> 4];
    out[2] = kHex[c & 15];
    return 3;
}

}  // namespace

size_t UrlEncode(const char* source, char* destination) {
    size_t written = 0;
    for (; *source != 0; ++source) {
        // Without the unsigned cast a byte such as 0xE3 could be negative and index outside kHex;
        // it gives "%E3".
        written += EncodeByte(static_cast<unsigned char>(*source), destination + written);
    }
    destination[written] = 0;
    return written;
}

std::string UrlEncode(std::string_view source) {
    std::string result;
    result.reserve(source.size() * 3);
    char encoded[3];
    for (char c : source) {
        result.append(encoded, EncodeByte(static_cast<unsigned char>(c), encoded));
    }
    return result;
}
