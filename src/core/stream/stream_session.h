// One connection of the list stream, run on a worker from connect to end:
// connect to the streaming host (TLS for an "https://" address), write the
// form's request, read the answer's head (bounded), let the form check it,
// then read the body as it arrives, feeding the form's reader, writing back
// any reply it asks for, and handing each event to a callback at once.
//
// Every wait is bounded: the connect and TLS handshake by
// limits.connectTimeoutMs, the head by limits.receiveTimeoutMs and
// limits.answerDeadlineMs, each write by limits.receiveTimeoutMs, and the
// open stream by the silence bound (no byte for silenceMs: dropped; servers
// send heartbeats well within it). The stop flag (limits.stop) ends any wait
// within net::kStopPollMs. The session owns and closes its connection.
#pragma once

#include "core/net/exchange_limits.h"
#include "core/stream/stream_form.h"
#include "core/stream/stream_reader.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace stream {

inline constexpr int kDefaultSilenceMs = 45000;
// The most the answer's head (status line and header lines) may take.
inline constexpr std::size_t kMaxHeadBytes = 16 * 1024;

struct StreamSessionInput {
    std::string address;  // the streaming host, as StreamTarget::address
    net::ExchangeLimits limits;
    int silenceMs = kDefaultSilenceMs;  // no byte for this long: the stream is dropped
};

// Why a session ended.
enum class SessionEnd {
    kStopped,         // the stop flag was set
    kDropped,         // the connection failed, broke, closed or fell silent: reconnect
    kRefused,         // the server refused the stream for now: reconnect later
    kRefusedForGood,  // 401, 403, 404: poll for the rest of the run
    kFaulty,          // a protocol fault or an oversized event: drop it and reconnect
    kInsecure,        // the address would carry the token in the clear: never asked for
};

struct SessionResult {
    SessionEnd end = SessionEnd::kDropped;
    std::string reason;   // a few words a person can read; never a token
    bool opened = false;  // the form accepted the answer's head
    // From the head accepted to the end; zero when it never opened. The
    // reconnect policy resets its wait after a stream that stayed open.
    std::chrono::milliseconds openFor{0};
    std::size_t messages = 0;                         // events handed to the callback
    int refusedStatus = 0;  // the status code of an answer that refused the stream
    // The address could not be connected to: its name, TCP or TLS failed
    // (`reason` says how), so no request was sent.
    bool unreachable = false;
    StreamForm form = StreamForm::kServerSentEvents;  // the form this connection used
    // The streaming host this connection went to (StreamSessionInput::
    // address); empty when it never got as far as one.
    std::string address{};
};

// Called on the worker for each event, in stream order, as soon as it is read.
using MessageSink = std::function<void(StreamMessage message)>;

// Runs one connection with `form` (ServerSentEventsForm, or the WebSocket
// form) until it ends; see SessionEnd.
SessionResult RunStreamSession(const StreamSessionInput& input, StreamFormParts form,
                               const MessageSink& onMessage);

}  // namespace stream
