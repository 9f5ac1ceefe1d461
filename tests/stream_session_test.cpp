// The server-sent events list stream against the bundled server on loopback:
// the streaming host from the instance, a session that opens with the bearer
// token, statuses posted, edited and deleted through the control side
// arriving as stage items (the same card as a polled status), and every way a
// session ends: a drop, silence, a refused token, the stop flag.
#include "core/stream/stream_session.h"
#include "core/service/mastodon_service.h"
#include "core/service/stream_items.h"
#include "core/service/streaming_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "demo_server.h"
#include "support/closed_host.h"

namespace {

using mastodon::StreamItem;
using stream::SessionEnd;
using stream::SessionResult;
using stream::StreamMessage;

// A bound on every wait of the test; never reached when the code works.
constexpr auto kPatience = std::chrono::seconds(20);

class FixedClock : public Clock {
  public:
    uint32_t Tick() const override { return 0; }
    int64_t UnixSeconds() const override { return 1700000000; }
};

// One session on a thread of its own, collecting the events it hands over.
class SessionRun {
  public:
    SessionRun(stream::StreamSessionInput input, stream::StreamFormParts form) {
        input.limits.stop = &m_stop;
        m_thread = std::thread([this, input = std::move(input), form = std::move(form)]() mutable {
            SessionResult result =
                stream::RunStreamSession(input, std::move(form), [this](StreamMessage message) {
                    std::lock_guard lock(m_mutex);
                    m_messages.push_back(std::move(message));
                    m_changed.notify_all();
                });
            std::lock_guard lock(m_mutex);
            m_result = std::move(result);
            m_changed.notify_all();
        });
    }
    ~SessionRun() {
        m_stop = true;
        m_thread.join();
    }

    // Waits until an event satisfies `match` (or the session ended).
    template <class Match>
    std::optional<StreamMessage> WaitFor(Match match) {
        std::unique_lock lock(m_mutex);
        std::optional<StreamMessage> found;
        m_changed.wait_for(lock, kPatience, [&] {
            for (const StreamMessage& message : m_messages) {
                if (match(message)) {
                    found = message;
                    return true;
                }
            }
            return m_result.has_value();
        });
        return found;
    }
    SessionResult WaitForEnd() {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, kPatience, [&] { return m_result.has_value(); });
        return m_result.value_or(SessionResult{SessionEnd::kDropped, "test gave up"});
    }
    void Stop() { m_stop = true; }

  private:
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<StreamMessage> m_messages;
    std::optional<SessionResult> m_result;
    std::thread m_thread;
};

