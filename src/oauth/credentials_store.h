// The credentials store: gives the view the access token and its secret,
// read from "OAuth.tt" in the application-data folder or, when there is no
// such file, acquired with the token dialog and then written to the file.
#pragma once

#include "platform/settings.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <string>

class QWidget;
class UiServices;

// Results of LoadCredentials.
enum CredentialsResult : int {
    kCredentialsLoaded = 0,     // read from the file or acquired (both outputs set)
    kCredentialsBroken = 1,     // unusable file or a data folder not made (both null)
    kCredentialsCancelled = 2,  // the token dialog closed without OK (both null)
};

inline constexpr char kCredentialsFileName[] = "OAuth.tt";

// Sets both outputs to null, creates the folders firstFolder and
// .../secondFolder in `settings`' data folder (mode 0700; a folder that cannot
// be made is reported with a message box naming it, result 1), then reads the
// credentials file there. Without a file it runs the token dialog through
// `ui` (with `settings`' consumer key and secret and API host, automatic start
// on, parent `dialogParent`);
// after OK the file is written with the secret in protected form, replacing
// any earlier file in one step, mode 0600 (when that fails the credentials
// still serve this run). A file whose second line is the secret in clear
// text is read and at once written again in protected form.
int LoadCredentials(std::optional<std::string>& tokenSecret, const platform::Settings& settings,
                    const QString& firstFolder, const QString& secondFolder,
                    std::optional<std::string>& token, UiServices& ui,
                    QWidget* dialogParent = nullptr);

// The credentials file below `folders`' data folder for the two folder names.
std::filesystem::path CredentialsFile(const platform::Folders& folders, const QString& firstFolder,
                                      const QString& secondFolder);
