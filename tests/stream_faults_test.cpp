// A broken server's list stream through the path the program takes
// (MastodonService::RunStream against the bundled server on loopback, in
// both forms): a malformed event is dropped and the good one after it is
// played, as the player merges it; a protocol fault ends the session as
// faulty and the schedule opens the stream again after the reconnect wait,
// where only refusals give it up.
#include "core/service/mastodon/mastodon_service.h"
#include "core/service/status_keys.h"
#include "core/service/stream_merge.h"
#include "core/stream/websocket_form.h"
#include "core/stream/websocket_frame.h"
#include "core/timeline/stream_schedule.h"
#include "core/text/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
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

using service::StreamItem;
using stream::SessionEnd;
using stream::SessionResult;
using stream::StreamForm;
using stream::WebSocketOpcode;

// A bound on every wait of the test; never reached when the code works.
constexpr auto kPatience = std::chrono::seconds(20);

// One RunStream on a thread of its own, collecting the stage items it gives.
class StreamRun {
  public:
    StreamRun(const mastodon::MastodonService& api, service::StreamRunInput input) {
        m_thread = std::thread([this, &api, input = std::move(input)] {
            net::ExchangeLimits limits;
            limits.stop = &m_stop;
            service::StreamRunEvents events;
            events.change = [this](StreamItem item) {
                std::lock_guard lock(m_mutex);
                m_items.push_back(std::move(item));
                m_changed.notify_all();
            };
            SessionResult result = api.RunStream(input, events, limits);
            std::lock_guard lock(m_mutex);
            m_result = std::move(result);
            m_changed.notify_all();
        });
    }
    ~StreamRun() {
        m_stop = true;
        m_thread.join();
    }
    StreamRun(const StreamRun&) = delete;
    StreamRun& operator=(const StreamRun&) = delete;

    // The items so far once one has the id `id` (or the run ended).
    std::vector<StreamItem> ItemsUpTo(const std::u16string& id) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, kPatience, [&] {
            for (const StreamItem& item : m_items) {
                if (item.status.id == id) {
                    return true;
                }
            }
            return m_result.has_value();
        });
        return m_items;
    }
    SessionResult WaitForEnd() {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, kPatience, [&] { return m_result.has_value(); });
        return m_result.value_or(SessionResult{SessionEnd::kDropped, "test gave up"});
    }

  private:
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<StreamItem> m_items;
    std::optional<SessionResult> m_result;
    std::thread m_thread;
};

const char* FormName(StreamForm form) {
    return form == StreamForm::kServerSentEvents ? "event stream" : "WebSocket";
}

class StreamFaultsTest : public ::testing::Test {
  protected:
    StreamFaultsTest() : server(Options()) {}
    static demo::DemoServerOptions Options() {
        demo::DemoServerOptions options;
        options.startInSeconds = 3600;  // no scenario status comes out meanwhile
        return options;
    }
    void SetUp() override {
        ASSERT_TRUE(server.Start());
        token = server.AddMastodonUserToken();
        api.emplace(ApiHost(), service::CardTexts::Source(), service::Credentials{{}, {}, token, {}});
        list = server.MastodonListId("demo-stage");
        author = server.MastodonAccountId("m04");
        ASSERT_FALSE(list.empty());
    }
    std::string ApiHost() const { return "http://" + server.HostAndPort(); }

    service::StreamRunInput Input(StreamForm form) const {
        service::StreamRunInput input;
        input.form = form;
        input.fallBack = false;
        input.listId = list;
        input.memberIds = {Utf8ToUtf16(author)};
        return input;
    }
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
    std::string Post(std::string text) {
        demo::MastodonPostSpec spec;
        spec.memberId = "m04";
        spec.text = std::move(text);
        const std::vector<std::string> ids = server.PostMastodonStatuses(spec);
        return ids.empty() ? std::string() : ids[0];
    }
    // A status as the server writes it, by the list's member.
    std::string StatusJson(const std::string& id, const std::string& content,
                           const std::string& tail = "") const {
        return "{\"id\":\"" + id + "\",\"content\":\"<p>" + content +
               "</p>\",\"account\":{\"id\":\"" + author +
               "\",\"acct\":\"m04\",\"display_name\":\"Member\"}" + tail +
               ",\"media_attachments\":[],\"tags\":[]}";
    }
    // One event in the form's own framing (the payload as a JSON string in
    // the WebSocket envelope, escaping only quotes and backslashes so that
    // damaged bytes stay as they are).
    std::string Event(StreamForm form, const std::string& payload) const {
        if (form == StreamForm::kServerSentEvents) {
            return "event: update\ndata: " + payload + "\n\n";
        }
        std::string escaped;
        for (const char c : payload) {
            if (c == '"' || c == '\\') {
                escaped += '\\';
            }
            escaped += c;
        }
        return stream::ServerFrame(WebSocketOpcode::kText,
                                   "{\"stream\":[\"list\",\"" + list +
                                       "\"],\"event\":\"update\",\"payload\":\"" + escaped +
                                       "\"}");
    }

