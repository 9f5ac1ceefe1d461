/*
 * Builds replies and JSON texts in Mastodon's shapes and turns request bodies into name and value
 * pairs. The JSON reply adds the cache headers, and the error reply is built on it and then sets
 * its own status line, so errors carry those headers too. OAuth errors start from the plain JSON
 * reply instead and add only their own Cache-Control. In the other direction, a JSON body is
 * flattened into the same NameValues form that a form body uses, so callers needn't care which one
 * arrived. Nothing here keeps state between calls.
 */
#include "mastodon_reply.h"

#include <algorithm>
#include <memory>

#include "core/json/json.h"
#include "core/text/utf8.h"
#include "json_text.h"

namespace demo {

namespace {

// IsKnownScope checks against this table and AuthorizationServerMetadata publishes it in this
// order, so a scope added here is both recognised and advertised.
constexpr std::string_view kKnownScopes[] = {"read",
                                             "profile",
                                             "write",
                                             "follow",
                                             "push",
                                             "read:accounts",
                                             "read:blocks",
                                             "read:bookmarks",
                                             "read:favourites",
                                             "read:filters",
                                             "read:follows",
                                             "read:lists",
                                             "read:mutes",
                                             "read:notifications",
                                             "read:search",
                                             "read:statuses",
                                             "write:accounts",
                                             "write:blocks",
                                             "write:bookmarks",
                                             "write:conversations",
                                             "write:favourites",
                                             "write:filters",
                                             "write:follows",
                                             "write:lists",
                                             "write:media",
                                             "write:mutes",
                                             "write:notifications",
                                             "write:reports",
                                             "write:statuses"};

// Gives a scalar as text. Null and nested containers come out as an empty string, which matters
// for array elements: ["a",null] yields "a" and "". The value must not be null, since its type is
// read directly.
std::string TextOf(const JSONObject* value) {
    if (const JSONString* text = AsString(value)) {
        return Utf16ToUtf8(text->Text());
    }
    if (value->m_type == JSONObject::kNumber) {
        // Copies the number's characters instead of converting it, so a long id can't lose digits
        // here.
        const auto* number = static_cast<const JSONNumber*>(value);
        return std::string(number->m_numberText, number->m_numberEnd);
    }
    return value->m_type == JSONObject::kTrue    ? "true"
           : value->m_type == JSONObject::kFalse ? "false"
                                                 : "";
}

}  // namespace

Reply MastodonJsonReply(std::string body) {
    Reply reply = JsonReply(std::move(body));
    reply.extraHeaders.emplace_back("Cache-Control", "private, no-store");
    reply.extraHeaders.emplace_back("Vary", "Authorization, Origin");
    return reply;
}

Reply MastodonErrorReply(int code, std::string_view reason, std::string_view message) {
    Reply reply = MastodonJsonReply(JsonObject(JsonStyle::kUtf8).String("error", message).Text());
    reply.statusLine = "HTTP/1.1 " + std::to_string(code) + " " + std::string(reason);
    return reply;
}

Reply OAuthErrorReply(int code, std::string_view reason, std::string_view name,
                      std::string_view description) {
    Reply reply = JsonReply(JsonObject(JsonStyle::kUtf8)
                                .String("error", name)
                                .String("error_description", description)
                                .Text());
    reply.statusLine = "HTTP/1.1 " + std::to_string(code) + " " + std::string(reason);
    reply.extraHeaders.emplace_back("Cache-Control", "no-store");
    return reply;
}

NameValues RateLimitHeaders(int limit, int remaining, const std::string& reset) {
    return {{"X-RateLimit-Limit", std::to_string(limit)},
            {"X-RateLimit-Remaining", std::to_string(remaining)},
            {"X-RateLimit-Reset", reset}};
}

std::string MastodonListJson(const MastodonList& list) {
    return JsonObject(JsonStyle::kUtf8)
        .String("id", list.id)
        .String("title", list.title)
        .String("replies_policy", "list")
        .Bool("exclusive", false)
        .Text();
}

std::string AuthorizationServerMetadata(const std::string& base) {
    std::vector<std::string> scopes(std::begin(kKnownScopes), std::end(kKnownScopes));
    return JsonObject()
        .String("issuer", base + "/")
        .String("authorization_endpoint", base + "/oauth/authorize")
        .String("token_endpoint", base + "/oauth/token")
        .String("revocation_endpoint", base + "/oauth/revoke")
        .Raw("scopes_supported", JsonStringArray(scopes))
        .Raw("response_types_supported", R"(["code"])")
        .Raw("grant_types_supported", R"(["authorization_code","client_credentials"])")
        .Raw("token_endpoint_auth_methods_supported",
             R"(["client_secret_basic","client_secret_post"])")
        .Raw("code_challenge_methods_supported", R"(["S256"])")
        .String("app_registration_endpoint", base + "/api/v1/apps")
        .Text();
}

std::optional<NameValues> ParseJsonFields(std::string_view body) {
    const char* cursor = body.data();
    const char* end = body.data() + body.size();
    while (cursor < end &&
           (*cursor == ' ' || *cursor == '\n' || *cursor == '\r' || *cursor == '\t')) {
        ++cursor;
    }
    // An empty or all-blank body ends up here as well, because the loop above stops at the end
    // without finding a brace.
    if (cursor == end || *cursor != '{') {
        return std::nullopt;
    }
    const JSONHash root(cursor, end);
    NameValues fields;
    for (int32_t i = 0; i < root.m_count; ++i) {
        const std::string name(root.m_items[i].m_key);
        const JSONObject* value = root.m_items[i].m_value;
        if (const JSONArray* array = AsArray(value)) {
            for (int32_t k = 0; k < array->m_count; ++k) {
                // Repeats the name for each element: {"scopes":["read","write"]} gives two
                // "scopes" fields, and an empty array gives none.
                fields.emplace_back(name, TextOf(array->At(k)));
            }
        } else if (value->m_type != JSONObject::kHash && value->m_type != JSONObject::kNull) {
            // A member that is null is dropped, so to the caller it looks the same as one that was
            // not sent.
            fields.emplace_back(name, TextOf(value));
        }
    }
    return fields;
}

bool IsKnownScope(std::string_view scope) {
    return std::find(std::begin(kKnownScopes), std::end(kKnownScopes), scope) !=
           std::end(kKnownScopes);
}

std::vector<std::string> SplitScopes(std::string_view text) {
    std::vector<std::string> scopes;
    size_t start = 0;
    // The bound includes the size itself so that empty text and a trailing separator end through
    // the same path; the next start is then size + 1.
    while (start <= text.size()) {
        // Without a further separator the search returns npos, and the minimum turns that into the
        // end of the text. In "read  write" the second space gives end == start == 5, so no empty
        // scope is added.
        const size_t end = std::min(text.find_first_of(" +", start), text.size());
        if (end > start) {
            scopes.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return scopes;
}

}  // namespace demo
