#include "core/net/transport.h"

#include <poll.h>

namespace net {
namespace {

// Waits for what the transport asked for; kDone when it may be asked again.
IoStatus WaitAsAsked(const Transport& transport, IoStatus asked, SteadyClock::time_point deadline,
                     const ExchangeLimits& limits) {
    const short events = asked == IoStatus::kWantWrite ? POLLOUT : POLLIN;
    switch (WaitFor(transport.Fd(), events, deadline, limits)) {
        case WaitResult::kReady:
            return IoStatus::kDone;
        case WaitResult::kTimedOut:
            return IoStatus::kTimedOut;
        case WaitResult::kStopped:
            return IoStatus::kStopped;
        case WaitResult::kFailed:
            break;
    }
    return IoStatus::kFailed;
}

}  // namespace

IoResult ReadWaiting(Transport& transport, char* into, size_t room,
                     SteadyClock::time_point deadline, const ExchangeLimits& limits) {
    for (;;) {
        if (StopRequested(limits)) {
            return {IoStatus::kStopped, 0};
        }
        // Read first and wait only when nothing is there: one call per read
        // while data streams in (and a TLS session may hold decrypted bytes
        // that no poll would announce).
        const IoResult result = transport.Read(into, room);
        if (result.status != IoStatus::kWantRead && result.status != IoStatus::kWantWrite) {
            return result;
        }
        const IoStatus waited = WaitAsAsked(transport, result.status, deadline, limits);
        if (waited != IoStatus::kDone) {
            return {waited, 0};
        }
    }
}

bool SendAll(Transport& transport, std::string_view bytes, const ExchangeLimits& limits) {
    if (!transport.Valid()) {
        return false;
    }
    while (!bytes.empty()) {
        if (StopRequested(limits)) {
            return false;
        }
        const IoResult result = transport.Write(bytes);
        if (result.status == IoStatus::kDone) {
            bytes.remove_prefix(result.bytes);
            continue;
        }
        if ((result.status != IoStatus::kWantRead && result.status != IoStatus::kWantWrite) ||
            WaitAsAsked(transport, result.status, DeadlineAfter(limits.receiveTimeoutMs), limits) !=
                IoStatus::kDone) {
            return false;
        }
    }
    return true;
}

}  // namespace net
