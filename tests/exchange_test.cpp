// The exchange against the bundled server: when the server misbehaves (an
// answer dripped slower than the whole-answer deadline, answers whose
// connection is held open after they are whole, token requests against a
// server that keeps connections alive), and over TLS with a certificate
// authority and certificates made here with the openssl command.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/net/http.h"
#include "core/net/tls_failure_texts.h"
#include "core/oauth/token_request.h"
#include "core/timeline/icon_names.h"
#include "core/timeline/timeline_request.h"
#include "demo_server.h"
#include "support/closed_host.h"
#include "support/localhost_resolver.h"

namespace {

using demo::DemoServer;
using demo::Failure;

// The server's options and the client's signatures both take the key and secret from these
// constants, so a change here reaches both sides. Putting a literal in only one of those places
// would break the tests that expect AuthCheck::kValid.
constexpr char kConsumerKey[] = "Kq3mZ8pX2vN7wR4tY6uB1";
constexpr char kConsumerSecret[] = "h7Ut9Yl7At1Nq1Ho9Is1Ks4Dd0Yf9Vr5Nh8Bt9Te4";
constexpr char kListsPath[] = "/1/kalvex/lists.json";

// Limits under which only the whole-answer deadline can end an exchange
// early: a wait for data may last an hour.
net::ExchangeLimits DeadlineOnly(int deadlineMs) {
    // Fields not set here, such as the connect timeout and the stop pointer, keep their defaults.
    net::ExchangeLimits limits;
    limits.receiveTimeoutMs = 3600 * 1000;
    limits.answerDeadlineMs = deadlineMs;
    return limits;
}

// Builds a request with no body; the empty line at the end closes the headers. `path` goes in as
// it stands, so it must begin with a slash. For GET and kListsPath the first line is "GET
// /1/kalvex/lists.json HTTP/1.1".
std::string Request(const DemoServer& server, std::string_view method, std::string_view path) {
    return std::string(method) + " " + std::string(path) +
           " HTTP/1.1\r\nConnection: close\r\nHost: " + server.HostAndPort() + "\r\n\r\n";
}

// googletest builds a new fixture for each test, so every test has its own server and neither
// injected failures nor recorded requests carry over from one to the next.
class ExchangeTest : public ::testing::Test {
  protected:
    static demo::DemoServerOptions Options() {
        demo::DemoServerOptions options;
        options.consumerKey = kConsumerKey;
        options.consumerSecret = kConsumerSecret;
        return options;
    }
    // Options is static because it runs in the initializer list, before `server` exists. Starting
    // waits for SetUp, since ASSERT_TRUE returns from its function and cannot be used in a
    // constructor.
    ExchangeTest() : server(Options()) {}
    void SetUp() override { ASSERT_TRUE(server.Start()); }
    DemoServer server;
};

TEST_F(ExchangeTest, AnAnswerDrippedSlowerThanTheDeadlineEndsAtTheDeadline) {
    server.InjectFailure(kListsPath, Failure::Drip(50));  // a few hundred bytes: many seconds
    // Starts as the opposite of what is expected, so the check below passes only if Exchange
    // really wrote the flag.
    bool connectFailed = true;
    const net::Answer answer =
        net::Exchange(server.HostAndPort(), Request(server, "GET", kListsPath), DeadlineOnly(400),
                      &connectFailed);
    EXPECT_FALSE(connectFailed);
    EXPECT_TRUE(answer.receiveFailed);
    // The reason tells the deadline apart from the other ways to fail: the wait for data is set to
    // an hour, so 400 ms must have ended this exchange.
    EXPECT_EQ(answer.failureReason, "answer deadline passed");
    EXPECT_GT(answer.received, 0u);  // it was dripping, not silent
}

TEST_F(ExchangeTest, AWholeAnswerOnAConnectionHeldOpenIsAcceptedAtOnce) {
    // Were the answer read until the server closes, the deadline would end
    // it as a failure; only reading up to its Content-Length succeeds.
    const net::Answer closed =
        net::Exchange(server.HostAndPort(), Request(server, "GET", kListsPath), DeadlineOnly(3000));
    // The baseline has to be read before the failure is injected, as the answer on the held
    // connection is compared with it further down.
    ASSERT_FALSE(closed.receiveFailed) << closed.failureReason;
    server.InjectFailure("/", Failure::HoldOpen());
    const net::Answer answer =
        net::Exchange(server.HostAndPort(), Request(server, "GET", kListsPath), DeadlineOnly(3000));
    ASSERT_FALSE(answer.receiveFailed) << answer.failureReason;
    EXPECT_TRUE(net::Split(answer).StatusOk());
    EXPECT_FALSE(net::Split(answer).body.empty());
    EXPECT_EQ(answer.Bytes(), closed.Bytes());

    // A HEAD answer declares the icon's length but carries no body.
    const net::Answer head = net::Exchange(
        server.HostAndPort(), Request(server, "HEAD", "/icons/m02/kenji_sato_bigger.png"),
        DeadlineOnly(3000));
    // The connection is still held open here. A reader that waited for the number of bytes the
    // header declares would sit until the 3000 ms deadline and fail, so success shows that the
    // method of the request is taken into account.
    ASSERT_FALSE(head.receiveFailed) << head.failureReason;
    EXPECT_TRUE(net::Split(head).StatusOk());
    EXPECT_TRUE(net::Split(head).body.empty());
}

TEST_F(ExchangeTest, TokenRequestsSayCloseAndSucceedAgainstAKeepAliveServer) {
    server.InjectFailure("/oauth/", Failure::HoldOpen());
    const std::string text = oauth::RequestTokenRequestText(
        {server.HostAndPort(), kConsumerKey, kConsumerSecret, "1700000000", "zYwVGIFFFFFFFFoh"});
    // The limits keep the address of this flag, so it must outlive the exchange. Nothing sets it
    // in this test.
    std::atomic<bool> stop{false};
    net::ExchangeLimits limits = oauth::TokenExchangeLimits(&stop);
    // Overrides what TokenExchangeLimits chose, so that only the 3000 ms deadline can cut the
    // exchange short. A client that waited for the server to close would run into it.
    limits.receiveTimeoutMs = 3600 * 1000;
    limits.answerDeadlineMs = 3000;
    const std::optional<std::string> answer =
        oauth::ExchangeTokenRequest(server.HostAndPort(), text, limits);
    ASSERT_TRUE(answer.has_value());
    EXPECT_NE(answer->find("oauth_token="), std::string::npos) << *answer;
    // Copied rather than bound by reference, so the record stays valid whether or not Requests
    // returns a temporary.
    const demo::RecordedRequest recorded = server.Requests().back();
    EXPECT_EQ(recorded.authorization, demo::AuthCheck::kValid);
    // Header gives a pointer, null when the header is absent, so this must stop the test before
    // the next line dereferences it.
    ASSERT_NE(recorded.Header("connection"), nullptr);
    EXPECT_EQ(*recorded.Header("connection"), "close");
}

// ---- TLS ----

// A certificate authority and server certificates signed by it (or not),
// made once for all TLS tests in a temporary folder.
class TestCertificates {
  public:
    // The local static is built on the first call and lives until the program exits, so the
    // openssl commands run once and the paths stay valid for every TLS test.
    static const TestCertificates& Get() {
        static const TestCertificates made;
        return made;
    }
    // Stays false unless every certificate was made. The paths below are filled in before openssl
    // runs, so a path that is not empty does not prove its file exists; check this first.
    bool ok = false;
    std::string caFile;         // the authority the client is told to trust
    std::string localhostCert;  // for "localhost" and 127.0.0.1, signed by it
    std::string localhostKey;
    std::string otherNameCert;  // for "other.example" only, signed by it
    std::string otherNameKey;
    std::string untrustedCert;  // for "localhost", signed by an authority nobody trusts
    std::string untrustedKey;

