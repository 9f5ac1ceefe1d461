// The byte stream under an exchange: a plain socket or a TLS session. Both are
// non-blocking; a read or write that cannot go on says what it waits for, and
// the caller waits (bounded) on Fd() with WaitFor and asks again. ReceiveAnswer
// and SendAll are written against this interface only.
#pragma once

#include "core/net/exchange_limits.h"
#include "core/net/wait.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace net {

enum class IoStatus {
    kDone,       // `bytes` were read or written (at least one)
    kClosed,     // the peer ended the stream (a read only)
    kWantRead,   // nothing can move until the socket is readable
    kWantWrite,  // nothing can move until the socket is writable
    kFailed,     // the stream is broken; Failure() says why
    // Only from the waiting helpers below:
    kTimedOut,  // the deadline passed first
    kStopped,   // the stop flag was set
};

struct IoResult {
    IoStatus status = IoStatus::kFailed;
    size_t bytes = 0;
};

// Why a stream could not be opened or broke, in a few words a person can read
// ("connection reset", "TLS: 証明書を検証できませんでした (...)"). `inTls` is set
// by the TLS layer for its own failures (certificate, handshake, a broken
// session): those name a problem the user can act on. A stop is never one.
struct StreamFailure {
    std::string reason;
    bool inTls = false;
};

class Transport {
  public:
    virtual ~Transport() = default;

    virtual bool Valid() const = 0;
    virtual int Fd() const = 0;
    virtual IoResult Read(char* into, size_t room) = 0;
    virtual IoResult Write(std::string_view bytes) = 0;
    virtual void Close() = 0;
    // Why the last read or write failed; an empty reason when none did.
    virtual StreamFailure Failure() const = 0;
};

// One read of at least one byte, waiting (as the transport asks) no later than
// `deadline`: kDone, kClosed, kFailed, kTimedOut or kStopped.
IoResult ReadWaiting(Transport& transport, char* into, size_t room,
                     SteadyClock::time_point deadline, const ExchangeLimits& limits);

// Writes all bytes; each wait for room is bounded by receiveTimeoutMs. False
// when the transport fails, a wait times out, or the stop flag is set.
bool SendAll(Transport& transport, std::string_view bytes, const ExchangeLimits& limits = {});

}  // namespace net
