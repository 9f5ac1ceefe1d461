/*
 * Prepares the process environment and builds settings that depend on it, so a TestEnvironment
 * must exist before TestSettings() or a QApplication is made.
 */
#include "support/test_environment.h"

#include "platform/runtime_folder.h"

#include <cstdlib>

TestEnvironment::TestEnvironment() {
    // The final 0 keeps a platform the caller has already chosen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (m_userFolders.isValid()) {
        setenv("XDG_DATA_HOME", (m_userFolders.path() + "/data").toLocal8Bit().constData(), 1);
        setenv("XDG_CONFIG_HOME", (m_userFolders.path() + "/config").toLocal8Bit().constData(), 1);
        platform::UsePrivateRuntimeFolderIfMissing(
            m_userFolders.filePath(QStringLiteral("runtime")).toStdString());
    }
}

platform::Settings TestSettings() {
    platform::Settings settings;
    settings.folders = platform::UserFolders();
    settings.secretStore = platform::SecretStoreChoice::kFile;  // never the desktop's keyring
    return settings;
}
