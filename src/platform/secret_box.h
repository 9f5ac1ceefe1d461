// Per-user protection of small secrets (the access token secret): libsodium
// crypto_secretbox (XSalsa20-Poly1305) under a random key of this user,
// kept in SecretKeyFile(folders) with mode 0600 in folders of mode 0700. Only the
// same user, with the same key file, can turn a protected text back.
#pragma once

#include "platform/app_data.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// <config folder>/Ostrelle/Kalvex/secret.key
std::filesystem::path SecretKeyFile(const Folders& folders);

// The base64 text of a fresh random nonce followed by the sealed bytes.
// The key file is created on first use (exclusively, so two programs
// starting at once agree on one key). nullopt when the key cannot be made
// or read.
std::optional<std::string> ProtectSecret(const Folders& folders, std::string_view secret);

// The secret sealed in `text`, or nullopt when the text does not decode,
// was changed, was sealed under another key, or the key cannot be read. The
// key file is never created here.
std::optional<std::string> UnprotectSecret(const Folders& folders, std::string_view text);

}  // namespace platform
