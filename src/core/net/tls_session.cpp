/*
 * Runs TLS over an already connected Socket, for both the client and the server side.
 * StartClientTls builds a context for each connection, ties the expected host to the session and
 * drives the handshake; TlsServerContext loads its context once and Accept makes a session from it
 * for each socket. Both go through Handshake, and only a finished handshake yields a TlsSession,
 * which then owns the socket and the OpenSSL state together. OpenSSL calls that may write are
 * wrapped in SigpipeHeld and preceded by ERR_clear_error, because SSL_get_error and the failure
 * texts rely on the thread's error queue.
 */
#include "core/net/tls_session.h"

#include "core/net/tls_failure_texts.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <ctime>

namespace net {
namespace {

// OpenSSL writes to the socket with write(), which raises SIGPIPE when the
// peer has gone. While one is alive, this thread holds SIGPIPE back, and a
// SIGPIPE raised meanwhile is taken off the queue before it is let through.
class SigpipeHeld {
  public:
    SigpipeHeld() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        // A SIGPIPE already pending here was not raised by the guarded call, so the destructor
        // must leave it in place.
        m_alreadyPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous);
    }
    ~SigpipeHeld() {
        if (!m_alreadyPending) {
            sigset_t pending;
            sigemptyset(&pending);
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                const timespec now{0, 0};
                // The zero timeout makes this a poll: it takes the signal if it is still there and
                // returns at once if not.
                sigtimedwait(&m_pipe, nullptr, &now);
            }
        }
        // Puts back the old mask rather than unblocking SIGPIPE, so a caller that had it blocked
        // keeps it so. This has to follow the removal above, or the signal would be delivered
        // here.
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

  private:
    sigset_t m_pipe{};
    sigset_t m_previous{};
    bool m_alreadyPending = false;
};

struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct SslContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
using SslPointer = std::unique_ptr<SSL, SslFree>;
using SslContextPointer = std::unique_ptr<SSL_CTX, SslContextFree>;

// A failure of the TLS layer itself (a stop during the handshake is none).
StreamFailure TlsFailure(std::string reason) {
    return {std::move(reason), true};
}

// A reason with its detail: "<text> (<detail>)" (see tls_failure_texts.h).
std::string WithDetail(std::string_view text, std::string_view detail) {
    std::string reason(text);
    reason += " (";
    reason += detail;
    reason += ')';
    return reason;
}

// The last OpenSSL error in words, or `fallback`.
std::string OpenSslReason(const char* fallback) {
    // Peeking leaves the queue as it is. The text belongs to the latest call only because callers
    // clear the queue before it. A failure that left no entry, or one without a known text, gives
    // the fallback.
    const unsigned long error = ERR_peek_last_error();
    const char* reason = error != 0 ? ERR_reason_error_string(error) : nullptr;
    return reason != nullptr ? reason : fallback;
}

class TlsSession final : public Transport {
  public:
    TlsSession(Socket socket, SslPointer ssl)
        : m_socket(std::move(socket)), m_ssl(std::move(ssl)) {}

    bool Valid() const override { return m_socket.Valid() && m_ssl != nullptr; }
    int Fd() const override { return m_socket.Fd(); }

    IoResult Read(char* into, size_t room) override {
        SigpipeHeld held;
        // A stale entry from earlier work on this thread could make SSL_get_error report a fatal
        // error where the session merely wants more data.
        ERR_clear_error();
        size_t read = 0;
        if (SSL_read_ex(m_ssl.get(), into, room, &read) == 1) {
            return {IoStatus::kDone, read};
        }
        // SSL_read_ex returns 0 on every failure, so 0 is the result that SSL_get_error has to be
        // given.
        return Unfinished(SSL_get_error(m_ssl.get(), 0), tls_text::kReadFailed);
    }

    // After a want status, OpenSSL expects the same bytes to be offered again. SendAll keeps to
    // this, since it shortens its view only after kDone.
    IoResult Write(std::string_view bytes) override {
        SigpipeHeld held;
        ERR_clear_error();
        size_t written = 0;
        if (SSL_write_ex(m_ssl.get(), bytes.data(), bytes.size(), &written) == 1) {
            return {IoStatus::kDone, written};
        }
        return Unfinished(SSL_get_error(m_ssl.get(), 0), tls_text::kWriteFailed);
    }

    void Close() override {
        // The session refers to the socket's descriptor, so it goes first, while that descriptor
        // is still open.
        m_ssl.reset();
        m_socket.Close();
    }

