#include "oauth/credentials_store.h"

#include "core/oauth/credentials_file.h"
#include "oauth/get_token_dlg.h"
#include "platform/app_data.h"
#include "platform/private_file.h"
#include "platform/secret_box.h"
#include "platform/secret_store.h"
#include "platform/ui_text.h"
#include "shell/ui_services.h"

#include <QFile>

#include <memory>
#include <utility>

namespace {

std::filesystem::path FolderName(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

// Writes the file with the secret sealed. False when the secret cannot be
// sealed or the file cannot be written; the secret is never written in
// clear text instead.
bool WriteCredentials(const platform::Folders& folders, const std::filesystem::path& file,
                      const std::string& token, const std::string& secret) {
    const std::optional<std::string> sealed = platform::ProtectSecret(folders, secret);
    if (!sealed) {
        return false;
    }
    const std::optional<std::string> text = oauth::ProtectedCredentialsText(token, *sealed);
    return text && platform::WritePrivateFile(file, *text);
}

// Reads an existing file's bytes into the outputs.
int ReadCredentials(const platform::Folders& folders, const std::filesystem::path& file,
                    const std::string& bytes, std::optional<std::string>& token,
                    std::optional<std::string>& tokenSecret) {
    const oauth::CredentialsLines lines = oauth::SplitCredentialsFile(bytes);
    if (lines.result != oauth::CredentialsRead::kRead) {
        return kCredentialsBroken;
    }
    const oauth::SecretLine secretLine = oauth::ClassifySecretLine(lines.secretLine);
    if (secretLine.inKeyring) {
        return kCredentialsKeyringUnread;  // the sealed file alone cannot give it
    }
    std::optional<std::string> secret;
    if (secretLine.isProtected) {
        secret = platform::UnprotectSecret(folders, secretLine.text);
        if (!secret || secret->empty()) {
            return kCredentialsBroken;
        }
    } else {
        secret = std::string(secretLine.text);
        // No secret stays in clear text on disk once the program has seen it.
        WriteCredentials(folders, file, std::string(lines.token), *secret);
    }
    token = std::string(lines.token);
    tokenSecret = std::move(secret);
    return kCredentialsLoaded;
}

// Creates the two folders (mode 0700) and returns the file's path, or
// nullopt after showing which folder could not be made.
std::optional<std::filesystem::path> PrepareCredentialsFolder(const platform::Settings& settings,
                                                              const QString& firstFolder,
                                                              const QString& secondFolder,
                                                              UiServices& ui,
                                                              QWidget* dialogParent) {
    std::filesystem::path folder = platform::AppDataFolder(settings.folders);
    for (const QString& name : {firstFolder, secondFolder}) {
        folder /= FolderName(name);
        if (!platform::CreateFolder(folder)) {
            ui.ShowMessage(dialogParent,
                           UiText::tr("ディレクトリーを作れませんでした。\n") +
                               QFile::decodeName(folder.c_str()),
                           {});
            return std::nullopt;
        }
    }
    return folder / kCredentialsFileName;
}

std::optional<std::string> ReadCredentialsBytes(const std::filesystem::path& file) {
    // One byte more than a file may hold tells a file that is too large.
    return platform::ReadFileStart(file, oauth::kMaxCredentialsFileBytes + 1);
}

// Runs the token dialog; nullopt when it closed without both access texts.
std::optional<std::pair<std::string, std::string>> AcquireCredentials(
    const platform::Settings& settings, UiServices& ui, QWidget* dialogParent) {
    CGetTokenDLG dialog(settings.apiHost, ui, dialogParent);
    dialog.m_consumerKey = settings.consumerKey;
    dialog.m_consumerSecret = settings.consumerSecret;
    dialog.m_caFile = settings.caFile;
    dialog.m_autoStart = true;
    // The dialog accepts only with both access texts; a replaced modal run
    // (tests) is held to the same rule.
    if (ui.RunDialog(dialog) != QDialog::Accepted || !dialog.m_accessToken ||
        !dialog.m_accessTokenSecret) {
        return std::nullopt;
    }
    return std::make_pair(*std::exchange(dialog.m_accessToken, std::nullopt),
                          *std::exchange(dialog.m_accessTokenSecret, std::nullopt));
}

// Writes the file with the keyring mark, but only while the file still holds
// `expected` (nullopt: no file), so a file another command wrote meanwhile
// is never overwritten.
void MarkSecretInKeyring(const std::filesystem::path& file, const std::string& token,
                         const std::optional<std::string>& expected) {
    if (ReadCredentialsBytes(file) != expected) {
        return;
    }
    if (const std::optional<std::string> text = oauth::KeyringCredentialsText(token)) {
        platform::WritePrivateFile(file, *text);
    }
}

// The keyring store: the marked file's secret from the keyring, a sealed
// file's secret moved there, or new credentials stored there.
void LoadFromKeyring(const platform::Settings& settings, const std::filesystem::path& file,
                     UiServices& ui, QWidget* dialogParent, QObject* context,
                     CredentialsDone done) {
    if (const std::optional<std::string> bytes = ReadCredentialsBytes(file)) {
        const oauth::CredentialsLines lines = oauth::SplitCredentialsFile(*bytes);
        if (lines.result != oauth::CredentialsRead::kRead) {
            done({kCredentialsBroken, {}, {}});
            return;
        }
        std::string token(lines.token);
        const std::string key = CredentialsKeyringKey(settings, token);
        if (oauth::ClassifySecretLine(lines.secretLine).inKeyring) {
            platform::ReadKeyringSecret(
                key, context,
                [token = std::move(token), done = std::move(done)](platform::KeyringAnswer read) {
                    if (read.outcome != platform::KeyringOutcome::kFound || read.secret.empty()) {
                        done({kCredentialsKeyringUnread, {}, {}});
                        return;
                    }
                    done({kCredentialsLoaded, token, std::move(read.secret)});
                });
            return;
        }
        CredentialsOutcome loaded;
        loaded.result =
            ReadCredentials(settings.folders, file, *bytes, loaded.token, loaded.tokenSecret);
        if (loaded.result != kCredentialsLoaded) {
            done(std::move(loaded));
            return;
        }
        // Moved into the keyring; the file (as rewritten sealed, if it was
        // clear) loses the secret only once the keyring gave it back.
        const std::optional<std::string> sealedBytes = ReadCredentialsBytes(file);
        const std::string secret = *loaded.tokenSecret;
        done(std::move(loaded));
        platform::StoreKeyringSecret(key, secret, context,
                                     [file, token, sealedBytes](platform::KeyringAnswer stored) {
                                         if (stored.outcome == platform::KeyringOutcome::kFound) {
                                             MarkSecretInKeyring(file, token, sealedBytes);
                                         }
                                     });
        return;
    }

    std::optional<std::pair<std::string, std::string>> acquired =
        AcquireCredentials(settings, ui, dialogParent);
    if (!acquired) {
        done({kCredentialsCancelled, {}, {}});
        return;
    }
    const std::string key = CredentialsKeyringKey(settings, acquired->first);
    const std::string secret = acquired->second;
    platform::StoreKeyringSecret(key, secret, context,
                                 [folders = settings.folders, file, acquired = std::move(*acquired),
                                  done = std::move(done)](platform::KeyringAnswer stored) {
                                     if (stored.outcome == platform::KeyringOutcome::kFound) {
                                         MarkSecretInKeyring(file, acquired.first, std::nullopt);
                                     } else {
                                         // No keyring took it: sealed into the file instead.
                                         WriteCredentials(folders, file, acquired.first,
                                                          acquired.second);
                                     }
                                     done({kCredentialsLoaded, acquired.first, acquired.second});
                                 });
}

}  // namespace

std::string CredentialsKeyringKey(const platform::Settings& settings, const std::string& token) {
    return platform::KeyringKey("v1", settings.apiHost, token);
}

void LoadCredentialsThen(const platform::Settings& settings, const QString& firstFolder,
                         const QString& secondFolder, UiServices& ui, QWidget* dialogParent,
                         QObject* context, CredentialsDone done) {
    if (settings.secretStore == platform::SecretStoreChoice::kFile) {
        CredentialsOutcome outcome;
        outcome.result = LoadCredentials(outcome.tokenSecret, settings, firstFolder, secondFolder,
                                         outcome.token, ui, dialogParent);
        done(std::move(outcome));
        return;
    }
    const std::optional<std::filesystem::path> file =
        PrepareCredentialsFolder(settings, firstFolder, secondFolder, ui, dialogParent);
    if (!file) {
        done({kCredentialsBroken, {}, {}});
        return;
    }
    LoadFromKeyring(settings, *file, ui, dialogParent, context, std::move(done));
}

std::filesystem::path CredentialsFile(const platform::Folders& folders, const QString& firstFolder,
                                      const QString& secondFolder) {
    return folders.data / FolderName(firstFolder) / FolderName(secondFolder) / kCredentialsFileName;
}

int LoadCredentials(std::optional<std::string>& tokenSecret, const platform::Settings& settings,
                    const QString& firstFolder, const QString& secondFolder,
                    std::optional<std::string>& token, UiServices& ui, QWidget* dialogParent) {
    token.reset();
    tokenSecret.reset();

    const std::optional<std::filesystem::path> file =
        PrepareCredentialsFolder(settings, firstFolder, secondFolder, ui, dialogParent);
    if (!file) {
        return kCredentialsBroken;
    }
    if (const std::optional<std::string> bytes = ReadCredentialsBytes(*file)) {
        return ReadCredentials(settings.folders, *file, *bytes, token, tokenSecret);
    }
    std::optional<std::pair<std::string, std::string>> acquired =
        AcquireCredentials(settings, ui, dialogParent);
    if (!acquired) {
        return kCredentialsCancelled;
    }
    token = std::move(acquired->first);
    tokenSecret = std::move(acquired->second);
    // When the file cannot be written the credentials serve this run only.
    WriteCredentials(settings.folders, *file, *token, *tokenSecret);
    return kCredentialsLoaded;
}
