#include "core/timeline/icon_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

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

namespace {

// Writes `bytes` to a new file of mode 0600 beside `file`, under a name no
// other writer can take ("." + name + ".part-" + six random characters,
// created exclusively), and gives its path; nothing when it cannot. Two runs
// that write the same member's icon at once (a stopped run finishing while
// its successor fetches) each write their own file, so neither truncates or
// renames away what the other is writing.
std::optional<std::filesystem::path> WriteBeside(const std::filesystem::path& file,
                                                 std::string_view bytes) {
    // Appended piece by piece: GCC 12 warns (-Wrestrict, a false positive)
    // about `"." + std::string` in optimised builds.
    std::string name = ".";
    name += file.filename().string();
    name += ".part-XXXXXX";
    std::string path = (file.parent_path() / name).string();
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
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
    if (::close(fd) != 0 || !written) {
        ::unlink(path.c_str());
        return std::nullopt;
    }
    return std::filesystem::path(path);
}

}  // namespace

bool WriteIconFiles(const std::filesystem::path& iconFile, std::string_view iconBytes,
                    const std::filesystem::path& stampFile,
                    const std::optional<std::string_view>& stamp) {
    const std::optional<std::filesystem::path> iconPart = WriteBeside(iconFile, iconBytes);
    if (!iconPart.has_value()) {
        return false;
    }
    std::optional<std::filesystem::path> stampPart;
    if (stamp.has_value()) {
        stampPart = WriteBeside(stampFile, *stamp);
        if (!stampPart.has_value()) {
            ::unlink(iconPart->c_str());
            return false;
        }
    }
    if (std::rename(iconPart->c_str(), iconFile.c_str()) != 0) {
        ::unlink(iconPart->c_str());
        if (stampPart.has_value()) {
            ::unlink(stampPart->c_str());
        }
        return false;
    }
    if (stampPart.has_value() && std::rename(stampPart->c_str(), stampFile.c_str()) != 0) {
        ::unlink(stampPart->c_str());
        return false;
    }
    return true;
}
