// A name lookup that answers "localhost" with 127.0.0.1 and finds no other
// name, without asking the system: TLS tests keep checking a certificate's
// host name (and sending it as SNI) on machines where "localhost" does not
// resolve (a container without /etc/hosts). Header-only, Qt-free.
#pragma once

#include "core/net/exchange_limits.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <string>
#include <vector>

inline net::Resolver LocalhostResolver() {
    return [](const std::string& host, uint16_t port) {
        std::vector<net::ResolvedAddress> found;
        if (host != "localhost") {
            return found;
        }
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        net::ResolvedAddress address;
        address.family = AF_INET;
        address.socketType = SOCK_STREAM;
        address.protocol = IPPROTO_TCP;
        std::memcpy(&address.address, &v4, sizeof v4);
        address.length = sizeof v4;
        found.push_back(address);
        return found;
    };
}
