// The WebSocket form of the list stream, as a session (stream_session.h)
// runs it.
#pragma once

#include "core/stream/stream_form.h"

namespace stream {

// "GET /api/v1/streaming?stream=list&list=ID" with the bearer token and the
// upgrade lines under a fresh key. The check accepts a 101 that proves the
// key (websocket_handshake.h) and gives a WebSocketReader, which answers the
// server's pings and close through the session's replies; 401, 403 and 404
// are refused for good, every other answer for now.
StreamFormParts WebSocketForm(const StreamTarget& target);

}  // namespace stream
