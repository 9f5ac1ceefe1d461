// Entry point of the platform and player tests: a QGuiApplication (no
// widgets) in the test environment.
#include "support/test_environment.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    TestEnvironment environment;
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
