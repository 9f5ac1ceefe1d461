// Per-user folders: application data ($XDG_DATA_HOME, else ~/.local/share)
// and configuration ($XDG_CONFIG_HOME, else ~/.config).
#pragma once

#include <filesystem>

namespace platform {

// The application-data folder, created (mode 0700) when missing.
std::filesystem::path AppDataFolder();

// The configuration folder (not created).
std::filesystem::path ConfigFolder();

// Makes AppDataFolder() answer `folder` from now on (demo mode keeps its
// data apart from the user's). An empty path restores the XDG rule.
void SetAppDataFolderOverride(const std::filesystem::path& folder);

// Makes ConfigFolder() answer `folder` from now on (demo mode keeps its key
// file apart from the user's). An empty path restores the XDG rule.
void SetConfigFolderOverride(const std::filesystem::path& folder);

// Creates one folder with mode 0700. A folder that already exists counts as
// success; anything else (missing parent, no access, a file of that name)
// is a failure.
bool CreateFolder(const std::filesystem::path& folder);

}  // namespace platform
