#include "core/stream/websocket_random.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <random>

namespace stream {

namespace {

// getrandom of a few bytes returns at once once the pool is ready; a signal
// may cut it short, so it is tried a bounded number of times.
constexpr int kSeedAttempts = 4;

std::mt19937_64 SeededGenerator() {
    std::array<uint32_t, 8> seed{};
    ssize_t got = -1;
    for (int attempt = 0; attempt < kSeedAttempts; ++attempt) {
        got = getrandom(seed.data(), sizeof seed, 0);
        if (got >= 0 || errno != EINTR) {
            break;
        }
    }
    if (got != static_cast<ssize_t>(sizeof seed)) {
        // No random source: the clock and this thread's stack address, so
        // that threads started together still differ.
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        seed[0] ^= static_cast<uint32_t>(now.tv_nsec);
        seed[1] ^= static_cast<uint32_t>(now.tv_sec);
        seed[2] ^= static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&now));
    }
    std::seed_seq sequence(seed.begin(), seed.end());
    return std::mt19937_64(sequence);
}

}  // namespace

void FillRandomBytes(uint8_t* bytes, size_t count) {
    thread_local std::mt19937_64 generator = SeededGenerator();
    for (size_t i = 0; i < count; i += 8) {
        uint64_t word = generator();
        for (size_t j = i; j < count && j < i + 8; ++j) {
            bytes[j] = static_cast<uint8_t>(word);
            word >>= 8;
        }
    }
}

}  // namespace stream