class StreamSessionTest : public ::testing::Test {
  protected:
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
        options.onRequest = [this](const demo::RecordedRequest& request) {
            if (request.path == "/api/v1/streaming/list") {
                std::lock_guard lock(m_requestsMutex);
                const std::string* authorization = request.Header("Authorization");
                streamAuthorizations.push_back(authorization ? *authorization : "");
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
    stream::StreamFormParts Form(std::string bearer) const {
        return stream::ServerSentEventsForm({streamingAddress, list, std::move(bearer)});
    }
    // Waits (bounded) until the server serves `count` streams.
    bool StreamsOpen(int count) {
        const auto giveUp = std::chrono::steady_clock::now() + kPatience;
        while (server.OpenMastodonStreams() != count) {
            if (std::chrono::steady_clock::now() > giveUp) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    std::vector<std::string> Post(std::string text, int count = 1) {
        demo::MastodonPostSpec spec;
        spec.memberId = "m04";
        spec.text = std::move(text);
        return server.PostMastodonStatuses(spec, count);
    }

    std::mutex m_requestsMutex;
    std::vector<std::string> streamAuthorizations;
    demo::DemoServer server;
    std::string token;
    std::string list;
    std::string streamingAddress;
};

auto EventFor(std::string name, std::string id) {
    return [name = std::move(name), id = std::move(id)](const StreamMessage& message) {
        return message.event == name &&
               (message.payload == id || message.payload.starts_with("{\"id\":\"" + id + "\""));
    };
}

std::u16string Utf16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

TEST_F(StreamSessionTest, TheInstanceNamesTheStreamingHost) {
    // The server's streaming URL is "ws://" + its own host.
    EXPECT_EQ(streamingAddress, ApiHost());
}

TEST_F(StreamSessionTest, PostsEditsAndDeletesArriveAsStageItems) {
    const std::vector<std::u16string> memberIds = {u"nobody",
                                                   Utf16(server.MastodonAccountId("m04"))};
    const mastodon::CardTexts texts = mastodon::CardTexts::Source();
    SessionRun run(Input(), Form(token));
    ASSERT_TRUE(StreamsOpen(1));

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
    mastodon::MastodonService service(ApiHost(), texts);
    TimelineRunInput input;
    input.apiHost = ApiHost();
    input.token = token;
    input.listUtf8 = list;
    input.memberIds = memberIds;
    const TimelineRunResult polled = service.FetchTimeline(input, FixedClock(), {});
    ASSERT_FALSE(polled.failure);
    bool found = false;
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
    EXPECT_GE(result.messages, 4u);
    // The server sees the client gone at its next write, and records the
    // request then.
    server.SetMastodonHeartbeat(20);
    ASSERT_TRUE(StreamsOpen(0));
    std::lock_guard lock(m_requestsMutex);
    EXPECT_EQ(streamAuthorizations, std::vector<std::string>{"Bearer " + token});
}

TEST_F(StreamSessionTest, ADroppedStreamEndsAsDropped) {
    SessionRun run(Input(), Form(token));
    ASSERT_TRUE(StreamsOpen(1));
    server.DropMastodonStreams();
    const SessionResult result = run.WaitForEnd();
    EXPECT_EQ(result.end, SessionEnd::kDropped);
    EXPECT_EQ(result.reason, "connection closed");
    EXPECT_TRUE(result.opened);
}

TEST_F(StreamSessionTest, HeartbeatsKeepAStreamOpenAndSilenceDropsIt) {
    server.SetMastodonHeartbeat(20);
    SessionRun beating(Input(300), Form(token));
    ASSERT_TRUE(StreamsOpen(1));
    // Several silence bounds pass while the heartbeats come; then an event
    // still arrives on the same connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const std::vector<std::string> ids = Post("after heartbeats");
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_TRUE(beating.WaitFor(EventFor("update", ids[0])));
    beating.Stop();
    EXPECT_EQ(beating.WaitForEnd().end, SessionEnd::kStopped);
    ASSERT_TRUE(StreamsOpen(0));

    server.SetMastodonHeartbeat(0);
    SessionRun silent(Input(300), Form(token));
    const SessionResult result = silent.WaitForEnd();
    EXPECT_EQ(result.end, SessionEnd::kDropped);
    EXPECT_EQ(result.reason, "stream silent");
    EXPECT_TRUE(result.opened);
}

TEST_F(StreamSessionTest, RefusedTokensAreRefusedForGood) {
    for (const bool revoke : {false, true}) {
        SCOPED_TRACE(revoke ? "revoked" : "unknown");
        if (revoke) {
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
    server.SetMastodonHeartbeat(0);  // nothing arrives: the session waits on the socket
    SessionRun run(Input(), Form(token));
    ASSERT_TRUE(StreamsOpen(1));
    run.Stop();
    const SessionResult result = run.WaitForEnd();
    EXPECT_EQ(result.end, SessionEnd::kStopped);
    EXPECT_TRUE(result.opened);
    server.SetMastodonHeartbeat(20);  // the server's next write finds the connection closed
    EXPECT_TRUE(StreamsOpen(0));
}

TEST_F(StreamSessionTest, AClosedPortEndsAsDropped) {
    stream::StreamSessionInput input = Input();
    const std::string closed = "http://" + ClosedHost();
    input.address = closed;
    SessionRun run(input, stream::ServerSentEventsForm({closed, list, token}));
    const SessionResult result = run.WaitForEnd();
    EXPECT_EQ(result.end, SessionEnd::kDropped);
    EXPECT_FALSE(result.opened);
}

}  // namespace
