// The instance answer that names the streaming host, on arbitrary bytes, as
// a v2 and as a v1 answer, and the first line alone as a streaming URL: an
// address found is "http://" or "https://" with a host the exchange reads,
// no "/" at its end, and it carries the token only over TLS or to the same
// plain host as the API.
#include "core/net/endpoint.h"
#include "core/service/mastodon/streaming_host.h"
#include "core/text/ascii.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void CheckAddress(const std::optional<std::string>& address) {
    if (!address) {
        return;
    }
    Check(address->starts_with("http://") || address->starts_with("https://"));
    Check(!address->ends_with('/'));
    const std::optional<net::Endpoint> endpoint = net::ParseEndpoint(*address);
    Check(endpoint.has_value());
    for (const std::string_view api : {"https://mastodon.example", "http://127.0.0.1:3000"}) {
        if (mastodon::StreamMayCarryToken(api, *address)) {
            const std::optional<net::Endpoint> apiEndpoint = net::ParseEndpoint(api);
            Check(endpoint->tls ||
                  (!apiEndpoint->tls && EqualsIgnoringAsciiCase(endpoint->host, apiEndpoint->host)));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    CheckAddress(mastodon::StreamingAddressInInstance(body, true));
    CheckAddress(mastodon::StreamingAddressInInstance(body, false));
    const std::string_view line = std::string_view(body).substr(0, body.find('\n'));
    CheckAddress(mastodon::StreamingAddressOf(line));
    return 0;
}
