// The list stream's WebSocket form against the bundled server on loopback:
// a stream session with WebSocketForm receives what the control side posts,
// edits and deletes, answers the server's pings (which end nothing), ends as dropped when the
// server drops it and as refused for good when the server does not serve
// the form; the server answers a client's close and refuses unmasked frames.
#include "core/net/http.h"
#include "core/stream/stream_session.h"
#include "core/stream/websocket_form.h"
#include "core/stream/websocket_frame.h"
#include "core/stream/websocket_reader.h"
#include "demo_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace stream;

// Every wait in these tests is bounded by this.
constexpr auto kPatience = std::chrono::seconds(10);

// Polls `condition` every 10 ms until it holds or kPatience has passed.
bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The show starts in an hour: no scenario status is released while a test
// runs, so every event a stream gives comes from the test.
demo::DemoServerOptions QuietShow() {
    demo::DemoServerOptions options;
    options.startInSeconds = 3600;
    return options;
}

class WebSocketStreamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start());
        token = server.AddMastodonUserToken("read");
        listId = server.MastodonListId("demo-stage");
        ASSERT_FALSE(listId.empty());
    }

    StreamTarget Target() const { return {"http://" + server.HostAndPort(), listId, token}; }

    demo::DemoServer server{QuietShow()};
    std::string token;
    std::string listId;
};

// One stream session run on its own thread, its events collected; stopped
// and joined when it goes out of scope.
class SessionRun {
  public:
    SessionRun(const std::string& address, StreamFormParts form) {
        StreamSessionInput input;
        input.address = address;
        input.limits.stop = &m_stop;
        input.limits.receiveTimeoutMs = 5000;
        input.limits.answerDeadlineMs = 5000;
        input.silenceMs = 30000;  // the stop flag ends it at once when the test is done
        m_thread = std::thread([this, input, form = std::move(form)]() mutable {
            SessionResult result =
                RunStreamSession(input, std::move(form), [this](StreamMessage m) {
                    std::lock_guard lock(m_mutex);
                    m_messages.push_back(std::move(m));
                });
            std::lock_guard lock(m_mutex);
            m_result = std::move(result);
        });
    }
    ~SessionRun() {
        m_stop = true;
        m_thread.join();
    }
    SessionRun(const SessionRun&) = delete;
    SessionRun& operator=(const SessionRun&) = delete;

