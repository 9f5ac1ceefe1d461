// A Mastodon list played in Real-Time mode over the list stream of the
// bundled server: statuses posted on its control side reach the stage with
// no timeline request; a burst posted while the stream is down arrives once
// each, in order, by the catch-up after the reconnect; deletes and edits
// change the stage; a silent stream is reconnected, a refused one falls
// back to polling with a line in the message pane; Stored mode closes the
// stream and resume opens it again. While the timeline fails the stream
// waits for the back-off the pane tells; a stream refused with 401 is the
// token's refusal when the timeline refuses it too, and polling when not.
#include "core/service/status_keys.h"
#include "core/text/utf8.h"
#include "oauth/get_code_token_dlg.h"
#include "platform/ui_text.h"
#include "support/closed_host.h"
#include "support/player_fixture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using service::ServiceKind;

bool OnStage(PlayerFixture& player, const std::string& id) {
    const std::vector<std::u16string> ids = player.StageIds();
    return std::find(ids.begin(), ids.end(), Utf8ToUtf16(id)) != ids.end();
}

size_t IndexOnStage(PlayerFixture& player, std::u16string_view id) {
    const std::vector<std::u16string> ids = player.StageIds();
    return static_cast<size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
}

bool Ascending(const std::vector<std::u16string>& ids) {
    return std::adjacent_find(ids.begin(), ids.end(), [](const auto& a, const auto& b) {
               return service::CompareStatusKeys(a, b) >= 0;
           }) == ids.end();
}

std::vector<std::string> Post(PlayerFixture& player, const std::string& text, int count = 1) {
    demo::MastodonPostSpec spec;
    spec.memberId = "m05";
    spec.text = text;
    return player.Server().PostMastodonStatuses(spec, count);
}

// The list "demo-stage" after its show's Start: the initial load and the
// wait are polled, Real-Time mode opens the stream in the form the test is
// given, and the catch-up after it makes the stream live. `edit` changes
// the stream run further.
class StreamPlayback : public ::testing::TestWithParam<stream::StreamForm> {
  protected:
    StreamPlayback() : m_player(10, demo::DefaultScenario(), {}, ServiceKind::kMastodon) {}

    void ReachRealTime(const std::function<void(PlayerRuns&)>& edit = [](PlayerRuns&) {}) {
        const std::string listId = m_player.Server().MastodonListId("demo-stage");
        ASSERT_TRUE(m_player.StartMastodonList(listId, [&](PlayerRuns& runs) {
            runs.stream = [run = runs.stream, form = GetParam()](
                              service::StreamRunInput input, const service::StreamRunEvents& events,
                              const net::ExchangeLimits& limits) {
                input.form = form;
                return run(input, events, limits);
            };
            edit(runs);
        }));
        for (int runs = 0; runs < 40 && P().Schedule().Mode() != UpdateMode::kRealTime; ++runs) {
            ASSERT_TRUE(m_player.RunDueFetch());
        }
        ASSERT_EQ(P().Schedule().Mode(), UpdateMode::kRealTime);
    }

    bool WaitForStream(StreamState state) {
        return m_player.WaitUntil([&] { return P().Stream().State() == state; });
    }

    // Gives the timer's ticks over `ms` of the clock, a second at a time.
    void TickThrough(uint32_t ms) {
        for (uint32_t done = 0; done < ms; done += 1000) {
            m_player.Advance(1000);
            m_player.Tick();
        }
    }

    Player& P() { return m_player.GetPlayer(); }

    PlayerFixture m_player;
};

TEST_P(StreamPlayback, PostedStatusIsLinkedWithNoTimelineRequestOnceTheStreamIsLive) {
    ReachRealTime();
    ASSERT_TRUE(WaitForStream(StreamState::kLive));
    EXPECT_TRUE(P().Schedule().PollsHeld());
    const size_t requests = m_player.StatusRequests().size();
    QSignalSpy changed(&P(), &Player::StatusesChanged);

    const std::vector<std::string> posted = Post(m_player, "streamed {n}");
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_TRUE(m_player.WaitUntil([&] { return OnStage(m_player, posted[0]); }));
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(P().StatusList().back()->m_text, u"streamed 1");
    EXPECT_EQ(P().StatusList().back()->m_id, Utf8ToUtf16(posted[0]));

    // Two minutes of ticks: the polls stay held while the stream carries.
    TickThrough(120000);
    EXPECT_EQ(m_player.StatusRequests().size(), requests);
    EXPECT_EQ(P().Stream().State(), StreamState::kLive);
    EXPECT_TRUE(Ascending(m_player.StageIds()));
}

