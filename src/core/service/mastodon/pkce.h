// Proof Key for Code Exchange (RFC 7636) with the S256 method, and the
// random texts of one sign-in: the code verifier and the state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mastodon {

// base64url without padding (RFC 4648 section 5).
std::string Base64Url(const uint8_t* data, size_t length);

// BASE64URL(SHA-256(verifier)): the "code_challenge" for "S256".
std::string CodeChallengeS256(std::string_view verifier);

// A fresh random text of `bytes` random bytes in base64url (32 bytes give the
// 43 characters RFC 7636 asks as the shortest verifier). nullopt when the
// system's random source fails.
std::optional<std::string> RandomUrlText(size_t bytes = 32);

}  // namespace mastodon
