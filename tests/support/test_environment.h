// What every Qt test executable sets up before its application object: the
// offscreen platform, and per-user folders in a fresh temporary folder, so
// that no test reads or writes the user's own files (platform::UserFolders()
// answers folders in there). Where no usable runtime folder is set (a console
// login, a container, a bare ctest after su), a private one in that temporary
// folder stands in for it, so that Qt does not warn about it in every test.
#pragma once

#include <QTemporaryDir>

class TestEnvironment {
  public:
    TestEnvironment();

  private:
    QTemporaryDir m_userFolders;
};

#include "platform/settings.h"

// Settings with their defaults and the folders of the test environment
// (what platform::UserFolders() answers under it).
platform::Settings TestSettings();
