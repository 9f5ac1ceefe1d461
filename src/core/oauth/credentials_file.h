// The credentials file "OAuth.tt": line 1 the access token, line 2 the
// access token secret, at most kMaxCredentialsFileBytes bytes in all.
//
// The program writes each line followed by LF and nothing else, and the
// second line always in protected form: kProtectedSecretMarker followed by
// the protected secret as base64 text. The marker begins with "!", so it can
// never begin a clear-text secret (those are letters and digits); a second
// line without the marker is a clear-text secret as older files hold it.
//
// When the secret lies in the desktop's keyring, the second line is
// kKeyringSecretMarker alone: the file keeps only the token, the public part.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace oauth {

inline constexpr size_t kMaxCredentialsFileBytes = 2047;
inline constexpr std::string_view kProtectedSecretMarker = "!kalvex-secretbox-v1:";
inline constexpr std::string_view kKeyringSecretMarker = "!kalvex-keyring-v1";

enum class CredentialsRead {
    kRead,          // token and secretLine are set
    kTooLarge,      // more than kMaxCredentialsFileBytes bytes
    kNoSecondLine,  // the bytes end before the second line begins
    kEmptySecret,   // the second line is empty (no secret is ever empty)
};

struct CredentialsLines {
    CredentialsRead result = CredentialsRead::kNoSecondLine;
    std::string_view token;       // line 1; may be empty
    std::string_view secretLine;  // line 2 as it stands
};

// Splits the file's bytes. A line ends at CR LF, at LF or at a lone CR; the
// second line may also end at the end of the bytes. Anything after the
// second line is ignored.
CredentialsLines SplitCredentialsFile(std::string_view bytes);

struct SecretLine {
    bool isProtected = false;
    bool inKeyring = false;  // the line is kKeyringSecretMarker; text is empty
    // The base64 text behind the marker, or the clear-text secret itself.
    std::string_view text;
};
SecretLine ClassifySecretLine(std::string_view line);

// The file's bytes: token, LF, marker, protected text, LF. nullopt when such
// a file could not be read back as written: a line end inside the token or
// the protected text, or more than kMaxCredentialsFileBytes bytes in all.
std::optional<std::string> ProtectedCredentialsText(std::string_view token,
                                                    std::string_view protectedText);

// The file's bytes when the secret lies in the keyring: token, LF,
// kKeyringSecretMarker, LF. nullopt as for ProtectedCredentialsText.
std::optional<std::string> KeyringCredentialsText(std::string_view token);

}  // namespace oauth
