#include "core/text/utf8.h"

namespace {

// Appends the UTF-8 bytes of one unit. Every unit is converted on its own,
// surrogates included.
template <class Out>
void EncodeUnit(char16_t unit, Out& out) {
    if (unit < 0x80) {
        out(static_cast<char>(unit));
    } else if (unit < 0x800) {
        out(static_cast<char>(0xC0 | (unit >> 6)));
        out(static_cast<char>(0x80 | (unit & 0x3F)));
    } else {
        out(static_cast<char>(0xE0 | (unit >> 12)));
        out(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
        out(static_cast<char>(0x80 | (unit & 0x3F)));
    }
}

// Decodes bytes from `s` while `inside(p)` says p is part of the text. A
// sequence whose trailing bytes are not inside the text writes nothing and
// ends the text, so no byte past its end is read.
template <class Inside, class Out>
void DecodeBytes(const unsigned char* s, Inside inside, Out& out) {
    while (inside(s)) {
        const unsigned char b = s[0];
        if (b < 0x80) {
            out(static_cast<char16_t>(b));
            s += 1;
        } else if ((b & 0xE0) == 0xE0) {
            if (!inside(s + 1) || !inside(s + 2)) {
                return;
            }
            out(static_cast<char16_t>(((b & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F)));
            s += 3;
        } else if ((b & 0xC0) == 0xC0) {
            if (!inside(s + 1)) {
                return;
            }
            out(static_cast<char16_t>(((b & 0x1F) << 6) | (s[1] & 0x3F)));
            s += 2;
        } else {
            s += 1;  // a continuation byte without a lead byte
        }
    }
}

}  // namespace

void Utf16ToUtf8(char* destination, const char16_t* source) {
    auto out = [&destination](char byte) { *destination++ = byte; };
    for (; *source != 0; ++source) {
        EncodeUnit(*source, out);
    }
    *destination = 0;
}

char16_t* Utf8ToUtf16(const char* source, char16_t* destination) {
    char16_t* next = destination;
    auto out = [&next](char16_t unit) { *next++ = unit; };
    // Checked in order, so a byte is only read when all before it were not NUL.
    auto inside = [](const unsigned char* p) { return *p != 0; };
    DecodeBytes(reinterpret_cast<const unsigned char*>(source), inside, out);
    *next = 0;
    return destination;
}

std::string Utf16ToUtf8(std::u16string_view source) {
    std::string result;
    result.reserve(source.size() * 3);
    auto out = [&result](char byte) { result.push_back(byte); };
    for (char16_t unit : source) {
        EncodeUnit(unit, out);
    }
    return result;
}

std::u16string Utf8ToUtf16(std::string_view source) {
    std::u16string result;
    result.reserve(source.size());
    auto out = [&result](char16_t unit) { result.push_back(unit); };
    const auto* begin = reinterpret_cast<const unsigned char*>(source.data());
    const auto* end = begin + source.size();
    auto inside = [end](const unsigned char* p) { return p < end; };
    DecodeBytes(begin, inside, out);
    return result;
}
