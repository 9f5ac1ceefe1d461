// The server-sent events list stream against the bundled server on loopback:
// the streaming host from the instance, a session that opens with the bearer
// token, statuses posted, edited and deleted through the control side
// arriving as stage items (the same card as a polled status), and every way a
// session ends: a drop, silence, a refused token, the stop flag.
#include "core/stream/stream_session.h"
#include "core/service/mastodon/mastodon_service.h"
#include "core/service/mastodon/stream_items.h"
#include "core/service/mastodon/streaming_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "demo_server.h"
#include "support/closed_host.h"

namespace {

using service::StreamItem;
using stream::SessionEnd;
using stream::SessionResult;
using stream::StreamMessage;

// A bound on every wait of the test; never reached when the code works.
constexpr auto kPatience = std::chrono::seconds(20);

// Gives the polled run a time that never moves. UnixSeconds returns the same second the fixture
// sets on the server with SetNow, so both sides agree on the present.
class FixedClock : public Clock {
  public:
    uint32_t Tick() const override { return 0; }
    int64_t UnixSeconds() const override { return 1700000000; }
};

// One session on a thread of its own, collecting the events it hands over.
class SessionRun {
  public:
    // Everything the thread touches is a member, so the thread starts in the body, once all of
    // them are constructed. The stop pointer is set before the input moves into the lambda; the
    // session then watches this object's flag, which must outlive it.
    SessionRun(stream::StreamSessionInput input, stream::StreamFormParts form) {
        input.limits.stop = &m_stop;
        m_thread = std::thread([this, input = std::move(input), form = std::move(form)]() mutable {
            // The session runs without the lock, which is taken only to append an event or to
            // store the result. Holding it for the whole call would keep WaitFor and WaitForEnd
            // from looking at anything until the session had ended.
            SessionResult result =
                stream::RunStreamSession(input, std::move(form), [this](StreamMessage message) {
                    std::lock_guard lock(m_mutex);
                    m_messages.push_back(std::move(message));
                    m_changed.notify_all();
                });
            // Stored only after RunStreamSession has returned, so a waiter that sees a result also
            // sees each event handed over before it.
            std::lock_guard lock(m_mutex);
            m_result = std::move(result);
            m_changed.notify_all();
        });
    }
    // Ends the session even when a failed ASSERT leaves the test early. The flag must be set
    // before the join, or an open stream would keep the join waiting; without the join, destroying
    // a running std::thread terminates the program.
    ~SessionRun() {
        m_stop = true;
        m_thread.join();
    }

    // Waits until an event satisfies `match` (or the session ended).
    template <class Match>
    std::optional<StreamMessage> WaitFor(Match match) {
        // Each wake scans the list from its start, so an event that came before the call is found
        // too. Nothing is taken out: a second call with the same match finds the same event. The
        // match is copied because the vector may grow and move its elements once the lock is
        // released.
        std::unique_lock lock(m_mutex);
        std::optional<StreamMessage> found;
        m_changed.wait_for(lock, kPatience, [&] {
            for (const StreamMessage& message : m_messages) {
                if (match(message)) {
                    found = message;
                    return true;
                }
            }
            // Checked after the scan, so an event that arrived just before the end is still
            // returned. An ended session with no match gives an empty optional at once instead of
            // using up the whole patience.
            return m_result.has_value();
        });
        return found;
    }
    SessionResult WaitForEnd() {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, kPatience, [&] { return m_result.has_value(); });
        // A wait that runs out comes back as kDropped, and only the reason text tells it from a
        // real drop. The result is copied, not moved out, so the call can be repeated.
        return m_result.value_or(SessionResult{SessionEnd::kDropped, "test gave up"});
    }
    // Only raises the flag and returns; the session ends some time later, which WaitForEnd
    // observes.
    void Stop() { m_stop = true; }

  private:
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<StreamMessage> m_messages;
    // Empty while the session runs and set once. Its presence is what releases both waits when no
    // event does.
    std::optional<SessionResult> m_result;
    std::thread m_thread;
};

