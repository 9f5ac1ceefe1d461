// Bounded waits on a socket: until it is ready, a deadline passes or the
// caller's stop flag is set. Every network wait of the exchange goes through
// here, so every wait has a bound.
#pragma once

#include "core/net/exchange_limits.h"

#include <chrono>

namespace net {

using SteadyClock = std::chrono::steady_clock;

enum class WaitResult { kReady, kTimedOut, kStopped, kFailed };

bool StopRequested(const ExchangeLimits& limits);

// Now plus `ms` (a negative count counts as 0).
SteadyClock::time_point DeadlineAfter(int ms);

// Waits until fd reports one of `events` (poll events), the deadline passes
// or the stop flag is set; the flag is looked at every kStopPollMs. Errors
// and hang-ups count as ready: the next read or write reports them.
WaitResult WaitFor(int fd, short events, SteadyClock::time_point deadline,
                   const ExchangeLimits& limits);

}  // namespace net
