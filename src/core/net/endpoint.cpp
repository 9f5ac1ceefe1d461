/*
 * Takes an address string apart and builds the Host value back from the parts. ParseEndpoint
 * strips the scheme and one final slash, refuses unsafe bytes, then separates host from port; the
 * other public functions parse through it again on every call and fall back to the raw text or
 * "http" when it refuses. Nothing is cached or shared.
 */
#include "core/net/endpoint.h"

#include "core/text/ascii.h"

#include <algorithm>
#include <charconv>

namespace net {
namespace {

// Strips a scheme prefix compared without regard to case.
bool TakePrefix(std::string_view& text, std::string_view prefix) {
    // substr stops at the end of the text, so an address shorter than the prefix compares unequal.
    if (!EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix)) {
        return false;
    }
    text.remove_prefix(prefix.size());
    return true;
}

bool IsHeaderSafe(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7F;
    });
}

std::optional<uint16_t> PortOf(std::string_view text) {
    unsigned port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // from_chars stops at the first byte that is no digit and reports overflow as an error; the
    // test on `end` is what refuses "80a".
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || port == 0 ||
        port > 65535) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(port);
}

}  // namespace

std::string Endpoint::Authority() const {
    // Only an IPv6 address can hold a colon here, because ParseEndpoint cuts a single colon off as
    // the port separator.
    std::string authority =
        host.find(':') != std::string::npos ? "[" + host + "]" : std::string(host);
    if (port != DefaultPort()) {
        authority += ':';
        authority += std::to_string(port);
    }
    return authority;
}

std::optional<Endpoint> ParseEndpoint(std::string_view address) {
    Endpoint endpoint;
    if (TakePrefix(address, "https://")) {
        endpoint.tls = true;
    } else if (!TakePrefix(address, "http://") && address.find("://") != std::string_view::npos) {
        return std::nullopt;  // another scheme
    }
    // Must follow the scheme test, since the default depends on tls; an explicit port replaces it
    // at the end.
    endpoint.port = endpoint.DefaultPort();
    if (!address.empty() && address.back() == '/') {
        address.remove_suffix(1);
    }
    if (!IsHeaderSafe(address) || address.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view portText;
    bool hasPort = false;
    if (!address.empty() && address.front() == '[') {
        const size_t close = address.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        // For "[::1]:8080", close is 4, so the host is the 3 characters "::1" and the rest is
        // ":8080".
        endpoint.host = std::string(address.substr(1, close - 1));
        const std::string_view rest = address.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return std::nullopt;
            }
            portText = rest.substr(1);
            hasPort = true;
        }
    } else {
        const size_t colon = address.find(':');
        if (colon != std::string_view::npos &&
            address.find(':', colon + 1) == std::string_view::npos) {
            endpoint.host = std::string(address.substr(0, colon));
            portText = address.substr(colon + 1);
            // Set even when nothing follows the colon, so "host:" is refused by PortOf instead of
            // getting the default port.
            hasPort = true;
        } else {
            endpoint.host = std::string(address);
        }
    }
    if (endpoint.host.empty()) {
        return std::nullopt;
    }
    if (hasPort) {
        const std::optional<uint16_t> port = PortOf(portText);
        if (!port) {
            return std::nullopt;
        }
        endpoint.port = *port;
    }
    return endpoint;
}

std::string HostHeaderOf(std::string_view address) {
    const std::optional<Endpoint> endpoint = ParseEndpoint(address);
    return endpoint ? endpoint->Authority() : std::string(address);
}

std::string_view SchemeOf(std::string_view address) {
    const std::optional<Endpoint> endpoint = ParseEndpoint(address);
    return endpoint ? endpoint->Scheme() : "http";
}

}  // namespace net