// Gives each test a server of its own with a fresh token, the id of the demo list, and the
// streaming address as the instance names it. A failed ASSERT in SetUp skips the test body, so the
// tests may rely on all three.
class StreamSessionTest : public ::testing::Test {
  protected:
    // Options() runs while the members are still being constructed. It may only capture `this`,
    // and its callback may only use members declared before `server`.
    StreamSessionTest() : server(Options()) {}
    void SetUp() override {
        server.SetNow(1700000000);
        server.SetShowStart(1700000000 + 3600);  // no scenario status comes out meanwhile
        ASSERT_TRUE(server.Start());
        token = server.AddMastodonUserToken();
        list = server.MastodonListId("demo-stage");
        ASSERT_FALSE(list.empty());
        const mastodon::StreamingHost host = mastodon::FindStreamingHost(ApiHost(), token, {});
        ASSERT_FALSE(host.address.empty()) << host.reason;
        streamingAddress = host.address;
    }

    demo::DemoServerOptions Options() {
        demo::DemoServerOptions options;
        // Records the Authorization header of each stream request under the mutex, since the test
        // body reads the list while the server may be adding to it. A request without the header
        // is stored as an empty string, so it still counts and makes the comparison with the
        // expected token fail.
        options.onRequest = [this](const demo::RecordedRequest& request) {
            if (request.path == "/api/v1/streaming/list") {
                std::lock_guard lock(m_requestsMutex);
                const std::string* authorization = request.Header("Authorization");
                streamAuthorizations.push_back(authorization ? *authorization : "");
                m_requestRecorded.notify_all();
            }
        };
        return options;
    }
    std::string ApiHost() const { return "http://" + server.HostAndPort(); }

