// Mastodon's OAuth 2.0 side of the demo server: application registration,
// the authorize page that shows the code (the out-of-band redirect), the
// token endpoint with PKCE S256, and revocation. The viewer is signed in and
// approves at once. Called with the server's mutex held.
#include <algorithm>

#include "core/text/ascii.h"
#include "demo_server.h"
#include "json_text.h"
#include "mastodon_html.h"
#include "mastodon_reply.h"
#include "pkce.h"
#include "random_text.h"

namespace demo {

namespace {

constexpr char kOutOfBand[] = "urn:ietf:wg:oauth:2.0:oob";
// Compared with <= in MastodonToken: a code issued at second 1000 works through 1599 and is
// refused from 1600 on.
constexpr int64_t kCodeLifetimeSeconds = 600;
// One length for client ids, client secrets, codes and tokens.
constexpr size_t kSecretLength = 43;

constexpr char kInvalidClient[] =
    "Client authentication failed due to unknown client, no client authentication included, or "
    "unsupported authentication method.";
constexpr char kInvalidGrant[] =
    "The provided authorization grant is invalid, expired, revoked, does not match the "
    "redirection URI used in the authorization request, or was issued to another client.";
constexpr char kInvalidScope[] = "The requested scope is invalid, unknown, or malformed.";
constexpr char kInvalidRequest[] =
    "The request is missing a required parameter, includes an unsupported parameter value, or "
    "is otherwise malformed.";

// The first of several equal names wins, and the pointer is valid only as long as params is.
const std::string* Param(const NameValues& params, std::string_view name) {
    for (const auto& [key, value] : params) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

// Collects repeated values in request order, written either as "name" or in the array form
// "name[]"; the two may be mixed.
std::vector<std::string> AllParams(const NameValues& params, std::string_view name) {
    std::vector<std::string> values;
    for (const auto& [key, value] : params) {
        if (key == name || key == std::string(name) + "[]") {
            values.push_back(value);
        }
    }
    return values;
}

// Asks for a scheme of letters, '+', '.' or '-' before the first colon, and for no whitespace
// anywhere. "app:/callback" passes and "/callback" does not. The test for colon > 0 is needed
// because all_of is true for an empty range, which would let ":x" through.
bool IsAbsoluteUri(std::string_view uri) {
    const size_t colon = uri.find(':');
    return uri == kOutOfBand || (colon != std::string_view::npos && colon > 0 &&
                                 std::all_of(uri.begin(), uri.begin() + static_cast<long>(colon),
                                             [](char c) {
                                                 return (c >= 'a' && c <= 'z') ||
                                                        (c >= 'A' && c <= 'Z') || c == '+' ||
                                                        c == '.' || c == '-';
                                             }) &&
                                 uri.find_first_of(" \t\r\n") == std::string_view::npos);
}

std::string JoinScopes(const std::vector<std::string>& scopes) {
    std::string joined;
    for (const std::string& scope : scopes) {
        joined += (joined.empty() ? "" : " ") + scope;
    }
    return joined;
}

// Scopes are compared as whole texts, so an application registered with "read" alone cannot ask
// for "read:lists". An empty request is a subset of anything.
bool IsSubset(const std::vector<std::string>& asked, const std::vector<std::string>& allowed) {
    return std::all_of(asked.begin(), asked.end(), [&](const std::string& scope) {
        return std::find(allowed.begin(), allowed.end(), scope) != allowed.end();
    });
}

// The title is escaped here, but the body is inserted as it stands, so callers must escape
// whatever they put into it. Caching is forbidden because the page may show an authorization code.
Reply HtmlPage(int code, std::string_view reason, const std::string& title,
               const std::string& body) {
    Reply reply =
        TextReply("text/html; charset=utf-8",
                  "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                  "<title>" +
                      MastodonHtmlEscape(title) +
                      " - Kalvex demo</title></head><body><div class=\"form-container\">" + body +
                      "</div></body></html>\n");
    reply.statusLine = "HTTP/1.1 " + std::to_string(code) + " " + std::string(reason);
    reply.extraHeaders.emplace_back("Cache-Control", "no-store");
    return reply;
}

Reply AuthorizeError(int code, std::string_view reason, std::string_view description) {
    return HtmlPage(code, reason, "An error has occurred",
                    "<div class=\"flash-message alert\"><h1>An error has occurred</h1><p>" +
                        MastodonHtmlEscape(description) + "</p></div>");
}

// The client named by client_id and client_secret, or by HTTP Basic.
struct ClientCredentials {
    std::string id;
    std::string secret;
};

// A Basic header takes precedence over the parameters. If it is malformed the result is nullopt,
// and client_id and client_secret are not tried instead. Whether the client exists and the secret
// matches is left to the caller.
std::optional<ClientCredentials> CredentialsOf(const HttpRequest& request,
                                               const NameValues& params) {
    if (const std::string* header = request.Header("Authorization");
        header != nullptr && header->size() > 6 &&
        EqualsIgnoringAsciiCase(std::string_view(*header).substr(0, 6), "Basic ")) {
        // Decoded by hand: the two halves are base64 of "id:secret".
        static constexpr std::string_view kAlphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string decoded;
        uint32_t bits = 0;
        int count = 0;
        // Each character adds six bits, and a byte is written whenever eight or more are waiting;
        // count is the number of bits left over. For "YTpi" it goes 6, 4, 2, 0 and the output is
        // "a:b". Characters outside the alphabet, the "=" padding among them, are skipped. Old
        // bits shift out at the top of the unsigned value, and the mask picks out the byte wanted.
        for (const char c : std::string_view(*header).substr(6)) {
            const size_t value = kAlphabet.find(c);
            if (value == std::string_view::npos) {
                continue;
            }
            bits = bits << 6 | static_cast<uint32_t>(value);
            if ((count += 6) >= 8) {
                count -= 8;
                decoded += static_cast<char>((bits >> count) & 0xFF);
            }
        }
        // The first colon separates the halves, so a secret may contain further ones.
        // Percent-decoding comes after the split, so an encoded colon in the id does not move the
        // boundary.
        const size_t colon = decoded.find(':');
        if (colon == std::string::npos) {
            return std::nullopt;
        }
        const auto id = PercentDecode(decoded.substr(0, colon), true);
        const auto secret = PercentDecode(decoded.substr(colon + 1), true);
        if (!id || !secret) {
            return std::nullopt;
        }
        return ClientCredentials{*id, *secret};
    }
    const std::string* id = Param(params, "client_id");
    const std::string* secret = Param(params, "client_secret");
    // Both parameters must be present; an empty value still counts as given and then fails in the
    // caller's comparison.
    if (id == nullptr || secret == nullptr) {
        return std::nullopt;
    }
    return ClientCredentials{*id, *secret};
}

}  // namespace

// Gathers the redirect addresses and scopes first, then reports the first problem in the order
// name, missing address, malformed address, scopes. A refused request stores nothing and uses up
// no client number.
Reply DemoServer::RegisterApp(const HttpRequest&, const NameValues& params) {
    const std::string* name = Param(params, "client_name");
    std::vector<std::string> redirectUris;
    for (const std::string& value : AllParams(params, "redirect_uris")) {
        // A string may hold several addresses, one a line.
        size_t start = 0;
        // The last line has no '\n' after it, so min turns npos into the end of the value. For
        // "a\nb" start goes 0, 2, 4 and the loop ends. A start equal to the size is still allowed
        // by substr and gives an empty piece, which is dropped.
        while (start <= value.size()) {
            const size_t end = std::min(value.find('\n', start), value.size());
            std::string uri(TrimSpacesAndTabs(std::string_view(value).substr(start, end - start)));
            // Lines that end in "\r\n" keep the '\r' after the split at '\n', and it would fail
            // the whitespace test in IsAbsoluteUri.
            if (!uri.empty() && uri.back() == '\r') {
                uri.pop_back();
            }
            if (!uri.empty()) {
                redirectUris.push_back(std::move(uri));
            }
            start = end + 1;
        }
    }
    const std::string* scopeText = Param(params, "scopes");
    // Only a missing parameter defaults to "read"; an empty one is passed on as it is, unlike at
    // the authorize page and the token endpoint.
    std::vector<std::string> scopes = SplitScopes(scopeText != nullptr ? *scopeText : "read");
    if (name == nullptr || TrimSpacesAndTabs(*name).empty()) {
        return MastodonErrorReply(422, "Unprocessable Content",
                                  "Validation failed: Application name can't be blank");
    }
    if (redirectUris.empty()) {
        return MastodonErrorReply(422, "Unprocessable Content",
                                  "Validation failed: Redirect URI can't be blank");
    }
    if (!std::all_of(redirectUris.begin(), redirectUris.end(),
                     [](const std::string& uri) { return IsAbsoluteUri(uri); })) {
        return MastodonErrorReply(422, "Unprocessable Content",
                                  "Validation failed: Redirect URI must be an absolute URI.");
    }
    if (scopes.empty() || !std::all_of(scopes.begin(), scopes.end(),
                                       [](const std::string& s) { return IsKnownScope(s); })) {
        return MastodonErrorReply(422, "Unprocessable Content",
                                  "Validation failed: Scopes are invalid");
    }
    MastodonClient client;
    client.id = std::to_string(m_mastodon.nextClientNumber++);
    client.name = *name;
    if (const std::string* website = Param(params, "website")) {
        client.website = *website;
    }
    client.redirectUris = redirectUris;
    client.scopes = scopes;
    // clientId is the random public identifier that requests send and the key of the clients map.
    // The running number in id appears in the registration answer only as the application's "id".
    client.clientId = RandomToken(kSecretLength, kBase64UrlCharacters);
    client.clientSecret = RandomToken(kSecretLength, kBase64UrlCharacters);
    std::string joinedUris;
    for (const std::string& uri : redirectUris) {
        joinedUris += (joinedUris.empty() ? "" : "\n") + uri;
    }
    // The answer is put together before the client is stored, because storing moves its strings
    // away.
    const std::string body =
        JsonObject(JsonStyle::kUtf8)
            .String("id", client.id)
            .String("name", client.name)
            .StringOrNull("website", client.website)
            .Raw("scopes", JsonStringArray(scopes, JsonStyle::kUtf8))
            .Raw("redirect_uris", JsonStringArray(redirectUris, JsonStyle::kUtf8))
            .String("vapid_key",
                    "BAhxXyHfAoMqrZECjRI56F5QrE4ynVlkZFMdKSpTIsWRNoWUVgut-"
                    "Bnz2xsMSwiN4AF0b4I7ixF24OwiicOJivw=")
            .String("redirect_uri", joinedUris)
            .String("client_id", client.clientId)
            .String("client_secret", client.clientSecret)
            .Number("client_secret_expires_at", 0)
            .Text();
    m_mastodon.clients.emplace(client.clientId, std::move(client));
    return MastodonJsonReply(body);
}

// Checks the request step by step and answers each refusal with an error page, without
// redirecting. On success it stores a code bound to the client, redirect address, scopes and
// challenge, which MastodonToken compares when the code is exchanged.
Reply DemoServer::MastodonAuthorizePage(const HttpRequest& request) {
    const std::string* clientId = request.QueryValue("client_id");
    const auto client =
        clientId != nullptr ? m_mastodon.clients.find(*clientId) : m_mastodon.clients.end();
    if (client == m_mastodon.clients.end()) {
        return AuthorizeError(401, "Unauthorized", kInvalidClient);
    }
    const std::string* responseType = request.QueryValue("response_type");
    if (responseType == nullptr || *responseType != "code") {
        return AuthorizeError(400, "Bad Request",
                              "The authorization server does not support this response type.");
    }
    const std::string* redirectUri = request.QueryValue("redirect_uri");
    const std::vector<std::string>& uris = client->second.redirectUris;
    // The address must equal a registered one character for character; a matching prefix is not
    // enough.
    if (redirectUri == nullptr || std::find(uris.begin(), uris.end(), *redirectUri) == uris.end()) {
        return AuthorizeError(
            400, "Bad Request",
            "The requested redirect uri is malformed or doesn't match client redirect URI.");
    }
    const std::string* scopeText = request.QueryValue("scope");
    // Here an empty scope counts as a missing one, and both mean "read".
    const std::vector<std::string> scopes =
        SplitScopes(scopeText != nullptr && !scopeText->empty() ? *scopeText : "read");
    if (!IsSubset(scopes, client->second.scopes)) {
        return AuthorizeError(400, "Bad Request", kInvalidScope);
    }
    const std::string* challenge = request.QueryValue("code_challenge");
    const std::string* method = request.QueryValue("code_challenge_method");
    // A challenge without a method is refused as well. A method without a challenge is ignored.
    if (challenge != nullptr && (method == nullptr || *method != "S256")) {
        return AuthorizeError(400, "Bad Request", "The code challenge method must be S256.");
    }
    MastodonCode code;
    code.clientId = client->first;
    code.redirectUri = *redirectUri;
    code.scopes = scopes;
    // An empty challenge marks a code requested without PKCE, for which MastodonToken asks for no
    // verifier.
    code.challenge = challenge != nullptr ? *challenge : "";
    code.expiresAt = NowLocked() + kCodeLifetimeSeconds;
    const std::string codeText = RandomToken(kSecretLength, kBase64UrlCharacters);
    m_mastodon.codes[codeText] = std::move(code);
    // Kept so that tests can pick the code up through LastAuthorizationCode or the last_code route
    // without reading the page. Each new code replaces it, and exchanging the code does not clear
    // it.
    m_mastodon.lastCode = codeText;
    const std::string* state = request.QueryValue("state");
    // Any address but the out-of-band one is answered with a redirect that carries the code. The
    // code is joined with "&" if the registered address already has a query, otherwise with "?".
    // The client's state is returned escaped, and only if it was sent.
    if (*redirectUri != kOutOfBand) {
        Reply reply = TextReply("text/html; charset=utf-8", "");
        reply.statusLine = "HTTP/1.1 302 Found";
        std::string location = *redirectUri +
                               (redirectUri->find('?') == std::string::npos ? "?" : "&") +
                               "code=" + codeText;
        if (state != nullptr) {
            location += "&state=" + net::EscapePathBytes(*state);
        }
        reply.extraHeaders.emplace_back("Location", location);
        return reply;
    }
    return HtmlPage(
        200, "OK", "Authorization code",
        "<h1>Authorization code</h1><p>" + MastodonHtmlEscape(client->second.name) +
            " may now read the lists of @" + MastodonHtmlEscape(m_options.mastodonOwner) +
            ". Copy this authorization code and paste it into the application.</p>"
            "<input class=\"oauth-code\" readonly=\"readonly\" type=\"text\" value=\"" +
            codeText + "\">" +
            (state != nullptr ? "<p class=\"hint\">state: " + MastodonHtmlEscape(*state) + "</p>"
                              : ""));
}

// Returns the token text, which is also its key in the tokens map. Tokens issued without a viewer
// are new on every call.
std::string DemoServer::IssueTokenLocked(const std::string& clientId,
                                         std::vector<std::string> scopes, bool user) {
    // As Mastodon's reuse_access_token: the same viewer, application and
    // scopes get the token they already hold.
    if (user) {
        // Scopes are compared as ordered lists, so the same scopes in another order do not match.
        // A reused token keeps its original creation time.
        for (const auto& [text, token] : m_mastodon.tokens) {
            if (token.user && token.clientId == clientId && token.scopes == scopes) {
                return text;
            }
        }
    }
    const std::string text = RandomToken(kSecretLength, kBase64UrlCharacters);
    m_mastodon.tokens[text] = {clientId, std::move(scopes), user, NowLocked()};
    return text;
}

// Checks go from the grant type to the client and then to the grant itself, and the first failure
// decides the answer. Both kinds of grant end in IssueTokenLocked; only a code exchange yields a
// token for the viewer.
Reply DemoServer::MastodonToken(const HttpRequest& request, const NameValues& params) {
    if (request.method != "POST") {
        return MastodonErrorReply(404, "Not Found", "Not Found");
    }
    const std::string* grantType = Param(params, "grant_type");
    if (grantType == nullptr || grantType->empty()) {
        return OAuthErrorReply(
            400, "Bad Request", "invalid_request",
            std::string(kInvalidRequest) + " Missing required parameter: grant_type.");
    }
    if (*grantType != "authorization_code" && *grantType != "client_credentials") {
        return OAuthErrorReply(
            400, "Bad Request", "unsupported_grant_type",
            "The authorization grant type is not supported by the authorization server.");
    }
    const std::optional<ClientCredentials> credentials = CredentialsOf(request, params);
    const auto client =
        credentials ? m_mastodon.clients.find(credentials->id) : m_mastodon.clients.end();
    // Without credentials the lookup above gives end(), so the first half of this test stops the
    // second from reading an empty optional.
    if (client == m_mastodon.clients.end() || client->second.clientSecret != credentials->secret) {
        Reply reply = OAuthErrorReply(401, "Unauthorized", "invalid_client", kInvalidClient);
        reply.extraHeaders.emplace_back(
            "WWW-Authenticate",
            "Bearer realm=\"Doorkeeper\", error=\"invalid_client\", error_description=\"" +
                std::string(kInvalidClient) + "\"");
        return reply;
    }
    std::vector<std::string> scopes;
    bool user = false;
    // The application acts for itself here, so no code or redirect address is needed, and the
    // scopes come from the request within what was registered.
    if (*grantType == "client_credentials") {
        const std::string* scopeText = Param(params, "scope");
        scopes = SplitScopes(scopeText != nullptr && !scopeText->empty() ? *scopeText : "read");
        if (!IsSubset(scopes, client->second.scopes)) {
            return OAuthErrorReply(400, "Bad Request", "invalid_scope", kInvalidScope);
        }
    } else {
        const std::string* codeText = Param(params, "code");
        const auto code =
            codeText != nullptr ? m_mastodon.codes.find(*codeText) : m_mastodon.codes.end();
        const std::string* verifier = Param(params, "code_verifier");
        const std::string* redirectUri = Param(params, "redirect_uri");
        // Must come before the large test below, which dereferences the verifier whenever the code
        // has a challenge. An unknown code passes through here and is refused there as an invalid
        // grant.
        if (code != m_mastodon.codes.end() && !code->second.challenge.empty() &&
            (verifier == nullptr || verifier->empty())) {
            return OAuthErrorReply(
                400, "Bad Request", "invalid_request",
                std::string(kInvalidRequest) + " Missing required parameter: code_verifier.");
        }
        if (redirectUri == nullptr || redirectUri->empty()) {
            return OAuthErrorReply(
                400, "Bad Request", "invalid_request",
                std::string(kInvalidRequest) + " Missing required parameter: redirect_uri.");
        }
        // A refused attempt leaves the code usable until it expires, as
        // Doorkeeper does; a successful one uses it up.
        if (code == m_mastodon.codes.end() || code->second.clientId != client->first ||
            code->second.expiresAt <= NowLocked() || code->second.redirectUri != *redirectUri ||
            (!code->second.challenge.empty() &&
             S256Challenge(*verifier) != code->second.challenge)) {
            return OAuthErrorReply(400, "Bad Request", "invalid_grant", kInvalidGrant);
        }
        // The scopes are copied out first, because erasing the code invalidates the iterator. They
        // are those approved at the authorize page; a scope parameter sent with the exchange is
        // not read.
        scopes = code->second.scopes;
        user = true;
        m_mastodon.codes.erase(code);
    }
    const std::string token = IssueTokenLocked(client->first, scopes, user);
    // The creation time is read back from the stored token, since a reused one is older than this
    // request.
    Reply reply = JsonReply(JsonObject()
                                .String("access_token", token)
                                .String("token_type", "Bearer")
                                .String("scope", JoinScopes(scopes))
                                .Number("created_at", m_mastodon.tokens[token].createdAt)
                                .Text());
    reply.extraHeaders.emplace_back("Cache-Control", "no-store");
    reply.extraHeaders.emplace_back("Pragma", "no-cache");
    return reply;
}

// Takes the client's credentials from the parameters only; a Basic header is not looked at. A
// client can revoke its own tokens and no others. A token made by AddMastodonUserToken has an
// empty client id, so it matches no registered client and is refused here.
Reply DemoServer::MastodonRevoke(const NameValues& params) {
    const std::string* clientId = Param(params, "client_id");
    const std::string* secret = Param(params, "client_secret");
    const std::string* tokenText = Param(params, "token");
    const auto client =
        clientId != nullptr ? m_mastodon.clients.find(*clientId) : m_mastodon.clients.end();
    if (client == m_mastodon.clients.end() || secret == nullptr ||
        client->second.clientSecret != *secret) {
        return OAuthErrorReply(403, "Forbidden", "unauthorized_client",
                               "You are not authorized to revoke this token");
    }
    const auto token =
        tokenText != nullptr ? m_mastodon.tokens.find(*tokenText) : m_mastodon.tokens.end();
    // A missing, unknown or already revoked token is no error: the answer is the same empty object
    // as after a real revocation, so a client can repeat the call.
    if (token != m_mastodon.tokens.end()) {
        if (token->second.clientId != client->first) {
            return OAuthErrorReply(403, "Forbidden", "unauthorized_client",
                                   "You are not authorized to revoke this token");
        }
        m_mastodon.tokens.erase(token);
    }
    return JsonReply("{}");
}

}  // namespace demo
