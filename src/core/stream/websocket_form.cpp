#include "core/stream/websocket_form.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/stream/websocket_handshake.h"

namespace stream {
namespace {

// RFC 9110's token characters: what a subprotocol name may hold.
bool IsHttpToken(std::string_view text) {
    constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               kMarks.find(c) != std::string_view::npos;
    });
}

}  // namespace

StreamFormParts WebSocketForm(const StreamTarget& target) {
    StreamFormParts parts;
    parts.form =
        target.tokenAsProtocol ? StreamForm::kWebSocketTokenAsProtocol : StreamForm::kWebSocket;
    const std::string key = MakeWebSocketKey();
    std::string head = StreamRequestHead(
        target, "/api/v1/streaming?stream=list&list=" + QueryEncode(target.listId));
    const std::string protocol = target.tokenAsProtocol ? target.bearerToken : std::string();
    if (!head.empty() && (!target.tokenAsProtocol || IsHttpToken(protocol))) {
        parts.request = std::move(head) + WebSocketUpgradeLines(key);
        if (!protocol.empty()) {
            parts.request += "Sec-WebSocket-Protocol: " + protocol + "\r\n";
        }
        parts.request += "\r\n";
    }
    parts.checkHead = [key, protocol](const AnswerHead& answer) {
        return CheckUpgradeAnswer(answer, key, protocol);
    };
    return parts;
}

}  // namespace stream
