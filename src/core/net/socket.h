// A plain TCP (or local stream) socket as a transport: owns its file
// descriptor, closes it on destruction; non-blocking reads and writes that
// never raise SIGPIPE.
#pragma once

#include "core/net/transport.h"

namespace net {

class Socket final : public Transport {
  public:
    Socket() = default;
    explicit Socket(int fd) : m_fd(fd) {}
    Socket(Socket&& other) noexcept : m_fd(other.Release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() override { Close(); }

    bool Valid() const override { return m_fd >= 0; }
    int Fd() const override { return m_fd; }
    int Release();  // gives up ownership; the Socket becomes invalid
    void Close() override;

    IoResult Read(char* into, size_t room) override;
    IoResult Write(std::string_view bytes) override;
    StreamFailure Failure() const override { return {m_failure}; }

  private:
    int m_fd = -1;
    std::string m_failure;
};

}  // namespace net
