// One XRPC query to the AppView through the Mastodon service's call (the
// same HTTP exchange, User-Agent and bounds), with what every caller reads
// of a refused answer: Bluesky's {"error", "message"}.
#pragma once

#include "core/service/mastodon/mastodon_call.h"

#include <optional>
#include <string>
#include <string_view>

namespace bluesky {

struct XrpcResult {
    mastodon::CallResult call;
    std::string error;    // "InvalidRequest", ... (a refused answer)
    std::string message;  // "List not found", ...

    // "List not found (HTTP 400)": the server's message, else its error
    // name, else the status line, and the status.
    std::string RefusalText() const;
};

XrpcResult Query(std::string_view apiHost, std::string_view target,
                 const net::ExchangeLimits& limits);

// The list's AT URI: a DID creator is used as it is, a handle is resolved
// with com.atproto.identity.resolveHandle. nullopt with `failed` set when
// the resolution failed (`failed->call` tells how; an answer without a DID
// is `failed->call.reply.kind` kOk with `failed->message` set).
std::optional<std::string> ResolveListUri(std::string_view apiHost, std::string_view actor,
                                          std::string_view rkey, const net::ExchangeLimits& limits,
                                          XrpcResult& failed);

}  // namespace bluesky
