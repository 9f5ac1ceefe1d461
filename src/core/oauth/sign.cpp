/*
 * Builds the text to sign from a request and its parameters, signs it with HMAC-SHA1 and writes
 * the header value that carries the result. Signed text and header walk the same parameter span in
 * the caller's order. The base string is finished first, then hashed, and the signature closes the
 * header.
 */
#include "core/oauth/sign.h"

#include "core/oauth/hmac.h"
#include "core/oauth/sha1.h"
#include "core/text/ascii.h"

namespace {

// A header value as written between its quotes: byte for byte, except bytes
// that could end the quoted value or the header line.
void AppendHeaderValue(std::string& header, std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char c : value) {
        // Unsigned, because a byte from 0x80 up could be negative as a plain char and would then
        // pass for a control byte.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '"' || c == '\\') {
            header += '%';
            header += kHex[byte >> 4];
            header += kHex[byte & 15];
        } else {
            header += c;
        }
    }
}

std::string BaseString(const OAuthRequest& request, std::span<const OAuthParam> params) {
    std::string base = UrlEncode(request.method);
    base += '&';
    base += UrlEncode(request.scheme);
    base += UrlEncode("://");
    // Lower-cased before encoding: afterwards the hex digits of "%3A" in "host%3A8443" would
    // change too.
    base += UrlEncode(AsciiLowerCase(request.host));
    base += UrlEncode(request.path);
    base += '&';
    for (size_t i = 0; i < params.size(); ++i) {
        if (i > 0) {
            // Separators are written already encoded, so a=1 and b=2 give "a%3D1%26b%3D2".
            base += "%26";
        }
        base += UrlEncode(params[i].name);
        base += "%3D";
        base += UrlEncode(params[i].value);
    }
    return base;
}

}  // namespace

SignedRequest SignRequest(const OAuthRequest& request, std::span<const OAuthParam> params,
                          std::string_view consumerSecret, std::string_view tokenSecret) {
    SignedRequest result;
    result.baseString = BaseString(request, params);

    std::string key;
    key.reserve(consumerSecret.size() + 1 + tokenSecret.size());
    // The "&" stays even when the token secret is empty.
    key.append(consumerSecret).append("&").append(tokenSecret);

    HmacContext hmac(std::make_unique<SHA1Sum>(), kSha1BlockSize, kSha1DigestSize);
    hmac.SetKey(reinterpret_cast<const uint8_t*>(key.data()), key.size());
    uint8_t digest[kSha1DigestSize];
    hmac.Compute(reinterpret_cast<const uint8_t*>(result.baseString.data()),
                 result.baseString.size(), digest);
    result.signature = Base64Encode(digest, sizeof digest);

    result.header = "OAuth ";
    for (const OAuthParam& param : params) {
        if (param.name.starts_with("oauth_")) {
            result.header.append(param.name).append("=\"");
            AppendHeaderValue(result.header, param.value);
            result.header.append("\", ");
        }
    }
    // Base64 may hold "+", "/" and "=", which become "%2B", "%2F" and "%3D".
    result.header.append("oauth_signature=\"").append(UrlEncode(result.signature)).append("\"\r\n");
    return result;
}