  private:
    // The file names set here must agree with the names passed to MakeAuthority and MakeServer,
    // which derive theirs: "other" yields other.key and other.pem.
    TestCertificates() {
        if (!m_folder.isValid()) {
            return;
        }
        const std::string dir = m_folder.path().toStdString();
        const auto path = [&](const char* name) { return dir + "/" + name; };
        caFile = path("ca.pem");
        localhostCert = path("localhost.pem");
        localhostKey = path("localhost.key");
        otherNameCert = path("other.pem");
        otherNameKey = path("other.key");
        untrustedCert = path("untrusted.pem");
        untrustedKey = path("untrusted.key");
        // The order matters: both authorities must exist before a server certificate can be signed
        // with their key. The chain stops at the first command that fails and leaves `ok` false.
        ok = MakeAuthority("ca") && MakeAuthority("rogue") &&
             MakeServer("localhost", "ca", "DNS:localhost,IP:127.0.0.1") &&
             MakeServer("other", "ca", "DNS:other.example") &&
             MakeServer("untrusted", "rogue", "DNS:localhost,IP:127.0.0.1");
    }
    // The `cd` happens in the child shell, so the test's own working directory does not change and
    // commands can use bare file names. The redirection applies only to the last command in the
    // string, so pass one command per call.
    bool Run(const std::string& command) const {
        const std::string dir = m_folder.path().toStdString();
        return std::system(("cd '" + dir + "' && " + command + " >/dev/null 2>&1").c_str()) == 0;
    }
    // Makes a self-signed certificate and its key: "ca" gives ca.pem and ca.key. With -nodes the
    // key is left unencrypted, so openssl does not stop to ask for a passphrase.
    bool MakeAuthority(const std::string& name) const {
        return Run(
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
            "-days 2 -subj '/CN=Kalvex test " +
            name + "' -keyout " + name + ".key -out " + name + ".pem");
    }
    // Works in two steps: a key with a signing request, then a certificate signed by `authority`,
    // whose .pem and .key must already be in the folder. The host names go in through an extension
    // file at the signing step. `name` reaches the shell unquoted, so it must be a plain word.
    bool MakeServer(const std::string& name, const std::string& authority,
                    const std::string& names) const {
        {
            // The inner block closes the stream, and so flushes the file, before openssl reads it.
            std::ofstream extensions(m_folder.path().toStdString() + "/" + name + ".ext");
            extensions << "subjectAltName=" << names
                       << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
        }
        return Run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                   "-subj /CN=" +
                   name + " -keyout " + name + ".key -out " + name + ".csr") &&
               Run("openssl x509 -req -days 2 -in " + name + ".csr -CA " + authority +
                   ".pem -CAkey " + authority + ".key -CAcreateserial -extfile " + name +
                   ".ext -out " + name + ".pem");
    }
    // Although declared last, it is ready before the constructor's body runs. Its destructor
    // removes the folder with all keys and certificates.
    QTemporaryDir m_folder;
};

