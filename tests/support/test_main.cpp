// Test entry point shared by every test executable: a QApplication on the
// offscreen platform (UI tests need it; the others do not mind), a
// message-box recorder and a modal-dialog sink that cancels every dialog, so
// that no test ever blocks on a modal box, and per-user folders in a fresh
// temporary folder, so that no test reads or writes the user's own files.
// Where no usable runtime folder is set (a console login, a container, a bare
// ctest after su), a private one in that temporary folder stands in for it,
// so that Qt does not warn about it in every test.
#include "platform/modal_dialog.h"
#include "support/message_recorder.h"

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// Qt accepts a runtime folder only when it is a directory of this user's
// with mode 0700.
bool IsUsableRuntimeFolder(const char* path) {
    struct stat info {};
    return path != nullptr && *path != '\0' && stat(path, &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == geteuid() && (info.st_mode & 0777) == 0700;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir userFolders;
    if (userFolders.isValid()) {
        setenv("XDG_DATA_HOME", (userFolders.path() + "/data").toLocal8Bit().constData(), 1);
        setenv("XDG_CONFIG_HOME", (userFolders.path() + "/config").toLocal8Bit().constData(), 1);
        const std::string runtime = (userFolders.path() + "/runtime").toStdString();
        if (!IsUsableRuntimeFolder(getenv("XDG_RUNTIME_DIR")) &&
            mkdir(runtime.c_str(), 0700) == 0) {
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        }
    }
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    MessageRecorder::Global().Install();
    platform::SetModalDialogSink([](QDialog&) { return int(QDialog::Rejected); });
    return RUN_ALL_TESTS();
}