TEST_P(StreamPlayback, BurstPostedWhileTheStreamIsDownArrivesOnceInOrderAfterTheReconnect) {
    ReachRealTime();
    ASSERT_TRUE(WaitForStream(StreamState::kLive));
    m_player.Server().DropMastodonStreams();
    ASSERT_TRUE(WaitForStream(StreamState::kWaiting));
    EXPECT_FALSE(P().Schedule().PollsHeld());

    const std::vector<std::string> posted = Post(m_player, "burst {n}", 100);
    ASSERT_EQ(posted.size(), 100u);
    // The reconnect comes within the first wait; its catch-up brings the
    // burst (whatever a poll due meanwhile brought is not linked again).
    TickThrough(1000);
    ASSERT_TRUE(WaitForStream(StreamState::kLive));
    ASSERT_TRUE(m_player.WaitUntil([&] { return OnStage(m_player, posted.back()); }));

    std::vector<std::u16string> burst;
    for (const auto& status : P().StatusList()) {
        if (status->m_text.rfind(u"burst ", 0) == 0) {
            burst.push_back(status->m_id);
        }
    }
    ASSERT_EQ(burst.size(), 100u);
    for (size_t i = 0; i < posted.size(); ++i) {
        EXPECT_EQ(burst[i], Utf8ToUtf16(posted[i])) << i;
    }
    EXPECT_TRUE(Ascending(m_player.StageIds()));
    // The catch-up paged forwards with min_id.
    const demo::RecordedRequest last = m_player.StatusRequests().back();
    EXPECT_NE(last.query.find("min_id="), std::string::npos) << last.target;

    // A status posted now comes through the stream, once.
    const std::vector<std::string> after = Post(m_player, "after {n}");
    ASSERT_TRUE(m_player.WaitUntil([&] { return OnStage(m_player, after[0]); }));
    const std::vector<std::u16string> ids = m_player.StageIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), Utf8ToUtf16(after[0])), 1);
}

TEST_P(StreamPlayback, DeleteAndEditChangeTheStageKeepingTheTopCard) {
    ReachRealTime();
    ASSERT_TRUE(WaitForStream(StreamState::kLive));
    const std::vector<std::string> posted = Post(m_player, "card {n}", 6);
    ASSERT_TRUE(m_player.WaitUntil([&] { return OnStage(m_player, posted.back()); }));
    const std::u16string top = Utf8ToUtf16(posted[3]);
    P().ScrollTo({static_cast<int32_t>(IndexOnStage(m_player, top)), 0});
    const size_t count = P().StatusList().size();

    // A card below the top card goes: the top card stays on top.
    ASSERT_TRUE(m_player.Server().DeleteMastodonStatus(posted[1]));
    ASSERT_TRUE(m_player.WaitUntil([&] { return !OnStage(m_player, posted[1]); }));
    EXPECT_EQ(P().StatusList().size(), count - 1);
    EXPECT_EQ(P().StatusList()[static_cast<size_t>(P().Scroll().topIndex)]->m_id, top);

    // A card above it goes: still the same top card.
    ASSERT_TRUE(m_player.Server().DeleteMastodonStatus(posted[5]));
    ASSERT_TRUE(m_player.WaitUntil([&] { return !OnStage(m_player, posted[5]); }));
    EXPECT_EQ(P().StatusList()[static_cast<size_t>(P().Scroll().topIndex)]->m_id, top);

    // The top card itself goes: the next newer card takes its place.
    ASSERT_TRUE(m_player.Server().DeleteMastodonStatus(posted[3]));
    ASSERT_TRUE(m_player.WaitUntil([&] { return !OnStage(m_player, posted[3]); }));
    EXPECT_EQ(P().StatusList()[static_cast<size_t>(P().Scroll().topIndex)]->m_id,
              Utf8ToUtf16(posted[4]));
    // The screen reader's list follows: its first item is the new top card.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&m_player.View());
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->childCount(), 0);
    EXPECT_EQ(list->child(0)->text(QAccessible::Description), QStringLiteral("card 5"));

    // An edit replaces the text and draws the card anew (a new card key).
    const size_t edited = IndexOnStage(m_player, Utf8ToUtf16(posted[2]));
    const uint64_t key = P().StatusList()[edited]->m_cardKey;
    ASSERT_TRUE(m_player.Server().EditMastodonStatus(posted[2], "card two, corrected"));
    ASSERT_TRUE(m_player.WaitUntil(
        [&] { return P().StatusList()[edited]->m_text == u"card two, corrected"; }));
    EXPECT_NE(P().StatusList()[edited]->m_cardKey, key);
    EXPECT_EQ(P().StatusList().size(), count - 3);
}