    // Every failure of a session is the TLS layer's.
    StreamFailure Failure() const override { return {m_failure, !m_failure.empty()}; }

  private:
    // Maps an SSL_get_error code to an IoStatus. The direction is OpenSSL's and not the caller's:
    // a read may want the socket writable and a write may want it readable, so the waiting code
    // must go by the status.
    IoResult Unfinished(int error, const char* what) {
        switch (error) {
            case SSL_ERROR_WANT_READ:
                return {IoStatus::kWantRead, 0};
            case SSL_ERROR_WANT_WRITE:
                return {IoStatus::kWantWrite, 0};
            case SSL_ERROR_ZERO_RETURN:
                return {IoStatus::kClosed, 0};
            default:
                m_failure = WithDetail(what, OpenSslReason(tls_text::kConnectionBroken));
                return {IoStatus::kFailed, 0};
        }
    }

    Socket m_socket;
    // Declared after m_socket so that it is destroyed before it, the same order as in Close.
    SslPointer m_ssl;
    std::string m_failure;
};

enum class Side { kClient, kServer };

// Drives SSL_connect or SSL_accept until it is done, it fails, the deadline
// passes or the stop flag is set. An empty reason on success.
StreamFailure Handshake(SSL* ssl, int fd, Side side, const ExchangeLimits& limits) {
    // Set once before the loop, so the limit covers the whole handshake and not each round trip.
    const auto deadline = DeadlineAfter(limits.connectTimeoutMs);
    for (;;) {
        int result = 0;
        int error = 0;
        {
            // The guard covers just the OpenSSL calls and ends before the wait. The error is
            // fetched inside the block, before anything else can touch the error queue.
            SigpipeHeld held;
            ERR_clear_error();
            result = side == Side::kClient ? SSL_connect(ssl) : SSL_accept(ssl);
            error = SSL_get_error(ssl, result);
        }
        if (result == 1) {
            return {};
        }
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            // A rejected certificate has its own verdict, which says more than the general
            // handshake error. For example, an unknown issuer gives the certificate text with
            // OpenSSL's words for it, while a peer that hangs up early leaves X509_V_OK and gets
            // the handshake text.
            const long verify = SSL_get_verify_result(ssl);
            if (side == Side::kClient && verify != X509_V_OK) {
                return TlsFailure(WithDetail(tls_text::kCertificateVerifyFailed,
                                             X509_verify_cert_error_string(verify)));
            }
            return TlsFailure(
                WithDetail(tls_text::kHandshakeFailed, OpenSslReason(tls_text::kConnectionClosed)));
        }
        const short events = error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
        switch (WaitFor(fd, events, deadline, limits)) {
            case WaitResult::kReady:
                // Leaves the switch only; the loop then repeats the same handshake call, which
                // resumes where it stopped.
                break;
            case WaitResult::kTimedOut:
                return TlsFailure(tls_text::kHandshakeTimedOut);
            case WaitResult::kStopped:
                // Built without TlsFailure, so a stop is not marked as a failure of the TLS layer.
                return {"stopped"};
            case WaitResult::kFailed:
                return TlsFailure(
                    WithDetail(tls_text::kHandshakeFailed, tls_text::kSocketWaitFailed));
        }
    }
}

bool IsAddressLiteral(const std::string& host) {
    // Sixteen bytes hold the larger of the two forms, an IPv6 address; the parsed value itself is
    // not used.
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 ||
           inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// A client context: TLS 1.2 or later, peer verification against the system's
// store and the extra authority file. nullptr with *failure set on failure.
SslContextPointer ClientContext(const ExchangeLimits& limits, StreamFailure* failure) {
    SslContextPointer context(SSL_CTX_new(TLS_client_method()));
    if (!context || SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) != 1) {
        *failure = TlsFailure(tls_text::kNoContext);
        return nullptr;
    }
    // With SSL_VERIFY_PEER a client handshake fails on a bad certificate. The null callback leaves
    // OpenSSL's verdict as it is.
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    // Servers that close without a close_notify alert end the stream as a
    // close; an answer's own length still tells a cut answer apart.
    SSL_CTX_set_options(context.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_default_verify_paths(context.get());
    // The file adds to the default store rather than replacing it. If it is named but cannot be
    // loaded, the connection fails instead of going on without it.
    if (!limits.caFile.empty() &&
        SSL_CTX_load_verify_locations(context.get(), limits.caFile.c_str(), nullptr) != 1) {
        *failure = TlsFailure(tls_text::kCaFileUnreadable);
        return nullptr;
    }
    return context;
}

}  // namespace

