// The SHA-1 compression function: a portable version and one that uses the
// x86 SHA extensions, chosen once at run time.
#include "core/oauth/sha1.h"

#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define KALVEX_SHA1_X86 1
#endif

namespace {

constexpr uint32_t Rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

uint32_t LoadBigEndian(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

void Sha1ProcessBlocksPortable(uint32_t state[5], const uint8_t* data, size_t blocks) {
    for (; blocks > 0; --blocks, data += 64) {
        // The 80-word schedule is kept as a rolling window of 16 words.
        uint32_t w[16];
        for (int t = 0; t < 16; ++t) {
            w[t] = LoadBigEndian(data + 4 * t);
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        auto round = [&](int t, uint32_t f, uint32_t k) {
            uint32_t word;
            if (t < 16) {
                word = w[t];
            } else {
                word = Rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
                w[t & 15] = word;
            }
            const uint32_t temp = Rotl(a, 5) + f + e + word + k;
            e = d;
            d = c;
            c = Rotl(b, 30);
            b = a;
            a = temp;
        };
#pragma GCC unroll 20
        for (int t = 0; t < 20; ++t) {
            round(t, (b & c) | (~b & d), 0x5A827999u);
        }
#pragma GCC unroll 20
        for (int t = 20; t < 40; ++t) {
            round(t, b ^ c ^ d, 0x6ED9EBA1u);
        }
#pragma GCC unroll 20
        for (int t = 40; t < 60; ++t) {
            round(t, (b & c) | (b & d) | (c & d), 0x8F1BBCDCu);
        }
#pragma GCC unroll 20
        for (int t = 60; t < 80; ++t) {
            round(t, b ^ c ^ d, 0xCA62C1D6u);
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

#if defined(KALVEX_SHA1_X86)
namespace {

#define KALVEX_SHA_TARGET __attribute__((target("sha,ssse3,sse4.1")))

struct ShaNiState {
    __m128i abcd;
    __m128i e[2];  // E values of the even and odd groups of four rounds
    __m128i msg[4];
};

// Four rounds (group g of 20) and the message schedule work that can be done
// alongside them: msg1 prepares the words of group g + 3, the XOR adds W[t-8]
// for group g + 2, and msg2 finishes group g + 1.
template <int g>
KALVEX_SHA_TARGET inline void ShaNiGroup(ShaNiState& s) {
    __m128i& current = s.msg[g % 4];
    if constexpr (g == 0) {
        s.e[0] = _mm_add_epi32(s.e[0], current);
    } else {
        s.e[g % 2] = _mm_sha1nexte_epu32(s.e[g % 2], current);
    }
    s.e[(g + 1) % 2] = s.abcd;
    if constexpr (g >= 3 && g <= 18) {
        s.msg[(g + 1) % 4] = _mm_sha1msg2_epu32(s.msg[(g + 1) % 4], current);
    }
    s.abcd = _mm_sha1rnds4_epu32(s.abcd, s.e[g % 2], g / 5);
    if constexpr (g >= 1 && g <= 16) {
        s.msg[(g + 3) % 4] = _mm_sha1msg1_epu32(s.msg[(g + 3) % 4], current);
    }
    if constexpr (g >= 2 && g <= 17) {
        s.msg[(g + 2) % 4] = _mm_xor_si128(s.msg[(g + 2) % 4], current);
    }
}

// One group, preceded for the first four by loading its 16 bytes.
template <int g>
KALVEX_SHA_TARGET inline void ShaNiStep(ShaNiState& s, const uint8_t* data, __m128i byteSwap) {
    if constexpr (g < 4) {
        s.msg[g] = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byteSwap);
    }
    ShaNiGroup<g>(s);
}

template <int... g>
KALVEX_SHA_TARGET inline void ShaNiRounds(ShaNiState& s, const uint8_t* data, __m128i byteSwap,
                                          std::integer_sequence<int, g...>) {
    (ShaNiStep<g>(s, data, byteSwap), ...);
}

KALVEX_SHA_TARGET void Sha1ProcessBlocksShaNi(uint32_t state[5], const uint8_t* data,
                                              size_t blocks) {
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    ShaNiState s;
    s.abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abcdSaved = s.abcd;
        const __m128i eSaved = e;
        s.e[0] = e;
        ShaNiRounds(s, data, byteSwap, std::make_integer_sequence<int, 20>{});
        // After group 19 the next E is in e[0]; fold in the saved chaining values.
        e = _mm_sha1nexte_epu32(s.e[0], eSaved);
        s.abcd = _mm_add_epi32(s.abcd, abcdSaved);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(s.abcd, 0x1B));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e, 3));
}

bool CpuHasShaExtensions() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        return false;
    }
    const bool ssse3 = (ecx & (1u << 9)) != 0;
    const bool sse41 = (ecx & (1u << 19)) != 0;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
        return false;
    }
    const bool sha = (ebx & (1u << 29)) != 0;
    return ssse3 && sse41 && sha;
}

}  // namespace
#endif

void Sha1ProcessBlocks(uint32_t state[5], const uint8_t* data, size_t blocks) {
#if defined(KALVEX_SHA1_X86)
    static const bool hasSha = CpuHasShaExtensions();
    if (hasSha) {
        Sha1ProcessBlocksShaNi(state, data, blocks);
        return;
    }
#endif
    Sha1ProcessBlocksPortable(state, data, blocks);
}
