/*
 * Turns a PKCE verifier into its S256 challenge by hashing it and rewriting OpenSSL's base64 as
 * unpadded base64url.
 */
#include "pkce.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace demo {

std::string Base64UrlNoPadding(std::string_view bytes) {
    // Room for the padded form plus the NUL that EVP_EncodeBlock appends. A 32-byte digest gives
    // 44 characters, and 43 once the single "=" is dropped.
    std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    encoded.resize(static_cast<size_t>(written));
    while (!encoded.empty() && encoded.back() == '=') {
        encoded.pop_back();
    }
    for (char& c : encoded) {
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    }
    return encoded;
}

std::string S256Challenge(std::string_view verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return Base64UrlNoPadding(std::string_view(reinterpret_cast<char*>(digest), sizeof digest));
}

}  // namespace demo
