#include "core/oauth/nonce.h"

#include <sys/random.h>

#include <cerrno>
#include <ctime>

namespace {

// The calling thread's generator state; a thread that never seeds starts
// from seed 1, as the C library's rand() does.
thread_local uint32_t tNonceState = 1;

// Characters 1-4 of the nonce from one timestamp digit: r = code mod 10,
// first character by r odd / even, second by r mod 4 not 0 / 0.
char OddEven(char digit, char odd, char even) {
    return (static_cast<unsigned char>(digit) % 10) % 2 != 0 ? odd : even;
}
char NotMultipleOfFour(char digit, char yes, char no) {
    return (static_cast<unsigned char>(digit) % 10) % 4 != 0 ? yes : no;
}

}  // namespace

std::string TimestampText(int64_t unixSeconds) {
    const auto low =
        static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(unixSeconds)));
    return std::to_string(low);
}

int NextNonceRandom() {
    // The classic rand() recurrence: 31-bit state steps, 15-bit results.
    tNonceState = tNonceState * 1103515245u + 12345u;
    return static_cast<int>((tNonceState >> 16) & 0x7FFF);
}

void SeedNonceGenerator(uint32_t seed) {
    tNonceState = seed;
}

void SeedNonceGeneratorFromRandomSource() {
    uint32_t seed = 0;
    ssize_t got = -1;
    do {
        got = getrandom(&seed, sizeof seed, 0);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof seed)) {
        // No random source: mix the clock with the thread's own address so
        // threads started together still differ.
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        seed = static_cast<uint32_t>(now.tv_nsec) ^ static_cast<uint32_t>(now.tv_sec) ^
               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&tNonceState));
    }
    SeedNonceGenerator(seed);
}

std::string MakeNonce(std::string_view timestamp) {
    return MakeNonce(timestamp, NextNonceRandom());
}

std::string MakeNonce(std::string_view timestamp, int random) {
    // t0..t9: the first ten characters, a short timestamp padded with "0" on
    // the left.
    char t[10];
    const size_t used = timestamp.size() < 10 ? timestamp.size() : 10;
    const size_t pad = 10 - used;
    for (size_t i = 0; i < pad; ++i) {
        t[i] = '0';
    }
    for (size_t i = 0; i < used; ++i) {
        t[pad + i] = timestamp[i];
    }

    std::string nonce(16, '\0');
    nonce[0] = OddEven(t[9], 'A', 'z');
    nonce[1] = NotMultipleOfFour(t[9], 'b', 'Y');
    nonce[2] = OddEven(t[8], 'D', 'w');
    nonce[3] = NotMultipleOfFour(t[8], 'e', 'V');
    for (int i = 0; i < 10; ++i) {
        nonce[4 + i] = static_cast<char>(t[i] + 22);
    }
    const int c = random;
    if (c % 2 != 0) {
        nonce[14] = static_cast<char>('f' + (c & 15));
        nonce[15] = static_cast<char>('f' + ((c >> 4) & 15));
    } else {
        nonce[14] = static_cast<char>('0' + (c & 3));
        nonce[15] = static_cast<char>('S' + ((c >> 3) & 3));
    }
    return nonce;
}
