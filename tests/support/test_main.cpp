// Test entry point shared by every test executable: a QApplication on the
// offscreen platform (UI tests need it; the others do not mind) and a
// message-box recorder, so that no test ever blocks on a modal box.
#include "support/message_recorder.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    MessageRecorder::Global().Install();
    return RUN_ALL_TESTS();
}
