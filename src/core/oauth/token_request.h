// The two token requests of the PIN flow and their exchange with the API
// host: "POST /oauth/request_token" and "POST /oauth/access_token", signed
// with HMAC-SHA1, written with the lines "Host: ", "Connection: close" and
// "Authorization: " (no body, no Content-Length).
#pragma once

#include "core/net/http.h"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace oauth {

inline constexpr std::string_view kRequestTokenPath = "/oauth/request_token";
inline constexpr std::string_view kAccessTokenPath = "/oauth/access_token";
inline constexpr std::string_view kAuthorizePath = "/oauth/authorize";

struct TokenRequest {
    std::string_view apiHost;  // "[https://]host[:port]", as the settings hold it
    std::string_view consumerKey;
    std::string_view consumerSecret;
    std::string_view timestamp;  // TimestampText of the current time
    std::string_view nonce;      // MakeNonce(timestamp)
};

// The access-token request also carries the request token, its secret (the
// signing key's second half) and the verifier (PIN).
struct AccessTokenRequest : TokenRequest {
    std::string_view requestToken;
    std::string_view requestTokenSecret;
    std::string_view verifier;
};

// The whole request text: request line, "Host: " line, "Connection: close",
// "Authorization: " line with the signed header value, empty line.
std::string RequestTokenRequestText(const TokenRequest& request);
std::string AccessTokenRequestText(const AccessTokenRequest& request);

// The address of the authorization page for `requestToken`: the API host's
// scheme, "://", its authority, "/oauth/authorize?oauth_token=" and the token
// percent-encoded, so that no token text can change the address beyond
// its own query value.
std::string AuthorizeAddress(std::string_view apiHost, std::string_view requestToken);

// Limits of a token exchange: the usual timeouts and deadline, the caller's
// stop flag (null only where nothing can stop the exchange early), and a
// token answer is small.
net::ExchangeLimits TokenExchangeLimits(const std::atomic<bool>* stop);

// Connects to the API host, sends `requestText` and reads the answer (see
// net::Exchange). Returns the
// answer's text (see AnswerText), or nullopt when the connection could not
// be made, the request could not be sent or the answer could not be read
// whole (an error or a timeout).
std::optional<std::string> ExchangeTokenRequest(std::string_view apiHost,
                                                std::string_view requestText,
                                                const net::ExchangeLimits& limits);

}  // namespace oauth
