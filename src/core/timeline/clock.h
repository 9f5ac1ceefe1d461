// Time sources of the playback logic. Production code uses the system
// clock; tests inject a clock they move by hand.
#pragma once

#include <cstdint>

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds of a monotonic clock, as unsigned 32 bits (wraps after
    // about 49.7 days; compare with the wrap-safe helpers of schedule.h).
    virtual uint32_t Tick() const = 0;
    // Seconds since 1970-01-01 00:00 UTC.
    virtual int64_t UnixSeconds() const = 0;
};

// The real clock: CLOCK_MONOTONIC and CLOCK_REALTIME.
const Clock& SystemClock();
