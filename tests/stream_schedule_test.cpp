// The list stream's place in the playback's modes, event by event: which
// modes want a stream, the catch-up after every (re)connect with the items
// held until it has ended, the reconnect waits, the refusal for good, and
// the timeline polls the fetch schedule holds back while the stream
// carries the updates.
#include "core/timeline/stream_schedule.h"
#include "core/timeline/fetch_schedule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

constexpr uint32_t kStart = 0xFFFFF000u;        // a few seconds before the tick count wraps
constexpr std::chrono::milliseconds kNever{0};  // a stream that never opened

StreamActions Open() {
    StreamActions actions;
    actions.openStream = true;
    return actions;
}

// A schedule whose stream is live: opened, caught up.
StreamSchedule LiveSchedule() {
    StreamSchedule schedule;
    schedule.OnListStart(true);
    schedule.OnMode(UpdateMode::kRealTime);
    schedule.OnOpened();
    schedule.OnFetchStarted();
    schedule.OnFetchEnded(true, kStart);
    return schedule;
}

struct ModeCase {
    UpdateMode mode;
    bool streams;
    bool opens;
};

TEST(StreamScheduleTest, OnlyRealTimeOnAStreamingServiceOpensAStream) {
    const std::vector<ModeCase> cases = {
        {UpdateMode::kInitialLoad, true, false}, {UpdateMode::kWaiting, true, false},
        {UpdateMode::kStored, true, false},      {UpdateMode::kRealTime, true, true},
        {UpdateMode::kRealTime, false, false},
    };
    for (const ModeCase& c : cases) {
        StreamSchedule schedule;
        schedule.OnListStart(c.streams);
        const StreamActions actions = schedule.OnMode(c.mode);
        EXPECT_EQ(actions.openStream, c.opens) << static_cast<int>(c.mode) << " " << c.streams;
        EXPECT_EQ(schedule.State(), c.opens ? StreamState::kConnecting : StreamState::kOff);
        // Telling the same mode again opens no second stream.
        EXPECT_EQ(schedule.OnMode(c.mode), StreamActions{});
    }
}

TEST(StreamScheduleTest, OpenedStreamCatchesUpHoldingItemsThenGoesLive) {
    StreamSchedule schedule;
    schedule.OnListStart(true);
    schedule.OnMode(UpdateMode::kRealTime);
    EXPECT_FALSE(schedule.TakesItems());

    StreamActions opened = schedule.OnOpened();
    EXPECT_TRUE(opened.catchUp);
    EXPECT_TRUE(schedule.HoldsItems());

    // A run that was out before the stream opened covers no gap: it ends
    // without ending the catch-up.
    EXPECT_EQ(schedule.OnFetchEnded(true, kStart), StreamActions{});
    EXPECT_TRUE(schedule.HoldsItems());

    schedule.OnFetchStarted();
    const StreamActions caughtUp = schedule.OnFetchEnded(true, kStart + 300);
    EXPECT_TRUE(caughtUp.applyHeld);
    EXPECT_EQ(caughtUp.holdPolls, true);
    EXPECT_EQ(schedule.State(), StreamState::kLive);
    EXPECT_FALSE(schedule.HoldsItems());
    EXPECT_TRUE(schedule.TakesItems());

    // Later runs (update now) change nothing of the stream.
    schedule.OnFetchStarted();
    EXPECT_EQ(schedule.OnFetchEnded(true, kStart + 900), StreamActions{});
}

TEST(StreamScheduleTest, LeavingRealTimeClosesAndResumeOpensAgain) {
    for (const UpdateMode left : {UpdateMode::kStored, UpdateMode::kWaiting}) {
        StreamSchedule schedule = LiveSchedule();
        const StreamActions closed = schedule.OnMode(left);
        EXPECT_TRUE(closed.closeStream);
        EXPECT_EQ(closed.holdPolls, false);
        EXPECT_FALSE(closed.openStream);
        EXPECT_EQ(schedule.State(), StreamState::kOff);
        // The end of the stream closed on purpose changes nothing.
        EXPECT_EQ(schedule.OnEnded(stream::SessionEnd::kDropped, kNever, kStart), StreamActions{});
        // Resume: Real-Time again, a new stream and a new catch-up.
        EXPECT_EQ(schedule.OnMode(UpdateMode::kRealTime), Open());
        EXPECT_TRUE(schedule.OnOpened().catchUp);
    }
}

TEST(StreamScheduleTest, ClosingDuringTheCatchUpDropsTheHeldItems) {
    StreamSchedule schedule;
    schedule.OnListStart(true);
    schedule.OnMode(UpdateMode::kRealTime);
    schedule.OnOpened();
    const StreamActions closed = schedule.OnMode(UpdateMode::kStored);
    EXPECT_TRUE(closed.closeStream);
    EXPECT_TRUE(closed.dropHeld);
    EXPECT_FALSE(closed.holdPolls.has_value());  // the polls were never held
}

