// The parts of a list stream that do not depend on the form that carries it
// (server-sent events or a WebSocket): the events it delivers, the bound on
// one event, and the reader that turns the stream's bytes into events. A
// reader takes the bytes as they arrive, cut anywhere, and keeps at most one
// unfinished event (bounded by kMaxEventBytes) between calls.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <string_view>
#include <vector>

namespace stream {

// The forms a Mastodon-compatible server offers a list stream in.
enum class StreamForm {
    kServerSentEvents,  // GET /api/v1/streaming/list?list=ID, text/event-stream
    kWebSocket,         // GET /api/v1/streaming?stream=list&list=ID, upgraded
    // The same WebSocket with the token as its subprotocol
    // (Sec-WebSocket-Protocol) instead of an Authorization header: servers
    // that read a browser's stream token only there refuse the header.
    kWebSocketTokenAsProtocol,
};

// One event of the stream, as the server named it.
struct StreamMessage {
    std::string event;    // "update", "delete", "status.update", or any other name
    std::string payload;  // a status as JSON text, or a status id for "delete"
    // The stream the event belongs to, where the form names it (a WebSocket
    // envelope's "stream": e.g. {"list", "42"}); empty where it does not.
    std::vector<std::string> stream = {};

    bool operator==(const StreamMessage&) const = default;
};

// The most one event (its payload, or one WebSocket message) may take; a
// larger one is a fault that drops the stream.
inline constexpr std::size_t kMaxEventBytes = std::size_t{1} << 20;

// What one Feed gave.
struct FeedResult {
    std::vector<StreamMessage> messages;  // the events completed by these bytes, in order
    std::string reply;                    // bytes to write back now (WebSocket pong or close)
    bool closed = false;                  // the server ended the stream in order
    std::optional<std::string> fault;     // a protocol fault or an oversized event: drop it
};

class StreamReader {
  public:
    virtual ~StreamReader() = default;
    // The next bytes after the answer's header block. After a fault or a
    // close, further bytes are ignored.
    virtual FeedResult Feed(std::string_view bytes) = 0;
};

}  // namespace stream
