// Random tokens, codes and secrets from a cryptographic source.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace demo {

inline constexpr std::string_view kAlphaNumeric =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The characters of base64url, as OAuth 2.0 servers write their secrets.
inline constexpr std::string_view kBase64UrlCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// `length` characters drawn uniformly from `alphabet` (at most 256 of them).
std::string RandomToken(size_t length, std::string_view alphabet);

}  // namespace demo