    stream::StreamSessionInput Input(int silenceMs = stream::kDefaultSilenceMs) const {
        stream::StreamSessionInput input;
        input.address = streamingAddress;
        input.silenceMs = silenceMs;
        return input;
    }
    // The bearer is a parameter so that a test can send a wrong or malformed token while the
    // address and list stay valid.
    stream::StreamFormParts Form(std::string bearer) const {
        return stream::ServerSentEventsForm({streamingAddress, list, std::move(bearer)});
    }
    // Waits (bounded) until the server serves `count` streams.
    bool StreamsOpen(int count) {
        const auto giveUp = std::chrono::steady_clock::now() + kPatience;
        // Compares for the exact count, so the same helper waits for a stream to open (1) and for
        // the server to notice that it has closed (0).
        while (server.OpenMastodonStreams() != count) {
            if (std::chrono::steady_clock::now() > giveUp) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // Returns the ids of the new statuses, which the tests use to pick out the matching events.
    // The poster is fixed, so the member lists in the tests must contain the account of m04.
    std::vector<std::string> Post(std::string text, int count = 1) {
        demo::MastodonPostSpec spec;
        spec.memberId = "m04";
        spec.text = std::move(text);
        return server.PostMastodonStatuses(spec, count);
    }

    // These three stand before `server` on purpose: members are destroyed in reverse order, so the
    // request callback can use them for as long as the server exists.
    std::mutex m_requestsMutex;
    std::condition_variable m_requestRecorded;
    std::vector<std::string> streamAuthorizations;
    demo::DemoServer server;
    std::string token;
    std::string list;
    std::string streamingAddress;
};

// Accepts both payload shapes: for id 7, a bare `7` or JSON that starts with `{"id":"7"`. The
// closing quote keeps 7 from matching 70. The JSON form matches only while the server writes the
// id first and without spaces. The returned predicate owns its strings, so temporaries may be
// passed in.
auto EventFor(std::string name, std::string id) {
    return [name = std::move(name), id = std::move(id)](const StreamMessage& message) {
        return message.event == name &&
               (message.payload == id || message.payload.starts_with("{\"id\":\"" + id + "\""));
    };
}

// Widens byte by byte, which is right for ASCII such as the ids here; a multi-byte UTF-8 character
// would be split into several wrong units.
std::u16string Utf16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

TEST_F(StreamSessionTest, TheInstanceNamesTheStreamingHost) {
    // The server's streaming URL is "ws://" + its own host.
    EXPECT_EQ(streamingAddress, ApiHost());
}

// Walks the lookup through its outcomes. Version two answers 404: version one is asked and names
// the host. Version one has no streaming URL either: no address and no retry. Version two answers
// 503: no address for now, but retryLater is set.
TEST_F(StreamSessionTest, AnOlderInstanceNamesItInVersionOneAndNoneMeansNoStream) {
    const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\n{}";
    // The length must match the body: `{"urls":{}}` is 11 bytes. A wrong number would test a
    // broken answer instead of a missing URL.
    const std::string noUrls = "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n{\"urls\":{}}";
    server.InjectFailure("/api/v2/instance", demo::Failure::Raw(notFound), 1);
    EXPECT_EQ(mastodon::FindStreamingHost(ApiHost(), token, {}).address, ApiHost());

    // Each injection covers one request, so this lookup needs both: the first sends it on to
    // version one, the second takes the URL away there.
    server.InjectFailure("/api/v2/instance", demo::Failure::Raw(notFound), 1);
    server.InjectFailure("/api/v1/instance", demo::Failure::Raw(noUrls), 1);
    const mastodon::StreamingHost none = mastodon::FindStreamingHost(ApiHost(), token, {});
    EXPECT_TRUE(none.address.empty());
    EXPECT_FALSE(none.retryLater);

    server.InjectFailure("/api/v2/instance", demo::Failure::MastodonError(503), 1);
    const mastodon::StreamingHost later = mastodon::FindStreamingHost(ApiHost(), token, {});
    EXPECT_TRUE(later.address.empty());
    EXPECT_TRUE(later.retryLater);
}

TEST_F(StreamSessionTest, PostsEditsAndDeletesArriveAsStageItems) {
    // The entry in front puts the poster at index 1, so the memberIndex check cannot pass with an
    // index that was merely left at zero.
    const std::vector<std::u16string> memberIds = {u"nobody",
                                                   Utf16(server.MastodonAccountId("m04"))};
    const service::CardTexts texts = service::CardTexts::Source();
    SessionRun run(Input(), Form(token));
    ASSERT_TRUE(StreamsOpen(1));

    // Two statuses, because one is edited and the other deleted below; each later step then has an
    // id of its own.
    const std::vector<std::string> ids = Post("streamed {n}", 2);
    ASSERT_EQ(ids.size(), 2u);
    const std::optional<StreamMessage> update = run.WaitFor(EventFor("update", ids[1]));
    ASSERT_TRUE(update);
    const std::optional<StreamItem> added = mastodon::ReadStreamItem(*update, memberIds, texts);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->kind, StreamItem::Kind::kUpdate);
    EXPECT_EQ(added->status.id, Utf16(ids[1]));
    EXPECT_EQ(added->status.memberIndex, 1);

    // The same status polled gives the same card.
    mastodon::MastodonService service(ApiHost(), texts, {{}, {}, token, {}});
    service::TimelineQuery input;
    input.listUtf8 = list;
    input.memberKeys = memberIds;
    const TimelineRunResult polled = service.FetchTimeline(input, FixedClock(), {});
    ASSERT_FALSE(polled.failure);
    bool found = false;
    // The poll may return other statuses as well, so the streamed one is looked up by id. Without
    // `found`, a poll that missed it would compare nothing and still pass.
    for (const RunStatus& status : polled.statuses) {
        if (status.id == added->status.id) {
            found = true;
            EXPECT_EQ(status.text, added->status.text);
            EXPECT_EQ(status.authorName, added->status.authorName);
            EXPECT_EQ(status.memberIndex, added->status.memberIndex);
            EXPECT_EQ(status.layout.m_lineCount, added->status.layout.m_lineCount);
        }
    }
    EXPECT_TRUE(found);

    ASSERT_TRUE(server.EditMastodonStatus(ids[0], "changed on stage"));
    const std::optional<StreamMessage> edit = run.WaitFor(EventFor("status.update", ids[0]));
    ASSERT_TRUE(edit);
    const std::optional<StreamItem> edited = mastodon::ReadStreamItem(*edit, memberIds, texts);
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->kind, StreamItem::Kind::kEdit);
    EXPECT_EQ(edited->status.text, u"changed on stage");

