/*
 * Finds the address of a wanted relation in Link header lines and reduces an address to a request
 * target when it stays on the given server. FindLink picks the lines by header name and passes
 * each value to FindLinkInValue, which walks the links in it and has RelNames judge the parameters
 * of each. SameServerTarget is a separate step for the caller to run on the address found, before
 * a request is built from it. The results are owned strings, so they outlive the header text.
 */
#include "core/service/mastodon/link_header.h"

#include "core/net/endpoint.h"
#include "core/text/ascii.h"

namespace mastodon {
namespace {

// True when the parameters of one link name `rel` among their rel values.
bool RelNames(std::string_view params, std::string_view rel) {
    // Each pass cuts one parameter off the front. The text after ">" starts with ";", so for `;
    // rel="prev next"` the first parameter is empty, has no "=" and is skipped; the second holds
    // the two words.
    while (!params.empty()) {
        const size_t semicolon = params.find(';');
        std::string_view param = TrimSpacesAndTabs(params.substr(0, semicolon));
        params =
            semicolon == std::string_view::npos ? std::string_view() : params.substr(semicolon + 1);
        const size_t equals = param.find('=');
        if (equals == std::string_view::npos ||
            !EqualsIgnoringAsciiCase(TrimSpacesAndTabs(param.substr(0, equals)), "rel")) {
            continue;
        }
        std::string_view value = TrimSpacesAndTabs(param.substr(equals + 1));
        // The size test keeps a lone quote mark from counting as both the opening and the closing
        // one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        while (!value.empty()) {
            const size_t space = value.find(' ');
            if (EqualsIgnoringAsciiCase(value.substr(0, space), rel)) {
                return true;
            }
            value = space == std::string_view::npos ? std::string_view() : value.substr(space + 1);
        }
    }
    return false;
}

}  // namespace

std::optional<std::string> FindLinkInValue(std::string_view value, std::string_view rel) {
    while (true) {
        const size_t open = value.find('<');
        if (open == std::string_view::npos) {
            return std::nullopt;
        }
        const size_t close = value.find('>', open + 1);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view address = value.substr(open + 1, close - open - 1);
        // The parameters run to the next link ("," outside quotes) or the end.
        size_t end = close + 1;
        // A comma inside quotes, as in `title="a, b"`, does not end the link.
        bool quoted = false;
        while (end < value.size() && (quoted || value[end] != ',')) {
            quoted = value[end] == '"' ? !quoted : quoted;
            ++end;
        }
        if (RelNames(value.substr(close + 1, end - close - 1), rel)) {
            return std::string(address);
        }
        // The rest starts at the comma or is empty; an empty rest has no "<", which ends the loop.
        value = value.substr(end);
    }
}

std::optional<std::string> FindLink(const std::vector<std::string_view>& headerLines,
                                    std::string_view rel) {
    for (const std::string_view line : headerLines) {
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos ||
            !EqualsIgnoringAsciiCase(line.substr(0, colon), "link")) {
            continue;
        }
        if (std::optional<std::string> found = FindLinkInValue(line.substr(colon + 1), rel)) {
            return found;
        }
    }
    return std::nullopt;
}

std::optional<std::string> SameServerTarget(std::string_view apiHost, std::string_view address) {
    const size_t schemeEnd = address.find("://");
    if (schemeEnd == std::string_view::npos) {
        return std::nullopt;
    }
    const size_t pathStart = address.find('/', schemeEnd + 3);
    if (pathStart == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<net::Endpoint> linked = net::ParseEndpoint(address.substr(0, pathStart));
    const std::optional<net::Endpoint> api = net::ParseEndpoint(apiHost);
    if (!linked || !api || linked->tls != api->tls || linked->port != api->port ||
        !EqualsIgnoringAsciiCase(linked->host, api->host)) {
        return std::nullopt;
    }
    const std::string_view target = address.substr(pathStart);
    // A line break here would end the request line early, so such a target is refused whole, not
    // escaped.
    for (const char c : target) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || c == '#') {
            return std::nullopt;
        }
    }
    return std::string(target);
}

}  // namespace mastodon
