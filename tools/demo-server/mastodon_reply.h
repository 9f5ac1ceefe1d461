// Answers in Mastodon's shapes: JSON with its cache headers, errors as
// {"error": "..."}, rate-limit headers, list objects, and request bodies
// read as form fields or as a flat JSON object.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "api_reply.h"
#include "http_request.h"
#include "mastodon_state.h"

namespace demo {

// The version the demo server reports (PKCE arrived in 4.3).
inline constexpr char kMastodonVersion[] = "4.3.0";

// 200 with "Cache-Control: private, no-store" and "Vary: Authorization, Origin".
Reply MastodonJsonReply(std::string body);
// "HTTP/1.1 <code> <reason>" with {"error": message}.
Reply MastodonErrorReply(int code, std::string_view reason, std::string_view message);
// An OAuth error: {"error": name, "error_description": description}.
Reply OAuthErrorReply(int code, std::string_view reason, std::string_view name,
                      std::string_view description);

// X-RateLimit-Limit, X-RateLimit-Remaining and X-RateLimit-Reset (ISO 8601).
NameValues RateLimitHeaders(int limit, int remaining, const std::string& reset);

std::string MastodonListJson(const MastodonList& list);
std::string AuthorizationServerMetadata(const std::string& base);

// A JSON object's members as fields: strings, numbers and literals as their
// text, every string of an array as one field of that name. Nested objects
// are left out. nullopt when the text is not an object.
std::optional<NameValues> ParseJsonFields(std::string_view body);

// The known scopes; "read write" split at spaces (or "+").
bool IsKnownScope(std::string_view scope);
std::vector<std::string> SplitScopes(std::string_view text);

}  // namespace demo