    // The polled comparison has to come before this, as it needs the status still on the server.
    ASSERT_TRUE(server.DeleteMastodonStatus(ids[1]));
    const std::optional<StreamMessage> gone = run.WaitFor(EventFor("delete", ids[1]));
    ASSERT_TRUE(gone);
    const std::optional<StreamItem> removed = mastodon::ReadStreamItem(*gone, memberIds, texts);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->kind, StreamItem::Kind::kRemove);
    EXPECT_EQ(removed->status.id, Utf16(ids[1]));

    run.Stop();
    const SessionResult result = run.WaitForEnd();
    EXPECT_EQ(result.end, SessionEnd::kStopped);
    EXPECT_TRUE(result.opened);
    // Two updates, one edit and one delete make four. The check is a lower bound, so further
    // events on the stream do not fail it.
    EXPECT_GE(result.messages, 4u);
    // The server sees the client gone at its next write, and records the
    // request then.
    server.SetMastodonHeartbeat(20);
    std::unique_lock lock(m_requestsMutex);
    m_requestRecorded.wait_for(lock, kPatience, [&] { return !streamAuthorizations.empty(); });
    // Exactly one entry: all the events above came over a single connection, opened with the
    // bearer token.
    EXPECT_EQ(streamAuthorizations, std::vector<std::string>{"Bearer " + token});
}

TEST_F(StreamSessionTest, ADroppedStreamEndsAsDropped) {
    SessionRun run(Input(), Form(token));
    ASSERT_TRUE(StreamsOpen(1));
    server.DropMastodonStreams();
    const SessionResult result = run.WaitForEnd();
    EXPECT_EQ(result.end, SessionEnd::kDropped);
    // The reason differs from the "closed by the server" that a final zero-size chunk gives in the
    // table of answers further down.
    EXPECT_EQ(result.reason, "connection closed");
    EXPECT_TRUE(result.opened);
}

TEST_F(StreamSessionTest, HeartbeatsKeepAStreamOpenAndSilenceDropsIt) {
    // The server writes a heartbeat within about 100 ms of the one before.
    server.SetMastodonHeartbeat(20);
    // With a beat about every 100 ms, an 800 ms bound leaves room for several late ones. The 2500
    // ms sleep below is longer than three such bounds (2400 ms), so a session that did not count
    // heartbeats as traffic would have ended by then.
    SessionRun beating(Input(800), Form(token));
    ASSERT_TRUE(StreamsOpen(1));
    // Several silence bounds pass while the heartbeats come; then an event
    // still arrives on the same connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const std::vector<std::string> ids = Post("after heartbeats");
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_TRUE(beating.WaitFor(EventFor("update", ids[0])));
    beating.Stop();
    EXPECT_EQ(beating.WaitForEnd().end, SessionEnd::kStopped);
    // Must come before the heartbeat is switched off: the server notices a closed client only when
    // it writes, and with no beats the old stream would stay in its count.
    ASSERT_TRUE(StreamsOpen(0));

    server.SetMastodonHeartbeat(0);
    SessionRun silent(Input(300), Form(token));
    // No Stop here: the session has to end by itself once 300 ms pass without data. It still
    // reports opened, because the answer head had arrived.
    const SessionResult result = silent.WaitForEnd();
    EXPECT_EQ(result.end, SessionEnd::kDropped);
    EXPECT_EQ(result.reason, "stream silent");
    EXPECT_TRUE(result.opened);
}

