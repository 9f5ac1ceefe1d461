/*
 * Turns a host name and port into a list of socket addresses, with a bound on how long the caller
 * waits. ResolveWithin tries the host as an address literal first, then hands the name to a
 * detached thread that runs limits.resolve or SystemResolve. The thread leaves its answer in a
 * shared LookupSlot, and the caller wakes for that answer, for the stop flag or at the deadline.
 * LookUp and AddressesOf do the getaddrinfo work and copy its list into values that outlive it.
 */
#include "core/net/resolver.h"

#include "core/net/wait.h"

#include <netdb.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace net {

namespace {

std::vector<ResolvedAddress> AddressesOf(const addrinfo* found) {
    std::vector<ResolvedAddress> addresses;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        // The copy below goes into a sockaddr_storage, so a longer entry would overrun it and is
        // skipped along with entries that carry no address.
        if (entry->ai_addr == nullptr || entry->ai_addrlen > sizeof(sockaddr_storage)) {
            continue;
        }
        ResolvedAddress address;
        address.family = entry->ai_family;
        address.socketType = entry->ai_socktype;
        address.protocol = entry->ai_protocol;
        std::memcpy(&address.address, entry->ai_addr, entry->ai_addrlen);
        address.length = entry->ai_addrlen;
        addresses.push_back(address);
    }
    return addresses;
}

std::vector<ResolvedAddress> LookUp(const std::string& host, uint16_t port, int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo would list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | flags;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    // Every getaddrinfo error becomes an empty list, so callers cannot tell an unknown name from a
    // resolver failure.
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) {
        return {};
    }
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, &freeaddrinfo);
    return AddressesOf(found);
}

// The one place a lookup's thread and its caller meet. Shared by both, so
// whichever leaves last frees it; the caller may have given up long before.
struct LookupSlot {
    std::mutex mutex;
    std::condition_variable answered;
    // Kept apart from addresses because an empty list is also a valid answer. Both are guarded by
    // mutex.
    bool done = false;
    std::vector<ResolvedAddress> addresses;
};

}  // namespace

std::vector<ResolvedAddress> SystemResolve(const std::string& host, uint16_t port) {
    std::vector<ResolvedAddress> addresses = LookUp(host, port, AI_ADDRCONFIG);
    if (addresses.empty()) {
        // AI_ADDRCONFIG hides loopback-only families on hosts without other
        // interfaces; ask once more without it.
        addresses = LookUp(host, port, 0);
    }
    return addresses;
}

Resolution ResolveWithin(const std::string& host, uint16_t port, const ExchangeLimits& limits) {
    Resolution resolution;
    // An address literal needs no lookup and never blocks.
    resolution.addresses = LookUp(host, port, AI_NUMERICHOST);
    if (!resolution.addresses.empty()) {
        return resolution;
    }
    if (StopRequested(limits)) {
        resolution.failureReason = "stopped";
        return resolution;
    }
    auto slot = std::make_shared<LookupSlot>();
    Resolver resolve = limits.resolve ? limits.resolve : Resolver(SystemResolve);
    try {
        // Everything is captured by value, since the caller's host and limits may be gone before
        // the lookup returns.
        std::thread([slot, resolve = std::move(resolve), host, port] {
            std::vector<ResolvedAddress> addresses = resolve(host, port);
            // Locked only after the lookup, so a slow resolver never keeps the caller from
            // reacquiring the mutex between its waits.
            const std::lock_guard lock(slot->mutex);
            slot->addresses = std::move(addresses);
            slot->done = true;
            slot->answered.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        resolution.failureReason = "name lookup failed";
        return resolution;
    }
    const auto deadline = DeadlineAfter(limits.connectTimeoutMs);
    std::unique_lock lock(slot->mutex);
    for (;;) {
        const auto now = SteadyClock::now();
        // Sleeps to the next poll or the deadline, whichever is nearer: with 250 ms left and a
        // poll of 100 ms, the waits are about 100, 100 and 50 ms.
        const auto wake = std::min(deadline, now + std::chrono::milliseconds(kStopPollMs));
        // The predicate catches an answer that came before the wait began, and an answer wins over
        // a stop or timeout seen in the same round.
        if (slot->answered.wait_until(lock, wake, [&slot] { return slot->done; })) {
            resolution.addresses = std::move(slot->addresses);
            if (resolution.addresses.empty()) {
                resolution.failureReason = "host name not found";
            }
            return resolution;
        }
        if (StopRequested(limits)) {
            resolution.failureReason = "stopped";
            return resolution;
        }
        if (SteadyClock::now() >= deadline) {
            resolution.failureReason = "name lookup timed out";
            return resolution;
        }
    }
}

}  // namespace net
