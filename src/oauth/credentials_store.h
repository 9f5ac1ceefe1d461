// The credentials store: gives the view the access token and its secret,
// read from "OAuth.tt" in the application-data folder or, when there is no
// such file, acquired with the token dialog and then written to the file.
// The secret itself lies in the desktop's keyring when one answers (the file
// then holds the token and a mark), else sealed in the file.
#pragma once

#include "platform/settings.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QObject;
class QWidget;
class UiServices;

// Results of LoadCredentials.
enum CredentialsResult : int {
    kCredentialsLoaded = 0,     // read from the file or acquired (both outputs set)
    kCredentialsBroken = 1,     // unusable file or a data folder not made (both null)
    kCredentialsCancelled = 2,  // the token dialog closed without OK (both null)
    // The file marks the secret as kept in the keyring, and the keyring gave
    // nothing: locked with its unlock cancelled, no Secret Service, or the
    // file store chosen (both null; nothing deleted, no dialog run).
    kCredentialsKeyringUnread = 3,
};

inline constexpr char kCredentialsFileName[] = "OAuth.tt";

enum class KeptRead;  // oauth/kept_secret.h

// The result a kept secret's read gives: loaded, keyring unread, or broken
// (a missing or unreadable file alike).
int CredentialsResultOf(KeptRead read);

// Sets both outputs to null, creates the folders firstFolder and
// .../secondFolder in `settings`' data folder (mode 0700; a folder that cannot
// be made is reported with a message box naming it, result 1), then reads the
// credentials file there. Without a file it runs the token dialog through
// `ui` (with `settings`' consumer key and secret and API host, automatic start
// on, parent `dialogParent`);
// after OK the file is written with the secret in protected form, replacing
// any earlier file in one step, mode 0600 (when that fails the credentials
// still serve this run). A file whose second line is the secret in clear
// text is read and at once written again in protected form. This is the
// sealed file alone: a file marked as keyring-held gives result 3.
int LoadCredentials(std::optional<std::string>& tokenSecret, const platform::Settings& settings,
                    const QString& firstFolder, const QString& secondFolder,
                    std::optional<std::string>& token, UiServices& ui,
                    QWidget* dialogParent = nullptr);

// Creates the folders `names` one below the other in `settings`' data folder
// (mode 0700) and returns the last; a folder that cannot be made is reported
// with a message box naming it (nullopt).
std::optional<std::filesystem::path> MakeCredentialsFolder(const platform::Settings& settings,
                                                           const QStringList& names, UiServices& ui,
                                                           QWidget* dialogParent);

// MakeCredentialsFolder for start-up's order: `then` gets the folder at once,
// or, when one could not be made, nullopt once its message box has been
// closed (not at all when the box's parent goes first).
void MakeCredentialsFolderThen(const platform::Settings& settings, const QStringList& names,
                               UiServices& ui, QWidget* dialogParent,
                               std::function<void(std::optional<std::filesystem::path>)> then);

// The credentials file below `folders`' data folder for the two folder names.
std::filesystem::path CredentialsFile(const platform::Folders& folders, const QString& firstFolder,
                                      const QString& secondFolder);

struct CredentialsOutcome {
    int result = kCredentialsBroken;
    std::optional<std::string> token;
    std::optional<std::string> tokenSecret;
};
using CredentialsDone = std::function<void(CredentialsOutcome)>;

// LoadCredentials as `settings.secretStore` chooses. The file store runs
// LoadCredentials and calls `done` before returning, except that a data
// folder that cannot be made calls `done` (result 1) once its box has been
// closed, with either store. The keyring store never
// waits on the keyring: `done` runs from the event loop once the keyring
// answered (each answer bounded by platform::kKeyringAnswerBound), and not
// at all when `context` is destroyed first.
// - A marked file: the secret is read from the keyring; missing or
//   unreadable gives result 3.
// - A sealed (or clear) file: loaded at once; then the secret is moved into
//   the keyring, and the file rewritten with the mark only after the keyring
//   gave the secret back (the file is left as it is otherwise).
// - No file: the token dialog; the secret goes into the keyring (the file
//   gets the mark) or, when the keyring does not take it, sealed into the
//   file; `done` runs after that.
void LoadCredentialsThen(const platform::Settings& settings, const QString& firstFolder,
                         const QString& secondFolder, UiServices& ui, QWidget* dialogParent,
                         QObject* context, CredentialsDone done);

// The keyring key of the credentials for `settings`' API host and `token`.
std::string CredentialsKeyringKey(const platform::Settings& settings, const std::string& token);
