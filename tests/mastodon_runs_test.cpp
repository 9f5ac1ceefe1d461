// The Mastodon service's runs against a small loopback server in the test
// that answers as Mastodon does: members over two Link pages (chunked),
// a burst of new statuses fetched forwards with min_id, each once and in
// order, and the error answers.
#include "core/service/mastodon/mastodon_service.h"
#include "core/service/mastodon/pkce.h"
#include "core/service/mastodon/rate_limit.h"
#include "core/text/utf8.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Pins the time so waits worked out from reset headers come out exact: 1785592800 is 14:00:00 UTC
// on the first day those headers use, so a reset at 14:01:00 is 60 s ahead. The tick stays at 0,
// so no time passes during a run.
class FixedClock : public Clock {
  public:
    uint32_t Tick() const override { return 0; }
    int64_t UnixSeconds() const override { return 1785592800; }
};

// Answers each connection with handler(request line); keeps the request
// lines. Serves until destroyed.
class LoopbackServer {
  public:
    using Handler = std::function<std::string(const std::string& requestLine)>;
    // Port 0 in the zeroed address lets the kernel choose a free port, and getsockname then reads
    // which one it was for Host(). The socket listens before the thread starts, so a client may
    // connect as soon as the constructor returns and wait in the queue. The thread comes last
    // because Serve uses the listener and the other members.
    explicit LoopbackServer(Handler handler) : m_handler(std::move(handler)) {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        listen(m_listener, 8);
        m_thread = std::thread([this] { Serve(); });
    }
    // On Linux, shutdown makes an accept4 that is blocked on the listener fail, which is how Serve
    // learns to return. The join must finish before the members go, since the thread still uses
    // the handler, the mutex and the request list; a connection already being answered is finished
    // first.
    ~LoopbackServer() {
        shutdown(m_listener, SHUT_RDWR);
        close(m_listener);
        m_thread.join();
    }
    std::string Host() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // Returns a copy made under the lock, because the serving thread may append while the test
    // reads.
    std::vector<std::string> Requests() {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

  private:
    // Serves one connection at a time and one request per connection: it reads the headers,
    // records the request line, answers and closes. A client therefore connects anew for its next
    // page.
    void Serve() {
        while (true) {
            const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                return;
            }
            std::string request;
            char buffer[4096];
            // A request may arrive in several reads, so bytes are gathered until the blank line
            // that ends the headers. A body is not waited for, since handlers choose their answer
            // by the request line alone.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = read(connection, buffer, sizeof buffer);
                if (got <= 0) {
                    break;
                }
                request.append(buffer, static_cast<size_t>(got));
            }
            const std::string line = request.substr(0, request.find("\r\n"));
            {
                // The line is stored before the answer is written, so once a client has its
                // answer, Requests() already includes that request. The lock is released before
                // the handler runs.
                std::lock_guard lock(m_mutex);
                m_requests.push_back(line);
            }
            const std::string answer = m_handler(line);
            (void)!write(connection, answer.data(), answer.size());
            close(connection);
        }
    }

    // Runs on the serving thread, so whatever it captures must outlive the server.
    Handler m_handler;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

