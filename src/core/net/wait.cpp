/*
 * Cuts a wait into poll slices against one absolute deadline, looking at the stop flag and the
 * clock again before each slice.
 */
#include "core/net/wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace net {

bool StopRequested(const ExchangeLimits& limits) {
    return limits.stop != nullptr && limits.stop->load(std::memory_order_relaxed);
}

SteadyClock::time_point DeadlineAfter(int ms) {
    return SteadyClock::now() + std::chrono::milliseconds(std::max(ms, 0));
}

WaitResult WaitFor(int fd, short events, SteadyClock::time_point deadline,
                   const ExchangeLimits& limits) {
    for (;;) {
        if (StopRequested(limits)) {
            return WaitResult::kStopped;
        }
        const auto now = SteadyClock::now();
        if (now >= deadline) {
            return WaitResult::kTimedOut;
        }
        // The cast rounds down, so with 0.4 ms left it gives 0 and poll would return at once,
        // spinning until the deadline; the added 1 makes it sleep.
        auto sliceMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        if (limits.stop != nullptr) {
            sliceMs = std::min<long long>(sliceMs, kStopPollMs);
        }
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, static_cast<int>(std::min<long long>(sliceMs, 1 << 30)));
        if (ready > 0) {
            return WaitResult::kReady;
        }
        // A signal that interrupts poll starts another round, and the time left is taken from the
        // deadline again, so signals do not lengthen the wait.
        if (ready < 0 && errno != EINTR) {
            return WaitResult::kFailed;
        }
    }
}

}  // namespace net
