// Test entry point shared by every test executable: a QApplication on the
// offscreen platform (UI tests need it; the others do not mind), a
// message-box recorder and a modal-dialog sink that cancels every dialog, so
// that no test ever blocks on a modal box, and per-user folders in a fresh
// temporary folder, so that no test reads or writes the user's own files.
// Where no usable runtime folder is set (a console login, a container, a bare
// ctest after su), a private one in that temporary folder stands in for it,
// so that Qt does not warn about it in every test.
#include "platform/modal_dialog.h"
#include "platform/runtime_folder.h"
#include "support/message_recorder.h"

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir userFolders;
    if (userFolders.isValid()) {
        setenv("XDG_DATA_HOME", (userFolders.path() + "/data").toLocal8Bit().constData(), 1);
        setenv("XDG_CONFIG_HOME", (userFolders.path() + "/config").toLocal8Bit().constData(), 1);
        platform::UsePrivateRuntimeFolderIfMissing(
            userFolders.filePath(QStringLiteral("runtime")).toStdString());
    }
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    MessageRecorder::Global().Install();
    platform::SetModalDialogSink([](QDialog&) { return int(QDialog::Rejected); });
    return RUN_ALL_TESTS();
}
