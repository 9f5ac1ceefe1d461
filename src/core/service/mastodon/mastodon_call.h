// One call to a Mastodon-compatible server through net::CallApi, with what
// every caller reads of the answer: the HTTP status, the server's error text,
// the rate-limit headers.
#pragma once

#include "core/net/api_call.h"
#include "core/service/mastodon/rate_limit.h"

#include <string>
#include <string_view>

namespace mastodon {

struct CallResult {
    net::ApiReply reply;  // kind, status line, headers and body
    int status = 0;       // the status code of a whole status line; 0 without one
    RateLimit rateLimit;
    std::string error;        // the error answer's "error" (UTF-8; empty when none)
    std::string description;  // its "error_description"

    bool Ok() const { return reply.Ok(); }
    // The answer came whole with a status other than 200 (not an HTML page).
    bool Refused() const {
        return reply.kind == net::ReplyKind::kBadStatus && reply.split.complete;
    }
    bool ConnectFailed() const { return reply.kind == net::ReplyKind::kConnectFailed; }
    // What a user is told of a refused call: the server's text (the status
    // line when there is none) and the status, e.g. "Record not found (HTTP 404)".
    std::string RefusalText() const;
};

CallResult Call(std::string_view apiHost, std::string_view request,
                const net::ExchangeLimits& limits);

// The status code of a status line "HTTP/x.y NNN …"; 0 when there is none.
int StatusCode(std::string_view statusLine);

}  // namespace mastodon
