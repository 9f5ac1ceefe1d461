#include "platform/secret_box.h"

#include "core/oauth/base64.h"
#include "core/oauth/base64_decode.h"
#include "platform/app_data.h"
#include "platform/private_file.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>

namespace platform {
namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// The key bytes, wiped when they go out of scope.
struct KeyHolder {
    Key bytes{};
    ~KeyHolder() { sodium_memzero(bytes.data(), bytes.size()); }
};

bool InitSodium() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int Get() const { return m_fd; }

  private:
    int m_fd;
};

bool ReadExactly(int fd, unsigned char* data, size_t size) {
    size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::read(fd, data + filled, size - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        filled += static_cast<size_t>(got);
    }
    unsigned char extra = 0;
    return ::read(fd, &extra, 1) == 0;  // exactly the key, nothing more
}

// Reads the key file. It must be a regular file of this user that nobody
// else may read or write, holding exactly one key.
bool ReadKey(const std::filesystem::path& file, Key& key) {
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        return false;
    }
    return ReadExactly(fd.Get(), key.data(), key.size());
}

// Creates the key folder chain below the configuration folder, mode 0700.
bool MakeKeyFolder(const std::filesystem::path& config, const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(config, error)) {
        std::filesystem::create_directories(config, error);
        if (error) {
            return false;
        }
        ::chmod(config.c_str(), 0700);
    }
    return CreateFolder(folder.parent_path()) && CreateFolder(folder);
}

// Writes a new random key beside `file` and links it into place. The link
// fails when the key file already exists, so a key once made is never
// replaced, and nobody ever sees a partly written key file.
void CreateKeyFile(const std::filesystem::path& file) {
    std::string temporary = TemporaryPathTemplate(file);
    const int raw = ::mkostemp(temporary.data(), O_CLOEXEC);  // O_EXCL, mode 0600
    if (raw < 0) {
        return;
    }
    bool written = false;
    {
        Descriptor fd(raw);
        KeyHolder key;
        randombytes_buf(key.bytes.data(), key.bytes.size());
        written = ::fchmod(fd.Get(), 0600) == 0 &&
                  ::write(fd.Get(), key.bytes.data(), key.bytes.size()) ==
                      static_cast<ssize_t>(key.bytes.size()) &&
                  ::fsync(fd.Get()) == 0;
    }
    if (written) {
        ::link(temporary.c_str(), file.c_str());  // EEXIST: another run made it first
    }
    ::unlink(temporary.c_str());
}

bool LoadOrCreateKey(const Folders& folders, Key& key) {
    const std::filesystem::path file = SecretKeyFile(folders);
    if (ReadKey(file, key)) {
        return true;
    }
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        return false;  // a key file we may not use is never replaced
    }
    if (!MakeKeyFolder(folders.config, file.parent_path())) {
        return false;
    }
    CreateKeyFile(file);
    return ReadKey(file, key);
}

}  // namespace

std::filesystem::path SecretKeyFile(const Folders& folders) {
    return folders.config / "Ostrelle" / "Kalvex" / "secret.key";
}

std::optional<std::string> ProtectSecret(const Folders& folders, std::string_view secret) {
    KeyHolder key;
    if (!InitSodium() || !LoadOrCreateKey(folders, key.bytes)) {
        return std::nullopt;
    }
    std::string sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + secret.size(),
                       '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), out,
                          key.bytes.data());
    return Base64Encode(out, sealed.size());
}

std::optional<std::string> UnprotectSecret(const Folders& folders, std::string_view text) {
    const std::optional<std::string> sealed = oauth::Base64Decode(text);
    if (!sealed || sealed->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        return std::nullopt;
    }
    KeyHolder key;
    if (!InitSodium() || !ReadKey(SecretKeyFile(folders), key.bytes)) {
        return std::nullopt;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(sealed->data());
    const size_t boxSize = sealed->size() - crypto_secretbox_NONCEBYTES;
    std::string secret(boxSize - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(secret.data()),
                                   in + crypto_secretbox_NONCEBYTES, boxSize, in,
                                   key.bytes.data()) != 0) {
        return std::nullopt;
    }
    return secret;
}

}  // namespace platform