    std::vector<StreamMessage> Messages() const {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    bool Received(std::string_view event, std::string_view payloadPart) const {
        std::lock_guard lock(m_mutex);
        for (const StreamMessage& message : m_messages) {
            if (message.event == event && message.payload.find(payloadPart) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    std::optional<SessionResult> Result() const {
        std::lock_guard lock(m_mutex);
        return m_result;
    }
    bool Ended() const { return Result().has_value(); }

  private:
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<StreamMessage> m_messages;
    std::optional<SessionResult> m_result;
    std::thread m_thread;
};

TEST_F(WebSocketStreamTest, PostedEditedAndDeletedStatusesArriveThenADropEndsTheSession) {
    SessionRun run("http://" + server.HostAndPort(), WebSocketForm(Target()));
    ASSERT_TRUE(WaitFor([&] { return server.OpenMastodonStreams() == 1; }));

    demo::MastodonPostSpec spec;
    spec.memberId = "m04";
    spec.text = "over the socket {n} \xE6\x97\xA5 \"quoted\"";
    const std::vector<std::string> ids = server.PostMastodonStatuses(spec, 2);
    ASSERT_EQ(ids.size(), 2u);
    ASSERT_TRUE(WaitFor([&] { return run.Received("update", "over the socket 2"); }));
    const std::vector<StreamMessage> updates = run.Messages();
    ASSERT_EQ(updates.size(), 2u);
    // In id order, each payload the status's own JSON text, unescaped.
    EXPECT_TRUE(updates[0].payload.starts_with("{\"id\":\"" + ids[0] + "\"")) << updates[0].payload;
    EXPECT_TRUE(updates[1].payload.starts_with("{\"id\":\"" + ids[1] + "\""));
    EXPECT_NE(updates[1].payload.find("\xE6\x97\xA5 &quot;quoted&quot;"), std::string::npos)
        << updates[1].payload;

    ASSERT_TRUE(server.EditMastodonStatus(ids[1], "changed on stage"));
    EXPECT_TRUE(WaitFor([&] { return run.Received("status.update", "changed on stage"); }));
    ASSERT_TRUE(server.DeleteMastodonStatus(ids[0]));
    EXPECT_TRUE(WaitFor([&] { return run.Received("delete", ids[0]); }));

    server.DropMastodonStreams();
    ASSERT_TRUE(WaitFor([&] { return run.Ended(); }));
    const SessionResult result = *run.Result();
    EXPECT_EQ(result.end, SessionEnd::kDropped) << result.reason;
    EXPECT_TRUE(result.opened);
    EXPECT_EQ(result.messages, 4u);
}

TEST_F(WebSocketStreamTest, TheServersPingsAreAnswered) {
    server.SetMastodonHeartbeat(50);
    SessionRun run("http://" + server.HostAndPort(), WebSocketForm(Target()));
    EXPECT_TRUE(WaitFor([&] { return server.MastodonStreamPongs() >= 3; }));
    EXPECT_FALSE(run.Ended());
    EXPECT_TRUE(run.Messages().empty());  // pings are no events
}

TEST_F(WebSocketStreamTest, AFormTheServerDoesNotServeIsRefusedForGood) {
    server.SetMastodonStreamForms(true, false);
    {
        SessionRun run("http://" + server.HostAndPort(), WebSocketForm(Target()));
        ASSERT_TRUE(WaitFor([&] { return run.Ended(); }));
        EXPECT_EQ(run.Result()->end, SessionEnd::kRefusedForGood);
        EXPECT_EQ(run.Result()->reason, "HTTP 404");
    }
    // The other form still streams, and the switch turns the other way too.
    {
        SessionRun run("http://" + server.HostAndPort(), ServerSentEventsForm(Target()));
        EXPECT_TRUE(WaitFor([&] { return server.OpenMastodonStreams() == 1; }));
        EXPECT_FALSE(run.Ended());
    }
    server.SetMastodonStreamForms(false, true);
    SessionRun refused("http://" + server.HostAndPort(), ServerSentEventsForm(Target()));
    ASSERT_TRUE(WaitFor([&] { return refused.Ended(); }));
    EXPECT_EQ(refused.Result()->end, SessionEnd::kRefusedForGood);
}

TEST_F(WebSocketStreamTest, RefusedTokensAndRequestsThatAreNoUpgrade) {
    struct Case {
        StreamTarget target;
        SessionEnd end;
    };
    const std::vector<Case> cases = {
        {{"http://" + server.HostAndPort(), listId, "not-a-token"}, SessionEnd::kRefusedForGood},
        {{"http://" + server.HostAndPort(), listId, ""}, SessionEnd::kRefusedForGood},
        {{"http://" + server.HostAndPort(), "99", token}, SessionEnd::kRefusedForGood},
    };
    for (const Case& item : cases) {
        SessionRun run(item.target.address, WebSocketForm(item.target));
        ASSERT_TRUE(WaitFor([&] { return run.Ended(); }));
        EXPECT_EQ(run.Result()->end, item.end) << item.target.bearerToken;
        EXPECT_EQ(run.Result()->reason, "HTTP 401");
    }
    // The WebSocket path without the upgrade lines is a bad request.
    const std::string plain = "GET /api/v1/streaming?stream=list&list=" + listId +
                              " HTTP/1.1\r\nHost: " + server.HostAndPort() +
                              "\r\nAuthorization: Bearer " + token + "\r\n\r\n";
    const net::Answer answer = net::Exchange(server.HostAndPort(), plain);
    EXPECT_EQ(net::Split(answer).statusLine, "HTTP/1.1 400 Bad Request");
}

// A WebSocket client written out by hand, for what a session never sends.
class RawClient {
  public:
    RawClient(const demo::DemoServer& server, const StreamTarget& target)
        : m_form(WebSocketForm(target)) {
        m_socket = net::ConnectToHost(server.HostAndPort());
        net::SendAll(m_socket, m_form.request);
    }
    // Reads the answer's head; true when the form accepted it.
    bool Upgrade() {
        std::string bytes;
        while (!net::HeaderBlockEnd(bytes, 0)) {
            if (!ReadSome(bytes)) {
                return false;
            }
        }
        const size_t end = *net::HeaderBlockEnd(bytes, 0);
        const net::SplitAnswer split = net::Split(std::string_view(bytes).substr(0, end));
        HeadCheck check = m_form.checkHead({split.statusLine, split.headers});
        m_reader = std::move(check.reader);
        return m_reader != nullptr && Take(std::string_view(bytes).substr(end));
    }
    void Send(std::string_view bytes) { net::SendAll(m_socket, bytes); }
    // Reads frames until the server closes the stream (a close frame, or
    // the connection); the close frame's payload, or nullopt without one.
    std::optional<std::string> CloseFromServer() {
        std::string bytes;
        while (!m_closed && ReadSome(bytes)) {
            Take(bytes);
            bytes.clear();
        }
        return m_closed ? std::optional<std::string>(m_closePayload) : std::nullopt;
    }

  private:
    bool ReadSome(std::string& bytes) {
        char chunk[4096];
        const net::IoResult read =
            net::ReadWaiting(m_socket, chunk, sizeof chunk, net::DeadlineAfter(10000), {});
        if (read.status != net::IoStatus::kDone) {
            return false;
        }
        bytes.append(chunk, read.bytes);
        return true;
    }
    bool Take(std::string_view bytes) {
        // The reader's answer to a close echoes the server's code: keep it.
        const FeedResult result = m_reader->Feed(bytes);
        if (result.closed) {
            m_closed = true;
            const auto header = ReadFrameHeader(result.reply);
            std::string payload = result.reply.substr(header->size);
            ApplyMask(payload.data(), payload.size(), header->maskKey);
            m_closePayload = payload;
        }
        return !result.fault;
    }

    StreamFormParts m_form;
    net::Socket m_socket;
    std::unique_ptr<StreamReader> m_reader;
    bool m_closed = false;
    std::string m_closePayload;
};

TEST_F(WebSocketStreamTest, TheServerAnswersACloseAndRefusesUnmaskedFrames) {
    {
        RawClient client(server, Target());
        ASSERT_TRUE(client.Upgrade());
        client.Send(ClientFrame(WebSocketOpcode::kClose, std::string("\x03\xE8", 2)));
        EXPECT_EQ(client.CloseFromServer(), std::string("\x03\xE8", 2));
        EXPECT_TRUE(WaitFor([&] { return server.MastodonStreamCloses() == 1; }));
    }
    RawClient client(server, Target());
    ASSERT_TRUE(client.Upgrade());
    client.Send(ServerFrame(WebSocketOpcode::kPong, "unmasked"));
    EXPECT_EQ(client.CloseFromServer(), std::string("\x03\xEA", 2));  // 1002, protocol error
    EXPECT_TRUE(WaitFor([&] { return server.OpenMastodonStreams() == 0; }));
}

}  // namespace