TEST_F(StreamSessionTest, RefusedTokensAreRefusedForGood) {
    for (const bool revoke : {false, true}) {
        SCOPED_TRACE(revoke ? "revoked" : "unknown");
        if (revoke) {
            // The token from SetUp was valid until this call, so the second pass covers a token
            // that stops working, the first one that never existed.
            server.RevokeMastodonTokens();
        }
        SessionRun run(Input(), Form(revoke ? token : "unknown-token"));
        const SessionResult result = run.WaitForEnd();
        EXPECT_EQ(result.end, SessionEnd::kRefusedForGood);
        EXPECT_EQ(result.reason, "HTTP 401");
        EXPECT_FALSE(result.opened);
    }
    // A token that could end a header line is never sent.
    SessionRun run(Input(), Form("bad\r\ntoken"));
    EXPECT_EQ(run.WaitForEnd().end, SessionEnd::kRefusedForGood);
}

TEST_F(StreamSessionTest, TheStopFlagEndsAnOpenSession) {
    server.SetMastodonHeartbeat(0);  // nothing else arrives: the session waits on the socket
    SessionRun run(Input(), Form(token));
    ASSERT_TRUE(StreamsOpen(1));
    // The server may count the stream before the client has read the answer head. Receiving an
    // event proves that the session is really open when the flag is raised.
    const std::vector<std::string> ids = Post("the stream is open");
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_TRUE(run.WaitFor(EventFor("update", ids[0])));
    run.Stop();
    const SessionResult result = run.WaitForEnd();
    // A stop that went unnoticed would show up here, since a wait that runs out reports kDropped.
    EXPECT_EQ(result.end, SessionEnd::kStopped);
    EXPECT_TRUE(result.opened);
    server.SetMastodonHeartbeat(20);  // the server's next write finds the connection closed
    EXPECT_TRUE(StreamsOpen(0));
}

TEST_F(StreamSessionTest, EachKindOfAnswerEndsTheSessionAsItShould) {
    // Ends after one header line, without the blank line that closes a head, so that a case can
    // add headers or close it itself; chunkedHead does both.
    const std::string eventHead = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n";
    const std::string chunkedHead = eventHead + "Transfer-Encoding: chunked\r\n\r\n";
    // `opened` tells whether the head was accepted, `messages` how many events came before the
    // end. Chunk sizes are hexadecimal: `e` is the 14 bytes of "data: before" with its two
    // newlines, `9` those of "data: x" with two. In the first case that event is delivered before
    // `zz` fails as a size, hence one message with kFaulty. A 503 ends as kRefused, a 403 as
    // kRefusedForGood.
    const struct {
        const char* name;
        demo::Failure failure;
        SessionEnd end;
        std::string reason;
        bool opened;
        size_t messages;
    } cases[] = {
        {"broken chunk framing",
         demo::Failure::Raw(chunkedHead + "e\r\ndata: before\n\n\r\nzz\r\n"), SessionEnd::kFaulty,
         "malformed chunked stream", true, 1},
        {"an oversized line",
         demo::Failure::Raw(eventHead + "\r\ndata: " + std::string(stream::kMaxEventBytes, 'x')),
         SessionEnd::kFaulty, "line too long", true, 0},
        {"the last chunk", demo::Failure::Raw(chunkedHead + "9\r\ndata: x\n\n\r\n0\r\n\r\n"),
         SessionEnd::kDropped, "closed by the server", true, 1},
        {"a server error", demo::Failure::MastodonError(503), SessionEnd::kRefused, "HTTP 503",
         false, 0},
        {"forbidden", demo::Failure::Raw("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"),
         SessionEnd::kRefusedForGood, "HTTP 403", false, 0},
        {"not an event stream",
         demo::Failure::Raw("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{}"),
         SessionEnd::kRefused, "not an event stream", false, 0},
        {"a head without end",
         demo::Failure::Raw("HTTP/1.1 200 OK\r\nX-Padding: " +
                            std::string(stream::kMaxHeadBytes, 'p')),
         SessionEnd::kRefused, "answer head too large", false, 0},
        {"closed before the head", demo::Failure::CloseBeforeAnswer(), SessionEnd::kDropped,
         "closed before the answer", false, 0},
        {"no answer", demo::Failure::NeverAnswer(), SessionEnd::kDropped, "no answer", false, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Valid for one request, which this case's session uses up, so the next case starts with a
        // clean server.
        server.InjectFailure("/api/v1/streaming/list", test.failure, 1);
        stream::StreamSessionInput input = Input();
        input.limits.receiveTimeoutMs = 300;  // for the answer that never comes
        SessionRun run(input, Form(token));
        const SessionResult result = run.WaitForEnd();
        EXPECT_EQ(result.end, test.end);
        EXPECT_EQ(result.reason, test.reason);
        EXPECT_EQ(result.opened, test.opened);
        EXPECT_EQ(result.messages, test.messages);
    }
}

// A self-signed certificate for localhost and 127.0.0.1 in a folder of its
// own, removed when done. The test reaches the server by its address, so no
// name is looked up (a container may have no /etc/hosts).
class SelfSignedCertificate {
  public:
    SelfSignedCertificate() {
        // A writable array, not a literal pointer, because mkdtemp replaces the X characters in
        // place.
        char folder[] = "/tmp/kalvex-stream-tls-XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            return;
        }
        // Set only once the folder exists. After a failed mkdtemp it stays empty, `ok` stays false
        // and the destructor removes nothing.
        m_folder = folder;
        certificate = m_folder + "/cert.pem";
        key = m_folder + "/key.pem";
        const std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
            "-subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
            key + "' -out '" + certificate + "' >/dev/null 2>&1";
        ok = std::system(command.c_str()) == 0;
    }
    ~SelfSignedCertificate() {
        if (!m_folder.empty()) {
            std::filesystem::remove_all(m_folder);
        }
    }
    bool ok = false;
    std::string certificate;
    std::string key;

  private:
    std::string m_folder;
};

