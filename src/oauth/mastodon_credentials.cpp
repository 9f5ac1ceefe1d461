/*
 * Finds the Mastodon access token for one instance, or obtains it by signing in, and can drop it
 * again. Loading is a chain of callbacks: the folder is made, the kept token is read, and only
 * when there is no token file is the kept client read and the token dialog run. A SignInContext
 * travels by value along the chain, because a keyring answer may arrive after the starting
 * function has returned. The token and client files both use the client id as their public text,
 * and the keyring keys are built from that id, so saving, loading and dropping must agree on it.
 */
#include "oauth/mastodon_credentials.h"

#include "core/service/make_list_service.h"
#include "core/oauth/credentials_file.h"
#include "oauth/get_code_token_dlg.h"
#include "oauth/kept_secret.h"
#include "platform/ui_text.h"
#include "platform/secret_store.h"
#include "ui/ui_services.h"

#include <QFile>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

// The folder name of the instance: its host and port; a text that is no
// address keeps no "/" and can never name "." or "..".
QString InstanceFolderName(const platform::Settings& settings) {
    // The result is always one usable path component: "a/b" becomes "a_b", ".." becomes "_..", and
    // an empty text becomes "_".
    std::string name = platform::HostWithPort(settings.apiHost);
    std::replace(name.begin(), name.end(), '/', '_');
    // Prefixed as a QString: GCC 12 warns (-Wrestrict, a false positive)
    // about std::string::insert at the front in optimised builds.
    QString folder = QString::fromStdString(name);
    if (folder.isEmpty() || folder.front() == QLatin1Char('.')) {
        folder.prepend(QLatin1Char('_'));
    }
    return folder;
}

// Ordered from the outermost folder inwards. Creating the folder and computing its path both use
// this list, so that the token is dropped from the same place it was saved in.
QStringList FolderNames(const platform::Settings& settings) {
    return {QStringLiteral("Ostrelle"), QStringLiteral("Kalvex"), QStringLiteral("Mastodon"),
            InstanceFolderName(settings)};
}

// The closure owns copies of the settings and of `what`, since it may be called from a keyring
// answer after the caller's variables are gone.
KeyringKeyOf KeyOf(const platform::Settings& settings, std::string_view what) {
    return [apiSettings = settings, what = std::string(what)](std::string_view clientId) {
        return MastodonKeyringKey(apiSettings, what, clientId);
    };
}

// What a sign-in needs between its asynchronous steps. Settings and folder are copies; `ui` and
// `context` are plain pointers and must outlive their use, while dialogParent turns null by itself
// if the widget is destroyed.
struct SignInContext {
    platform::Settings settings;
    std::filesystem::path folder;
    UiServices* ui = nullptr;
    QPointer<QWidget> dialogParent;
    QObject* context = nullptr;
    QString openingNote;
};

