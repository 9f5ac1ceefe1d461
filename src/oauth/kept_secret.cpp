/*
 * Loads and stores a public text with its secret, sealed in a private file or held by the
 * desktop's keyring with only a mark in the file. The file store is handled at once; keyring
 * answers arrive later in callbacks. A sealed pair loaded under the keyring store is handed to the
 * caller first and then moved to the keyring. The file is marked only after the keyring reports
 * the secret, and only if its bytes still equal those read beforehand, so each path takes that
 * snapshot before it asks the keyring.
 */
#include "oauth/kept_secret.h"

#include "core/oauth/credentials_file.h"
#include "platform/private_file.h"
#include "platform/secret_box.h"
#include "platform/secret_store.h"

#include <utility>

namespace {

// Writes the file with the keyring mark, but only while the file still holds
// `expected` (nullopt: no file), so a file another command wrote meanwhile
// is never overwritten.
void MarkSecretInKeyring(const std::filesystem::path& file, const std::string& publicText,
                         const std::optional<std::string>& expected) {
    // Two missing files compare equal, so a first save (`expected` is nullopt) writes the mark if
    // there is still no file and leaves one that has appeared since.
    if (ReadKeptFileBytes(file) != expected) {
        return;
    }
    if (const std::optional<std::string> text = oauth::KeyringCredentialsText(publicText)) {
        platform::WritePrivateFile(file, *text);
    }
}

// A failed pair carries only its reason; both texts stay empty.
KeptPair Failed(KeptRead result) {
    KeptPair pair;
    pair.result = result;
    return pair;
}

}  // namespace

std::optional<std::string> ReadKeptFileBytes(const std::filesystem::path& file) {
    // One byte more than a file may hold tells a file that is too large.
    return platform::ReadFileStart(file, oauth::kMaxCredentialsFileBytes + 1);
}

bool WriteSealedPair(const platform::Folders& folders, const std::filesystem::path& file,
                     const std::string& publicText, const std::string& secret) {
    // Sealed before the file is touched: when sealing fails, whatever the file held stays.
    const std::optional<std::string> sealed = platform::ProtectSecret(folders, secret);
    if (!sealed) {
        return false;
    }
    const std::optional<std::string> text = oauth::ProtectedCredentialsText(publicText, *sealed);
    return text && platform::WritePrivateFile(file, *text);
}

KeptPair ReadSealedPair(const platform::Folders& folders, const std::filesystem::path& file,
                        const std::string& bytes) {
    const oauth::CredentialsLines lines = oauth::SplitCredentialsFile(bytes);
    if (lines.result != oauth::CredentialsRead::kRead) {
        return Failed(KeptRead::kBroken);
    }
    const oauth::SecretLine secretLine = oauth::ClassifySecretLine(lines.secretLine);
    // Checked before the secret is used, since the mark stands in the secret's place and would
    // otherwise be taken for a clear secret.
    if (secretLine.inKeyring) {
        return Failed(KeptRead::kKeyringUnread);
    }
    std::optional<std::string> secret;
    if (secretLine.isProtected) {
        secret = platform::UnprotectSecret(folders, secretLine.text);
        // An empty result counts as broken too, so a sealed line never loads as a pair without a
        // secret.
        if (!secret || secret->empty()) {
            return Failed(KeptRead::kBroken);
        }
    } else {
        secret = std::string(secretLine.text);
        // No secret stays in clear text on disk once the program has seen it.
        WriteSealedPair(folders, file, std::string(lines.token), *secret);
    }
    return {KeptRead::kLoaded, std::string(lines.token), std::move(*secret)};
}