TEST(StreamScheduleTest, DroppedStreamReconnectsAfterDoublingWaits) {
    for (const stream::SessionEnd end : {stream::SessionEnd::kDropped, stream::SessionEnd::kRefused,
                                         stream::SessionEnd::kFaulty}) {
        StreamSchedule schedule = LiveSchedule();
        uint32_t now = kStart;
        const std::vector<uint32_t> waits = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
        for (size_t i = 0; i < waits.size(); ++i) {
            const StreamActions down = schedule.OnEnded(end, std::chrono::seconds(2), now);
            EXPECT_TRUE(down.closeStream);
            EXPECT_EQ(down.holdPolls, i == 0 ? std::optional<bool>(false) : std::nullopt);
            EXPECT_EQ(schedule.State(), StreamState::kWaiting);
            EXPECT_EQ(schedule.TickDelay(now), waits[i]) << i;
            EXPECT_EQ(schedule.OnTick(now + waits[i] - 1), StreamActions{});
            now += waits[i];
            EXPECT_EQ(schedule.OnTick(now), Open()) << i;
            EXPECT_EQ(schedule.State(), StreamState::kConnecting);
        }
        // A stream that stayed open long enough: the next wait is the first.
        schedule.OnOpened();
        schedule.OnFetchStarted();
        schedule.OnFetchEnded(true, now);
        schedule.OnEnded(end, std::chrono::minutes(5), now);
        EXPECT_EQ(schedule.TickDelay(now), 1000u);
    }
}

TEST(StreamScheduleTest, RandomPartShortensTheWaitByAtMostAFifth) {
    StreamSchedule schedule([] { return 0.5; });
    schedule.OnListStart(true);
    schedule.OnMode(UpdateMode::kRealTime);
    schedule.OnEnded(stream::SessionEnd::kDropped, kNever, kStart);
    EXPECT_EQ(schedule.TickDelay(kStart), 900u);
    // A stopped stream (the owner's stop) waits for nothing.
    StreamSchedule live = LiveSchedule();
    EXPECT_EQ(live.OnEnded(stream::SessionEnd::kStopped, kNever, kStart), StreamActions{});
    EXPECT_EQ(live.State(), StreamState::kLive);
}

// A catch-up that fails drops the stream, which then waits for the
// timeline: no reconnect (and so no catch-up) until a run reads an answer,
// however long the reconnect policy's wait; then at the first tick.
TEST(StreamScheduleTest, FailedCatchUpDropsTheStreamUntilATimelineRunReads) {
    StreamSchedule schedule;
    schedule.OnListStart(true);
    schedule.OnMode(UpdateMode::kRealTime);
    schedule.OnOpened();
    schedule.OnFetchStarted();
    const StreamActions failed = schedule.OnFetchEnded(false, kStart);
    EXPECT_TRUE(failed.closeStream);
    EXPECT_TRUE(failed.dropHeld);
    EXPECT_FALSE(failed.applyHeld);
    EXPECT_FALSE(failed.withdrawCatchUp);  // it was the run that failed
    EXPECT_EQ(schedule.State(), StreamState::kWaiting);
    EXPECT_TRUE(schedule.WaitsForTimeline());
    EXPECT_FALSE(schedule.TickDelay(kStart).has_value());
    EXPECT_EQ(schedule.OnTick(kStart + 600000), StreamActions{});
    // A poll fails again: still waiting. Stop and resume do not open it either.
    schedule.OnFetchEnded(false, kStart + 30000);
    schedule.OnMode(UpdateMode::kStored);
    EXPECT_EQ(schedule.OnMode(UpdateMode::kRealTime), StreamActions{});
    EXPECT_EQ(schedule.State(), StreamState::kWaiting);
    EXPECT_EQ(schedule.OnTick(kStart + 600000), StreamActions{});

    // A poll reads its answer: the reconnect is due at the next tick.
    EXPECT_EQ(schedule.OnFetchEnded(true, kStart + 90000), StreamActions{});
    EXPECT_EQ(schedule.TickDelay(kStart + 90000), 0u);
    EXPECT_EQ(schedule.OnTick(kStart + 90020), Open());
    EXPECT_TRUE(schedule.OnOpened().catchUp);
}