// The token dialog with the kept client; the client it registers and the
// token it gets are kept.
void RunTokenDialog(const SignInContext& run, const service::Credentials& storedClient,
                    CredentialsDone done) {
    const std::filesystem::path clientFile = run.folder / kMastodonClientFileName;
    CGetCodeTokenDLG dialog(service::MakeListService(run.settings.service, run.settings.apiHost,
                                                     service::CardTexts::Source()),
                            run.settings.apiHost, platform::ExchangeLimitsFor(run.settings),
                            *run.ui, run.dialogParent);
    dialog.m_storedClient = storedClient;
    dialog.m_openingNote = run.openingNote;
    // Capturing `run` by reference works because the dialog is a local that ends before this
    // function returns. The old client id is copied, to compare it with the newly registered one.
    dialog.m_clientRegistered =
        [&run, clientFile, replaced = storedClient.clientId](const service::Credentials& client) {
            // Saved as soon as the client is registered, not at the end of the sign-in, so
            // cancelling the dialog afterwards does not undo it and a later attempt can use the
            // same client.
            KeepPair(run.settings, clientFile, client.clientId, client.clientSecret,
                     KeyOf(run.settings, "client"), run.context);
            // A client registered in place of one the server forgot: the old
            // client's secret has no use left and does not stay in the keyring.
            if (!replaced.empty() && replaced != client.clientId &&
                run.settings.secretStore != platform::SecretStoreChoice::kFile) {
                // Reached only when the ids differ: with equal ids this key would be that of the
                // secret just kept. Replacing "a1" by "b2" deletes the entry for "client/a1" and
                // leaves "client/b2" alone.
                platform::DeleteKeyringSecret(MastodonKeyringKey(run.settings, "client", replaced),
                                              run.context, [](platform::KeyringAnswer) {});
            }
        };
    if (run.ui->RunDialog(dialog) != QDialog::Accepted || !dialog.m_signedIn ||
        dialog.m_signedIn->token.empty()) {
        done({kCredentialsCancelled, {}, {}});
        return;
    }
    // Copied out of the dialog because the KeepPair answer may come after this function has
    // returned and the dialog is destroyed.
    const std::string clientId = dialog.m_signedIn->clientId;
    std::string token = dialog.m_signedIn->token;
    // A token that cannot be kept (longer than the sealed file holds, or a
    // file that cannot be written) would be asked for again at every
    // start: the sign-in is refused, and the box says why.
    KeepPair(run.settings, run.folder / kMastodonTokenFileName, clientId, token,
             KeyOf(run.settings, "token"), run.context,
             [token, done = std::move(done), ui = run.ui,
              parent = run.dialogParent](bool kept) mutable {
                 if (kept) {
                     done({kCredentialsLoaded, token, std::string()});
                     return;
                 }
                 // `done` moves into the message's callback, so the caller still gets one result,
                 // a cancelled sign-in, and the unsaved token is not handed out.
                 ui->ShowMessage(parent,
                                 UiText::tr("アクセストークンを保存できないため、サインインできません"
                                            "でした (トークンが長すぎるか、ファイルに書き込めません)。"),
                                 [done = std::move(done)] { done({kCredentialsCancelled, {}, {}}); });
             });
}

// Without a kept token: reads the kept client (a broken file is as none: a
// new client replaces it), then runs the token dialog from the event loop,
// never inside a keyring answer.
void AskWithKeptClient(SignInContext run, CredentialsDone done) {
    const platform::Settings settings = run.settings;  // `run` moves into the answer
    const std::filesystem::path clientFile = run.folder / kMastodonClientFileName;
    // Taken out beforehand, like the settings: the order in which a call's arguments are evaluated
    // is unspecified, so nothing else in the LoadKeptPair call may read `run` while the lambda
    // moves from it.
    QObject* const context = run.context;
    LoadKeptPair(settings, clientFile, KeyOf(settings, "client"), context,
                 [run = std::move(run), done = std::move(done)](KeptPair client) mutable {
                     // A client whose secret the keyring did not give still exists, so the sign-in
                     // stops here instead of registering another over it.
                     if (client.result == KeptRead::kKeyringUnread) {
                         done({kCredentialsKeyringUnread, {}, {}});
                         return;
                     }
                     // Stays empty for a missing or broken file. RunTokenDialog then sees no
                     // replaced client and deletes nothing from the keyring.
                     service::Credentials stored;
                     if (client.result == KeptRead::kLoaded) {
                         stored.clientId = std::move(client.publicText);
                         stored.clientSecret = std::move(client.secret);
                     }
                     QObject* const dialogContext = run.context;
                     // The zero timer fires on the next pass of the event loop. Qt drops it if the
                     // context object is destroyed first, and `done` is then not called.
                     QTimer::singleShot(0, dialogContext,
                                        [run = std::move(run), stored = std::move(stored),
                                         done = std::move(done)]() mutable {
                                            RunTokenDialog(run, stored, std::move(done));
                                        });
                 });
}

}  // namespace

