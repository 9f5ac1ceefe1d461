// One secret kept on disk beside its public part: a file of two lines (the
// public text, then the secret sealed with the per-user secret box, or the
// keyring mark when the secret lies in the desktop's keyring), mode 0600.
// The version-1 credentials (token and token secret) and the Mastodon
// client and token files are all kept this way.
#pragma once

#include "platform/settings.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QObject;

enum class KeptRead {
    kLoaded,         // public text and secret set
    kMissing,        // no file
    kBroken,         // a file that cannot be read as written
    kKeyringUnread,  // the file marks the secret as in the keyring, which gave nothing
};

struct KeptPair {
    KeptRead result = KeptRead::kMissing;
    std::string publicText;
    std::string secret;
};

using KeptPairDone = std::function<void(KeptPair)>;
// The keyring key of a pair whose public text is the argument.
using KeyringKeyOf = std::function<std::string(std::string_view publicText)>;

// Up to one byte more than a kept file may hold, or nullopt without a file.
std::optional<std::string> ReadKeptFileBytes(const std::filesystem::path& file);

// Writes the file with the secret sealed. False when the secret cannot be
// sealed or the file cannot be written; the secret is never written in clear
// text instead.
bool WriteSealedPair(const platform::Folders& folders, const std::filesystem::path& file,
                     const std::string& publicText, const std::string& secret);

// Reads a file's `bytes` sealed (or, as older files hold it, clear: then
// written again sealed at once). A marked file gives kKeyringUnread: the
// sealed file alone cannot give its secret.
KeptPair ReadSealedPair(const platform::Folders& folders, const std::filesystem::path& file,
                        const std::string& bytes);

// Reads the pair as `settings.secretStore` chooses, never waiting on the
// keyring: `done` runs at once for the file store, a missing or broken file
// and a sealed file; for a marked file once the keyring answered (not at all
// when `context` is destroyed first). With the keyring store a sealed file's
// secret is then moved into the keyring, and the file gets the mark once the
// keyring gave the secret back (and only while the file is unchanged).
void LoadKeptPair(const platform::Settings& settings, const std::filesystem::path& file,
                  const KeyringKeyOf& keyOf, QObject* context, KeptPairDone done);

// Keeps a new pair as `settings.secretStore` chooses: in the keyring with the
// file marked, or, when the keyring does not take it (or the file store is
// chosen), sealed into the file. `done` (may be empty) runs once it is kept,
// with false when nothing could be written.
void KeepPair(const platform::Settings& settings, const std::filesystem::path& file,
              const std::string& publicText, const std::string& secret, const KeyringKeyOf& keyOf,
              QObject* context, std::function<void(bool)> done = {});
