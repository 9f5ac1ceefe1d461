#include "platform/app_data.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

std::mutex g_overrideMutex;
std::filesystem::path g_override;
std::filesystem::path g_configOverride;

std::filesystem::path XdgFolder(const char* variable, const char* fallbackBelowHome) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') {
        return value;
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "/") / fallbackBelowHome;
}

}  // namespace

void SetAppDataFolderOverride(const std::filesystem::path& folder) {
    std::lock_guard lock(g_overrideMutex);
    g_override = folder;
}

std::filesystem::path AppDataFolder() {
    std::filesystem::path folder;
    {
        std::lock_guard lock(g_overrideMutex);
        folder = g_override;
    }
    if (folder.empty()) {
        folder = XdgFolder("XDG_DATA_HOME", ".local/share");
    }
    std::error_code ignored;
    if (!std::filesystem::is_directory(folder, ignored)) {
        std::filesystem::create_directories(folder, ignored);
        ::chmod(folder.c_str(), 0700);
    }
    return folder;
}

void SetConfigFolderOverride(const std::filesystem::path& folder) {
    std::lock_guard lock(g_overrideMutex);
    g_configOverride = folder;
}

std::filesystem::path ConfigFolder() {
    {
        std::lock_guard lock(g_overrideMutex);
        if (!g_configOverride.empty()) {
            return g_configOverride;
        }
    }
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}

bool CreateFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) {
        return true;
    }
    if (errno != EEXIST) {
        return false;
    }
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace platform
