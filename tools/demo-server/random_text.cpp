#include "random_text.h"

#include <openssl/rand.h>

namespace demo {

std::string RandomToken(size_t length, std::string_view alphabet) {
    std::string token;
    // Bytes at or above `limit` are dropped so that every character is
    // equally likely; RAND_bytes fails only when the system has no entropy
    // source, which the bound on attempts turns into a short token.
    const size_t limit = 256 - 256 % alphabet.size();
    for (int attempt = 0; token.size() < length && attempt < 1000; ++attempt) {
        unsigned char bytes[64];
        if (RAND_bytes(bytes, sizeof bytes) != 1) {
            continue;
        }
        for (const unsigned char b : bytes) {
            if (b < limit && token.size() < length) {
                token += alphabet[b % alphabet.size()];
            }
        }
    }
    return token;
}

}  // namespace demo
