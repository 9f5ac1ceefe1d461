// The player without a frame over the list stream of the bundled server:
// the form an instance streams in, and the changes held for a catch-up.
#include "core/service/status_keys.h"
#include "core/text/utf8.h"
#include "support/player_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

bool OnStage(const PlayerRig& player, const std::string& id) {
    const std::vector<std::u16string> ids = player.StageIds();
    return std::find(ids.begin(), ids.end(), Utf8ToUtf16(id)) != ids.end();
}

std::vector<std::string> Post(PlayerRig& player, const std::string& text, int count = 1) {
    demo::MastodonPostSpec spec;
    spec.memberId = "m05";
    spec.text = text;
    return player.Server().PostMastodonStatuses(spec, count);
}

TEST(StreamFormChoice, AnInstanceWithoutEventStreamsIsStreamedOverAWebSocket) {
    PlayerRig player(10);
    player.Server().SetMastodonStreamForms(/*eventStream=*/false, /*webSocket=*/true);
    ASSERT_TRUE(player.StartMastodonList(player.Server().MastodonListId("demo-stage")));
    Player& p = player.GetPlayer();
    for (int runs = 0; runs < 40 && p.Schedule().Mode() != UpdateMode::kRealTime; ++runs) {
        ASSERT_TRUE(player.RunDueFetch());
    }
    ASSERT_TRUE(player.WaitUntil([&] { return p.Stream().State() == StreamState::kLive; }));
    const std::vector<std::string> posted = Post(player, "over the socket {n}");
    ASSERT_TRUE(player.WaitUntil([&] { return OnStage(player, posted[0]); }));
    EXPECT_EQ(player.Requests("/api/v1/streaming/list").size(), 1u);

    player.Server().DropMastodonStreams();
    ASSERT_TRUE(player.WaitUntil([&] { return p.Stream().State() == StreamState::kWaiting; }));
    for (int second = 0; second < 2; ++second) {
        player.Advance(1000);
        player.Tick();
    }
    ASSERT_TRUE(player.WaitUntil([&] { return p.Stream().State() == StreamState::kLive; }));
    EXPECT_EQ(player.Requests("/api/v1/streaming/list").size(), 1u)
        << "the reconnect asked for the event stream again";
    EXPECT_EQ(player.Server().OpenMastodonStreams(), 1);
}

