// The bounds of one exchange: timeouts, the answer's size cap, the stop flag,
// the certificate authority a TLS connection may trust besides the system's,
// and the name lookup to use.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace net {

// One address a name resolves to, as socket() and connect() take it.
struct ResolvedAddress {
    int family = 0;
    int socketType = 0;
    int protocol = 0;
    sockaddr_storage address{};
    socklen_t length = 0;
};

// Looks up a host name (never an address literal: those are read without a
// lookup) for a stream connection to `port`; empty when the name is not
// found. May block for any time: the exchange bounds it (see resolver.h).
// Called on a thread of its own, so it must be safe to call on several
// threads at once and must own whatever it uses.
using Resolver =
    std::function<std::vector<ResolvedAddress>(const std::string& host, uint16_t port)>;

struct ExchangeLimits {
    // The name lookup; then the connect (all addresses of the name); then
    // the TLS handshake: each bounded by this on its own.
    int connectTimeoutMs = 10000;
    int receiveTimeoutMs = 30000;              // each single wait for data (and for send room)
    int answerDeadlineMs = 60000;              // the whole answer, from the request sent
    size_t maxAnswerBytes = size_t{64} << 20;  // more than this ends as a receive error
    // When set (true), any wait ends promptly as a failure. Polled every
    // kStopPollMs, so it never needs waking up.
    const std::atomic<bool>* stop = nullptr;
    // A PEM file of certificate authorities that a TLS server's certificate
    // may also chain to (the system's trusted store always counts). Empty:
    // the system's store only.
    std::string caFile;
    // The name lookup; empty: the system's (getaddrinfo). Tests put a lookup
    // here that answers late or never.
    Resolver resolve;
};

// How often a wait looks at ExchangeLimits::stop.
inline constexpr int kStopPollMs = 50;

}  // namespace net