TEST_P(StreamPlayback, SilentStreamIsReconnected) {
    // Counts the streams the server accepted (the run's "opened").
    auto opened = std::make_shared<std::atomic<int>>(0);
    ReachRealTime([opened](PlayerRuns& runs) {
        runs.stream = [run = runs.stream, opened](service::StreamRunInput input,
                                                  const service::StreamRunEvents& events,
                                                  const net::ExchangeLimits& limits) {
            input.silenceMs = 300;
            service::StreamRunEvents counted = events;
            counted.opened = [opened, told = events.opened] {
                ++*opened;
                told();
            };
            return run(input, counted, limits);
        };
    });
    m_player.Server().SetMastodonHeartbeat(0);
    ASSERT_TRUE(m_player.WaitUntil([&] { return opened->load() >= 1; }));
    // Nothing is sent after the head: the silence bound drops the stream
    // (the catch-up may have ended before or not), and the polls run.
    ASSERT_TRUE(WaitForStream(StreamState::kWaiting));
    EXPECT_FALSE(P().Schedule().PollsHeld());
    const int before = opened->load();
    // After the policy's wait a new stream is asked for and accepted.
    TickThrough(1000);
    ASSERT_TRUE(m_player.WaitUntil([&] { return opened->load() > before; }));
}

TEST_P(StreamPlayback, RefusedStreamFallsBackToPollingWithALine) {
    m_player.Server().InjectFailure("/api/v1/streaming",
                                    demo::Failure::StatusLine("HTTP/1.1 404 Not Found"));
    QSignalSpy panes(&P(), &Player::MessagePaneChanged);
    ReachRealTime();
    ASSERT_TRUE(WaitForStream(StreamState::kRefused));
    const QString line = UiText::tr("サーバーがストリームを提供しないため、定期的に更新します");
    ASSERT_FALSE(panes.isEmpty());
    EXPECT_EQ(panes.last().front().toString(), line);
    EXPECT_FALSE(P().Schedule().PollsHeld());

    // Real-Time mode polls: a posted status comes with the next due run.
    const std::vector<std::string> posted = Post(m_player, "polled {n}");
    ASSERT_TRUE(m_player.RunDueFetch());
    EXPECT_TRUE(OnStage(m_player, posted[0]));
    // Stop and resume do not ask for the stream again.
    P().StopUpdates();
    P().ResumeUpdates();
    EXPECT_EQ(P().Stream().State(), StreamState::kRefused);
}

// The clock's End that arrives over the stream ends the show at once: Stored
// mode and the stream closed, whatever came before it (a drop, a burst
// caught up by min_id, statuses streamed after it), with no timeline poll.
TEST_P(StreamPlayback, TheClocksEndOverTheStreamGivesStoredModeAndClosesTheStream) {
    ReachRealTime();
    ASSERT_TRUE(WaitForStream(StreamState::kLive));
    m_player.Server().DropMastodonStreams();
    ASSERT_TRUE(WaitForStream(StreamState::kWaiting));
    const std::vector<std::string> burst = Post(m_player, "burst {n}", 50);
    TickThrough(1000);
    ASSERT_TRUE(WaitForStream(StreamState::kLive));
    ASSERT_TRUE(m_player.WaitUntil([&] { return OnStage(m_player, burst.back()); }));
    const std::vector<std::string> streamed = Post(m_player, "streamed {n}", 2);
    ASSERT_TRUE(m_player.WaitUntil([&] { return OnStage(m_player, streamed.back()); }));

    const size_t requests = m_player.StatusRequests().size();
    QSignalSpy modes(&P(), &Player::ModeTextChanged);
    demo::MastodonPostSpec end;
    end.memberId = "clock";
    end.text = "End 終演 / The show is over";
    const std::vector<std::string> ended = m_player.Server().PostMastodonStatuses(end, 1);
    ASSERT_TRUE(m_player.WaitUntil([&] { return OnStage(m_player, ended[0]); }));
    // In the same hand-off that linked it: no tick, no poll in between.
    EXPECT_EQ(P().Schedule().Mode(), UpdateMode::kStored);
    EXPECT_EQ(P().Stream().State(), StreamState::kOff);
    ASSERT_FALSE(modes.isEmpty());
    EXPECT_EQ(modes.last().front().toString(),
              QString::fromStdU16String(std::u16string(ModeTextString(ModeText::kStored))));
    EXPECT_EQ(m_player.StatusRequests().size(), requests);
    EXPECT_TRUE(m_player.WaitUntil([&] { return m_player.Server().OpenMastodonStreams() == 0; }));
    EXPECT_TRUE(Ascending(m_player.StageIds()));
}