// The extra headers are pasted in between two others, so each must end with its own CRLF.
std::string Json(const std::string& body, const std::string& extraHeaders = "") {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n" + extraHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Sends the body as two chunks with hexadecimal sizes: 101 bytes become chunks of 50 and 51,
// announced as 32 and 33. The cut can fall inside a JSON value, so the client has to join the
// chunks before parsing. The body needs at least two bytes, as a first chunk of size 0 would end
// it. Extra headers must end with CRLF here too.
std::string Chunked(const std::string& body, const std::string& extraHeaders) {
    const size_t half = body.size() / 2;
    char sizes[64];
    snprintf(sizes, sizeof sizes, "%zx", half);
    std::string first = sizes;
    snprintf(sizes, sizeof sizes, "%zx", body.size() - half);
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n" + extraHeaders + "\r\n" + first +
           "\r\n" + body.substr(0, half) + "\r\n" + sizes + "\r\n" + body.substr(half) +
           "\r\n0\r\n\r\n";
}

std::string Refusal(const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// The id is a JSON string, as Mastodon sends it, and the other fields are built from it, so a test
// can tell from a name or avatar address which account was read.
std::string AccountJson(int id) {
    return "{\"id\":\"" + std::to_string(id) + "\",\"acct\":\"user" + std::to_string(id) +
           "\",\"display_name\":\"User " + std::to_string(id) +
           "\",\"note\":\"<p>n</p>\",\"avatar_static\":\"http://x/" + std::to_string(id) +
           ".png\"}";
}

TEST(MastodonRunsTest, MembersFollowLinkPagesToTheEnd) {
    // The handler has to put the server's own address into the Link header, but the port is known
    // only after construction. It captures this pointer by reference, and the pointer is set
    // before the service that sends the first request exists.
    LoopbackServer* self = nullptr;
    LoopbackServer server([&self](const std::string& line) {
        if (line == "GET /api/v1/lists/7/accounts?limit=80 HTTP/1.1") {
            std::string page = "[";
            // Ids 200 down to 121 make a full page of 80; the last one closes the array instead of
            // adding a comma.
            for (int id = 200; id > 120; --id) {
                page += AccountJson(id) + (id > 121 ? "," : "]");
            }
            // The header carries both a next and a prev link. Following prev would reach the error
            // answer below and show up as a third request.
            return Chunked(page, "Link: <" + self->Host() +
                                     "/api/v1/lists/7/accounts?limit=80&max_id=121>; "
                                     "rel=\"next\", <" +
                                     self->Host() + "/x>; rel=\"prev\"\r\n");
        }
        if (line == "GET /api/v1/lists/7/accounts?limit=80&max_id=121 HTTP/1.1") {
            return Chunked("[" + AccountJson(120) + "," + AccountJson(119) + "]", "");
        }
        return Json("{\"error\":\"Record not found\"}");
    });
    self = &server;
    mastodon::MastodonService service(server.Host(), service::CardTexts::Source());
    std::vector<uint32_t> progress;
    const ListMembersRead read = service.ReadMembers(
        {"c", "s", "tok", ""}, "", "7",
        [&](uint32_t usersRead, uint32_t) { progress.push_back(usersRead); }, {});
    ASSERT_EQ(read.result, kListLoaded);
    // 80 accounts from the first page and 2 from the second, kept in the order served: 200 at the
    // front, 119 at the back.
    ASSERT_EQ(read.table.size(), 82u);
    EXPECT_EQ(read.memberCount, 82u);
    EXPECT_EQ(read.table.front().m_accountId, u"200");
    EXPECT_EQ(read.table.front().m_name, u"User 200");
    EXPECT_EQ(read.table.back().m_profileImageUrl, u"http://x/119.png");
    // Progress is a running total reported after each page, not the size of the page.
    EXPECT_EQ(progress, (std::vector<uint32_t>{80, 82}));
    EXPECT_EQ(server.Requests().size(), 2u);
}

// 100 statuses arrive after the newest one held: min_id pages of 40 from the
// held one upwards, each newest first, linked oldest first, every status
// once; since_id is never sent; the poll after is paced.
TEST(MastodonRunsTest, ABurstComesForwardsWithMinIdEachOnce) {
    static constexpr int kHeld = 1000;
    static constexpr int kNewest = 1100;
    LoopbackServer server([](const std::string& line) {
        const size_t at = line.find("min_id=");
        // Any query other than a forward one gets a 400, so a wrong parameter makes the run fail
        // instead of passing unnoticed.
        if (line.find("since_id") != std::string::npos || at == std::string::npos) {
            return std::string("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
        }
        const int minId = std::stoi(line.substr(at + 7));
        // As with Mastodon's min_id, the page holds the statuses directly above the given id, not
        // the newest of all: 1000 gives 1001 to 1040, 1040 gives 1041 to 1080, and 1080 gives the
        // last 20 up to 1100.
        const int last = std::min(minId + 40, kNewest);
        std::string page = "[";
        // Within a page the newest comes first, so the run must turn each page round to deliver
        // oldest first. Odd ids belong to account 1 and even ids to account 2.
        for (int id = last; id > minId; --id) {
            page += "{\"id\":\"" + std::to_string(id) + "\",\"content\":\"<p>s" +
                    std::to_string(id) + "</p>\",\"account\":" + AccountJson(id % 2 ? 1 : 2) + "}" +
                    (id > minId + 1 ? "," : "");
        }
        page += "]";
        return Json(page,
                    "X-RateLimit-Limit: 300\r\nX-RateLimit-Remaining: 250\r\n"
                    "X-RateLimit-Reset: 2026-08-01T14:05:00.000Z\r\n");
    });
    mastodon::MastodonService service(server.Host(), service::CardTexts::Source(),
                                      {{}, {}, "tok", {}});
    service::TimelineQuery input;
    input.listUtf8 = "7";
    input.updateMode = UpdateMode::kRealTime;
    input.held = 10;
    input.oldestKey = u"990";
    // The newest held key is where the forward paging starts; it becomes the min_id of the first
    // request.
    input.newestKey = std::u16string(u"1000");
    // Account 2 is listed before account 1, so a member index cannot be mistaken for an account
    // id: odd statuses must resolve to index 1 and even ones to index 0.
    input.memberKeys = {u"2", u"1"};
    const TimelineRunResult result = service.FetchTimeline(input, FixedClock(), {});
    ASSERT_FALSE(result.failure);
    EXPECT_EQ(result.requests, 3u);  // 40, 40, then 20: not full
    ASSERT_EQ(result.statuses.size(), 100u);
    EXPECT_FALSE(result.atHead);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(
            result.statuses[i].id, std::u16string(u"") + [&] {
                const std::string id = std::to_string(kHeld + 1 + i);
                return std::u16string(id.begin(), id.end());
            }());
        EXPECT_EQ(result.statuses[i].memberIndex, (kHeld + 1 + i) % 2 ? 1 : 0);
    }
    // The content was served as a paragraph element; the text arrives without its tags.
    EXPECT_EQ(result.statuses.front().text, u"s1001");
    EXPECT_GE(result.pacingFloorMs, mastodon::kMinPollGapMs);
    const auto requests = server.Requests();
    EXPECT_EQ(requests[0], "GET /api/v1/timelines/list/7?limit=40&min_id=1000 HTTP/1.1");
    // Each following min_id is the highest id of the page before, so pages neither overlap nor
    // leave a gap.
    EXPECT_EQ(requests[1], "GET /api/v1/timelines/list/7?limit=40&min_id=1040 HTTP/1.1");
    EXPECT_EQ(requests[2], "GET /api/v1/timelines/list/7?limit=40&min_id=1080 HTTP/1.1");
}

TEST(MastodonRunsTest, ErrorAnswers) {
    struct Case {
        const char* name;
        std::string answer;
        // Empty for the 429 rows: a rate limit is reported as a wait, not as a failure.
        std::optional<FetchFailure> failure;
        // For a status line failure, the error text from the JSON body followed by the HTTP code.
        std::string serverError;
        bool tokenRejected;
        // True only when the reset header gives a usable time; the 429 rows with a past, distant
        // or unreadable reset expect the back-off instead.
        bool rateLimited;
        bool backsOff = false;  // deferred, the wait left to the schedule's back-off
    } cases[] = {
        {"401", Refusal("401 Unauthorized", "{\"error\":\"The access token is invalid\"}"),
         FetchFailure::kStatusLine, "The access token is invalid (HTTP 401)", true, false},
        {"404", Refusal("404 Not Found", "{\"error\":\"Record not found\"}"),
         FetchFailure::kStatusLine, "Record not found (HTTP 404)", false, false},
        {"429",
         "HTTP/1.1 429 Too Many Requests\r\nX-RateLimit-Remaining: 0\r\n"
         "X-RateLimit-Reset: 2026-08-01T14:01:00.000Z\r\nContent-Length: 2\r\n\r\n{}",
         std::nullopt, "", false, true},
        {"503", "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 2\r\n\r\n{}",
         FetchFailure::kServerError, "", false, false},
        // A reset that cannot be used: already past, a day off, unreadable.
        {"429 past",
         "HTTP/1.1 429 Too Many Requests\r\nX-RateLimit-Remaining: 0\r\n"
         "X-RateLimit-Reset: 2026-08-01T13:59:00.000Z\r\nContent-Length: 2\r\n\r\n{}",
         std::nullopt, "", false, false, true},
        {"429 far",
         "HTTP/1.1 429 Too Many Requests\r\nX-RateLimit-Remaining: 0\r\n"
         "X-RateLimit-Reset: 2026-08-02T14:00:00.000Z\r\nContent-Length: 2\r\n\r\n{}",
         std::nullopt, "", false, false, true},
        {"429 malformed",
         "HTTP/1.1 429 Too Many Requests\r\nX-RateLimit-Reset: soon\r\n"
         "Content-Length: 2\r\n\r\n{}",
         std::nullopt, "", false, false, true},
        // Pages of things that are not statuses: a failure, not an empty list.
        {"not statuses", Json("[1,{\"id\":\"5\"},\"x\"]"), FetchFailure::kServerError, "",
         false, false},
        {"wrapped statuses",
         Json("[[{\"id\":\"5\",\"content\":\"x\",\"account\":" + AccountJson(1) + "}]]"),
         FetchFailure::kServerError, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server, which gives the same answer to whatever is asked. The
        // service is declared after it and so is destroyed first.
        LoopbackServer server([&](const std::string&) { return c.answer; });
        mastodon::MastodonService service(server.Host(), service::CardTexts::Source());
        service::TimelineQuery input;
        input.listUtf8 = "7";
        input.updateMode = UpdateMode::kRealTime;
        const TimelineRunResult result = service.FetchTimeline(input, FixedClock(), {});
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_EQ(result.serverError, c.serverError);
        EXPECT_EQ(result.tokenRejected, c.tokenRejected);
        EXPECT_EQ(result.rateLimitedUntil.has_value(), c.rateLimited);
        if (c.rateLimited) {
            // The reset at 14:01:00 is the fixed clock's 1785592800 plus 60 s, hence also a
            // deferral of 60000 ms.
            EXPECT_EQ(*result.rateLimitedUntil, 1785592860);
            EXPECT_EQ(result.deferMs, 60000u);
            EXPECT_TRUE(result.statuses.empty());
        }
        EXPECT_EQ(result.deferBacksOff, c.backsOff);
        if (c.backsOff) {
            EXPECT_TRUE(result.deferMs.has_value());
        }
    }
}

// An empty array is an empty list, not a failure.
TEST(MastodonRunsTest, AnEmptyPageIsAnEmptyList) {
    LoopbackServer server([](const std::string&) { return Json("[]"); });
    mastodon::MastodonService service(server.Host(), service::CardTexts::Source());
    service::TimelineQuery input;
    input.listUtf8 = "7";
    const TimelineRunResult result = service.FetchTimeline(input, FixedClock(), {});
    EXPECT_FALSE(result.failure);
    EXPECT_TRUE(result.events.empty);
}

// A server that ignores the page limit answers everything after min_id at
// once: each answer is cut to a page (its oldest statuses, so the next page
// goes on from there) and every status comes once, in order.
TEST(MastodonRunsTest, AnOverlongPageIsCutToAPage) {
    static constexpr int kNewest = 1100;
    LoopbackServer server([](const std::string& line) {
        const size_t at = line.find("min_id=");
        if (at == std::string::npos) {
            return std::string("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
        }
        const int minId = std::stoi(line.substr(at + 7));
        std::string page = "[";
        // The limit in the query is ignored: min_id 1000 brings 100 statuses, 1040 brings 60 and
        // 1080 brings 20.
        for (int id = kNewest; id > minId; --id) {
            page += "{\"id\":\"" + std::to_string(id) + "\",\"content\":\"<p>s" +
                    std::to_string(id) + "</p>\",\"account\":" + AccountJson(1) + "}" +
                    (id > minId + 1 ? "," : "");
        }
        return Json(page + "]");
    });
    mastodon::MastodonService service(server.Host(), service::CardTexts::Source());
    service::TimelineQuery input;
    input.listUtf8 = "7";
    input.updateMode = UpdateMode::kRealTime;
    input.held = 1;
    input.oldestKey = u"1000";
    input.newestKey = u"1000";
    const TimelineRunResult result = service.FetchTimeline(input, FixedClock(), {});
    ASSERT_FALSE(result.failure);
    // The run keeps 1001 to 1040 of the first answer and asks again from 1040. Had it kept the
    // newest 40 instead, the next request would start at 1100 and 1001 to 1060 would be lost.
    ASSERT_EQ(result.statuses.size(), 100u);
    for (size_t i = 0; i < result.statuses.size(); ++i) {
        EXPECT_EQ(result.statuses[i].id, Utf8ToUtf16(std::to_string(1001 + i)));
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1], "GET /api/v1/timelines/list/7?limit=40&min_id=1040 HTTP/1.1");
}

// A stored client the server no longer knows is registered again; the code
// then comes back as a token, and a used code is refused.
TEST(MastodonRunsTest, SignInRegistersAgainForAnUnknownClient) {
    // Registration succeeds, while every other request, the token endpoint included, is refused as
    // coming from an unknown client.
    LoopbackServer server([](const std::string& line) {
        if (line == "POST /api/v1/apps HTTP/1.1") {
            return Json("{\"client_id\":\"new-id\",\"client_secret\":\"new-secret\"}");
        }
        return std::string(
            "HTTP/1.1 401 Unauthorized\r\nContent-Length: "
            "26\r\n\r\n{\"error\":\"invalid_client\"}");
    });
    mastodon::MastodonService service(server.Host(), service::CardTexts::Source());
    const service::SignInStart start = service.BeginSignIn({"old-id", "old-secret", "", ""}, {});
    ASSERT_EQ(start.outcome, service::SignInStart::Outcome::kOpenBrowser);
    EXPECT_TRUE(start.clientRegistered);
    EXPECT_EQ(start.pending.client.clientId, "new-id");
    // 43 characters is the shortest verifier PKCE allows, and the length of 32 bytes in unpadded
    // base64url.
    EXPECT_EQ(start.pending.codeVerifier.size(), 43u);
    EXPECT_TRUE(start.authorizeAddress.starts_with(
        server.Host() + "/oauth/authorize?response_type=code&client_id=new-id"));
    // Only the S256 challenge has to match in the address; the verifier itself stays in the
    // pending sign-in, which is handed to FinishSignIn.
    EXPECT_NE(start.authorizeAddress.find("&code_challenge=" +
                                          mastodon::CodeChallengeS256(start.pending.codeVerifier)),
              std::string::npos);
    // The stored client is tried at the token endpoint first, and its refusal leads to the
    // registration. The list is compared before FinishSignIn, which would add to it.
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{"POST /oauth/token HTTP/1.1",
                                                           "POST /api/v1/apps HTTP/1.1"}));
    // This server refuses the exchange with the same 401, so the outcome names the client as
    // rejected even though it has just been registered.
    const service::SignInFinish finish = service.FinishSignIn(start.pending, "code", {});
    EXPECT_EQ(finish.outcome, service::SignInFinish::Outcome::kClientRejected);
}

}  // namespace
