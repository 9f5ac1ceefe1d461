/*
 * Obtains the access token and its secret, either from the kept file or from the token dialog, and
 * keeps newly acquired ones. Each load first makes the data folders, then checks the file: if it
 * can be read, its content alone decides the result, and the dialog runs only when it gives no
 * bytes. The file store finishes within the call and hands results back through output parameters
 * or a callback. The keyring store passes the callback on, since its answer may come later.
 * Failures leave both access texts null.
 */
#include "oauth/credentials_store.h"

#include "core/oauth/credentials_file.h"
#include "oauth/get_token_dlg.h"
#include "oauth/kept_secret.h"
#include "platform/app_data.h"
#include "platform/secret_store.h"
#include "platform/ui_text.h"
#include "ui/ui_services.h"

#include <QFile>

#include <utility>

namespace {

// Encodes the name the way Qt encodes file names for the system; FolderNotMadeText decodes the
// path again for display.
std::filesystem::path FolderName(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

// The folders `names` made one below the other in the data folder: the
// last, or the first that could not be made.
struct MadeFolders {
    std::filesystem::path folder;
    bool made = false;
};

// Stops at the first folder that fails and returns its path, so the message can name it. For the
// names A and B, a failure at B returns the path ending in A/B with made false, and A stays in
// place.
MadeFolders MakeFolders(const platform::Settings& settings, const QStringList& names) {
    std::filesystem::path folder = platform::AppDataFolder(settings.folders);
    for (const QString& name : names) {
        folder /= FolderName(name);
        if (!platform::CreateFolder(folder)) {
            return {folder, false};
        }
    }
    return {folder, true};
}

QString FolderNotMadeText(const std::filesystem::path& folder) {
    return UiText::tr("ディレクトリーを作れませんでした。\n") + QFile::decodeName(folder.c_str());
}

// Any result other than kLoaded drops the texts, so a caller never gets half a pair. The pair is
// taken by value so that its strings can be moved out.
CredentialsOutcome OutcomeOf(KeptPair pair) {
    if (pair.result != KeptRead::kLoaded) {
        return {CredentialsResultOf(pair.result), {}, {}};
    }
    return {kCredentialsLoaded, std::move(pair.publicText), std::move(pair.secret)};
}

// Runs the token dialog; nullopt when it closed without both access texts.
std::optional<std::pair<std::string, std::string>> AcquireCredentials(
    const platform::Settings& settings, UiServices& ui, QWidget* dialogParent) {
    // The fields must be set before RunDialog, since the dialog works from them while it runs, and
    // m_autoStart makes it begin without the user's prompting.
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
    // Taking the texts with exchange leaves the dialog's own members null, so they live on only in
    // the returned pair.
    return std::make_pair(*std::exchange(dialog.m_accessToken, std::nullopt),
                          *std::exchange(dialog.m_accessTokenSecret, std::nullopt));
}

// The file store: reads `file` in the made folder, or runs the token dialog
// and writes it (LoadCredentials).
int LoadFromFile(std::optional<std::string>& tokenSecret, const platform::Settings& settings,
                 const std::filesystem::path& file, std::optional<std::string>& token,
                 UiServices& ui, QWidget* dialogParent) {
    // Cleared first, so the cancelled path below returns with both outputs null whatever the
    // caller passed in.
    token.reset();
    tokenSecret.reset();
    // A file with bytes settles the matter: even when its content is unusable, its result is
    // returned, and neither the dialog runs nor the file is replaced by new credentials.
    if (const std::optional<std::string> bytes = ReadKeptFileBytes(file)) {
        CredentialsOutcome read = OutcomeOf(ReadSealedPair(settings.folders, file, *bytes));
        token = std::move(read.token);
        tokenSecret = std::move(read.tokenSecret);
        return read.result;
    }
    std::optional<std::pair<std::string, std::string>> acquired =
        AcquireCredentials(settings, ui, dialogParent);
    if (!acquired) {
        return kCredentialsCancelled;
    }
    // The outputs are set before the file is written, so a failed write cannot take them from the
    // caller.
    token = std::move(acquired->first);
    tokenSecret = std::move(acquired->second);
    // When the file cannot be written the credentials serve this run only.
    WriteSealedPair(settings.folders, file, *token, *tokenSecret);
    return kCredentialsLoaded;
}

// The keyring store: the file's pair read (a sealed secret moved into the
// keyring), or new credentials acquired and kept.
void LoadFromKeyring(const platform::Settings& settings, const std::filesystem::path& file,
                     UiServices& ui, QWidget* dialogParent, QObject* context,
                     CredentialsDone done) {
    // Holds its own copy of the settings, because the key may be asked for after this function has
    // returned.
    const KeyringKeyOf keyOf = [settings](std::string_view token) {
        return CredentialsKeyringKey(settings, std::string(token));
    };
    // The bytes serve only as a test that there is a file to load; LoadKeptPair gets the path, not
    // the bytes.
    if (ReadKeptFileBytes(file)) {
        LoadKeptPair(settings, file, keyOf, context,
                     [done = std::move(done)](KeptPair pair) { done(OutcomeOf(std::move(pair))); });
        return;
    }
    std::optional<std::pair<std::string, std::string>> acquired =
        AcquireCredentials(settings, ui, dialogParent);
    if (!acquired) {
        done({kCredentialsCancelled, {}, {}});
        return;
    }
    const auto& [token, secret] = *acquired;
    // The callback copies both texts, since `acquired` is gone once this function returns. It
    // ignores the flag it is given: the credentials came from the dialog and are good for this run
    // however they were kept.
    KeepPair(settings, file, token, secret, keyOf, context,
             [token, secret, done = std::move(done)](bool) {
                 done({kCredentialsLoaded, token, secret});
             });
}

}  // namespace

// The token is part of the key, so two accounts on the same host have separate entries, and a new
// token does not find the secret of an old one.
std::string CredentialsKeyringKey(const platform::Settings& settings, const std::string& token) {
    return platform::KeyringKey("v1", settings.apiHost, token);
}

void LoadCredentialsThen(const platform::Settings& settings, const QString& firstFolder,
                         const QString& secondFolder, UiServices& ui, QWidget* dialogParent,
                         QObject* context, CredentialsDone done) {
    // The callback may run only after a message box has closed, so it copies the settings, while
    // `ui` is captured by reference and has to live until then. It is mutable because it moves
    // `done` onward.
    MakeCredentialsFolderThen(
        settings, {firstFolder, secondFolder}, ui, dialogParent,
        [settings, &ui, dialogParent, context,
         done = std::move(done)](std::optional<std::filesystem::path> folder) mutable {
            if (!folder) {
                done({kCredentialsBroken, {}, {}});
                return;
            }
            const std::filesystem::path file = *folder / kCredentialsFileName;
            if (settings.secretStore == platform::SecretStoreChoice::kFile) {
                // The outcome's own fields serve as the output parameters. Note their order in the
                // call: the secret comes first and the token much later, and both have the same
                // type, so a swap would still compile.
                CredentialsOutcome outcome;
                outcome.result =
                    LoadFromFile(outcome.tokenSecret, settings, file, outcome.token, ui, dialogParent);
                done(std::move(outcome));
                return;
            }
            LoadFromKeyring(settings, file, ui, dialogParent, context, std::move(done));
        });
}

// Returns its answer directly, so the message box gets an empty callback;
// MakeCredentialsFolderThen is the variant that lets the box's closing continue the work.
std::optional<std::filesystem::path> MakeCredentialsFolder(const platform::Settings& settings,
                                                           const QStringList& names, UiServices& ui,
                                                           QWidget* dialogParent) {
    const MadeFolders made = MakeFolders(settings, names);
    if (!made.made) {
        ui.ShowMessage(dialogParent, FolderNotMadeText(made.folder), {});
        return std::nullopt;
    }
    return made.folder;
}

void MakeCredentialsFolderThen(const platform::Settings& settings, const QStringList& names,
                               UiServices& ui, QWidget* dialogParent,
                               std::function<void(std::optional<std::filesystem::path>)> then) {
    const MadeFolders made = MakeFolders(settings, names);
    if (!made.made) {
        // On failure `then` moves into the box's callback and is called from there, so the caller
        // must not expect it to have run on return.
        ui.ShowMessage(dialogParent, FolderNotMadeText(made.folder),
                       [then = std::move(then)] { then(std::nullopt); });
        return;
    }
    // With the folder made, `then` runs before this function returns.
    then(made.folder);
}

// Composes the path without creating folders or checking that the file exists.
std::filesystem::path CredentialsFile(const platform::Folders& folders, const QString& firstFolder,
                                      const QString& secondFolder) {
    return folders.data / FolderName(firstFolder) / FolderName(secondFolder) / kCredentialsFileName;
}

int LoadCredentials(std::optional<std::string>& tokenSecret, const platform::Settings& settings,
                    const QString& firstFolder, const QString& secondFolder,
                    std::optional<std::string>& token, UiServices& ui, QWidget* dialogParent) {
    // Cleared here as well as in LoadFromFile, because a folder that cannot be made returns before
    // LoadFromFile is reached.
    token.reset();
    tokenSecret.reset();

    const std::optional<std::filesystem::path> folder =
        MakeCredentialsFolder(settings, {firstFolder, secondFolder}, ui, dialogParent);
    if (!folder) {
        return kCredentialsBroken;
    }
    return LoadFromFile(tokenSecret, settings, *folder / kCredentialsFileName, token, ui,
                        dialogParent);
}

int CredentialsResultOf(KeptRead read) {
    switch (read) {
        case KeptRead::kLoaded:
            return kCredentialsLoaded;
        case KeptRead::kKeyringUnread:
            return kCredentialsKeyringUnread;
        // A missing file counts as broken here; the loaders above look for the file themselves
        // before they ask for a kept pair, and run the dialog when there is none.
        case KeptRead::kMissing:
        case KeptRead::kBroken:
            break;
    }
    return kCredentialsBroken;
}