    demo::DemoServer server;
    std::optional<mastodon::MastodonService> api;  // once the server has its port
    std::string token;
    std::string list;
    std::string author;
};

// Each malformed event carries the id of the good event that follows it:
// read as a status, it would take that id's place on the stage and the good
// one would be merged away as shown already. After both, a status the
// server posts arrives as usual.
TEST_F(StreamFaultsTest, AMalformedEventIsDroppedAndTheNextOneIsPlayed) {
    const std::string id = "171999999999999001";
    const std::string good = StatusJson(id, "the good one");
    std::string nul = good;
    nul.insert(nul.find("good"), 1, '\0');
    const struct {
        const char* what;
        std::string payload;
        bool webSocketOnly = false;
    } cases[] = {
        {"cut JSON", good.substr(0, good.size() - 24)},
        {"a bare number", id},
        {"a 100,000-deep payload",
         StatusJson(id, "deep", ",\"x\":" + std::string(100000, '[') + std::string(100000, ']'))},
        {"a NUL byte", nul},
        {"invalid UTF-8", StatusJson(id, "bad \xC3\x28 bytes \xFF")},
        {"an unpaired surrogate's bytes", StatusJson(id, "\xED\xA0\x80")},
        {"two values", good + good},
    };
    for (const StreamForm form : {StreamForm::kServerSentEvents, StreamForm::kWebSocket}) {
        for (const auto& test : cases) {
            SCOPED_TRACE(std::string(FormName(form)) + ": " + test.what);
            std::optional<StreamRun> run(std::in_place, *api, Input(form));
            ASSERT_TRUE(StreamsOpen(1));
            server.SendRawMastodonStreamBytes(form != StreamForm::kServerSentEvents,
                                              Event(form, test.payload) + Event(form, good));
            const std::string posted = Post("posted after them");
            ASSERT_FALSE(posted.empty());
            const std::vector<StreamItem> items = run->ItemsUpTo(Utf8ToUtf16(posted));
            ASSERT_EQ(items.size(), 2u);
            EXPECT_EQ(items[0].status.id, Utf8ToUtf16(id));
            EXPECT_EQ(items[0].status.text, u"the good one");
            EXPECT_EQ(items[1].status.id, Utf8ToUtf16(posted));
            // The player links them one by one, merged with the stage.
            std::vector<std::u16string> stage;
            for (const StreamItem& item : items) {
                for (const StreamItem& kept :
                     service::MergeStreamItems({item}, [&](std::u16string_view shown) {
                         return std::find(stage.begin(), stage.end(), shown) != stage.end();
                     })) {
                    stage.push_back(kept.status.id);
                }
            }
            EXPECT_EQ(stage, (std::vector<std::u16string>{Utf8ToUtf16(id), Utf8ToUtf16(posted)}));
            run.reset();
            ASSERT_TRUE(StreamsOpen(0));  // the server saw the client leave
        }
    }
}

// A cut envelope is dropped too: a "delete" cut inside its payload would
// name another status.
TEST_F(StreamFaultsTest, ACutEnvelopeIsDropped) {
    StreamRun run(*api, Input(StreamForm::kWebSocket));
    ASSERT_TRUE(StreamsOpen(1));
    const std::string envelope =
        "{\"stream\":[\"list\",\"" + list + "\"],\"event\":\"delete\",\"payload\":\"1234567\"}";
    server.SendRawMastodonStreamBytes(
        true, stream::ServerFrame(WebSocketOpcode::kText, envelope.substr(0, envelope.size() - 5)) +
                  stream::ServerFrame(WebSocketOpcode::kText, envelope));
    const std::vector<StreamItem> items = run.ItemsUpTo(u"1234567");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, StreamItem::Kind::kRemove);
    EXPECT_EQ(items[0].status.id, u"1234567");
}

std::string FrameWithLength(uint8_t first, uint64_t length) {
    std::string frame{static_cast<char>(first), static_cast<char>(127)};
    for (int shift = 56; shift >= 0; shift -= 8) {
        frame += static_cast<char>((length >> shift) & 0xFF);
    }
    return frame;
}