// The stream opened while a poll was out: the catch-up is asked for behind
// it. The poll fails: the catch-up is withdrawn (it would be a second
// request before the back-off's) and the stream waits for the timeline.
// The same when the poll failed before the stream opened.
TEST(StreamScheduleTest, ACatchUpAskedBehindAFailingRunIsWithdrawn) {
    StreamSchedule schedule;
    schedule.OnListStart(true);
    schedule.OnMode(UpdateMode::kRealTime);
    EXPECT_TRUE(schedule.OnOpened().catchUp);
    const StreamActions failed = schedule.OnFetchEnded(false, kStart);
    EXPECT_TRUE(failed.withdrawCatchUp);
    EXPECT_TRUE(failed.closeStream);
    EXPECT_EQ(schedule.State(), StreamState::kWaiting);
    EXPECT_FALSE(schedule.TickDelay(kStart).has_value());

    // A run failed while the stream connected: it opens, asks no catch-up
    // and is closed again until a run reads.
    schedule.OnFetchEnded(true, kStart + 30000);
    ASSERT_EQ(schedule.OnTick(kStart + 30000), Open());
    schedule.OnFetchEnded(false, kStart + 30010);
    const StreamActions opened = schedule.OnOpened();
    EXPECT_FALSE(opened.catchUp);
    EXPECT_TRUE(opened.closeStream);
    EXPECT_EQ(schedule.State(), StreamState::kWaiting);
    EXPECT_FALSE(schedule.TickDelay(kStart + 30010).has_value());
}

// A refusal with 401 or 403 may be the token's: the stream is not given up
// before a timeline run has told. The run reads (only the stream is
// refused): given up with the line. It fails (the token was refused, its
// own path drops it): the stream waits for a run that reads, then connects
// again. A 404 is given up at once, and so is a 401 while the timeline
// fails already (no run is asked for: the back-off paces them).
TEST(StreamScheduleTest, ARefusalWith401Or403ChecksTheTokenFirst) {
    using stream::SessionEnd;
    for (const int status : {401, 403}) {
        for (const bool tokenRefused : {false, true}) {
            SCOPED_TRACE(std::to_string(status) +
                         (tokenRefused ? " token refused" : " stream only"));
            StreamSchedule schedule = LiveSchedule();
            const StreamActions refused = schedule.OnEnded(SessionEnd::kRefusedForGood, kNever,
                                                           kStart, false, "HTTP", status);
            EXPECT_TRUE(refused.catchUp);
            EXPECT_EQ(refused.showGivenUpLine, StreamGivenUp::kNo);
            EXPECT_EQ(refused.holdPolls, false);
            EXPECT_EQ(schedule.State(), StreamState::kCheckingToken);
            EXPECT_FALSE(schedule.TakesItems());
            schedule.OnFetchStarted();
            const StreamActions told = schedule.OnFetchEnded(!tokenRefused, kStart + 100);
            if (!tokenRefused) {
                EXPECT_EQ(told.showGivenUpLine, StreamGivenUp::kRefused);
                EXPECT_EQ(schedule.State(), StreamState::kRefused);
                continue;
            }
            EXPECT_EQ(told.showGivenUpLine, StreamGivenUp::kNo);
            EXPECT_EQ(schedule.State(), StreamState::kWaiting);
            EXPECT_EQ(schedule.OnTick(kStart + 600000), StreamActions{});
            schedule.OnFetchEnded(true, kStart + 700000);  // signed in again, read
            EXPECT_EQ(schedule.OnTick(kStart + 700020), Open());
        }
    }
    StreamSchedule notFound = LiveSchedule();
    EXPECT_EQ(notFound.OnEnded(SessionEnd::kRefusedForGood, kNever, kStart, false, "HTTP", 404)
                  .showGivenUpLine,
              StreamGivenUp::kRefused);
    StreamSchedule failing = LiveSchedule();
    failing.OnFetchEnded(false, kStart);  // an update-now that failed
    const StreamActions refused =
        failing.OnEnded(SessionEnd::kRefusedForGood, kNever, kStart, false, "HTTP", 401);
    EXPECT_FALSE(refused.catchUp);
    EXPECT_EQ(failing.State(), StreamState::kWaiting);
}

TEST(StreamScheduleTest, RefusedForGoodPollsForTheRestOfTheRun) {
    StreamSchedule schedule = LiveSchedule();
    const StreamActions refused =
        schedule.OnEnded(stream::SessionEnd::kRefusedForGood, kNever, kStart);
    EXPECT_EQ(refused.showGivenUpLine, StreamGivenUp::kRefused);
    EXPECT_EQ(refused.holdPolls, false);
    EXPECT_EQ(schedule.State(), StreamState::kRefused);
    EXPECT_FALSE(schedule.TickDelay(kStart).has_value());
    // Neither a later stop and resume nor a tick opens it again.
    EXPECT_EQ(schedule.OnMode(UpdateMode::kStored), StreamActions{});
    EXPECT_EQ(schedule.OnMode(UpdateMode::kRealTime), StreamActions{});
    EXPECT_EQ(schedule.OnTick(kStart + 3600000), StreamActions{});
    // A new list tries again.
    schedule.OnListStart(true);
    EXPECT_EQ(schedule.OnMode(UpdateMode::kRealTime), Open());
}

