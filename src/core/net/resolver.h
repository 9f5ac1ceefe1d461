// Name lookups with a bound. getaddrinfo cannot be stopped and may take as
// long as the system's resolver pleases, so the lookup runs on a thread of
// its own, detached, that shares only a small result slot with the caller.
// The caller waits for that slot at most until the lookup deadline and polls
// the stop flag meanwhile; a lookup that answers later finds nobody waiting
// and frees its own result. So no exchange ever waits on a name lookup
// longer than its limits say.
#pragma once

#include "core/net/exchange_limits.h"

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

namespace net {

// The system's lookup: getaddrinfo for a stream socket to `host` at `port`,
// every family, asked again without AI_ADDRCONFIG when that hid the name (a
// host with loopback only). Blocks for as long as the system's resolver
// takes. Empty when the name is not found.
std::vector<ResolvedAddress> SystemResolve(const std::string& host, uint16_t port);

// What a bounded lookup gives: the addresses, or why there are none.
struct Resolution {
    std::vector<ResolvedAddress> addresses;
    // Empty when addresses were found; otherwise "host name not found",
    // "name lookup timed out", "stopped" or "name lookup failed" (no thread).
    std::string failureReason;
};

// Resolves `host` with limits.resolve (the system's lookup when empty).
// An address literal is read at once without any lookup. Otherwise the
// lookup runs on its own detached thread and this waits at most
// limits.connectTimeoutMs for it, looking at the stop flag every kStopPollMs;
// a lookup still running then is abandoned (its result is dropped).
Resolution ResolveWithin(const std::string& host, uint16_t port, const ExchangeLimits& limits);

}  // namespace net
