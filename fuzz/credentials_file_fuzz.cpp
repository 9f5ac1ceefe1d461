// The credentials file's bytes and the base64 text of its protected line.
#include "core/oauth/base64.h"
#include "core/oauth/base64_decode.h"
#include "core/oauth/credentials_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// Splits the input as a credentials file and, when that succeeds, puts a protected secret through
// a base64 decode and re-encode. The whole input then takes the same round trip, whatever the
// split said.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const oauth::CredentialsLines lines = oauth::SplitCredentialsFile(bytes);
    if (lines.result == oauth::CredentialsRead::kRead) {
        // An empty token is let through, an empty secret line is not; a line break left in either
        // would mean the split cut in the wrong place.
        if (lines.secretLine.empty() ||
            lines.token.find_first_of("\r\n") != std::string_view::npos ||
            lines.secretLine.find_first_of("\r\n") != std::string_view::npos) {
            std::abort();
        }
        const oauth::SecretLine secret = oauth::ClassifySecretLine(lines.secretLine);
        if (secret.isProtected) {
            if (const auto decoded = oauth::Base64Decode(secret.text)) {
                // What decodes must be exactly what encoding gives back.
                const std::string again = Base64Encode(
                    reinterpret_cast<const uint8_t*>(decoded->data()), decoded->size());
                // This holds the decoder to one spelling per value: if it ignored spare bits,
                // "Zh==" would decode to "f", encode back as "Zg==" and abort.
                if (again != secret.text) {
                    std::abort();
                }
            }
        }
    }
    // Decoding the raw bytes too lets the decoder meet input that never gets through the split as
    // a protected line.
    if (const auto decoded = oauth::Base64Decode(bytes)) {
        if (Base64Encode(reinterpret_cast<const uint8_t*>(decoded->data()), decoded->size()) !=
            bytes) {
            std::abort();
        }
    }
    return 0;
}
