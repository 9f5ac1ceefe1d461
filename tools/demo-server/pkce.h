// The PKCE S256 check of the OAuth 2.0 token endpoint, computed with
// OpenSSL's SHA-256 (independently of the program's own code).
#pragma once

#include <string>
#include <string_view>

namespace demo {

// base64url without padding ("-" and "_" in place of "+" and "/").
std::string Base64UrlNoPadding(std::string_view bytes);

// The S256 code challenge of a verifier: base64url(SHA-256(verifier)).
std::string S256Challenge(std::string_view verifier);

}  // namespace demo