// An instance that names a streaming address nobody answers on: three
// connections refused in a row and the stream is given up for the run, with
// a line; polling carries the show. (A TLS address on a plain port, as
// GoToSocial names on plain http, is the dialect test's case.)
TEST_P(StreamPlayback, AStreamingAddressThatFailsThreeTimesIsGivenUpWithALine) {
    const std::string instance =
        "{\"configuration\":{\"urls\":{\"streaming\":\"wss://" + ClosedHost() + "\"}}}";
    m_player.Server().InjectFailure(
        "/api/v2/instance",
        demo::Failure::Json(instance));
    QSignalSpy panes(&P(), &Player::MessagePaneChanged);
    ReachRealTime();
    // The waits between the tries: 1 s, then 2 s.
    for (int second = 0; second < 10 && P().Stream().State() != StreamState::kRefused; ++second) {
        m_player.WaitUntil([&] { return P().Stream().State() != StreamState::kConnecting; });
        TickThrough(1000);
    }
    ASSERT_EQ(P().Stream().State(), StreamState::kRefused);
    ASSERT_FALSE(panes.isEmpty());
    EXPECT_EQ(panes.last().front().toString(),
              UiText::tr("ストリームに接続できないため、定期的に更新します"));
    EXPECT_EQ(m_player.Server().OpenMastodonStreams(), 0);

    const std::vector<std::string> posted = Post(m_player, "polled {n}");
    ASSERT_TRUE(m_player.RunDueFetch());
    EXPECT_TRUE(OnStage(m_player, posted[0]));
}

TEST_P(StreamPlayback, StoredModeClosesTheStreamAndResumeOpensIt) {
    ReachRealTime();
    ASSERT_TRUE(WaitForStream(StreamState::kLive));
    P().StopUpdates();
    EXPECT_EQ(P().Stream().State(), StreamState::kOff);
    EXPECT_FALSE(P().Schedule().PollsHeld());
    const std::vector<std::string> whileStopped = Post(m_player, "stopped {n}");
    // Nothing comes through a closed stream.
    m_player.WaitUntil([] { return false; }, 500);
    EXPECT_FALSE(OnStage(m_player, whileStopped[0]));

    // Resume: a new stream, and its catch-up brings what was posted meanwhile.
    P().ResumeUpdates();
    ASSERT_TRUE(WaitForStream(StreamState::kLive));
    EXPECT_TRUE(OnStage(m_player, whileStopped[0]));
    const std::vector<std::string> resumed = Post(m_player, "resumed {n}");
    ASSERT_TRUE(m_player.WaitUntil([&] { return OnStage(m_player, resumed[0]); }));
}

// Starting another list, or closing the window, ends the open stream: the
// server sees its connection go.
TEST_P(StreamPlayback, ANewListOrTheWindowClosingEndsTheStream) {
    ReachRealTime();
    ASSERT_TRUE(WaitForStream(StreamState::kLive));
    ASSERT_EQ(m_player.Server().OpenMastodonStreams(), 1);
    // What a list start does first.
    P().StopWorkers();
    EXPECT_NE(P().Stream().State(), StreamState::kLive);
    ASSERT_TRUE(m_player.WaitUntil([&] { return m_player.Server().OpenMastodonStreams() == 0; }))
        << "the old list's stream stayed open";

    ReachRealTime();
    ASSERT_TRUE(WaitForStream(StreamState::kLive));
    P().Shutdown();
    EXPECT_TRUE(m_player.WaitUntil([&] { return m_player.Server().OpenMastodonStreams() == 0; }))
        << "the stream outlived the window";
}

