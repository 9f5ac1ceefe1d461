/*
 * Builds complete HTTP/1.1 request texts, and the targets and browser address that go with them,
 * by joining strings; sending is left to the caller. Values pass through FormEncode before they
 * are joined into a form or query, so the GET and POST wrappers add targets and forms unchanged.
 * The same out-of-band redirect goes into the registration, the authorize address and the code
 * exchange, because OAuth expects the three to agree.
 */
#include "core/service/mastodon/mastodon_requests.h"

#include "core/net/endpoint.h"
#include "core/net/user_agent.h"

namespace mastodon {
namespace {

// Leaves the header block open: the text ends after a header line, so the caller can add more
// headers and must add the closing blank line itself.
std::string Head(std::string_view method, std::string_view apiHost, std::string_view target) {
    std::string text(method);
    text += ' ';
    text += target;
    text += " HTTP/1.1\r\nHost: ";
    text += net::HostHeaderOf(apiHost);
    text += "\r\nConnection: close\r\nAccept: application/json\r\n";
    text += net::UserAgentLine();
    return text;
}

std::string FormPost(std::string_view apiHost, std::string_view target, std::string_view form) {
    std::string text = Head("POST", apiHost, target);
    text += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: ";
    // Counts the bytes of the form as already encoded; a form changed after this point would no
    // longer match its length.
    text += std::to_string(form.size());
    text += "\r\n\r\n";
    text += form;
    return text;
}

// An address that does not parse comes back as given, so the caller gets no sign of the failure.
std::string BaseAddress(std::string_view apiHost) {
    const std::optional<net::Endpoint> endpoint = net::ParseEndpoint(apiHost);
    if (!endpoint) {
        return std::string(apiHost);
    }
    return std::string(endpoint->Scheme()) + "://" + endpoint->Authority();
}

}  // namespace

std::string FormEncode(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        // Where char is signed, a byte such as 0xC3 is negative and its shift would index outside
        // kHex; as unsigned it gives 12 and 3, so "%C3". A space becomes "%20", not "+".
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

std::string GetRequest(std::string_view apiHost, std::string_view target,
                       std::string_view accessToken) {
    std::string text = Head("GET", apiHost, target);
    if (!accessToken.empty()) {
        text += "Authorization: Bearer ";
        text += accessToken;
        text += "\r\n";
    }
    text += "\r\n";
    return text;
}

std::string RegisterAppRequest(std::string_view apiHost) {
    return FormPost(apiHost, "/api/v1/apps",
                    "client_name=" + FormEncode(kClientName) + "&redirect_uris=" +
                        FormEncode(kOutOfBandRedirect) + "&scopes=" + FormEncode(kScope));
}

std::string AuthorizeAddress(std::string_view apiHost, std::string_view clientId,
                             std::string_view state, std::string_view codeChallenge) {
    return BaseAddress(apiHost) +
           "/oauth/authorize?response_type=code&client_id=" + FormEncode(clientId) +
           "&redirect_uri=" + FormEncode(kOutOfBandRedirect) + "&scope=" + FormEncode(kScope) +
           "&state=" + FormEncode(state) + "&code_challenge=" + FormEncode(codeChallenge) +
           "&code_challenge_method=S256";
}

// The verifier must be the one whose challenge went into AuthorizeAddress, since the server hashes
// it and compares the two.
std::string CodeTokenRequest(std::string_view apiHost, std::string_view clientId,
                             std::string_view clientSecret, std::string_view code,
                             std::string_view codeVerifier) {
    return FormPost(apiHost, "/oauth/token",
                    "grant_type=authorization_code&code=" + FormEncode(code) + "&client_id=" +
                        FormEncode(clientId) + "&client_secret=" + FormEncode(clientSecret) +
                        "&redirect_uri=" + FormEncode(kOutOfBandRedirect) +
                        "&code_verifier=" + FormEncode(codeVerifier));
}

// Needs no user, only the client's own id and secret, so BeginSignIn can send it before a browser
// opens.
std::string ClientCheckRequest(std::string_view apiHost, std::string_view clientId,
                               std::string_view clientSecret) {
    return FormPost(apiHost, "/oauth/token",
                    "grant_type=client_credentials&client_id=" + FormEncode(clientId) +
                        "&client_secret=" + FormEncode(clientSecret) +
                        "&scope=" + FormEncode(kScope));
}

std::string ListsTarget() {
    return "/api/v1/lists";
}

std::string ListAccountsTarget(std::string_view listId) {
    // Encoding keeps an id within its path segment: "a/b" becomes "a%2Fb".
    return "/api/v1/lists/" + FormEncode(listId) +
           "/accounts?limit=" + std::to_string(kMembersPageLimit);
}

std::string ListTimelineTarget(std::string_view listId, std::string_view maxId,
                               std::string_view minId) {
    std::string target = "/api/v1/timelines/list/" + FormEncode(listId) +
                         "?limit=" + std::to_string(kTimelinePageLimit);
    // FetchTimeline fills at most one of the two ids, depending on the direction it pages in.
    if (!maxId.empty()) {
        target += "&max_id=" + FormEncode(maxId);
    }
    if (!minId.empty()) {
        target += "&min_id=" + FormEncode(minId);
    }
    return target;
}

}  // namespace mastodon
