/*
 * Resolves the per-user folders from the environment and creates folders that only their owner can
 * enter.
 */
#include "platform/app_data.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

std::filesystem::path XdgFolder(const char* variable, const char* fallbackBelowHome) {
    const char* value = std::getenv(variable);
    // A relative or empty value counts as unset, as the XDG rules ask.
    if (value != nullptr && value[0] == '/') {
        return value;
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "/") / fallbackBelowHome;
}

}  // namespace

Folders UserFolders() {
    return Folders{XdgFolder("XDG_DATA_HOME", ".local/share"),
                   XdgFolder("XDG_CONFIG_HOME", ".config")};
}

std::filesystem::path AppDataFolder(const Folders& folders) {
    std::error_code ignored;
    if (!std::filesystem::is_directory(folders.data, ignored)) {
        // The umask shapes the mode of what is created here, so the mode is set afterwards; a
        // folder that already existed keeps its own.
        std::filesystem::create_directories(folders.data, ignored);
        ::chmod(folders.data.c_str(), 0700);
    }
    return folders.data;
}

bool CreateFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) {
        return true;
    }
    if (errno != EEXIST) {
        return false;
    }
    // EEXIST is also the answer for a plain file of that name, hence the look at the type.
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace platform