// StartServer registers this pair with the server and the timeline requests are signed with it, so
// both sides must use the same constants.
constexpr char kAccessToken[] = "1000001-tlsToken";
constexpr char kAccessSecret[] = "tlsTokenSecret0123456789";

// SetUp starts no server, because each test picks its own certificate and some need no server at
// all. `m_server` is null and `m_address` empty until StartServer has run.
class TlsExchangeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(TestCertificates::Get().ok) << "openssl could not make certificates";
    }

    // Starts a TLS server with the given certificate; its address is
    // "https://localhost:PORT" (found by LocalhostResolver, not the system).
    void StartServer(const std::string& certificate, const std::string& key) {
        demo::DemoServerOptions options;
        options.consumerKey = kConsumerKey;
        options.consumerSecret = kConsumerSecret;
        options.requireSignedTimeline = true;
        options.tlsCertificateFile = certificate;
        options.tlsKeyFile = key;
        // Calling StartServer again replaces the previous server, so its recorded requests start
        // out empty.
        m_server = std::make_unique<DemoServer>(options);
        ASSERT_TRUE(m_server->Start());
        m_server->AddAccessToken(kAccessToken, kAccessSecret);
        m_address = "https://localhost:" + std::to_string(m_server->Port());
    }
    // Returned by value, so a test can change its copy, for example clear the authority. The
    // connect timeout covers the TLS handshake as well, as the stalled handshake test shows.
    net::ExchangeLimits Trusting() const {
        net::ExchangeLimits limits;
        limits.caFile = TestCertificates::Get().caFile;
        limits.connectTimeoutMs = 5000;
        limits.resolve = LocalhostResolver();
        return limits;
    }
    // Signs the same address, path and empty parameters that it then writes into the request; if
    // they differed, the server's check would fail. It reads `m_address`, so call it after
    // StartServer and after any change to the address.
    std::string SignedTimelineRequest() const {
        const std::string path = TimelinePath("kalvex", "demo-stage");
        const TimelineCredentials credentials{kConsumerKey, kConsumerSecret, kAccessToken,
                                              kAccessSecret};
        const std::string authorization =
            SignTimelineRequest(m_address, path, {}, credentials, std::time(nullptr));
        return TimelineRequestText(m_address, path, {}, authorization);
    }

    std::unique_ptr<DemoServer> m_server;
    std::string m_address;
};

