// A clock the benchmarks move by hand, so that a played list's fetches come
// due when the benchmark says, not by the wall clock. Read from any thread.
#pragma once

#include "core/timeline/clock.h"

#include <atomic>
#include <cstdint>

class StepClock final : public Clock {
  public:
    uint32_t Tick() const override { return m_tick.load(); }
    int64_t UnixSeconds() const override { return m_unixMs.load() / 1000; }
    void Advance(uint32_t ms) {
        m_tick += ms;
        m_unixMs += ms;
    }
    void SetUnixSeconds(int64_t seconds) { m_unixMs = seconds * 1000; }

  private:
    std::atomic<uint32_t> m_tick{0xFFFFF000u};  // a few seconds before the tick count wraps
    std::atomic<int64_t> m_unixMs{0};
};
