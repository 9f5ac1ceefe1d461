// Entry point of the widgets tests: a QApplication on the offscreen platform
// in the test environment. Every window or dialog a test makes gets its UI
// services from the test (support/recording_ui_services.h), so no box or
// dialog ever waits for a user.
#include "support/test_environment.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    TestEnvironment environment;
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