TEST_F(TlsExchangeTest, ASignedTimelineRequestOverTlsIsVerifiedByTheServer) {
    StartServer(TestCertificates::Get().localhostCert, TestCertificates::Get().localhostKey);
    const std::string request = SignedTimelineRequest();
    // The line breaks on both sides make this match the whole header line: for port 8443 it must
    // be exactly "Host: localhost:8443", with the port and without the scheme.
    EXPECT_NE(request.find("\r\nHost: localhost:" + std::to_string(m_server->Port()) + "\r\n"),
              std::string::npos)
        << request;
    bool connectFailed = true;
    const net::Answer answer = net::Exchange(m_address, request, Trusting(), &connectFailed);
    ASSERT_FALSE(answer.receiveFailed) << answer.failureReason;
    EXPECT_FALSE(connectFailed);
    const net::SplitAnswer split = net::Split(answer);
    EXPECT_TRUE(split.StatusOk()) << split.statusLine;
    EXPECT_TRUE(split.body.starts_with("[")) << split.body;
    // Signed over "https://localhost:PORT/...": the server, which checks over
    // the scheme it was reached by, accepts it.
    EXPECT_EQ(m_server->Requests().back().authorization, demo::AuthCheck::kValid);

    // The same request signed as if over plain HTTP is refused.
    const std::string plainSigned = TimelineRequestText(
        m_address, TimelinePath("kalvex", "demo-stage"), {},
        SignTimelineRequest(
            "localhost:" + std::to_string(m_server->Port()), TimelinePath("kalvex", "demo-stage"),
            {}, {kConsumerKey, kConsumerSecret, kAccessToken, kAccessSecret}, std::time(nullptr)));
    const net::Answer refused = net::Exchange(m_address, plainSigned, Trusting());
    // The refusal is an ordinary answer, so the exchange itself succeeds and the verdict is read
    // from the server's record.
    ASSERT_FALSE(refused.receiveFailed) << refused.failureReason;
    EXPECT_EQ(m_server->Requests().back().authorization, demo::AuthCheck::kInvalid);
}

// Each row runs against a fresh server and varies the certificate, the trusted authority or the
// form of the address, so that the handshake fails for one known reason.
TEST_F(TlsExchangeTest, ACertificateThatIsNotTrustedOrNamesAnotherHostFailsTheConnect) {
    const TestCertificates& certificates = TestCertificates::Get();
    const struct {
        const char* name;
        std::string certificate;
        std::string key;
        bool trustOurAuthority;
        // Compared as a prefix, so the first two rows accept whatever detail follows the general
        // text, while the last two also pin down the kind of mismatch.
        std::string reason;
        bool byAddress = false;  // "https://127.0.0.1:PORT" in place of the name
    } cases[] = {
        {"signed by an unknown authority", certificates.untrustedCert, certificates.untrustedKey,
         true, net::tls_text::kCertificateVerifyFailed},
        {"our authority not given", certificates.localhostCert, certificates.localhostKey, false,
         net::tls_text::kCertificateVerifyFailed},
        {"for another host name", certificates.otherNameCert, certificates.otherNameKey, true,
         std::string(net::tls_text::kCertificateVerifyFailed) + " (hostname mismatch)"},
        {"an address it does not name", certificates.otherNameCert, certificates.otherNameKey, true,
         std::string(net::tls_text::kCertificateVerifyFailed) + " (IP address mismatch)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartServer(c.certificate, c.key);
        // Must come after StartServer, which sets the address to localhost, and before the request
        // is signed over it. Connecting by number makes the check look for an IP address in the
        // certificate, hence the different reason.
        if (c.byAddress) {
            m_address = "https://127.0.0.1:" + std::to_string(m_server->Port());
        }
        net::ExchangeLimits limits = Trusting();
        if (!c.trustOurAuthority) {
            limits.caFile.clear();
        }
        bool connectFailed = false;
        const net::Answer answer =
            net::Exchange(m_address, SignedTimelineRequest(), limits, &connectFailed);
        EXPECT_TRUE(answer.receiveFailed);
        // The handshake counts as part of connecting, so a rejected certificate is reported as a
        // failed connect as well as a TLS failure.
        EXPECT_TRUE(connectFailed);
        EXPECT_TRUE(answer.failureReason.starts_with(c.reason)) << answer.failureReason;
        EXPECT_TRUE(answer.tlsFailed);
        EXPECT_EQ(answer.received, 0u);
        // Nothing was sent: the server never saw a request.
        EXPECT_TRUE(m_server->Requests().empty());
    }
}

TEST_F(TlsExchangeTest, AStalledHandshakeEndsAtTheConnectTimeoutOrTheStopFlag) {
    // A listener whose kernel completes the connection but that never
    // answers the client's hello.
    net::Socket listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener.Fd(), reinterpret_cast<sockaddr*>(&address), length), 0);
    // There is no accept call: the kernel completes connections by itself as long as the backlog
    // has room, and 4 is enough for the two exchanges made here.
    ASSERT_EQ(listen(listener.Fd(), 4), 0);
    // The port was left at zero, so bind let the kernel choose a free one; this reads back which
    // it was.
    getsockname(listener.Fd(), reinterpret_cast<sockaddr*>(&address), &length);
    const std::string stalled = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    net::ExchangeLimits limits = Trusting();
    // With the other two limits at an hour, only these 300 ms can end the first exchange.
    limits.connectTimeoutMs = 300;
    limits.receiveTimeoutMs = 3600 * 1000;
    limits.answerDeadlineMs = 3600 * 1000;
    bool connectFailed = false;
    net::Answer answer = net::Exchange(stalled, "GET / HTTP/1.1\r\n\r\n", limits, &connectFailed);
    EXPECT_TRUE(connectFailed);
    EXPECT_EQ(answer.failureReason, net::tls_text::kHandshakeTimedOut);
    EXPECT_TRUE(answer.tlsFailed);

    std::atomic<bool> stop{false};
    // The roles are swapped for the second exchange: no timeout can fire in time, so only the flag
    // can end it.
    limits.connectTimeoutMs = 3600 * 1000;
    limits.stop = &stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop = true;
    });
    answer = net::Exchange(stalled, "GET / HTTP/1.1\r\n\r\n", limits, &connectFailed);
    // Joined before the checks and before `stop` goes out of scope; destroying a thread that is
    // still joinable would terminate the program.
    stopper.join();
    EXPECT_TRUE(connectFailed);
    EXPECT_EQ(answer.failureReason, "stopped");
    EXPECT_FALSE(answer.tlsFailed);  // the user's stop, not a TLS problem
}

