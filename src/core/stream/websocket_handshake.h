// The opening handshake of the list stream's WebSocket form (RFC 6455,
// section 4): the lines that ask for the upgrade and the check of the
// server's answer.
#pragma once

#include <string>
#include <string_view>

#include "core/stream/stream_form.h"

namespace stream {

// The GUID a server appends to the client's key before hashing it.
inline constexpr std::string_view kWebSocketGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// A fresh Sec-WebSocket-Key: 16 bytes of the calling thread's generator in
// base64 (24 characters).
std::string MakeWebSocketKey();

// The Sec-WebSocket-Accept value for a key: base64(SHA-1(key + GUID)).
std::string WebSocketAcceptFor(std::string_view key);

// The header lines that turn a GET into an upgrade: Upgrade: websocket,
// Connection: Upgrade, Sec-WebSocket-Key and Sec-WebSocket-Version: 13,
// each ending in CR LF (the empty line that ends the head is not included).
std::string WebSocketUpgradeLines(std::string_view key);

// Checks the answer to an upgrade asked for with `key`. Accepted (with a
// WebSocketReader) only for status 101 with Upgrade: websocket, Connection
// naming Upgrade, Sec-WebSocket-Accept for the key (compared exactly), no
// extension, and no subprotocol but the one offered (`offeredProtocol`,
// empty when none was; a server may also answer without naming it).
// Header names and the
// Upgrade and Connection values are compared without regard to case. Any
// other status is refused as RefusalFor says (401, 403, 404 for good); a 101
// that fails a check is refused for now.
HeadCheck CheckUpgradeAnswer(const AnswerHead& head, std::string_view key,
                             std::string_view offeredProtocol = {});

}  // namespace stream
