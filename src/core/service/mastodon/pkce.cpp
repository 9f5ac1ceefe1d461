/*
 * Makes URL-ready text out of raw bytes. The SHA-256 challenge and the random texts both end in
 * the same base64url step, so they share one alphabet.
 */
#include "core/service/mastodon/pkce.h"

#include "core/oauth/base64.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <vector>

namespace mastodon {

std::string Base64Url(const uint8_t* data, size_t length) {
    std::string text = Base64Encode(data, length);
    while (!text.empty() && text.back() == '=') {
        text.pop_back();
    }
    for (char& c : text) {
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    }
    return text;
}

std::string CodeChallengeS256(std::string_view verifier) {
    uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return Base64Url(digest, sizeof digest);
}

std::optional<std::string> RandomUrlText(size_t bytes) {
    std::vector<uint8_t> random(bytes);
    // RAND_bytes reports success only as 1; a request for zero bytes skips the call.
    if (bytes > 0 && RAND_bytes(random.data(), static_cast<int>(bytes)) != 1) {
        return std::nullopt;
    }
    return Base64Url(random.data(), random.size());
}

}  // namespace mastodon
