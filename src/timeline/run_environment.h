// What a worker run needs besides the view: the time source, the stop flag
// that ends its waits, and the limits of its network exchanges.
#pragma once

#include "core/net/http.h"

#include <atomic>

class Clock;

struct RunEnvironment {
    const Clock& clock;
    // Set when the run must end at once (list restart, exit): every network
    // wait and message box wait ends, and the run changes nothing more.
    const std::atomic<bool>& stop;
    net::ExchangeLimits limits;

    bool Stopped() const { return stop.load(); }
};

// Exchange limits that end every wait when `stop` is set.
inline net::ExchangeLimits LimitsWithStop(const std::atomic<bool>& stop) {
    net::ExchangeLimits limits;
    limits.stop = &stop;
    return limits;
}
