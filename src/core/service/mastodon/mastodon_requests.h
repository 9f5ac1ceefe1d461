// The requests a list playback sends to a Mastodon-compatible server, as
// whole request texts (request line, "Host", "Connection: close", the
// bearer token when one is given, a form body where the call has one).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mastodon {

inline constexpr std::string_view kClientName = "Kalvex";
inline constexpr std::string_view kOutOfBandRedirect = "urn:ietf:wg:oauth:2.0:oob";
inline constexpr std::string_view kScope = "read";
inline constexpr int32_t kMembersPageLimit = 80;
inline constexpr int32_t kTimelinePageLimit = 40;

// GET `target` ("/path?query", already escaped) with the bearer token (none
// when empty).
std::string GetRequest(std::string_view apiHost, std::string_view target,
                       std::string_view accessToken);

// POST /api/v1/apps: client_name=Kalvex, redirect_uris the out-of-band URN,
// scopes=read.
std::string RegisterAppRequest(std::string_view apiHost);

// The authorize page to open in the browser: response_type=code, the client
// id, the out-of-band redirect, scope=read, state, and the S256 challenge.
std::string AuthorizeAddress(std::string_view apiHost, std::string_view clientId,
                             std::string_view state, std::string_view codeChallenge);

// POST /oauth/token with grant_type=authorization_code, the code typed by
// the user and the PKCE verifier.
std::string CodeTokenRequest(std::string_view apiHost, std::string_view clientId,
                             std::string_view clientSecret, std::string_view code,
                             std::string_view codeVerifier);

// POST /oauth/token with grant_type=client_credentials: whether the server
// still knows a stored client (401 invalid_client when not).
std::string ClientCheckRequest(std::string_view apiHost, std::string_view clientId,
                               std::string_view clientSecret);

// Request targets (ids are percent-encoded here).
std::string ListsTarget();
std::string ListAccountsTarget(std::string_view listId);
// The list timeline, newest first: the newest page (both ids empty), the page
// below `maxId`, or the page just above `minId`.
std::string ListTimelineTarget(std::string_view listId, std::string_view maxId,
                               std::string_view minId);

// A form value or query value: RFC 3986 unreserved bytes kept, every other
// byte "%XX".
std::string FormEncode(std::string_view value);

}  // namespace mastodon
