// OAuth 1.0a request signing with HMAC-SHA1: the signature base string, the
// signature and the Authorization header value.
#pragma once

// The signing helpers come with this header.
#include "core/oauth/base64.h"
#include "core/oauth/nonce.h"
#include "core/oauth/urlencode.h"

#include <span>
#include <string>
#include <string_view>

struct OAuthRequest {
    std::string_view method;  // "GET", "POST"
    std::string_view scheme;  // "http" or "https", as the request actually goes
    std::string_view host;    // "host", or "host:port" for a port not the scheme's default
                              // (lower-cased when signed)
    std::string_view path;    // absolute path without query
};

struct OAuthParam {
    std::string_view name;
    std::string_view value;
};

struct SignedRequest {
    std::string baseString;  // signature base string
    std::string header;      // Authorization header value, ends with CR LF
    std::string signature;   // base64 signature, 28 characters
};

// Signs a request. `params` holds every parameter except oauth_signature,
// already sorted by name (the order is kept as given; query parameters are
// among them). `tokenSecret` is empty when the request carries no token.
//
// Base string: UrlEncode(method) & UrlEncode(scheme) %3A%2F%2F UrlEncode(host)
// UrlEncode(path) & name%3Dvalue pairs (each encoded once) joined by %26.
// Key: consumerSecret & tokenSecret, unencoded.
// Header: `OAuth name="value", ` for every parameter whose name begins with
// "oauth_", then `oauth_signature="<UrlEncode(signature)>"` and CR LF. Values
// are written as they are, except that a control byte, a double quote or a
// backslash is percent-encoded so that no value can end the header or its
// quotes.
SignedRequest SignRequest(const OAuthRequest& request, std::span<const OAuthParam> params,
                          std::string_view consumerSecret, std::string_view tokenSecret);
