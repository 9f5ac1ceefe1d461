// Where an exchange goes: an address as the settings, the command line or an
// icon address give it, "host", "host:port", "[v6]:port", "http://host[:port]"
// or "https://host[:port]", taken apart into scheme, host and port.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

struct Endpoint {
    bool tls = false;  // "https://": TLS on the connection
    std::string host;  // a name or an address, without brackets
    uint16_t port = 80;

    uint16_t DefaultPort() const { return tls ? 443 : 80; }
    std::string_view Scheme() const { return tls ? "https" : "http"; }
    // The host as an address names it: IPv6 addresses in brackets, the
    // port only when it is not the scheme's default. This is the value of
    // the Host header line and the authority of the signature base string
    // (there in lower case).
    std::string Authority() const;
};

// Reads an address. The scheme ("http://" or "https://", any case) is
// optional (none: plain HTTP); the default port follows the scheme; one "/"
// may end the address. A host name with several colons and no brackets is
// taken whole as an IPv6 address. nullopt for an empty host, a malformed or
// zero port, any other scheme, a path, or a host holding a byte that could
// end a header line (a control byte, a space, 0x7F or a byte from 0x80).
std::optional<Endpoint> ParseEndpoint(std::string_view address);

// The Host header value for `address` (see Endpoint::Authority); the address
// itself when it cannot be read, so a bad setting still fails at connect.
std::string HostHeaderOf(std::string_view address);

// "https" for an "https://" address, else "http": the scheme a request to
// `address` is signed and addressed with.
std::string_view SchemeOf(std::string_view address);

}  // namespace net