// The server drops the stream and answers the timeline with 502 for a
// while; the stream itself would open. The reconnect's catch-up fails once
// (30 s in the pane), and then neither the stream nor its catch-up comes
// back before the back-off's next try: the poll is the try, when the pane
// said. A poll that reads brings the stream back, on the
// streaming host found at the list's start (the instance is not asked
// again for a reconnect).
TEST_P(StreamPlayback, AFailingTimelineHoldsTheStreamToTheBackOffThePaneTells) {
    ReachRealTime();
    ASSERT_TRUE(WaitForStream(StreamState::kLive));
    const size_t instanceAsked = m_player.Requests("/api/v2/instance").size();
    ASSERT_GE(instanceAsked, 1u);
    QStringList panes;
    QObject::connect(&P(), &Player::MessagePaneChanged,
                     [&panes](const QString& text) { panes.append(text); });
    const auto timeline = [this] { return m_player.StatusRequests().size(); };
    const auto streams = [this] { return m_player.Requests("/api/v1/streaming").size(); };
    const auto serverError = [](int seconds) {
        return UiText::tr("サーバーエラー。%1 秒後に再試行します").arg(seconds);
    };

    m_player.Server().InjectFailure("/api/v1/timelines/list/", demo::Failure::MastodonError(502));
    const size_t before = timeline();
    m_player.Server().DropMastodonStreams();
    ASSERT_TRUE(WaitForStream(StreamState::kWaiting));
    TickThrough(1000);  // the policy's first wait: the reconnect, its catch-up fails
    ASSERT_TRUE(m_player.WaitUntil([&] {
        return timeline() == before + 1 && P().Stream().WaitsForTimeline() &&
               P().Stream().State() == StreamState::kWaiting &&
               P().Schedule().State() == FetchState::kIdle;
    }));
    ASSERT_FALSE(panes.isEmpty());
    EXPECT_EQ(panes.last(), serverError(30));
    const size_t streamsAsked = streams();

    // Nothing before the pane's 30 s: no poll, no reconnect (the policy's
    // own waits would have asked five times by now), no catch-up.
    TickThrough(29000);
    m_player.WaitIdle();
    EXPECT_EQ(timeline(), before + 1) << "a request before the pane's time";
    EXPECT_EQ(streams(), streamsAsked) << "the stream came back while the timeline failed";
    m_player.Server().ClearFailures();  // the server is well again
    TickThrough(1000);
    ASSERT_TRUE(m_player.WaitUntil(
        [&] { return timeline() == before + 2 && P().Schedule().State() == FetchState::kIdle; }));
    EXPECT_EQ(streams(), streamsAsked);
    EXPECT_EQ(panes.last(), QString()) << "the read answer clears the line";
    EXPECT_EQ(std::count(panes.begin(), panes.end(), serverError(30)), 1);
    EXPECT_EQ(std::count(panes.begin(), panes.end(), serverError(60)), 0);
    // The poll read: the stream opens at the next tick and catches up.
    TickThrough(1000);
    ASSERT_TRUE(WaitForStream(StreamState::kLive));
    EXPECT_EQ(timeline(), before + 3);
    EXPECT_EQ(m_player.Requests("/api/v2/instance").size(), instanceAsked);
}

