/*
 * Writes files that only their owner can read, replacing the old content in one step, and clears
 * away what interrupted writes left behind. WritePrivateFile fills a temporary file, syncs it and
 * renames it over the target. TemporaryPathTemplate and IsTemporaryFileName share one naming
 * pattern and must change together, or leftovers are no longer recognised.
 */
#include "platform/private_file.h"

#include "platform/app_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace platform {
namespace {

// Closes a descriptor on every path out.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int Get() const { return m_fd; }
    // The descriptor is given up first, so the destructor cannot close a number that may by then
    // belong to another file. The result counts for a writer, since close can report a late write
    // error.
    bool Close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

  private:
    int m_fd;
};

// write may take less than it was offered: if 60 of 100 bytes went out, the next round offers the
// other 40.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Makes a rename in `folder` durable.
void SyncFolder(const std::filesystem::path& folder) {
    // Failures are not reported: the new file is already in place, and only its survival of a
    // crash is at stake.
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0) {
        ::fsync(fd.Get());
    }
}

}  // namespace

bool WritePrivateFile(const std::filesystem::path& file, std::string_view bytes) {
    const std::filesystem::path folder = file.parent_path();
    // In the target's own folder, because rename does not work across file systems.
    std::string temporary = TemporaryPathTemplate(file);
    // mkstemp creates the file exclusively with mode 0600.
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.Get() < 0) {
        return false;
    }
    // The mode is set before the first byte is written, and the data is synced before the rename;
    // otherwise a crash could leave the final name on incomplete content.
    const bool written = ::fchmod(fd.Get(), 0600) == 0 && WriteAll(fd.Get(), bytes) &&
                         ::fsync(fd.Get()) == 0 && fd.Close();
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

namespace {
constexpr std::string_view kTemporaryMark = ".kalvex-tmp-";
constexpr size_t kTemporaryUniqueLength = 6;  // mkostemp's XXXXXX
}  // namespace

std::string TemporaryPathTemplate(const std::filesystem::path& file) {
    // Appended piece by piece: GCC 12 warns (-Wrestrict, a false positive)
    // about `"." + std::string` in optimised builds.
    std::string name = ".";
    name += file.filename().string();
    name += kTemporaryMark;
    // "token.tt" gives ".token.tt.kalvex-tmp-XXXXXX"; mkostemp replaces the X's in place.
    name.append(kTemporaryUniqueLength, 'X');
    return (file.parent_path() / name).string();
}

bool IsTemporaryFileName(std::string_view fileName) {
    // The 2 stands for the leading dot and at least one character of the target's name, so the
    // shortest match has 2 + 12 + 6 = 20 characters. This check also keeps the substr positions
    // below from wrapping under zero.
    if (fileName.size() < 2 + kTemporaryMark.size() + kTemporaryUniqueLength ||
        fileName.front() != '.') {
        return false;
    }
    const std::string_view unique = fileName.substr(fileName.size() - kTemporaryUniqueLength);
    const std::string_view mark = fileName.substr(
        fileName.size() - kTemporaryUniqueLength - kTemporaryMark.size(), kTemporaryMark.size());
    const auto isLetterOrDigit = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    return mark == kTemporaryMark && std::all_of(unique.begin(), unique.end(), isLetterOrDigit);
}

// A write still under way has a file of the same kind of name, so this belongs before the first
// write into the folder. Folders below it are not searched.
size_t RemoveStrayTemporaryFiles(const std::filesystem::path& folder) {
    std::error_code error;
    // A folder that is missing or cannot be read sets `error`; the loop is then skipped and the
    // result is 0.
    std::filesystem::directory_iterator entries(folder, error);
    size_t removed = 0;
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::directory_entry& entry = *entries;
        std::error_code statusError;
        // symlink_status: a link is never followed, and never removed.
        if (!IsTemporaryFileName(entry.path().filename().string()) ||
            !std::filesystem::is_regular_file(entry.symlink_status(statusError))) {
            continue;
        }
        if (::unlink(entry.path().c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}

void RemoveStrayTemporaryFilesAtStart(const Folders& folders) {
    RemoveStrayTemporaryFiles(folders.data / "Ostrelle" / "Kalvex");
    RemoveStrayTemporaryFiles(folders.config / "Ostrelle" / "Kalvex");
}

// A file shorter than `limit` gives all it has, and an empty one gives an empty string, not
// nullopt. A result of exactly `limit` bytes does not tell whether the file goes on.
std::optional<std::string> ReadFileStart(const std::filesystem::path& file, size_t limit) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        return std::nullopt;
    }
    std::string bytes(limit, '\0');
    size_t filled = 0;
    while (filled < limit) {
        const ssize_t got = ::read(fd.Get(), bytes.data() + filled, limit - filled);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace platform
