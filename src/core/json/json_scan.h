// Byte scanners of the JSON reader. Each takes the end of the text and never
// reads at or past it; vector loads are used only where 16 bytes remain.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace json_scan {

inline bool IsSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}
inline bool IsSpaceOrComma(char c) {
    return IsSpace(c) || c == ',';
}

#if defined(__SSE2__)
// Bit i set when byte i of `chunk` is space, tab, CR or LF (or a comma).
inline unsigned SpaceMask(__m128i chunk, bool commas) {
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(' ')),
                               _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\t')));
    if (commas) {
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(',')));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

// First position at or after `p` that is not whitespace (nor, when `commas`,
// a comma); `end` when there is none.
template <bool commas>
inline const char* SkipSpace(const char* p, const char* end) {
    auto skippable = [](char c) { return commas ? IsSpaceOrComma(c) : IsSpace(c); };
    // Most values follow their separator directly or after one line break.
    if (p < end && !skippable(*p)) {
        return p;
    }
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned stop = ~SpaceMask(chunk, commas) & 0xFFFFu;
        if (stop != 0) {
            return p + __builtin_ctz(stop);
        }
        p += 16;
    }
#endif
    while (p < end && skippable(*p)) {
        ++p;
    }
    return p;
}

// First double quote or backslash at or after `p`; `end` when there is none.
inline const char* FindQuoteOrBackslash(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned hit = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash))));
        if (hit != 0) {
            return p + __builtin_ctz(hit);
        }
        p += 16;
    }
#endif
    while (p < end && *p != '"' && *p != '\\') {
        ++p;
    }
    return p;
}

// The closing quote of a string whose text starts at `p` (just after the
// opening quote), or `end` when it is missing. A backslash takes the next
// character out of the search; after \u the next 4 characters and after \x
// the next 2 are skipped as well.
inline const char* FindStringEnd(const char* p, const char* end) {
    for (;;) {
        p = FindQuoteOrBackslash(p, end);
        if (p == end || *p == '"') {
            return p;
        }
        // A backslash: step over the escape, clamped to the end.
        ptrdiff_t escape = 2;
        if (end - p >= 2) {
            if (p[1] == 'u') {
                escape = 6;
            } else if (p[1] == 'x') {
                escape = 4;
            }
        }
        p = end - p > escape ? p + escape : end;
    }
}

// One past the number starting at `p`: an optional minus, then any run of
// digits and points.
inline const char* FindNumberEnd(const char* p, const char* end) {
    if (p < end && *p == '-') {
        ++p;
    }
    while (p < end && ((*p >= '0' && *p <= '9') || *p == '.')) {
        ++p;
    }
    return p;
}

// Past a literal whose first letter is at `p`: behind `word` when the text
// spells it, else behind the first letter.
inline const char* SkipLiteral(const char* p, const char* end, const char* word, size_t length) {
    if (static_cast<size_t>(end - p) >= length && std::memcmp(p, word, length) == 0) {
        return p + length;
    }
    return p + 1;
}

}  // namespace json_scan
