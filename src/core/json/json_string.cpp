#include "core/json/json.h"
#include "core/json/json_arena.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return 0;  // a non-hex character still takes its place, as 0
}

// The value of `count` hex positions from `p`; positions at or past `end`
// count as 0. Moves `p` past the positions that exist.
char16_t ReadHex(const char*& p, const char* end, int count) {
    unsigned value = 0;
    for (int i = 0; i < count; ++i) {
        value <<= 4;
        if (p < end) {
            value |= static_cast<unsigned>(HexDigit(*p++));
        }
    }
    return static_cast<char16_t>(value);
}

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Decodes one UTF-8 sequence whose lead byte (0x80 or above) is at `p`.
// Writes one unit, or a surrogate pair for a four-byte sequence; an invalid
// or cut-short sequence gives U+FFFD for its lead byte alone, so every
// following byte is looked at again.
void DecodeUtf8Sequence(const char*& p, const char* end, char16_t*& out) {
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    const ptrdiff_t left = end - p;
    const unsigned char lead = s[0];
    if (lead >= 0xC2 && lead <= 0xDF && left >= 2 && IsContinuation(s[1])) {
        *out++ = static_cast<char16_t>(((lead & 0x1F) << 6) | (s[1] & 0x3F));
        p += 2;
        return;
    }
    if (lead >= 0xE0 && lead <= 0xEF && left >= 3 && IsContinuation(s[1]) && IsContinuation(s[2])) {
        // Reject overlong forms (E0 80..9F) and encoded surrogates (ED A0..BF).
        const bool overlong = lead == 0xE0 && s[1] < 0xA0;
        const bool surrogate = lead == 0xED && s[1] >= 0xA0;
        if (!overlong && !surrogate) {
            *out++ =
                static_cast<char16_t>(((lead & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
            p += 3;
            return;
        }
    }
    if (lead >= 0xF0 && lead <= 0xF4 && left >= 4 && IsContinuation(s[1]) && IsContinuation(s[2]) &&
        IsContinuation(s[3])) {
        // Reject overlong forms (F0 80..8F) and code points above U+10FFFF.
        const bool overlong = lead == 0xF0 && s[1] < 0x90;
        const bool tooLarge = lead == 0xF4 && s[1] >= 0x90;
        if (!overlong && !tooLarge) {
            const char32_t cp = ((lead & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) |
                                ((s[2] & 0x3Fu) << 6) | (s[3] & 0x3Fu);
            *out++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            p += 4;
            return;
        }
    }
    *out++ = u'\uFFFD';
    p += 1;
}

// Copies a run of plain ASCII (no backslash) unit by unit; returns at the
// first byte that needs more work or at `end`.
void CopyAscii(const char*& p, const char* end, char16_t*& out) {
#if defined(__SSE2__)
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int special =
            _mm_movemask_epi8(_mm_or_si128(chunk, _mm_cmpeq_epi8(chunk, backslash)));
        if (special != 0) {
            break;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(chunk, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(chunk, zero));
        p += 16;
        out += 16;
    }
#endif
    while (p < end && static_cast<unsigned char>(*p) < 0x80 && *p != '\\') {
        *out++ = static_cast<char16_t>(*p++);
    }
}

// Decodes the raw text [p, end) into `out`, which holds at least end - p + 1
// units (no step writes more units than it consumes bytes). Returns the
// number of units written before the terminating 0.
int32_t DecodeRaw(const char* p, const char* end, char16_t* out) {
    char16_t* const start = out;
    while (p < end) {
        const auto lead = static_cast<unsigned char>(*p);
        if (lead >= 0x80) {
            // Three-byte sequences without special cases (most CJK text) first.
            if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && end - p >= 3 &&
                IsContinuation(static_cast<unsigned char>(p[1])) &&
                IsContinuation(static_cast<unsigned char>(p[2]))) {
                *out++ = static_cast<char16_t>(((lead & 0x0F) << 12) | ((p[1] & 0x3F) << 6) |
                                               (p[2] & 0x3F));
                p += 3;
            } else {
                DecodeUtf8Sequence(p, end, out);
            }
            continue;
        }
        if (lead != '\\') {
            CopyAscii(p, end, out);
            continue;
        }
        if (end - p < 2) {
            break;  // an escape cut off by the end of the text gives nothing
        }
        const char escaped = p[1];
        p += 2;
        switch (escaped) {
            case 'u':
                *out++ = ReadHex(p, end, 4);
                break;
            case 'x':
                *out++ = ReadHex(p, end, 2);
                break;
            case 'r':
                *out++ = u'\r';
                break;
            case 'n':
                *out++ = u'\n';
                break;
            case 't':
                *out++ = u'\t';
                break;
            case 'b':
                *out++ = u'\b';
                break;
            case 'f':
                *out++ = u'\f';
                break;
            default:
                if (static_cast<unsigned char>(escaped) < 0x80) {
                    *out++ = static_cast<char16_t>(escaped);
                } else {
                    --p;  // a backslash before a non-ASCII character: decode the character
                    DecodeUtf8Sequence(p, end, out);
                }
                break;
        }
    }
    *out = 0;
    return static_cast<int32_t>(out - start);
}

}  // namespace

JSONString::~JSONString() {
    if (!m_arena) {
        delete[] m_decoded;
    }
}

void JSONString::Decode() const {
    const size_t capacity = static_cast<size_t>(m_end - m_begin) + 1;
    m_decoded = m_arena ? static_cast<char16_t*>(m_arena->Allocate(capacity * sizeof(char16_t)))
                        : new char16_t[capacity];
    m_decodedLength = DecodeRaw(m_begin, m_end, m_decoded);
}

const char16_t* JSONString::GetText() const {
    if (!m_decoded) {
        Decode();
    }
    return m_decoded;
}

std::u16string_view JSONString::Text() const {
    const char16_t* text = GetText();
    return {text, static_cast<size_t>(m_decodedLength)};
}

std::unique_ptr<char16_t[]> JSONString::DetachText() {
    GetText();
    std::unique_ptr<char16_t[]> result;
    if (m_arena) {
        // The arena's copy stays with the tree; the caller gets its own.
        result =
            std::make_unique_for_overwrite<char16_t[]>(static_cast<size_t>(m_decodedLength) + 1);
        std::copy_n(m_decoded, m_decodedLength + 1, result.get());
    } else {
        result.reset(m_decoded);
    }
    m_decoded = nullptr;
    m_decodedLength = 0;
    return result;
}
