// Where a Mastodon server streams: GET /api/v2/instance gives
// configuration.urls.streaming, an older server GET /api/v1/instance
// urls.streaming_api. The streaming URL names the host with "wss://" or
// "ws://"; the server-sent events go to the same host over "https://" or
// "http://".
#pragma once

#include "core/net/exchange_limits.h"

#include <optional>
#include <string>
#include <string_view>

namespace mastodon {

struct StreamingHost {
    // "https://host[:port]" or "http://host[:port]"; empty when not found.
    std::string address;
    // Not found now (a failed connection, a server error): ask again later.
    bool retryLater = false;
    bool stopped = false;  // the stop flag ended the look-up
    std::string reason;    // why none was found, in a few words
};

// The streaming URL as an address for the session: "wss://" becomes
// "https://", "ws://" "http://" (those two are kept); the "/" at the end
// are dropped. nullopt for another scheme, a path, or a host that
// net::ParseEndpoint does not read.
std::optional<std::string> StreamingAddressOf(std::string_view streamingUrl);

// The streaming address an instance answer names (as StreamingAddressOf
// gives it): in a v2 answer configuration.urls.streaming, in a v1 answer
// urls.streaming_api. nullopt when the body is not such an object or the
// URL is absent or unusable.
std::optional<std::string> StreamingAddressInInstance(std::string_view body, bool version2);

// Whether the stream's request may carry the access token to `address` (as
// StreamingAddressOf gives it) for an instance at `apiHost`: over TLS
// always; in the clear only when the API itself is plain HTTP and the
// stream is on the same host (a server on this machine or the local
// network). An instance on https that names a plain "ws://" address, or a
// plain address on another host, would send the token where anyone on the
// way can read it: such a stream is never asked for.
bool StreamMayCarryToken(std::string_view apiHost, std::string_view address);

// Asks the instance where it streams (v2, then v1 when v2 gives no URL). A
// server that answers both without a usable URL offers no stream: empty
// address, retryLater false.
StreamingHost FindStreamingHost(std::string_view apiHost, std::string_view accessToken,
                                const net::ExchangeLimits& limits);

}  // namespace mastodon
