/*
 * Builds the pieces of one timeline GET: path, query, OAuth header and final text. The same path
 * and query must go to SignTimelineRequest and TimelineRequestText, because the signature covers
 * what is sent. The signer takes the path unescaped; the request text escapes it.
 */
#include "core/timeline/timeline_request.h"

#include "core/net/http.h"
#include "core/oauth/sign.h"

#include <vector>

std::string TimelinePath(std::string_view ownerUtf8, std::string_view listUtf8) {
    std::string path = "/1/";
    path.append(ownerUtf8);
    path.append("/lists/");
    path.append(listUtf8);
    path.append("/statuses.json");
    return path;
}

std::string QueryText(const TimelineQuery& query) {
    std::string text;
    if (!query.maxId.empty()) {
        text = "?max_id=" + query.maxId;
    }
    if (!query.sinceId.empty()) {
        // The separator depends on whether max_id was written: ids 99 and 50 give
        // "?max_id=99&since_id=50", while 50 alone gives "?since_id=50".
        text += text.empty() ? "?since_id=" : "&since_id=";
        text += query.sinceId;
    }
    return text;
}

std::string SignTimelineRequest(std::string_view apiHost, std::string_view path,
                                const TimelineQuery& query, const TimelineCredentials& credentials,
                                int64_t unixSeconds) {
    const std::string timestamp = TimestampText(unixSeconds);
    const std::string nonce = MakeNonce(timestamp);
    std::vector<OAuthParam> params;
    // The same test as in QueryText: a parameter signed but not sent, or sent but not signed,
    // would make the server compute another signature.
    if (!query.maxId.empty()) {
        params.push_back({"max_id", query.maxId});
    }
    // OAuth 1.0 signs parameters sorted by name, so a new one belongs at its sorted place in this
    // sequence.
    params.push_back({"oauth_consumer_key", credentials.consumerKey});
    params.push_back({"oauth_nonce", nonce});
    params.push_back({"oauth_signature_method", "HMAC-SHA1"});
    params.push_back({"oauth_timestamp", timestamp});
    params.push_back({"oauth_token", credentials.token});
    params.push_back({"oauth_version", "1.0"});
    if (!query.sinceId.empty()) {
        params.push_back({"since_id", query.sinceId});
    }
    // Signed over the scheme and authority actually used ("https://host:8443").
    const std::string host = net::HostHeaderOf(apiHost);
    const OAuthRequest request{"GET", net::SchemeOf(apiHost), host, path};
    return SignRequest(request, params, credentials.consumerSecret, credentials.tokenSecret).header;
}

std::string TimelineRequestText(std::string_view apiHost, std::string_view path,
                                const TimelineQuery& query, std::string_view authorization) {
    std::string text = "GET ";
    text += net::EscapePathBytes(path);
    text += QueryText(query);
    text += " HTTP/1.1\r\nConnection: close\r\nHost: ";
    text += net::HostHeaderOf(apiHost);
    text += "\r\n";
    if (!authorization.empty()) {
        text += "Authorization: ";
        // The value brings its own CR LF, so none is added here; the one below is the empty line
        // that ends the headers.
        text += authorization;
    }
    text += "\r\n";
    return text;
}
