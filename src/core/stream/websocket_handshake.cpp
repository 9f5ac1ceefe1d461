/*
 * Makes the client's half of the WebSocket opening handshake and judges the server's answer to it.
 * The same key has to go into the upgrade lines and later into CheckUpgradeAnswer, because a 101
 * is accepted only when it carries the hash of that key. Nothing here remembers the key, so the
 * caller holds it, and any subprotocol offered, until the answer's head has arrived. A refusal
 * comes back as a verdict with a reason, an acceptance with a new reader for the frames that
 * follow.
 */
#include "core/stream/websocket_handshake.h"

#include <array>
#include <cstdint>
#include <memory>

#include "core/oauth/base64.h"
#include "core/oauth/sha1.h"
#include "core/stream/websocket_random.h"
#include "core/stream/websocket_reader.h"
#include "core/text/ascii.h"

namespace stream {

namespace {

constexpr size_t kKeyBytes = 16;
constexpr int kSwitchingProtocols = 101;

// Whether a comma-separated list of tokens holds `token` (case not significant).
bool ListHoldsToken(std::string_view list, std::string_view token) {
    while (!list.empty()) {
        const size_t comma = list.find(',');
        if (EqualsIgnoringAsciiCase(TrimSpacesAndTabs(list.substr(0, comma)), token)) {
            return true;
        }
        // "keep-alive, Upgrade" is compared as "keep-alive", then as " Upgrade" with its blank
        // trimmed. Without a further comma the list becomes empty, which ends the loop.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return false;
}

HeadCheck Refused(HeadVerdict verdict, std::string reason) {
    HeadCheck check;
    check.verdict = verdict;
    check.reason = std::move(reason);
    return check;
}

}  // namespace

std::string MakeWebSocketKey() {
    std::array<uint8_t, kKeyBytes> bytes{};
    FillRandomBytes(bytes.data(), bytes.size());
    return Base64Encode(bytes.data(), bytes.size());
}

std::string WebSocketAcceptFor(std::string_view key) {
    std::string text(key);
    text += kWebSocketGuid;
    SHA1Sum sha1;
    // The key is hashed as its base64 text, not as the 16 bytes behind it.
    sha1.Input(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    uint8_t digest[kSha1DigestSize];
    sha1.Result(digest);
    return Base64Encode(digest, sizeof digest);
}

std::string WebSocketUpgradeLines(std::string_view key) {
    std::string lines = "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ";
    lines += key;
    lines += "\r\nSec-WebSocket-Version: 13\r\n";
    return lines;
}

HeadCheck CheckUpgradeAnswer(const AnswerHead& head, std::string_view key,
                             std::string_view offeredProtocol) {
    const int code = StatusCodeOf(head.statusLine);
    if (code == 0) {
        return Refused(HeadVerdict::kRefused, "not an HTTP answer");
    }
    if (code != kSwitchingProtocols) {
        return Refused(RefusalFor(code), "HTTP " + std::to_string(code));
    }
    const auto upgrade = HeaderValue(head, "Upgrade");
    const auto connection = HeaderValue(head, "Connection");
    if (!upgrade || !EqualsIgnoringAsciiCase(*upgrade, "websocket") || !connection ||
        !ListHoldsToken(*connection, "upgrade")) {
        return Refused(HeadVerdict::kRefused, "not upgraded to a WebSocket");
    }
    const auto accept = HeaderValue(head, "Sec-WebSocket-Accept");
    if (!accept || *accept != WebSocketAcceptFor(key)) {
        return Refused(HeadVerdict::kRefused, "wrong Sec-WebSocket-Accept");
    }
    const auto protocol = HeaderValue(head, "Sec-WebSocket-Protocol");
    // The empty offer is tested by itself: a subprotocol header with an empty value would
    // otherwise equal it and pass.
    if (HeaderValue(head, "Sec-WebSocket-Extensions") ||
        (protocol && (offeredProtocol.empty() || *protocol != offeredProtocol))) {
        return Refused(HeadVerdict::kRefused, "extension or subprotocol not offered");
    }
    HeadCheck check;
    check.verdict = HeadVerdict::kAccepted;
    check.reader = std::make_unique<WebSocketReader>();
    return check;
}

}  // namespace stream
