#include "platform/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

bool HasUsableRuntimeFolder() {
    const char* path = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    return path != nullptr && *path != '\0' && stat(path, &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == geteuid() && (info.st_mode & 07777) == 0700;
}

bool UsePrivateRuntimeFolderIfMissing(const std::filesystem::path& folder) {
    if (HasUsableRuntimeFolder()) {
        return false;
    }
    // mkdir fails on an existing path, so the folder is ours and new; the
    // mode is set again in case the umask took bits from it.
    if (mkdir(folder.c_str(), 0700) != 0 || chmod(folder.c_str(), 0700) != 0) {
        return false;
    }
    return setenv("XDG_RUNTIME_DIR", folder.c_str(), 1) == 0;
}

}  // namespace platform
