/*
 * Reads the two POSIX clocks through one stateless object that is built on first use and shared by
 * reference.
 */
#include "core/timeline/clock.h"

#include <ctime>

namespace {

class PosixClock final : public Clock {
public:
    uint32_t Tick() const override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u +
                            static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
        // The cast keeps the low 32 bits, so 4294967295 is followed by 0.
        return static_cast<uint32_t>(ms);
    }
    int64_t UnixSeconds() const override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return static_cast<int64_t>(ts.tv_sec);
    }
};

}  // namespace

const Clock& SystemClock() {
    static const PosixClock clock;
    return clock;
}