// A removal that arrives while the catch-up after a reconnect runs is held
// for it; when that catch-up fails, the held updates are left to the next
// one, but the removal is applied: no later run would bring it again.
// The order is fixed: the UI thread handles no event until the stream has
// posted both "opened" and the removal, so it takes them in one drain of
// the UI queue, and the removal is held before the catch-up that
// "opened" starts can report its failure (the process's one UI queue keeps
// the order of the posts of all tasks).
TEST(StreamHeldChanges, ARemovalHeldForACatchUpThatFailsIsStillApplied) {
    PlayerRig player(10);
    std::atomic<bool> scripted{false};
    std::atomic<bool> removalPosted{false};
    std::u16string removedId;  // written before `scripted` is set
    ASSERT_TRUE(player.StartMastodonList(
        player.Server().MastodonListId("demo-stage"), [&](PlayerRuns& runs) {
            runs.timeline = [run = runs.timeline, &scripted](const service::TimelineQuery& input,
                                                             const Clock& clock,
                                                             const net::ExchangeLimits& limits) {
                if (!scripted) {
                    return run(input, clock, limits);
                }
                TimelineRunResult failed;
                failed.failure = FetchFailure::kConnect;
                return failed;
            };
            // Once scripted, the stream opens, sends the removal, and holds
            // until it is stopped.
            runs.stream = [run = runs.stream, &scripted, &removedId, &removalPosted](
                              const service::StreamRunInput& input, const service::StreamRunEvents& events,
                              const net::ExchangeLimits& limits) {
                if (!scripted) {
                    return run(input, events, limits);
                }
                events.opened();
                service::StreamItem removal;
                removal.kind = service::StreamItem::Kind::kRemove;
                removal.status.id = removedId;
                events.change(removal);
                removalPosted = true;
                for (int waited = 0; waited < 1000 && !net::StopRequested(limits); ++waited) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                stream::SessionResult ended;
                ended.end = stream::SessionEnd::kStopped;
                return ended;
            };
        }));
    Player& p = player.GetPlayer();
    for (int runs = 0; runs < 40 && p.Schedule().Mode() != UpdateMode::kRealTime; ++runs) {
        ASSERT_TRUE(player.RunDueFetch());
    }
    ASSERT_TRUE(player.WaitUntil([&] { return p.Stream().State() == StreamState::kLive; }));
    ASSERT_GE(p.StatusList().size(), 3u);
    removedId = p.StatusList()[1]->m_id;
    scripted = true;

    player.Server().DropMastodonStreams();
    ASSERT_TRUE(player.WaitUntil([&] { return p.Stream().State() == StreamState::kWaiting; }));
    player.Advance(2000);
    // The tick opens the scripted stream; its posts wait until both are made.
    p.TimerTick();
    for (int waited = 0; waited < 1000 && !removalPosted; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(removalPosted) << "the tick did not open the scripted stream";
    // The scripted stream opens, the catch-up fails, the stream goes down.
    ASSERT_TRUE(player.WaitUntil([&] {
        const std::vector<std::u16string> ids = player.StageIds();
        return std::find(ids.begin(), ids.end(), removedId) == ids.end();
    })) << "the held removal was dropped with the failed catch-up";
    EXPECT_EQ(p.Stream().State(), StreamState::kWaiting);
}

// A flood of 20,000 statuses over the stream: every one is taken, in
// order, in batches, and the stage keeps only the newest kMaxStageRecords
// all along, on the one stream that was opened.
TEST(StreamFlood, TwentyThousandStatusesArriveInOrderWithinTheStagesBound) {
    PlayerRig player(10);
    ASSERT_TRUE(player.StartMastodonList(player.Server().MastodonListId("demo-stage")));
    Player& p = player.GetPlayer();
    for (int runs = 0; runs < 40 && p.Schedule().Mode() != UpdateMode::kRealTime; ++runs) {
        ASSERT_TRUE(player.RunDueFetch());
    }
    ASSERT_TRUE(player.WaitUntil([&] { return p.Stream().State() == StreamState::kLive; }));
    // Every scenario status released: posted ones have all the room after them.
    player.Server().SetNow(player.Server().ShowStart() + 10 * 365 * 86400);

    // The bundled server's stream sends the newest 800 statuses of its list
    // at each wake-up: the flood is posted in rounds of 800, each as soon
    // as the last one's newest status is on the stage.
    std::vector<std::string> posted;
    size_t mostKept = 0;
    for (int round = 0; round < 25; ++round) {
        const std::vector<std::string> ids = Post(player, "flood {n}", 800);
        ASSERT_EQ(ids.size(), 800u);
        posted.insert(posted.end(), ids.begin(), ids.end());
        ASSERT_TRUE(player.WaitUntil([&] {
            mostKept = std::max(mostKept, p.StatusList().size());
            const std::vector<std::u16string> stage = player.StageIds();
            return !stage.empty() && stage.back() == Utf8ToUtf16(posted.back());
        })) << "round " << round;
    }
    EXPECT_LE(mostKept, playback::kMaxStageRecords);
    const std::vector<std::u16string> ids = player.StageIds();
    ASSERT_EQ(ids.size(), playback::kMaxStageRecords);
    std::vector<std::u16string> newest;
    for (size_t at = posted.size() - playback::kMaxStageRecords; at < posted.size(); ++at) {
        newest.push_back(Utf8ToUtf16(posted[at]));
    }
    EXPECT_EQ(ids, newest);
    EXPECT_EQ(p.Stream().State(), StreamState::kLive);
    EXPECT_EQ(player.Server().OpenMastodonStreams(), 1);
}

}  // namespace
