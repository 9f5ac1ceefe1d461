// What a worker run needs besides the view: the time source, the stop flag
// that ends its waits, the limits of its network exchanges, and the queue
// through which it reaches the UI thread.
#pragma once

#include "core/net/http.h"

#include <atomic>
#include <string>
#include <utility>

class Clock;
class UiQueue;

struct RunEnvironment {
    const Clock& clock;
    // Set when the run must end at once (list restart, exit): every network
    // wait and message box wait ends, and the run changes nothing more.
    const std::atomic<bool>& stop;
    net::ExchangeLimits limits;
    // Everything that touches a widget (timer, mode text, status bar,
    // message boxes, repaints) goes through here.
    UiQueue& ui;

    bool Stopped() const { return stop.load(); }
};

// Exchange limits that end every wait when `stop` is set.
inline net::ExchangeLimits LimitsWithStop(const std::atomic<bool>& stop, std::string caFile) {
    net::ExchangeLimits limits;
    limits.caFile = std::move(caFile);
    limits.stop = &stop;
    return limits;
}
