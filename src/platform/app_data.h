// Per-user folders: application data ($XDG_DATA_HOME, else ~/.local/share)
// and configuration ($XDG_CONFIG_HOME, else ~/.config). They are resolved
// once at start and passed on as a value (in platform::Settings), so that
// demo mode and the tests give folders of their own without a global.
#pragma once

#include <filesystem>

namespace platform {

struct Folders {
    std::filesystem::path data;    // application data
    std::filesystem::path config;  // configuration
};

// The user's folders by the XDG rules, read from the environment now.
Folders UserFolders();

// `folders.data`, created (mode 0700) when missing.
std::filesystem::path AppDataFolder(const Folders& folders);

// Creates one folder with mode 0700. A folder that already exists counts as
// success; anything else (missing parent, no access, a file of that name)
// is a failure.
bool CreateFolder(const std::filesystem::path& folder);

}  // namespace platform