// An instance on https that names a plain streaming address (another port
// here), or a plain instance that names another host: the stream is never
// asked for, so the token never goes out in the clear.
TEST(StreamSessionTlsTest, APlainStreamingAddressIsNeverAsked) {
    // Declared before the servers, so the certificate folder is removed only after they are gone.
    const SelfSignedCertificate tls;
    ASSERT_TRUE(tls.ok) << "openssl could not make a certificate";
    demo::DemoServerOptions options;
    options.tlsCertificateFile = tls.certificate;
    options.tlsKeyFile = tls.key;
    demo::DemoServer api(options);
    ASSERT_TRUE(api.Start());
    demo::DemoServer plain;
    ASSERT_TRUE(plain.Start());
    // Replaces the next instance answer of the given server with one that names `url` as its
    // streaming address.
    const auto nameStreaming = [](demo::DemoServer& server, const std::string& url) {
        const std::string body = "{\"configuration\":{\"urls\":{\"streaming\":\"" + url + "\"}}}";
        server.InjectFailure("/api/v2/instance",
                          demo::Failure::Json(body),
                          1);
    };
    net::ExchangeLimits limits;
    limits.caFile = tls.certificate;
    limits.connectTimeoutMs = 1000;
    const std::string plainPort = std::to_string(plain.Port());
    // The first case goes from https to a plain address, the second stays plain but moves to
    // another host. The server is held by reference because the answer is injected, and the token
    // made, on the one that the case asks.
    const struct {
        demo::DemoServer& server;
        std::string apiHost;
        std::string streaming;
    } cases[] = {
        {api, "https://127.0.0.1:" + std::to_string(api.Port()), "ws://127.0.0.1:" + plainPort},
        {plain, "http://127.0.0.1:" + plainPort, "ws://127.0.0.2:" + plainPort},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.apiHost + " names " + test.streaming);
        nameStreaming(test.server, test.streaming);
        const mastodon::MastodonService service(test.apiHost, service::CardTexts::Source(),
                                                {{}, {}, test.server.AddMastodonUserToken(), {}});
        service::StreamRunInput input;
        input.listId = test.server.MastodonListId("demo-stage");
        // Goes through the service, not SessionRun, because the address check under test sits
        // between the instance lookup and the session. The call blocks until it has a result.
        const SessionResult result = service.RunStream(input, {}, limits);
        EXPECT_EQ(result.end, SessionEnd::kInsecure) << result.reason;
        EXPECT_FALSE(result.opened);
    }
    // Both servers are searched: in the first case the named address belongs to the plain server,
    // not to the one that named it.
    for (const demo::DemoServer* server : {&api, &plain}) {
        for (const demo::RecordedRequest& request : server->Requests()) {
            EXPECT_FALSE(request.path.starts_with("/api/v1/streaming")) << request.requestLine;
        }
    }
}

