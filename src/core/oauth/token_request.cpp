/*
 * Composes the signed POST texts of the two token steps and the address of the page between them,
 * and carries out the exchange. Both request builders only fill a parameter table; RequestText
 * signs it and lays out the lines. ExchangeTokenRequest returns the answer as text and leaves its
 * status and token to the functions of token_answer.
 */
#include "core/oauth/token_request.h"

#include "core/oauth/sign.h"
#include "core/oauth/token_answer.h"

#include <array>
#include <span>

namespace oauth {
namespace {

std::string RequestText(std::string_view path, std::string_view apiHost,
                        std::span<const OAuthParam> params, std::string_view consumerSecret,
                        std::string_view tokenSecret) {
    // Signed over the scheme and authority actually used ("https://host:8443").
    const std::string host = net::HostHeaderOf(apiHost);
    // The same `host` string goes into the signature and the "Host: " line, so the two cannot
    // differ. OAuthRequest holds only views, while the result owns its strings.
    const SignedRequest signedRequest =
        SignRequest(OAuthRequest{"POST", net::SchemeOf(apiHost), host, path}, params,
                    consumerSecret, tokenSecret);
    std::string text;
    text.append("POST ").append(path).append(" HTTP/1.1\r\n");
    text.append("Host: ").append(host).append("\r\n");
    // A keep-alive server would otherwise hold the connection after its answer.
    text.append("Connection: close\r\n");
    text.append("Authorization: ").append(signedRequest.header);  // ends with CR LF
    // The header value has already ended its own line, so this CR LF is the empty line that closes
    // the header block.
    text.append("\r\n");
    return text;
}

}  // namespace

std::string RequestTokenRequestText(const TokenRequest& request) {
    // Kept sorted by name, since SignRequest signs the parameters in the order given. A new entry
    // has to go in at its sorted place.
    const std::array<OAuthParam, 5> params{{
        {"oauth_consumer_key", request.consumerKey},
        {"oauth_nonce", request.nonce},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", request.timestamp},
        {"oauth_version", "1.0"},
    }};
    // No token exists yet, so the signing key is the consumer secret followed by a bare "&".
    return RequestText(kRequestTokenPath, request.apiHost, params, request.consumerSecret, {});
}

std::string AccessTokenRequestText(const AccessTokenRequest& request) {
    // Sorted as well: "oauth_verifier" comes before "oauth_version" because "i" is less than "s".
    const std::array<OAuthParam, 7> params{{
        {"oauth_consumer_key", request.consumerKey},
        {"oauth_nonce", request.nonce},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", request.timestamp},
        {"oauth_token", request.requestToken},
        {"oauth_verifier", request.verifier},
        {"oauth_version", "1.0"},
    }};
    return RequestText(kAccessTokenPath, request.apiHost, params, request.consumerSecret,
                       request.requestTokenSecret);
}

std::string AuthorizeAddress(std::string_view apiHost, std::string_view requestToken) {
    std::string address(net::SchemeOf(apiHost));
    address.append("://").append(net::HostHeaderOf(apiHost)).append(kAuthorizePath);
    address.append("?oauth_token=");
    // Encoding keeps the token one query value: "a&b" becomes "a%26b" and starts no second
    // parameter.
    address.append(UrlEncode(requestToken));
    return address;
}

net::ExchangeLimits TokenExchangeLimits(const std::atomic<bool>* stop) {
    net::ExchangeLimits limits;
    // Only the pointer is kept, so the flag must live as long as the limits are used.
    limits.stop = stop;
    limits.maxAnswerBytes = size_t{1} << 20;
    return limits;
}

std::optional<std::string> ExchangeTokenRequest(std::string_view apiHost,
                                                std::string_view requestText,
                                                const net::ExchangeLimits& limits) {
    const net::Answer answer = net::Exchange(apiHost, requestText, limits);
    if (answer.receiveFailed) {
        return std::nullopt;
    }
    // AnswerText returns a view, so the text is copied into a string before `answer` is destroyed.
    return std::string(AnswerText(answer.Bytes()));
}

}  // namespace oauth