// Only computes the path and creates nothing. encodeName turns each name into the bytes the file
// system uses.
std::filesystem::path MastodonCredentialsFolder(const platform::Settings& settings) {
    std::filesystem::path folder = settings.folders.data;
    for (const QString& name : FolderNames(settings)) {
        folder /= QFile::encodeName(name).toStdString();
    }
    return folder;
}

// `what` keeps the two secrets of one client apart: the id "ab12" gives the accounts "client/ab12"
// and "token/ab12", while the API host separates instances. Kept entries are found only by an
// identical key, so changing this format would orphan them.
std::string MastodonKeyringKey(const platform::Settings& settings, std::string_view what,
                               std::string_view clientId) {
    std::string account(what);
    account.append("/").append(clientId);
    return platform::KeyringKey("mastodon", settings.apiHost, account);
}

// `done` receives a kept token without any sign-in, the result of the token dialog, or the reason
// for stopping. `ui` is captured by reference and must outlive the whole chain; if `context` is
// destroyed during a keyring read, `done` is not called.
void LoadMastodonCredentialsThen(const platform::Settings& settings, UiServices& ui,
                                 QWidget* dialogParent, QObject* context,
                                 const QString& openingNote, CredentialsDone done) {
    MakeCredentialsFolderThen(
        settings, FolderNames(settings), ui, dialogParent,
        [settings, &ui, dialogParent, context, openingNote,
         done = std::move(done)](std::optional<std::filesystem::path> folder) mutable {
            if (!folder) {
                done({kCredentialsBroken, {}, {}});
                return;
            }
            SignInContext run{settings, *folder, &ui, dialogParent, context, openingNote};
            LoadKeptPair(settings, *folder / kMastodonTokenFileName, KeyOf(settings, "token"),
                         context,
                         [run = std::move(run), done = std::move(done)](KeptPair token) mutable {
                             if (token.result == KeptRead::kLoaded) {
                                 done({kCredentialsLoaded, std::move(token.secret),
                                       std::string()});
                                 return;
                             }
                             // A token file that is broken, or whose secret the keyring did not
                             // give, is reported and left in place; only a missing one leads to a
                             // sign-in. This is stricter than for the client file, where a broken
                             // file counts as none.
                             if (token.result != KeptRead::kMissing) {
                                 done({CredentialsResultOf(token.result), {}, {}});
                                 return;
                             }
                             AskWithKeptClient(std::move(run), std::move(done));
                         });
        });
}

void DropMastodonToken(const platform::Settings& settings, QObject* context,
                       std::function<void()> then) {
    const std::filesystem::path file = MastodonCredentialsFolder(settings) / kMastodonTokenFileName;
    // Read before the removal, because the client id in its first line is needed to build the
    // keyring key.
    const std::optional<std::string> bytes = ReadKeptFileBytes(file);
    // The error_code overload keeps a failed removal from throwing; the rest runs either way. The
    // client file is not touched, so the next sign-in can use the registered client again.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    const oauth::CredentialsLines lines =
        bytes ? oauth::SplitCredentialsFile(*bytes) : oauth::CredentialsLines{};
    const bool inKeyring = lines.result == oauth::CredentialsRead::kRead &&
                           oauth::ClassifySecretLine(lines.secretLine).inKeyring;
    // A sealed token went away with its file, so there is no keyring entry to delete and `then`
    // runs before this function returns. With the file store chosen the keyring is not asked
    // either.
    if (!inKeyring || settings.secretStore == platform::SecretStoreChoice::kFile) {
        then();
        return;
    }
    // lines.token is the public first line, which in this file is the client id and not the access
    // token. `then` runs whatever the keyring answers, so a failed deletion does not hold up the
    // caller.
    platform::DeleteKeyringSecret(MastodonKeyringKey(settings, "token", lines.token), context,
                                  [then = std::move(then)](platform::KeyringAnswer) { then(); });
}
