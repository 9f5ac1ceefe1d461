// OAuth 1.0a HMAC-SHA1 checks of the demo server, computed with OpenSSL so
// that they do not share code with the program's own signer.
//
// The base string follows the program's signing rules: every byte except
// A-Z a-z 0-9 - . _ is written as %XX, a space as "+"; the base string is
// enc(method) & enc("http://" + host + path) & the parameters (name %3D
// value, joined by %26) sorted by name and then value; the key is the
// consumer secret, "&" and the token secret, unencoded.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "http_request.h"

namespace demo {

// The encoding of the program's signing rules.
std::string OAuthEncode(std::string_view bytes);

// The parameters of an "OAuth ..." Authorization header value, decoded,
// without "realm". nullopt when the value is malformed or names a
// parameter twice.
struct OAuthHeader {
    std::map<std::string, std::string, std::less<>> params;  // oauth_signature excluded
    std::string signature;                                   // base64 text
};
std::optional<OAuthHeader> ParseOAuthHeader(std::string_view value);

// The base string for a request: its method, the scheme it arrived over, the
// lower-cased Host header value (port included), its decoded path, the protocol parameters of the
// header and the request's query parameters.
std::string SignatureBaseString(const HttpRequest& request, const OAuthHeader& header);

// base64(HMAC-SHA1(key, text)).
std::string HmacSha1Base64(std::string_view key, std::string_view text);

// The header's signature equals the one computed with these secrets.
bool SignatureMatches(const HttpRequest& request, const OAuthHeader& header,
                      std::string_view consumerSecret, std::string_view tokenSecret);

}  // namespace demo
