// The bounds of one exchange: timeouts, the answer's size cap, the stop flag,
// and the certificate authority a TLS connection may trust besides the
// system's.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace net {

struct ExchangeLimits {
    int connectTimeoutMs =
        10000;  // the connect (all addresses of the name); the TLS handshake again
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
};

// How often a wait looks at ExchangeLimits::stop.
inline constexpr int kStopPollMs = 50;

}  // namespace net
