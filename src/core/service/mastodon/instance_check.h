// Whether an address the user typed is a Mastodon-API instance: the start
// dialog's check before the address is kept in the configuration file. The
// instance answers GET /api/v2/instance, or on an older server
// /api/v1/instance (the same requests as the streaming host's look-up).
#pragma once

#include "core/net/exchange_limits.h"

#include <optional>
#include <string>
#include <string_view>

namespace mastodon {

// The instance's address as the settings keep it, from what the user typed:
// "host", "host:port", "https://host[:port]" or "http://host[:port]" (any
// case, blanks around it and one "/" at the end ignored). Without a scheme
// the address is https. The result is "https://host" or "http://host:port":
// the host in lower case, the port only when it is not the scheme's. nullopt
// for an empty text, another scheme, a path, a bad port or a host that
// net::ParseEndpoint refuses.
std::optional<std::string> InstanceAddressOf(std::string_view typed);

struct InstanceCheck {
    enum class Outcome {
        kInstance,       // an instance answered
        kCannotConnect,  // no connection: the name, a refusal, a timeout (`reason`)
        kTlsFailed,      // the TLS layer failed (`reason`: "TLS: …", the certificate's words)
        kNoAnswer,       // connected, but no whole answer came (`reason`)
        kServerError,    // 5xx or 429: a server, but not now (`reason`: its text and status)
        kNotInstance,    // a web server, but neither path answers as an instance
        kStopped,        // the stop flag ended it
    };
    Outcome outcome = Outcome::kCannotConnect;
    std::string reason;  // in a few words; empty when there is nothing to add
};

// Asks `apiHost` (as InstanceAddressOf gives it) for /api/v2/instance, then
// /api/v1/instance when v2 is refused or does not read as an instance.
InstanceCheck CheckInstance(std::string_view apiHost, const net::ExchangeLimits& limits);

}  // namespace mastodon