// An address that cannot be reached the same way three times in a row (a
// TLS address on a plain port, nobody listening) is given up for the run;
// other failures, a different failure or a stream that opened between them
// start the count again.
TEST(StreamScheduleTest, AnAddressThatFailsTheSameWayThreeTimesIsGivenUp) {
    using stream::SessionEnd;
    struct Ending {
        SessionEnd end;
        std::chrono::milliseconds openFor;
        bool unreachable;
        const char* reason;
    };
    const Ending tls{SessionEnd::kDropped, kNever, true, "TLS: wrong version number"};
    const Ending refused{SessionEnd::kDropped, kNever, true, "connection refused"};
    const Ending dropAfterOpen{SessionEnd::kDropped, std::chrono::milliseconds(500), false, "closed"};
    const Ending serverBusy{SessionEnd::kRefused, kNever, false, "HTTP 503"};
    const struct {
        const char* name;
        std::vector<Ending> endings;
        bool givenUp;  // after the last
    } cases[] = {
        {"three TLS failures", {tls, tls, tls}, true},
        {"three refused connections", {refused, refused, refused}, true},
        {"two only", {tls, tls}, false},
        {"another failure between", {tls, refused, tls}, false},
        {"a stream that opened between", {tls, tls, dropAfterOpen, tls}, false},
        {"the same after the count started again", {tls, dropAfterOpen, tls, tls, tls}, true},
        {"a busy server is not given up", {serverBusy, serverBusy, serverBusy, serverBusy}, false},
        {"drops after the stream was open", {dropAfterOpen, dropAfterOpen, dropAfterOpen}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        StreamSchedule schedule;
        schedule.OnListStart(true);
        schedule.OnMode(UpdateMode::kRealTime);
        uint32_t now = kStart;
        StreamActions last;
        for (const Ending& ending : test.endings) {
            if (ending.openFor.count() > 0) {
                schedule.OnOpened();
            }
            last = schedule.OnEnded(ending.end, ending.openFor, now, ending.unreachable,
                                    ending.reason);
            now += 3600000;
            schedule.OnTick(now);  // the reconnect comes due and opens again
        }
        EXPECT_EQ(last.showGivenUpLine,
                  test.givenUp ? StreamGivenUp::kUnreachable : StreamGivenUp::kNo);
        EXPECT_EQ(schedule.State() == StreamState::kRefused, test.givenUp);
        if (test.givenUp) {
            EXPECT_TRUE(last.closeStream);
            EXPECT_EQ(schedule.OnMode(UpdateMode::kRealTime), StreamActions{});
        }
    }
}

TEST(StreamScheduleTest, WorkStoppedForgetsTheStream) {
    StreamSchedule schedule = LiveSchedule();
    schedule.OnWorkStopped();
    EXPECT_EQ(schedule.State(), StreamState::kOff);
    EXPECT_EQ(schedule.OnMode(UpdateMode::kRealTime), StreamActions{});
    EXPECT_EQ(schedule.OnEnded(stream::SessionEnd::kDropped, kNever, kStart), StreamActions{});
}

// The fetch schedule with its polls held: Real-Time mode starts no run at
// its due tick and sleeps past it, but a run asked for still starts, and
// releasing the hold polls at the due tick kept meanwhile.
TEST(StreamScheduleTest, HeldPollsStartOnlyTheRunsAskedFor) {
    FetchSchedule fetch;
    fetch.OnListStart(kStart, 0);
    fetch.OnResume(kStart);  // Real-Time mode
    fetch.SetNextFetchTick(kStart + 1000);
    fetch.HoldPolls(true);
    EXPECT_FALSE(fetch.OnTick(kStart + 1000).startFetch);
    EXPECT_FALSE(fetch.OnTick(kStart + 5000).startFetch);
    EXPECT_GT(*fetch.TickDelay(kStart + 5000), 3000000u);

    EXPECT_TRUE(fetch.OnUpdateNow().startFetch);  // the catch-up
    fetch.OnFetchDropped();

    fetch.HoldPolls(false);
    EXPECT_EQ(fetch.TickDelay(kStart + 5000), kTimerPeriodMs);
    EXPECT_TRUE(fetch.OnTick(kStart + 5000).startFetch);

    // Outside Real-Time mode the hold does not apply: Stored mode polls.
    FetchSchedule stored;
    stored.OnListStart(kStart, 0);
    stored.OnStop();
    stored.HoldPolls(true);
    EXPECT_TRUE(stored.OnTick(kStart).startFetch);
}

}  // namespace
