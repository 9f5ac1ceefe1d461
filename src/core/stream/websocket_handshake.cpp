#include "core/stream/websocket_handshake.h"

#include <array>
#include <cstdint>
#include <optional>

#include "core/net/endpoint.h"
#include "core/net/http.h"
#include "core/oauth/base64.h"
#include "core/oauth/sha1.h"
#include "core/stream/websocket_random.h"
#include "core/text/ascii.h"

namespace stream {

namespace {

constexpr size_t kKeyBytes = 16;

// The value of the first header line named `name`, blanks trimmed.
std::optional<std::string_view> HeaderValue(const std::vector<std::string_view>& headers,
                                            std::string_view name) {
    for (const std::string_view line : headers) {
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos &&
            EqualsIgnoringAsciiCase(TrimSpacesAndTabs(line.substr(0, colon)), name)) {
            return TrimSpacesAndTabs(line.substr(colon + 1));
        }
    }
    return std::nullopt;
}

// Whether a comma-separated list of tokens holds `token` (case not significant).
bool ListHoldsToken(std::string_view list, std::string_view token) {
    while (!list.empty()) {
        const size_t comma = list.find(',');
        if (EqualsIgnoringAsciiCase(TrimSpacesAndTabs(list.substr(0, comma)), token)) {
            return true;
        }
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return false;
}

// "HTTP/1.x NNN ..." gives NNN; anything else 0.
int StatusCode(std::string_view line) {
    if (!line.starts_with("HTTP/1.") || line.size() < 12 || line[8] != ' ') {
        return 0;
    }
    int code = 0;
    for (size_t i = 9; i < 12; ++i) {
        if (line[i] < '0' || line[i] > '9') {
            return 0;
        }
        code = code * 10 + (line[i] - '0');
    }
    return line.size() == 12 || line[12] == ' ' ? code : 0;
}

UpgradeCheck Refused(UpgradeVerdict verdict, int status, std::string reason) {
    return {verdict, status, std::move(reason)};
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
    sha1.Input(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    uint8_t digest[kSha1DigestSize];
    sha1.Result(digest);
    return Base64Encode(digest, sizeof digest);
}

std::string WebSocketUpgradeRequest(std::string_view apiHost, std::string_view target,
                                    std::string_view accessToken, std::string_view key) {
    std::string text = "GET ";
    text += target;
    text += " HTTP/1.1\r\nHost: ";
    text += net::HostHeaderOf(apiHost);
    text += "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ";
    text += key;
    text += "\r\nSec-WebSocket-Version: 13\r\n";
    if (!accessToken.empty()) {
        text += "Authorization: Bearer ";
        text += accessToken;
        text += "\r\n";
    }
    text += "\r\n";
    return text;
}

UpgradeCheck CheckUpgradeAnswer(std::string_view head, std::string_view key) {
    const net::SplitAnswer answer = net::Split(head);
    const int status = answer.complete ? StatusCode(answer.statusLine) : 0;
    if (status == 401 || status == 403 || status == 404) {
        return Refused(UpgradeVerdict::kRefusedForGood, status,
                       std::string(answer.statusLine.substr(9)));
    }
    if (status != 101) {
        return Refused(UpgradeVerdict::kRefused, status,
                       status == 0 ? "malformed answer" : std::string(answer.statusLine.substr(9)));
    }
    const auto upgrade = HeaderValue(answer.headers, "Upgrade");
    const auto connection = HeaderValue(answer.headers, "Connection");
    if (!upgrade || !EqualsIgnoringAsciiCase(*upgrade, "websocket") || !connection ||
        !ListHoldsToken(*connection, "upgrade")) {
        return Refused(UpgradeVerdict::kRefused, status, "not upgraded to a WebSocket");
    }
    const auto accept = HeaderValue(answer.headers, "Sec-WebSocket-Accept");
    if (!accept || *accept != WebSocketAcceptFor(key)) {
        return Refused(UpgradeVerdict::kRefused, status, "wrong Sec-WebSocket-Accept");
    }
    if (HeaderValue(answer.headers, "Sec-WebSocket-Extensions") ||
        HeaderValue(answer.headers, "Sec-WebSocket-Protocol")) {
        return Refused(UpgradeVerdict::kRefused, status, "extension or subprotocol not offered");
    }
    return {UpgradeVerdict::kUpgraded, status, {}};
}

}  // namespace stream
