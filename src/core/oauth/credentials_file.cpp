/*
 * Reads and builds the two-line credentials text without touching the disk. SplitCredentialsFile
 * finds the lines, and ClassifySecretLine then tells from the second one how the secret is kept.
 * The two builders refuse what the splitter would not give back unchanged. The reading side
 * returns views into the caller's bytes, which must outlive them.
 */
#include "core/oauth/credentials_file.h"

#include <algorithm>

namespace oauth {
namespace {

constexpr std::string_view kLineEnds = "\r\n";

}  // namespace

CredentialsLines SplitCredentialsFile(std::string_view bytes) {
    if (bytes.size() > kMaxCredentialsFileBytes) {
        return {CredentialsRead::kTooLarge, {}, {}};
    }
    const size_t tokenEnd = bytes.find_first_of(kLineEnds);
    if (tokenEnd == std::string_view::npos) {
        return {CredentialsRead::kNoSecondLine, {}, {}};
    }
    size_t secretStart = tokenEnd + 1;
    // CR LF counts as one line end; otherwise its LF would look like an empty second line and give
    // kEmptySecret.
    if (bytes[tokenEnd] == '\r' && secretStart < bytes.size() && bytes[secretStart] == '\n') {
        ++secretStart;
    }
    if (secretStart >= bytes.size()) {
        return {CredentialsRead::kNoSecondLine, {}, {}};
    }
    // Without a line end the search gives npos, the largest size_t, so min picks the end of the
    // bytes.
    const size_t secretEnd = std::min(bytes.find_first_of(kLineEnds, secretStart), bytes.size());
    if (secretEnd == secretStart) {
        return {CredentialsRead::kEmptySecret, {}, {}};
    }
    return {CredentialsRead::kRead, bytes.substr(0, tokenEnd),
            bytes.substr(secretStart, secretEnd - secretStart)};
}

SecretLine ClassifySecretLine(std::string_view line) {
    // This marker must be the whole line, while the protected one is a prefix with the text behind
    // it.
    if (line == kKeyringSecretMarker) {
        return {false, true, {}};
    }
    if (line.starts_with(kProtectedSecretMarker)) {
        return {true, false, line.substr(kProtectedSecretMarker.size())};
    }
    return {false, false, line};
}

std::optional<std::string> ProtectedCredentialsText(std::string_view token,
                                                    std::string_view protectedText) {
    // A line end inside either part would move the line boundaries when the file is read back.
    if (token.find_first_of(kLineEnds) != std::string_view::npos ||
        protectedText.find_first_of(kLineEnds) != std::string_view::npos) {
        return std::nullopt;
    }
    std::string text;
    text.reserve(token.size() + kProtectedSecretMarker.size() + protectedText.size() + 2);
    text.append(token).append(1, '\n');
    text.append(kProtectedSecretMarker).append(protectedText).append(1, '\n');
    // The same limit as in SplitCredentialsFile, applied to the finished text with marker and line
    // ends.
    if (text.size() > kMaxCredentialsFileBytes) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> KeyringCredentialsText(std::string_view token) {
    if (token.find_first_of(kLineEnds) != std::string_view::npos) {
        return std::nullopt;
    }
    std::string text;
    text.append(token).append(1, '\n').append(kKeyringSecretMarker).append(1, '\n');
    if (text.size() > kMaxCredentialsFileBytes) {
        return std::nullopt;
    }
    return text;
}

}  // namespace oauth
