/*
 * Builds the request and the answer check of one WebSocket connection, both bound to the same
 * fresh key.
 */
#include "core/stream/websocket_form.h"

#include <string>

#include "core/stream/websocket_handshake.h"

namespace stream {

StreamFormParts WebSocketForm(const StreamTarget& target) {
    StreamFormParts parts;
    parts.form = StreamForm::kWebSocket;
    const std::string key = MakeWebSocketKey();
    std::string head = StreamRequestHead(
        target, "/api/v1/streaming?stream=list&list=" + QueryEncode(target.listId));
    if (!head.empty()) {
        parts.request = std::move(head) + WebSocketUpgradeLines(key) + "\r\n";
    }
    // The lambda holds its own copy of the key, because it runs after this function has returned.
    parts.checkHead = [key](const AnswerHead& answer) { return CheckUpgradeAnswer(answer, key); };
    return parts;
}

}  // namespace stream
