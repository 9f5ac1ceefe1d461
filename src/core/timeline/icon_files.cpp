#include "core/timeline/icon_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr size_t kStampBytes = 30;

}  // namespace

std::string ReadStamp(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return {};
    }
    std::string stored(kStampBytes, '\0');
    size_t taken = 0;
    while (taken < kStampBytes) {
        const ssize_t n = ::read(fd, stored.data() + taken, kStampBytes - taken);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        taken += static_cast<size_t>(n);
    }
    ::close(fd);
    stored.resize(taken);
    return stored;
}

bool WriteCacheFile(const std::filesystem::path& file, std::string_view bytes) {
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    bool written = true;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            written = false;
            break;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return ::close(fd) == 0 && written;
}

std::filesystem::path PartFileName(const std::filesystem::path& file) {
    // Appended piece by piece: GCC 12 warns (-Wrestrict, a false positive)
    // about `"." + std::string` in optimised builds.
    std::string name = ".";
    name += file.filename().string();
    name += ".part";
    return file.parent_path() / name;
}

bool WriteIconFiles(const std::filesystem::path& iconFile, std::string_view iconBytes,
                    const std::filesystem::path& stampFile,
                    const std::optional<std::string_view>& stamp) {
    const std::filesystem::path iconPart = PartFileName(iconFile);
    const std::filesystem::path stampPart = PartFileName(stampFile);
    bool whole = WriteCacheFile(iconPart, iconBytes);
    if (whole && stamp.has_value()) {
        whole = WriteCacheFile(stampPart, *stamp);
    }
    if (whole) {
        whole = std::rename(iconPart.c_str(), iconFile.c_str()) == 0;
    }
    if (whole && stamp.has_value()) {
        whole = std::rename(stampPart.c_str(), stampFile.c_str()) == 0;
    }
    if (!whole) {
        ::unlink(iconPart.c_str());
        if (stamp.has_value()) {
            ::unlink(stampPart.c_str());
        }
    }
    return whole;
}
