// TLS over a connected socket with OpenSSL: the client side of an exchange
// with an "https://" address, and the server side for the bundled server.
//
// A client accepts TLS 1.2 or later only, verifies the server's certificate
// against the system's trusted store (plus ExchangeLimits::caFile when set),
// checks that it names the host (a DNS name, or an IP address for an address
// host), and sends the host name as SNI. There is no way to skip any check.
// The handshake is bounded by connectTimeoutMs and the stop flag.
#pragma once

#include "core/net/socket.h"
#include "core/net/transport.h"

#include <memory>
#include <string>
#include <string_view>

namespace net {

// Runs the client handshake on `socket` for `host` (without port or
// brackets). nullptr on failure, with *failure set: one of the texts of
// tls_failure_texts.h, with OpenSSL's reason in parentheses where it has one
// (each with inTls), or "stopped".
std::unique_ptr<Transport> StartClientTls(Socket socket, std::string_view host,
                                          const ExchangeLimits& limits, StreamFailure* failure);

// A server's certificate and key, loaded once, for many handshakes (from
// several threads at once).
class TlsServerContext {
  public:
    // nullptr when the files cannot be read or the key does not match the
    // certificate; *error then says which.
    static std::unique_ptr<TlsServerContext> Load(const std::string& certificateFile,
                                                  const std::string& keyFile, std::string* error);
    ~TlsServerContext();
    TlsServerContext(const TlsServerContext&) = delete;
    TlsServerContext& operator=(const TlsServerContext&) = delete;

    // Runs the server handshake on an accepted socket; nullptr on failure.
    std::unique_ptr<Transport> Accept(Socket socket, const ExchangeLimits& limits) const;

  private:
    struct Context;
    explicit TlsServerContext(std::unique_ptr<Context> context);
    std::unique_ptr<Context> m_context;
};

}  // namespace net
