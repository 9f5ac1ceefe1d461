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
// With `target.tokenAsProtocol` the token goes as the one subprotocol
// offered (Sec-WebSocket-Protocol), not as an Authorization header, and the
// form is kWebSocketTokenAsProtocol; a token that is not a single HTTP token
// (RFC 9110 tchar) gives no request.
StreamFormParts WebSocketForm(const StreamTarget& target);

}  // namespace stream
