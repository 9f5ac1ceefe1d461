/*
 * Asks an instance where its event stream is served and turns the URL it names into an HTTP
 * address. FindStreamingHost tries the v2 document, then v1; a good answer goes through
 * StreamingAddressInInstance, which picks a string by its JSON path and has StreamingAddressOf
 * rewrite the scheme. A stop or a temporary failure ends the look-up at once, while a refusal or a
 * missing URL moves on to the next version. StreamMayCarryToken is a separate decision about an
 * address already found.
 */
#include "core/service/mastodon/streaming_host.h"

#include "core/json/json.h"
#include "core/net/endpoint.h"
#include "core/service/mastodon/mastodon_call.h"
#include "core/service/mastodon/mastodon_requests.h"
#include "core/text/ascii.h"
#include "core/text/utf8.h"

#include <array>
#include <initializer_list>
#include <memory>

namespace mastodon {
namespace {

bool Stopped(const net::ExchangeLimits& limits) {
    // Without a stop flag the look-up cannot be stopped.
    return limits.stop != nullptr && limits.stop->load();
}

// The string at `path` in a JSON object body; empty when absent.
std::string StringAt(std::string_view body, std::initializer_list<std::string_view> path) {
    const size_t first = body.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || body[first] != '{') {
        return {};
    }
    const char* cursor = body.data() + first;
    // The walk starts from a pointer borrowed from this tree, so the tree is kept until the text
    // has been converted to a string of its own.
    const auto top = std::make_unique<JSONHash>(cursor, body.data() + body.size());
    const JSONObject* value = top.get();
    for (const std::string_view name : path) {
        // Each round goes one level deeper: "configuration", then "urls", then "streaming".
        value = FindMember(value, name);
    }
    const JSONString* text = AsString(value);
    return text ? Utf16ToUtf8(text->Text()) : std::string();
}

}  // namespace

std::optional<std::string> StreamingAddressOf(std::string_view streamingUrl) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kSchemes{{
        {"wss://", "https://"},
        {"ws://", "http://"},
        {"https://", "https://"},
        {"http://", "http://"},
    }};
    for (const auto& [from, to] : kSchemes) {
        if (streamingUrl.size() > from.size() &&
            EqualsIgnoringAsciiCase(streamingUrl.substr(0, from.size()), from)) {
            std::string address = std::string(to) + std::string(streamingUrl.substr(from.size()));
            // The session joins its path to the address: no "/" may be left
            // at its end.
            while (address.ends_with('/')) {
                address.pop_back();
            }
            if (!net::ParseEndpoint(address)) {
                return std::nullopt;
            }
            return address;
        }
    }
    return std::nullopt;
}

std::optional<std::string> StreamingAddressInInstance(std::string_view body, bool version2) {
    return StreamingAddressOf(version2 ? StringAt(body, {"configuration", "urls", "streaming"})
                                       : StringAt(body, {"urls", "streaming_api"}));
}

bool StreamMayCarryToken(std::string_view apiHost, std::string_view address) {
    const std::optional<net::Endpoint> api = net::ParseEndpoint(apiHost);
    const std::optional<net::Endpoint> stream = net::ParseEndpoint(address);
    // If either address cannot be read, the token is withheld.
    if (!api || !stream) {
        return false;
    }
    return stream->tls || (!api->tls && EqualsIgnoringAsciiCase(stream->host, api->host));
}

StreamingHost FindStreamingHost(std::string_view apiHost, std::string_view accessToken,
                                const net::ExchangeLimits& limits) {
    StreamingHost host;
    for (const bool version2 : {true, false}) {
        const std::string_view target = version2 ? "/api/v2/instance" : "/api/v1/instance";
        const CallResult call = Call(apiHost, GetRequest(apiHost, target, accessToken), limits);
        // The stop is tested before the result, so that a call cut short by it is not reported as
        // a failure to retry.
        if (Stopped(limits)) {
            host.stopped = true;
            host.reason = "stopped";
            return host;
        }
        // These failures say nothing about which version the server supports, so v1 is not tried
        // and the caller is told to ask again.
        if (call.ConnectFailed() || call.reply.kind == net::ReplyKind::kReceiveFailed ||
            call.reply.kind == net::ReplyKind::kIncomplete || call.status >= 500 ||
            call.status == 429) {
            host.retryLater = true;
            // An answer of 503 without a failure text gives "instance not read (HTTP 503)".
            host.reason = call.reply.failureReason.empty()
                              ? "instance not read (HTTP " + std::to_string(call.status) + ")"
                              : call.reply.failureReason;
            return host;
        }
        if (!call.Ok()) {
            continue;  // an older server without v2, or one that hides it
        }
        // A v2 answer without a usable URL falls through to v1.
        if (std::optional<std::string> address =
                StreamingAddressInInstance(call.reply.Body(), version2)) {
            host.address = std::move(*address);
            return host;
        }
    }
    // retryLater stays false here, which sets this outcome apart from a temporary failure.
    host.reason = "no streaming address";
    return host;
}

}  // namespace mastodon