// A fault in the server's frames ends the session as faulty; the schedule
// closes it and opens it again after the reconnect policy's wait, and the
// next connection plays what comes. Only refusals give the stream up.
TEST_F(StreamFaultsTest, AProtocolFaultReconnectsAfterTheWaitAndOnlyRefusalsGiveUp) {
    std::string reserved = stream::ServerFrame(WebSocketOpcode::kText, "{}");
    reserved[0] = static_cast<char>(reserved[0] | 0x40);
    const struct {
        const char* what;
        std::string bytes;
        std::string reason;
    } faults[] = {
        {"a masked server frame", stream::ClientFrame(WebSocketOpcode::kText, "{}"),
         "masked frame from the server"},
        {"reserved bits set", reserved, "reserved bits set in a frame"},
        {"a frame announcing 2^63 bytes", FrameWithLength(0x81, uint64_t{1} << 63),
         "stream message too large"},
        {"an unknown opcode", stream::ServerFrame(static_cast<WebSocketOpcode>(3), "x"),
         "unknown frame opcode"},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.what);
        StreamSchedule schedule([] { return 0.0; });
        schedule.OnListStart(true);
        ASSERT_TRUE(schedule.OnMode(UpdateMode::kRealTime).openStream);
        SessionResult result;
        {
            StreamRun run(*api, Input(StreamForm::kWebSocket));
            ASSERT_TRUE(StreamsOpen(1));
            schedule.OnOpened();
            server.SendRawMastodonStreamBytes(true, fault.bytes);
            result = run.WaitForEnd();
        }
        ASSERT_TRUE(StreamsOpen(0));
        EXPECT_EQ(result.end, SessionEnd::kFaulty);
        EXPECT_EQ(result.reason, fault.reason);
        EXPECT_TRUE(result.opened);
        const uint32_t now = 5000;
        const StreamActions ended =
            schedule.OnEnded(result.end, result.openFor, now, result.unreachable, result.reason);
        EXPECT_TRUE(ended.closeStream);
        EXPECT_EQ(ended.showGivenUpLine, StreamGivenUp::kNo);
        EXPECT_EQ(schedule.State(), StreamState::kWaiting);
        const std::optional<uint32_t> wait = schedule.TickDelay(now);
        ASSERT_TRUE(wait);
        EXPECT_EQ(*wait, 1000u);  // the policy's first wait
        EXPECT_FALSE(schedule.OnTick(now + *wait - 1).openStream);
        ASSERT_TRUE(schedule.OnTick(now + *wait).openStream);

        {
            StreamRun again(*api, Input(StreamForm::kWebSocket));
            ASSERT_TRUE(StreamsOpen(1));
            const std::string posted = Post("after the fault");
            const std::vector<StreamItem> items = again.ItemsUpTo(Utf8ToUtf16(posted));
            ASSERT_EQ(items.size(), 1u);
            EXPECT_EQ(items[0].status.id, Utf8ToUtf16(posted));
        }
        ASSERT_TRUE(StreamsOpen(0));
    }

    // What gives the stream up, each as the server or the address gives it.
    const auto giveUpAfter = [](const SessionResult& result, int times) {
        StreamSchedule schedule([] { return 0.0; });
        schedule.OnListStart(true);
        schedule.OnMode(UpdateMode::kRealTime);
        StreamActions actions;
        uint32_t now = 0;
        for (int i = 0; i < times; ++i) {
            actions = schedule.OnEnded(result.end, result.openFor, now, result.unreachable,
                                       result.reason);
            if (i + 1 < times) {
                now += schedule.TickDelay(now).value_or(0);
                schedule.OnTick(now);
            }
        }
        return actions.showGivenUpLine;
    };
    for (const int status : {401, 403, 404}) {
        SCOPED_TRACE(status);
        server.InjectFailure("/api/v1/streaming",
                             demo::Failure::Raw("HTTP/1.1 " + std::to_string(status) +
                                                " No\r\nContent-Length: 0\r\n\r\n"),
                             1);
        StreamRun run(*api, Input(StreamForm::kWebSocket));
        const SessionResult refused = run.WaitForEnd();
        EXPECT_EQ(refused.end, SessionEnd::kRefusedForGood);
        EXPECT_EQ(giveUpAfter(refused, 1), StreamGivenUp::kRefused);
    }
    {
        SCOPED_TRACE("no streaming address");
        const std::string body = "{\"urls\":{}}";
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                   "Content-Length: " +
                                   std::to_string(body.size()) + "\r\n\r\n" + body;
        server.InjectFailure("/api/v2/instance", demo::Failure::Raw(answer), 1);
        server.InjectFailure("/api/v1/instance", demo::Failure::Raw(answer), 1);
        StreamRun run(*api, Input(StreamForm::kWebSocket));
        const SessionResult none = run.WaitForEnd();
        EXPECT_EQ(none.end, SessionEnd::kRefusedForGood);
        EXPECT_EQ(giveUpAfter(none, 1), StreamGivenUp::kRefused);
    }
    {
        SCOPED_TRACE("the same connect failure");
        stream::StreamSessionInput input;
        input.address = "http://" + ClosedHost();
        const SessionResult failed = stream::RunStreamSession(
            input, stream::WebSocketForm({input.address, list, token}), {});
        EXPECT_TRUE(failed.unreachable);
        EXPECT_EQ(giveUpAfter(failed, 2), StreamGivenUp::kNo);
        EXPECT_EQ(giveUpAfter(failed, 3), StreamGivenUp::kUnreachable);
    }
    {
        SCOPED_TRACE("a 503 refusal for now");
        server.InjectFailure("/api/v1/streaming", demo::Failure::MastodonError(503), 1);
        StreamRun run(*api, Input(StreamForm::kWebSocket));
        const SessionResult later = run.WaitForEnd();
        EXPECT_EQ(later.end, SessionEnd::kRefused);
        EXPECT_EQ(giveUpAfter(later, 5), StreamGivenUp::kNo);
    }
}

}  // namespace