// The server revokes the token while the stream is open and drops it: the
// stream's reconnect is refused with 401. That is the token's refusal: a
// timeline run asks at once, and its 401 drops the token with its box and
// offers the sign-in, the pane saying so (not that the server offers no
// stream). Signed in again, the new token is tried at once and the stream
// opens with it.
TEST(StreamTokenRefusal, ARevokedTokenRefusedByTheStreamIsTheTokensRefusal) {
    PlayerFixture fixture(10, demo::DefaultScenario(), {}, ServiceKind::kMastodon);
    Player& player = fixture.GetPlayer();
    QStringList panes;
    QObject::connect(&player, &Player::MessagePaneChanged,
                     [&panes](const QString& text) { panes.append(text); });
    int signInsOffered = 0;
    fixture.Ui().AnswerDialogs([&signInsOffered](QDialog& dialog) {
        signInsOffered += dynamic_cast<CGetCodeTokenDLG*>(&dialog) != nullptr ? 1 : 0;
        return int(QDialog::Rejected);
    });
    // The service's own runs: they follow the credentials.
    player.UseCredentials(fixture.Server().AddMastodonUserToken(), std::nullopt);
    player.SetTimerInterval(24 * 3600 * 1000);
    player.ReadMembersAndStart("kalvex", fixture.Server().MastodonListId("demo-stage"));
    fixture.WaitIdle();
    for (int runs = 0; runs < 40 && player.Schedule().Mode() != UpdateMode::kRealTime; ++runs) {
        ASSERT_TRUE(fixture.RunDueFetch());
    }
    ASSERT_TRUE(fixture.WaitUntil([&] { return player.Stream().State() == StreamState::kLive; }));
    const auto tick = [&fixture](uint32_t ms) {
        fixture.Advance(ms);
        fixture.Tick();
    };

    fixture.Server().RevokeMastodonTokens();
    fixture.Server().DropMastodonStreams();
    ASSERT_TRUE(
        fixture.WaitUntil([&] { return player.Stream().State() == StreamState::kWaiting; }));
    tick(1000);
    ASSERT_TRUE(fixture.WaitUntil([&] { return !player.Token().has_value(); }));
    fixture.WaitIdle();
    ASSERT_TRUE(fixture.WaitUntil([&] { return signInsOffered == 1; }));
    const QString noStream = UiText::tr("サーバーがストリームを提供しないため、定期的に更新します");
    EXPECT_FALSE(panes.contains(noStream)) << panes.join(u'\n').toStdString();
    ASSERT_FALSE(panes.isEmpty());
    EXPECT_EQ(
        panes.last(),
        UiText::tr("サーバーがアクセストークンを拒否しました。もう一度サインインしてください。"));
    ASSERT_EQ(fixture.Ui().Texts().size(), 1);
    EXPECT_TRUE(fixture.Ui().Texts().front().startsWith(
        UiText::tr("サーバーがアクセストークンを拒否しました。トークンを破棄しました。"
                   "もう一度サインインしてください。")));
    EXPECT_EQ(player.Stream().State(), StreamState::kWaiting);

    // Signed in again: a run at once, then the stream with the new token.
    const size_t asked = fixture.StatusRequests().size();
    player.UseCredentials(fixture.Server().AddMastodonUserToken(), std::nullopt);
    ASSERT_TRUE(fixture.WaitUntil([&] { return fixture.StatusRequests().size() > asked; }));
    fixture.WaitIdle();
    EXPECT_EQ(panes.last(), QString());
    tick(2000);  // the reconnect policy's second wait
    ASSERT_TRUE(fixture.WaitUntil([&] { return player.Stream().State() == StreamState::kLive; }));
    EXPECT_FALSE(panes.contains(noStream));
}

// A server that refuses the stream with 401 while it reads the token (the
// list's stream is not this user's): the timeline run that checks the
// token reads its answer, so the token stays and the list polls, with the
// line that the server offers no stream.
TEST(StreamTokenRefusal, AStreamRefusedWith401WhileTheTokenIsReadFallsBackToPolling) {
    PlayerFixture fixture(10, demo::DefaultScenario(), {}, ServiceKind::kMastodon);
    Player& player = fixture.GetPlayer();
    QStringList panes;
    QObject::connect(&player, &Player::MessagePaneChanged,
                     [&panes](const QString& text) { panes.append(text); });
    fixture.Server().InjectFailure(
        "/api/v1/streaming",
        demo::Failure::Raw(
            "HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\n"
            "Content-Length: 46\r\n\r\n{\"error\":\"Not authorized to stream this list\"}"));
    ASSERT_TRUE(fixture.StartMastodonList(fixture.Server().MastodonListId("demo-stage")));
    for (int runs = 0; runs < 40 && player.Schedule().Mode() != UpdateMode::kRealTime; ++runs) {
        ASSERT_TRUE(fixture.RunDueFetch());
    }
    ASSERT_TRUE(
        fixture.WaitUntil([&] { return player.Stream().State() == StreamState::kRefused; }));
    ASSERT_FALSE(panes.isEmpty());
    EXPECT_EQ(panes.last(), UiText::tr("サーバーがストリームを提供しないため、定期的に更新します"));
    EXPECT_TRUE(player.Token().has_value());
    EXPECT_TRUE(fixture.Ui().Texts().isEmpty());
}

// Every scenario above runs over each form the player speaks.
// With no form given, the event stream is asked for first. A server that
// streams only over a WebSocket refuses it: the stream opens as a
// WebSocket, and the reconnect after a drop goes there directly.
INSTANTIATE_TEST_SUITE_P(Forms, StreamPlayback,
                         ::testing::Values(stream::StreamForm::kServerSentEvents,
                                           stream::StreamForm::kWebSocket),
                         [](const ::testing::TestParamInfo<stream::StreamForm>& info) {
                             return info.param == stream::StreamForm::kServerSentEvents
                                        ? "ServerSentEvents"
                                        : "WebSocket";
                         });

}  // namespace