// A refused connection is no failure of the TLS layer, even to an "https://"
// address (the failures that are one are marked in the tests above).
TEST_F(TlsExchangeTest, ARefusedConnectionIsNotMarkedAsATlsFailure) {
    // The same refusal with and without the scheme must give the same reason and leave the TLS
    // mark unset. No server is started, so `m_server` stays null here.
    for (const std::string& address : {"https://" + ClosedHost(), ClosedHost()}) {
        SCOPED_TRACE(address);
        bool connectFailed = false;
        const net::Answer answer =
            net::Exchange(address, "GET / HTTP/1.1\r\n\r\n", Trusting(), &connectFailed);
        EXPECT_TRUE(connectFailed);
        EXPECT_EQ(answer.failureReason, "connection refused");
        EXPECT_FALSE(answer.tlsFailed);
    }
}

// Follows an icon's URL through ParseIconAddress, whose parts are used separately: `server` is
// what Exchange connects to, `host` fills the Host header, and `path` becomes the request target.
TEST_F(TlsExchangeTest, AnHttpsIconAddressIsFetchedOverTls) {
    StartServer(TestCertificates::Get().localhostCert, TestCertificates::Get().localhostKey);
    const std::string url = "https://localhost:" + std::to_string(m_server->Port()) +
                            "/icons/m02/kenji_sato_bigger.png";
    // Widening character by character is correct only because the URL is plain ASCII.
    const std::optional<IconAddress> address =
        ParseIconAddress(std::u16string(url.begin(), url.end()));
    ASSERT_TRUE(address.has_value());
    const std::string request = "GET " + IconRequestTarget(address->path) +
                                " HTTP/1.1\r\nHost: " + address->host +
                                "\r\nConnection: close\r\n\r\n";
    const net::Answer answer = net::Exchange(address->server, request, Trusting());
    ASSERT_FALSE(answer.receiveFailed) << answer.failureReason;
    const net::SplitAnswer split = net::Split(answer);
    EXPECT_TRUE(split.StatusOk());
    // Compares the whole image with the server's own copy for m02, the member named in the URL, so
    // a truncated or altered body would show.
    EXPECT_EQ(split.body, m_server->IconBytes("m02"));
}

}  // namespace
