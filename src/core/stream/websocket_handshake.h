// The opening handshake of the list stream's WebSocket form (RFC 6455,
// section 4): the upgrade request and the check of the server's answer.
#pragma once

#include <string>
#include <string_view>

namespace stream {

// The GUID a server appends to the client's key before hashing it.
inline constexpr std::string_view kWebSocketGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// A fresh Sec-WebSocket-Key: 16 bytes of the calling thread's generator in
// base64 (24 characters).
std::string MakeWebSocketKey();

// The Sec-WebSocket-Accept value for a key: base64(SHA-1(key + GUID)).
std::string WebSocketAcceptFor(std::string_view key);

// GET `target` ("/api/v1/streaming?stream=list&list=ID", already escaped)
// with Host, Upgrade: websocket, Connection: Upgrade, Sec-WebSocket-Key,
// Sec-WebSocket-Version: 13 and the bearer token (none when empty).
std::string WebSocketUpgradeRequest(std::string_view apiHost, std::string_view target,
                                    std::string_view accessToken, std::string_view key);

enum class UpgradeVerdict {
    kUpgraded,        // 101 with the right accept value: frames follow
    kRefusedForGood,  // 401, 403 or 404: asking again will not help
    kRefused,         // any other answer, or a 101 that fails a check
};

struct UpgradeCheck {
    UpgradeVerdict verdict = UpgradeVerdict::kRefused;
    int status = 0;      // the answer's status code; 0 when the status line is unreadable
    std::string reason;  // why it was refused, in a few words; empty when upgraded
};

// Checks the answer's header block (status line, header lines, the empty
// line; the bytes after it are not looked at) against the key sent: a 101
// must carry Upgrade: websocket, Connection naming Upgrade, and
// Sec-WebSocket-Accept for the key, and no extension or subprotocol (none
// was offered). Header names and the Upgrade and Connection values are
// compared without regard to case; the accept value exactly.
UpgradeCheck CheckUpgradeAnswer(std::string_view head, std::string_view key);

}  // namespace stream
