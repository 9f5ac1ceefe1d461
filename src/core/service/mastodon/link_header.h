// The "Link" header of paged answers (RFC 8288): "<address>; rel="next", …".
// Mastodon-compatible servers page list members (and timelines) this way.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mastodon {

// The address of the first link whose "rel" (quoted or not, one of several
// space-separated values) is `rel`, over every "Link" header line given (the
// names compared without regard to case). nullopt when none.
std::optional<std::string> FindLink(const std::vector<std::string_view>& headerLines,
                                    std::string_view rel);

// The same over one header value.
std::optional<std::string> FindLinkInValue(std::string_view value, std::string_view rel);

// The request target ("/path?query") of `address` when it points at the same
// scheme, host and port as `apiHost`, and holds nothing that could break a
// request line (control bytes, spaces, bytes from 0x80, "#"). nullopt
// otherwise: a token is never sent to another server.
std::optional<std::string> SameServerTarget(std::string_view apiHost, std::string_view address);

}  // namespace mastodon
