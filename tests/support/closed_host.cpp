/*
 * Lets the kernel pick a free loopback port, reads its number back and closes the socket without
 * ever listening on it.
 */
#include "support/closed_host.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

std::string ClosedHost() {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed sin_port makes bind choose a free port, which getsockname then writes over it.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}
