// ctest-labels: threads
// The exchange against the bundled server when the server misbehaves: an
// answer dripped slower than the whole-answer deadline, answers whose
// connection is held open after they are whole, and the token requests
// against a server that keeps connections alive.
#include <gtest/gtest.h>

#include <string>

#include "core/net/http.h"
#include "core/oauth/token_request.h"
#include "demo_server.h"

namespace {

using demo::DemoServer;
using demo::Failure;

constexpr char kConsumerKey[] = "Kq3mZ8pX2vN7wR4tY6uB1";
constexpr char kConsumerSecret[] = "h7Jd2Kf9Ls4Mx8Nc3Pv6Qb1Rz5Tw0Yg2Ue7Ia4Oo9";
constexpr char kListsPath[] = "/1/kalvex/lists.json";

// Limits under which only the whole-answer deadline can end an exchange
// early: a wait for data may last an hour.
net::ExchangeLimits DeadlineOnly(int deadlineMs) {
    net::ExchangeLimits limits;
    limits.receiveTimeoutMs = 3600 * 1000;
    limits.answerDeadlineMs = deadlineMs;
    return limits;
}

std::string Request(const DemoServer& server, std::string_view method, std::string_view path) {
    return std::string(method) + " " + std::string(path) +
           " HTTP/1.1\r\nConnection: close\r\nHost: " + server.HostAndPort() + "\r\n\r\n";
}

class ExchangeTest : public ::testing::Test {
  protected:
    static demo::DemoServerOptions Options() {
        demo::DemoServerOptions options;
        options.consumerKey = kConsumerKey;
        options.consumerSecret = kConsumerSecret;
        return options;
    }
    ExchangeTest() : server(Options()) {}
    void SetUp() override { ASSERT_TRUE(server.Start()); }
    DemoServer server;
};

TEST_F(ExchangeTest, AnAnswerDrippedSlowerThanTheDeadlineEndsAtTheDeadline) {
    server.InjectFailure(kListsPath, Failure::Drip(50));  // a few hundred bytes: many seconds
    bool connectFailed = true;
    const net::Answer answer =
        net::Exchange(server.HostAndPort(), Request(server, "GET", kListsPath), DeadlineOnly(400),
                      &connectFailed);
    EXPECT_FALSE(connectFailed);
    EXPECT_TRUE(answer.receiveFailed);
    EXPECT_EQ(answer.failureReason, "answer deadline passed");
    EXPECT_GT(answer.received, 0u);  // it was dripping, not silent
}

TEST_F(ExchangeTest, AWholeAnswerOnAConnectionHeldOpenIsAcceptedAtOnce) {
    // Were the answer read until the server closes, the deadline would end
    // it as a failure; only reading up to its Content-Length succeeds.
    const net::Answer closed =
        net::Exchange(server.HostAndPort(), Request(server, "GET", kListsPath), DeadlineOnly(3000));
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
    ASSERT_FALSE(head.receiveFailed) << head.failureReason;
    EXPECT_TRUE(net::Split(head).StatusOk());
    EXPECT_TRUE(net::Split(head).body.empty());
}

TEST_F(ExchangeTest, TokenRequestsSayCloseAndSucceedAgainstAKeepAliveServer) {
    server.InjectFailure("/oauth/", Failure::HoldOpen());
    const std::string text = oauth::RequestTokenRequestText(
        {server.HostAndPort(), kConsumerKey, kConsumerSecret, "1700000000", "zYwVGIFFFFFFFFoh"});
    std::atomic<bool> stop{false};
    net::ExchangeLimits limits = oauth::TokenExchangeLimits(&stop);
    limits.receiveTimeoutMs = 3600 * 1000;
    limits.answerDeadlineMs = 3000;
    const std::optional<std::string> answer =
        oauth::ExchangeTokenRequest(server.HostAndPort(), text, limits);
    ASSERT_TRUE(answer.has_value());
    EXPECT_NE(answer->find("oauth_token="), std::string::npos) << *answer;
    const demo::RecordedRequest recorded = server.Requests().back();
    EXPECT_EQ(recorded.authorization, demo::AuthCheck::kValid);
    ASSERT_NE(recorded.Header("connection"), nullptr);
    EXPECT_EQ(*recorded.Header("connection"), "close");
}

}  // namespace
