#include "oauth/credentials_store.h"

#include "core/oauth/credentials_file.h"
#include "oauth/get_token_dlg.h"
#include "platform/app_data.h"
#include "platform/private_file.h"
#include "platform/secret_box.h"
#include "platform/ui_text.h"
#include "shell/ui_services.h"

#include <QFile>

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

}  // namespace

std::filesystem::path CredentialsFile(const platform::Folders& folders, const QString& firstFolder,
                                      const QString& secondFolder) {
    return folders.data / FolderName(firstFolder) / FolderName(secondFolder) / kCredentialsFileName;
}

int LoadCredentials(std::optional<std::string>& tokenSecret, const platform::Settings& settings,
                    const QString& firstFolder, const QString& secondFolder,
                    std::optional<std::string>& token, UiServices& ui, QWidget* dialogParent) {
    token.reset();
    tokenSecret.reset();

    std::filesystem::path folder = platform::AppDataFolder(settings.folders);
    for (const QString& name : {firstFolder, secondFolder}) {
        folder /= FolderName(name);
        if (!platform::CreateFolder(folder)) {
            ui.ShowMessage(dialogParent,
                           UiText::tr("ディレクトリーを作れませんでした。\n") +
                               QFile::decodeName(folder.c_str()),
                           {});
            return kCredentialsBroken;
        }
    }
    const std::filesystem::path file = folder / kCredentialsFileName;

    // One byte more than a file may hold tells a file that is too large.
    if (const std::optional<std::string> bytes =
            platform::ReadFileStart(file, oauth::kMaxCredentialsFileBytes + 1)) {
        return ReadCredentials(settings.folders, file, *bytes, token, tokenSecret);
    }

    CGetTokenDLG dialog(settings.apiHost, ui, dialogParent);
    dialog.m_consumerKey = settings.consumerKey;
    dialog.m_consumerSecret = settings.consumerSecret;
    dialog.m_caFile = settings.caFile;
    dialog.m_autoStart = true;
    // The dialog accepts only with both access texts; a replaced modal run
    // (tests) is held to the same rule.
    if (ui.RunDialog(dialog) != QDialog::Accepted || !dialog.m_accessToken ||
        !dialog.m_accessTokenSecret) {
        return kCredentialsCancelled;
    }
    token = std::exchange(dialog.m_accessToken, std::nullopt);
    tokenSecret = std::exchange(dialog.m_accessTokenSecret, std::nullopt);
    // When the file cannot be written the credentials serve this run only.
    WriteCredentials(settings.folders, file, *token, *tokenSecret);
    return kCredentialsLoaded;
}