// `done` is called without a check, so it must not be empty. On the sealed path `file` and
// `context` are still used after `done` returns, so the callback must leave both alive.
void LoadKeptPair(const platform::Settings& settings, const std::filesystem::path& file,
                  const KeyringKeyOf& keyOf, QObject* context, KeptPairDone done) {
    const std::optional<std::string> bytes = ReadKeptFileBytes(file);
    if (!bytes) {
        done(Failed(KeptRead::kMissing));
        return;
    }
    // With the file store the keyring is not asked: a file bearing the mark comes back as
    // kKeyringUnread.
    if (settings.secretStore == platform::SecretStoreChoice::kFile) {
        done(ReadSealedPair(settings.folders, file, *bytes));
        return;
    }
    const oauth::CredentialsLines lines = oauth::SplitCredentialsFile(*bytes);
    if (lines.result != oauth::CredentialsRead::kRead) {
        done(Failed(KeptRead::kBroken));
        return;
    }
    std::string publicText(lines.token);
    // The key depends on the public text, which is why the file is split here before the keyring
    // can be asked. It is made before publicText is moved into the callback.
    const std::string key = keyOf(publicText);
    if (oauth::ClassifySecretLine(lines.secretLine).inKeyring) {
        platform::ReadKeyringSecret(
            key, context,
            [publicText = std::move(publicText),
             done = std::move(done)](platform::KeyringAnswer read) {
                // A found but empty secret is treated like none, so the caller never gets kLoaded
                // with nothing to sign with.
                if (read.outcome != platform::KeyringOutcome::kFound || read.secret.empty()) {
                    done(Failed(KeptRead::kKeyringUnread));
                    return;
                }
                done({KeptRead::kLoaded, publicText, std::move(read.secret)});
            });
        return;
    }
    // Takes the bytes already read, and may rewrite the file if the secret was clear; hence the
    // second read below, as `bytes` may no longer match the file.
    KeptPair loaded = ReadSealedPair(settings.folders, file, *bytes);
    if (loaded.result != KeptRead::kLoaded) {
        done(std::move(loaded));
        return;
    }
    // Moved into the keyring; the file (as rewritten sealed, if it was
    // clear) loses the secret only once the keyring gave it back.
    const std::optional<std::string> sealedBytes = ReadKeptFileBytes(file);
    // Copied first, because the next line moves the pair away. The snapshot above also precedes
    // `done`: if the callback saves another pair, the file differs from it and is not marked with
    // this one.
    const std::string secret = loaded.secret;
    done(std::move(loaded));
    platform::StoreKeyringSecret(key, secret, context,
                                 [file, publicText, sealedBytes](platform::KeyringAnswer stored) {
                                     // With any other outcome the file stays sealed, and the next
                                     // load under the keyring store tries the move again.
                                     if (stored.outcome == platform::KeyringOutcome::kFound) {
                                         MarkSecretInKeyring(file, publicText, sealedBytes);
                                     }
                                 });
}

void KeepPair(const platform::Settings& settings, const std::filesystem::path& file,
              const std::string& publicText, const std::string& secret, const KeyringKeyOf& keyOf,
              QObject* context, std::function<void(bool)> done) {
    if (settings.secretStore == platform::SecretStoreChoice::kFile) {
        const bool written = WriteSealedPair(settings.folders, file, publicText, secret);
        if (done) {
            done(written);
        }
        return;
    }
    // The file as it is now: the mark replaces only this.
    const std::optional<std::string> before = ReadKeptFileBytes(file);
    // The callback holds copies of all it needs, since the answer may come after this call has
    // returned and the caller's references are gone.
    platform::StoreKeyringSecret(keyOf(publicText), secret, context,
                                 [folders = settings.folders, file, publicText, secret, before,
                                  done = std::move(done)](platform::KeyringAnswer stored) {
                                     bool kept = true;
                                     if (stored.outcome == platform::KeyringOutcome::kFound) {
                                         MarkSecretInKeyring(file, publicText, before);
                                     } else {
                                         // No keyring took it: sealed into the file instead.
                                         kept = WriteSealedPair(folders, file, publicText, secret);
                                     }
                                     // `done` is optional here, unlike in LoadKeptPair; calling an
                                     // empty std::function would throw.
                                     if (done) {
                                         done(kept);
                                     }
                                 });
}
