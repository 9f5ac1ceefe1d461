/*
 * Recomputes the HMAC-SHA1 signature of an OAuth 1.0a request and compares it with the one the
 * client sent. ParseOAuthHeader splits the header into decoded parameters and a separate
 * signature. SignatureMatches then has SignatureBaseString merge those parameters with the query,
 * signs the result through HmacSha1Base64 and compares the base64 texts. No state is kept between
 * calls.
 */
#include "oauth_check.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace demo {

std::string OAuthEncode(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // isalnum follows the C locale, so the 0x80 bound keeps the bytes of UTF-8 sequences
        // percent-encoded whatever locale is set.
        if (std::isalnum(byte) != 0 && byte < 0x80) {
            out += c;
        } else if (c == '-' || c == '.' || c == '_') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::optional<OAuthHeader> ParseOAuthHeader(std::string_view value) {
    if (value.size() < 6 || value.substr(0, 6) != "OAuth ") {
        return std::nullopt;
    }
    value.remove_prefix(6);
    OAuthHeader header;
    bool sawSignature = false;
    while (!value.empty()) {
        while (!value.empty() && (value.front() == ' ' || value.front() == ',')) {
            value.remove_prefix(1);
        }
        if (value.empty()) {
            break;
        }
        const size_t equals = value.find('=');
        // The size test comes before the quote test so that value[equals + 1] stays in bounds.
        if (equals == std::string_view::npos || equals + 1 >= value.size() ||
            value[equals + 1] != '"') {
            return std::nullopt;
        }
        const std::string_view name = value.substr(0, equals);
        const size_t close = value.find('"', equals + 2);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        const auto decoded = PercentDecode(value.substr(equals + 2, close - equals - 2), false);
        if (!decoded) {
            return std::nullopt;
        }
        value.remove_prefix(close + 1);
        if (name == "realm") {
            continue;
        }
        // The signature stays out of params because SignatureBaseString signs everything in there.
        // The map's duplicate check therefore does not cover it, and the flag does; a flag also
        // counts an empty signature as present.
        if (name == "oauth_signature") {
            if (sawSignature) {
                return std::nullopt;
            }
            sawSignature = true;
            header.signature = *decoded;
        } else if (!header.params.emplace(std::string(name), *decoded).second) {
            return std::nullopt;
        }
    }
    if (!sawSignature) {
        return std::nullopt;
    }
    return header;
}

std::string SignatureBaseString(const HttpRequest& request, const OAuthHeader& header) {
    std::vector<std::pair<std::string, std::string>> params(header.params.begin(),
                                                            header.params.end());
    params.insert(params.end(), request.queryParams.begin(), request.queryParams.end());
    // Pairs compare by name and then value, so a=2 and a=1 come out as a=1, a=2. A vector keeps
    // repeated query names, which a map would drop.
    std::sort(params.begin(), params.end());
    std::string host = request.Header("Host") != nullptr ? *request.Header("Host") : "";
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string base =
        OAuthEncode(request.method) + "&" +
        OAuthEncode((request.overTls ? "https://" : "http://") + host + request.path) + "&";
    for (size_t i = 0; i < params.size(); ++i) {
        if (i > 0) {
            base += "%26";
        }
        // The separators are written already encoded: a=1 and b=2 give a%3D1%26b%3D2.
        base += OAuthEncode(params[i].first) + "%3D" + OAuthEncode(params[i].second);
    }
    return base;
}

std::string HmacSha1Base64(std::string_view key, std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length);
    // SHA-1's 20 bytes become 28 characters. EVP_EncodeBlock also writes a closing NUL, hence the
    // + 1, but does not count it in its result.
    unsigned char base64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    const int written = EVP_EncodeBlock(base64, digest, static_cast<int>(length));
    return std::string(reinterpret_cast<const char*>(base64), static_cast<size_t>(written));
}

bool SignatureMatches(const HttpRequest& request, const OAuthHeader& header,
                      std::string_view consumerSecret, std::string_view tokenSecret) {
    const std::string key = std::string(consumerSecret) + "&" + std::string(tokenSecret);
    const std::string expected = HmacSha1Base64(key, SignatureBaseString(request, header));
    // CRYPTO_memcmp reads the same number of bytes wherever the first difference lies, so timing
    // does not reveal it. It needs equal lengths, which the size test ensures.
    return expected.size() == header.signature.size() &&
           CRYPTO_memcmp(expected.data(), header.signature.data(), expected.size()) == 0;
}

}  // namespace demo