TEST(StreamSessionTlsTest, AStreamOverTlsOpensAndDeliversEvents) {
    const SelfSignedCertificate tls;
    ASSERT_TRUE(tls.ok) << "openssl could not make a certificate";
    demo::DemoServerOptions options;
    options.tlsCertificateFile = tls.certificate;
    options.tlsKeyFile = tls.key;
    demo::DemoServer server(options);
    ASSERT_TRUE(server.Start());
    const std::string apiHost = "https://127.0.0.1:" + std::to_string(server.Port());
    const std::string token = server.AddMastodonUserToken();
    net::ExchangeLimits limits;
    // Needed for the instance lookup as well as for the stream, since both go to the server with
    // the self-signed certificate.
    limits.caFile = tls.certificate;

    // The instance names a "wss://" host: the events come over "https://".
    const mastodon::StreamingHost host = mastodon::FindStreamingHost(apiHost, token, limits);
    ASSERT_EQ(host.address, apiHost) << host.reason;
    stream::StreamSessionInput input;
    input.address = host.address;
    input.limits = limits;
    // SessionRun takes its own copy of the input and sets the stop pointer there, so `input` stays
    // unchanged and can be copied again for the untrusting session.
    SessionRun run(input, stream::ServerSentEventsForm(
                              {host.address, server.MastodonListId("demo-stage"), token}));
    demo::MastodonPostSpec spec;
    spec.memberId = "m04";
    spec.text = "over TLS";
    // Posted once the stream is open, so that it is streamed, not only stored.
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    // If the patience runs out the test goes on, and the WaitFor below then reports the missing
    // event.
    while (server.OpenMastodonStreams() == 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::vector<std::string> ids = server.PostMastodonStatuses(spec);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_TRUE(run.WaitFor(EventFor("update", ids[0])));
    run.Stop();
    const SessionResult result = run.WaitForEnd();
    EXPECT_EQ(result.end, SessionEnd::kStopped);
    EXPECT_TRUE(result.opened);

    // Without the certificate trusted, the session never opens.
    stream::StreamSessionInput untrusting = input;
    untrusting.limits.caFile.clear();
    // The list id does not matter: the TLS handshake fails before a request is sent.
    SessionRun refused(untrusting, stream::ServerSentEventsForm({host.address, "1", token}));
    const SessionResult failed = refused.WaitForEnd();
    EXPECT_EQ(failed.end, SessionEnd::kDropped);
    // Only the prefix is compared, because the rest of the text describes the particular TLS
    // error.
    EXPECT_TRUE(failed.reason.starts_with("TLS: ")) << failed.reason;
    EXPECT_FALSE(failed.opened);
}

TEST_F(StreamSessionTest, AClosedPortEndsAsDropped) {
    stream::StreamSessionInput input = Input();
    const std::string closed = "http://" + ClosedHost();
    // Input and form each carry the address, so both are pointed at the closed port; the fixture's
    // helpers would name the running server.
    input.address = closed;
    SessionRun run(input, stream::ServerSentEventsForm({closed, list, token}));
    const SessionResult result = run.WaitForEnd();
    EXPECT_EQ(result.end, SessionEnd::kDropped);
    EXPECT_FALSE(result.opened);
}

}  // namespace
