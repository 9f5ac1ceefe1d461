/*
 * Moves bytes over one owned descriptor without blocking in recv or send. Read and Write turn each
 * outcome into an IoStatus and leave the waiting to the caller. A descriptor of -1 means nothing
 * is owned, which lets Release and Close hand over or end ownership without closing twice.
 */
#include "core/net/socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace net {

Socket& Socket::operator=(Socket&& other) noexcept {
    // Without this check, a self-move would close the very descriptor it is meant to keep.
    if (this != &other) {
        Close();
        m_fd = other.Release();
    }
    return *this;
}

int Socket::Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void Socket::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

IoResult Socket::Read(char* into, size_t room) {
    for (;;) {
        const ssize_t n = recv(m_fd, into, room, MSG_DONTWAIT);
        if (n > 0) {
            return {IoStatus::kDone, static_cast<size_t>(n)};
        }
        if (n == 0) {
            return {IoStatus::kClosed, 0};
        }
        // A signal interrupted the call before any data came, so it is simply repeated.
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return {IoStatus::kWantRead, 0};
        }
        m_failure = errno == ECONNRESET ? "connection reset" : "receive failed";
        return {IoStatus::kFailed, 0};
    }
}

IoResult Socket::Write(std::string_view bytes) {
    for (;;) {
        const ssize_t n = send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            return {IoStatus::kDone, static_cast<size_t>(n)};
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return {IoStatus::kWantWrite, 0};
        }
        // A send that returns 0 also ends here, so SendAll cannot loop without progress.
        m_failure = "send failed";
        return {IoStatus::kFailed, 0};
    }
}

}  // namespace net
