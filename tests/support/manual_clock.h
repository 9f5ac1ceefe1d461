// A clock that tests move by hand. Tick and Unix time advance together; both
// may be read from any thread.
#pragma once

#include "core/timeline/clock.h"

#include <atomic>
#include <cstdint>

class ManualClock final : public Clock {
  public:
    // Starts at `tick` (ms) and `unixSeconds`.
    ManualClock(uint32_t tick, int64_t unixSeconds) : m_tick(tick), m_unixMs(unixSeconds * 1000) {}

    uint32_t Tick() const override { return m_tick.load(); }
    int64_t UnixSeconds() const override { return m_unixMs.load() / 1000; }

    void Advance(uint32_t ms) {
        m_tick += ms;
        m_unixMs += ms;
    }

  private:
    std::atomic<uint32_t> m_tick;
    std::atomic<int64_t> m_unixMs;
};