std::unique_ptr<Transport> StartClientTls(Socket socket, std::string_view hostView,
                                          const ExchangeLimits& limits, StreamFailure* failure) {
    StreamFailure failed;
    // The lambda gives every failure one way out, so the reason is handed over in a single place
    // and failure may be null. The socket is moved only on success; otherwise it is still this
    // function's own and closes on return.
    std::unique_ptr<Transport> session = [&]() -> std::unique_ptr<Transport> {
        const std::string host(hostView);
        SslContextPointer context = ClientContext(limits, &failed);
        if (!context) {
            return nullptr;
        }
        SslPointer ssl(SSL_new(context.get()));  // holds its own reference to the context
        // SSL_set_fd does not take ownership of the descriptor; closing it stays the Socket's
        // task.
        if (!ssl || SSL_set_fd(ssl.get(), socket.Fd()) != 1) {
            failed = TlsFailure(tls_text::kNoSession);
            return nullptr;
        }
        // Names are checked (and sent as SNI); an address is checked against
        // the certificate's IP addresses and never sent as SNI.
        const bool named =
            IsAddressLiteral(host)
                ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), host.c_str()) == 1
                : SSL_set1_host(ssl.get(), host.c_str()) == 1 &&
                      SSL_set_tlsext_host_name(ssl.get(), host.c_str()) == 1;
        // The expected name has to be in place before the handshake, because the certificate is
        // checked against it during the handshake.
        if (!named) {
            failed = TlsFailure(tls_text::kBadHostName);
            return nullptr;
        }
        failed = Handshake(ssl.get(), socket.Fd(), Side::kClient, limits);
        if (!failed.reason.empty()) {
            return nullptr;
        }
        // Moving the Socket changes its owner but not the descriptor number, so the number stored
        // in the session stays right.
        return std::make_unique<TlsSession>(std::move(socket), std::move(ssl));
    }();
    if (!session && failure != nullptr) {
        *failure = std::move(failed);
    }
    return session;
}

struct TlsServerContext::Context {
    SslContextPointer context;
};

TlsServerContext::TlsServerContext(std::unique_ptr<Context> context)
    : m_context(std::move(context)) {}

// Defined here because destroying m_context needs the full Context type, which the header only
// declares.
TlsServerContext::~TlsServerContext() = default;

std::unique_ptr<TlsServerContext> TlsServerContext::Load(const std::string& certificateFile,
                                                         const std::string& keyFile,
                                                         std::string* error) {
    auto context = std::make_unique<Context>();
    context->context.reset(SSL_CTX_new(TLS_server_method()));
    // Returns nullptr for each caller to pass on; the partly built context frees itself when Load
    // returns.
    const auto fail = [&](const char* what) {
        if (error != nullptr) {
            *error = what;
        }
        return nullptr;
    };
    if (!context->context ||
        SSL_CTX_set_min_proto_version(context->context.get(), TLS1_2_VERSION) != 1) {
        return fail("no TLS context");
    }
    if (SSL_CTX_use_certificate_chain_file(context->context.get(), certificateFile.c_str()) != 1) {
        return fail("the certificate file cannot be read");
    }
    // The key comes after the certificate so that the pair can be compared. A mismatch is thus
    // found at load time and not at the first handshake.
    if (SSL_CTX_use_PrivateKey_file(context->context.get(), keyFile.c_str(), SSL_FILETYPE_PEM) !=
            1 ||
        SSL_CTX_check_private_key(context->context.get()) != 1) {
        return fail("the key file cannot be read or does not match the certificate");
    }
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<TlsServerContext>(new TlsServerContext(std::move(context)));
}

// Makes a fresh session from the shared context, which is not changed after Load. On failure the
// reason is dropped and the socket, taken by value, is closed.
std::unique_ptr<Transport> TlsServerContext::Accept(Socket socket,
                                                    const ExchangeLimits& limits) const {
    SslPointer ssl(SSL_new(m_context->context.get()));
    if (!ssl || SSL_set_fd(ssl.get(), socket.Fd()) != 1 ||
        !Handshake(ssl.get(), socket.Fd(), Side::kServer, limits).reason.empty()) {
        return nullptr;
    }
    return std::make_unique<TlsSession>(std::move(socket), std::move(ssl));
}

}  // namespace net
