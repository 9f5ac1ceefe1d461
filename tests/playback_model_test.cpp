// The playback model driven by events alone, as the player drives it: no
// thread, no timer, no widget. Each test starts a list and plays the
// workers' part by hand (their results are events), then checks the
// effects one Update returns and the model's state.
#include "core/lists/read_list_members.h"
#include "core/playback/playback.h"
#include "core/stage/card_layout.h"
#include "core/text/utf8.h"
#include "support/manual_clock.h"
#include "support/run_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace playback;
using Kind = service::StreamItem::Kind;

service::StreamItem Item(Kind kind, int id, std::u16string text = u"streamed") {
    service::StreamItem item;
    item.kind = kind;
    item.status = Status(id, std::move(text));
    return item;
}

TimelineRunResult Failed(FetchFailure failure) {
    TimelineRunResult result;
    result.failure = failure;
    return result;
}

std::vector<std::u16string> Keys(const Playback& model) {
    std::vector<std::u16string> keys;
    for (const auto& record : model.Records()) {
        keys.push_back(record->m_id);
    }
    return keys;
}

class PlaybackModel : public ::testing::Test {
  protected:
    ManualClock m_clock{0xFFFFFFFFu - 5000, 1760000000};
    Playback m_model{m_clock, false, [] { return 0.5; }};

    // A list starts; the first tick starts its first run.
    Effects Start(bool streams,
                  FailurePolicy policy = FailurePolicy::kPauseUntilUserActs) {
        ListStarted started;
        started.owner = u"kalvex";
        started.list = u"Strings";
        started.memberCount = 0;
        started.streams = streams;
        started.failurePolicy = policy;
        const Effects effects = m_model.Update(std::move(started));
        EXPECT_EQ(effects.title, u"@kalvex/Strings");
        return m_model.Update(Tick{});
    }

    // Real-Time mode with statuses 10, 20, 30 on the stage and, on a
    // streaming service, the stream asked for.
    Effects PlayInRealTime(bool streams) {
        EXPECT_TRUE(Start(streams).startTimeline.has_value());
        const Effects resumed = m_model.Update(Resume{});
        EXPECT_EQ(m_model.Schedule().Mode(), UpdateMode::kRealTime);
        m_model.Update(TimelineRunDone{Read({Status(10), Status(20), Status(30)})});
        return resumed;
    }

    // The stream opened: the catch-up run is out and the stream's items are held.
    void OpenStream() {
        const Effects opened = m_model.Update(StreamOpened{});
        ASSERT_TRUE(opened.startTimeline.has_value());
        EXPECT_EQ(opened.startTimeline->newestKey, u"30");
        ASSERT_EQ(m_model.Stream().State(), StreamState::kCatchingUp);
    }
};

TEST_F(PlaybackModel, TheCatchUpHoldsTheStreamsItemsAndThenThePolls) {
    EXPECT_TRUE(PlayInRealTime(true).openStream);
    OpenStream();
    for (const int id : {40, 35, 50}) {
        const Effects held = m_model.Update(StreamItemArrived{Item(Kind::kUpdate, id)});
        EXPECT_FALSE(held.recordsChanged);
    }
    EXPECT_EQ(m_model.HeldChanges(), 3u);
    EXPECT_FALSE(m_model.Schedule().PollsHeld());

    // The catch-up brought 40; the held items are merged on top of it in
    // the same update: 40 is not linked twice, 35 (older than the stage's
    // newest: federated late) goes to its place.
    const Effects caughtUp = m_model.Update(TimelineRunDone{Read({Status(40)})});
    EXPECT_TRUE(caughtUp.recordsChanged);
    EXPECT_EQ(Keys(m_model),
              (std::vector<std::u16string>{u"10", u"20", u"30", u"35", u"40", u"50"}));
    EXPECT_EQ(m_model.HeldChanges(), 0u);
    EXPECT_EQ(m_model.Stream().State(), StreamState::kLive);
    EXPECT_TRUE(m_model.Schedule().PollsHeld());
    // Live: an item is applied at once, in key order from the tail.
    const Effects live = m_model.Update(StreamItemArrived{Item(Kind::kUpdate, 60)});
    EXPECT_TRUE(live.recordsChanged);
    EXPECT_EQ(Keys(m_model).back(), u"60");
}

TEST_F(PlaybackModel, ACatchUpThatFailsAppliesTheHeldRemovalsAndEditsOnly) {
    PlayInRealTime(true);
    OpenStream();
    m_model.Update(StreamItemArrived{Item(Kind::kUpdate, 40)});
    m_model.Update(StreamItemArrived{Item(Kind::kRemove, 10)});
    service::StreamItem edit = Item(Kind::kEdit, 20, u"corrected https://a.example/");
    edit.status.links.statusUrl = u"https://a.example/@x/20";
    edit.status.links.textLinks = {{10, 28, LinkKind::kAddress, u"https://a.example/"}};
    const StatusLinks editedLinks = edit.status.links;
    m_model.Update(StreamItemArrived{std::move(edit)});
    const uint64_t keyBefore = m_model.Records()[1]->m_cardKey;

    const Effects failed = m_model.Update(TimelineRunDone{Failed(FetchFailure::kConnect)});
    EXPECT_TRUE(failed.closeStream);
    EXPECT_FALSE(failed.openStream);
    EXPECT_TRUE(failed.recordsChanged);
    EXPECT_EQ(Keys(m_model), (std::vector<std::u16string>{u"20", u"30"}));
    EXPECT_EQ(m_model.Records()[0]->m_text, u"corrected https://a.example/");
    EXPECT_EQ(m_model.Records()[0]->m_links, editedLinks) << "where the card leads is edited too";
    EXPECT_NE(m_model.Records()[0]->m_cardKey, keyBefore);
    EXPECT_EQ(m_model.HeldChanges(), 0u);
    EXPECT_EQ(m_model.Stream().State(), StreamState::kWaiting);
    EXPECT_FALSE(m_model.Schedule().PollsHeld());
}

TEST_F(PlaybackModel, AtMost4096ChangesAreHeldForOneCatchUp) {
    PlayInRealTime(true);
    OpenStream();
    for (int i = 0; i < 5000; ++i) {
        m_model.Update(StreamItemArrived{Item(Kind::kUpdate, 100 + i)});
    }
    EXPECT_EQ(m_model.HeldChanges(), kMaxHeldChanges);
    // The burst goes on the stage in one update: one records change, one frame.
    const Effects caughtUp = m_model.Update(TimelineRunDone{Read({})});
    EXPECT_TRUE(caughtUp.recordsChanged);
    EXPECT_EQ(m_model.Records().size(), 3u + kMaxHeldChanges);
    EXPECT_EQ(m_model.Records().back()->m_id, Utf8ToUtf16(std::to_string(100 + 4095)));
}

TEST_F(PlaybackModel, AStreamedEndGivesStoredModeAndClosesTheStreamInTheSameUpdate) {
    PlayInRealTime(true);
    OpenStream();
    m_model.Update(TimelineRunDone{Read({})});
    ASSERT_EQ(m_model.Stream().State(), StreamState::kLive);

    service::StreamItem end = Item(Kind::kUpdate, 70, u"End");
    end.fromClockMember = true;
    const Effects ended = m_model.Update(StreamItemArrived{std::move(end)});
    EXPECT_TRUE(ended.recordsChanged);
    EXPECT_EQ(ended.recordsMode, UpdateMode::kRealTime);  // the mode the status came in
    EXPECT_EQ(ended.modeText, ModeText::kStored);
    EXPECT_EQ(m_model.Schedule().Mode(), UpdateMode::kStored);
    EXPECT_TRUE(ended.closeStream);
    EXPECT_EQ(m_model.Stream().State(), StreamState::kOff);
    EXPECT_FALSE(m_model.Schedule().PollsHeld());
}

// What the message pane shows after each run: the texts in order, the last
// one shown.
TEST_F(PlaybackModel, TheMessagePaneShowsTheTextThatWins) {
    Start(false);
    TimelineRunResult limited = Read({Status(10)});
    limited.rateLimitedUntil = 1760000100;
    const Effects first = m_model.Update(TimelineRunDone{std::move(limited)});
    ASSERT_EQ(first.panes.size(), 2u);
    EXPECT_EQ(first.panes[0].id, TextId::kLoadProgress);
    EXPECT_EQ(first.panes[0].first, 1);
    EXPECT_EQ(first.panes[0].second, static_cast<int64_t>(kInitialLoadLimit));
    EXPECT_EQ(first.panes[1], Text(TextId::kRateLimited, {}, 1760000100));

    // The wait over, the load's progress replaces its text (no clearing after it).
    m_clock.Advance(2000);
    m_model.Update(Tick{});
    const Effects second = m_model.Update(TimelineRunDone{Read({Status(5)})});
    ASSERT_EQ(second.panes.size(), 1u);
    EXPECT_EQ(second.panes[0].id, TextId::kLoadProgress);
    EXPECT_EQ(second.panes[0].first, 2);

    // A server error shows its line, and the load's progress does not replace it.
    m_clock.Advance(2000);
    m_model.Update(Tick{});
    const Effects error = m_model.Update(TimelineRunDone{Failed(FetchFailure::kServerError)});
    EXPECT_EQ(error.panes,
              (std::vector<Text>{Text(TextId::kPausedAfterFailure, "Server error")}));
    EXPECT_TRUE(error.boxes.empty());

    // A members read clears the pane first, then shows why a connection failed.
    const Effects read = m_model.Update(MembersRead{3, {}, "no route", false});
    EXPECT_EQ(read.panes, (std::vector<Text>{Text(), Text(TextId::kCoreText, "no route")}));
    EXPECT_FALSE(read.startList);
}

TEST_F(PlaybackModel, ARefusedTokenIsDroppedOnceWithItsBox) {
    m_model.Update(CredentialsSet{true});
    Start(false);
    TimelineRunResult refused = Failed(FetchFailure::kStatusLine);
    refused.statusLine = "HTTP/1.1 401 Unauthorized";
    refused.serverError = "The access token is invalid";
    refused.tokenRejected = true;
    const Effects dropped = m_model.Update(TimelineRunDone{refused});
    EXPECT_TRUE(dropped.tokenRejected);
    ASSERT_EQ(dropped.boxes.size(), 1u);
    EXPECT_EQ(dropped.boxes[0].text, Text(TextId::kTokenDropped, "The access token is invalid"));
    EXPECT_NE(dropped.boxes[0].token, kNoBox);
    EXPECT_EQ(m_model.Schedule().State(), FetchState::kBoxOpen);

    // The box closed, the next refusal has no token to drop: the server's
    // words are shown as they are.
    m_model.Update(BoxClosed{dropped.boxes[0].token});
    ASSERT_TRUE(m_model.Update(UpdateNow{}).startTimeline.has_value());
    const Effects again = m_model.Update(TimelineRunDone{refused});
    EXPECT_FALSE(again.tokenRejected);
    ASSERT_EQ(again.boxes.size(), 1u);
    EXPECT_EQ(again.boxes[0].text, Text(TextId::kVerbatim, "The access token is invalid"));
}

// On a service that retries, a refused token is dropped with its box and
// the list is not left dead: the fetch waits for the box, then the back-off
// with the timer running, the pane saying the user is signed out; a refusal
// with no token says the same with no box; a token given then (the user
// signed in again) is tried at once, and a read answer clears the pane.
TEST_F(PlaybackModel, ARefusedTokenOnAServiceThatRetriesKeepsTheListAskingUntilSignedInAgain) {
    m_model.Update(CredentialsSet{true});
    Start(false, FailurePolicy::kRetryWithBackOff);
    TimelineRunResult refused = Failed(FetchFailure::kStatusLine);
    refused.statusLine = "HTTP/1.1 401 Unauthorized";
    refused.serverError = "The access token is invalid (HTTP 401)";
    refused.tokenRejected = true;
    const Effects dropped = m_model.Update(TimelineRunDone{refused});
    EXPECT_TRUE(dropped.tokenRejected);
    ASSERT_EQ(dropped.boxes.size(), 1u);
    EXPECT_EQ(dropped.boxes[0].text, Text(TextId::kTokenDropped, refused.serverError));
    ASSERT_FALSE(dropped.panes.empty());
    EXPECT_EQ(dropped.panes.back().id, TextId::kSignedOut);
    EXPECT_EQ(m_model.Schedule().State(), FetchState::kBoxOpen);
    m_clock.Advance(kLongestBackOffMs);
    EXPECT_FALSE(m_model.Update(Tick{}).startTimeline.has_value());  // the box holds it

    m_model.Update(BoxClosed{dropped.boxes[0].token});
    EXPECT_TRUE(m_model.Schedule().TimerRunning());
    EXPECT_EQ(m_model.Schedule().NextFetchTick(), m_clock.Tick() + kFirstBackOffMs);
    m_clock.Advance(kFirstBackOffMs);
    ASSERT_TRUE(m_model.Update(Tick{}).startTimeline.has_value());
    const Effects again = m_model.Update(TimelineRunDone{refused});
    EXPECT_FALSE(again.tokenRejected);
    EXPECT_TRUE(again.boxes.empty());
    EXPECT_EQ(again.panes, std::vector<Text>{Text(TextId::kSignedOut, {}, 60)});
    EXPECT_EQ(m_model.Schedule().NextFetchTick(), m_clock.Tick() + 2 * kFirstBackOffMs);

    const Effects signedIn = m_model.Update(CredentialsSet{true});
    ASSERT_TRUE(signedIn.startTimeline.has_value());
    const Effects read = m_model.Update(TimelineRunDone{Read({Status(10)})});
    EXPECT_EQ(m_model.Records().size(), 1u);
    ASSERT_FALSE(read.panes.empty());
    EXPECT_EQ(read.panes.back().id, TextId::kLoadProgress);
    // A token set again later starts nothing of itself.
    EXPECT_FALSE(m_model.Update(CredentialsSet{true}).startTimeline.has_value());
}

// A service that pages by cursor: the cursor a backwards run gave goes back
// in the next backwards query as it came; a forward run's does not replace
// it; a new list starts without one.
TEST_F(PlaybackModel, TheOlderCursorGoesBackAsItCame) {
    const Effects first = Start(false);
    ASSERT_TRUE(first.startTimeline.has_value());
    EXPECT_EQ(first.startTimeline->olderCursor, "");
    std::vector<RunStatus> page;
    for (int i = 0; i < 40; ++i) {
        page.push_back(Status(1000 - i));
    }
    TimelineRunResult back = Read(page);
    back.atHead = true;
    back.olderCursor = "opaque:2026-01-01T00:00:00Z::at://did:plc:x/post/3k";
    m_model.Update(TimelineRunDone{back});
    ASSERT_EQ(m_model.Schedule().Mode(), UpdateMode::kInitialLoad);
    const Effects next = m_model.Update(UpdateNow{});
    ASSERT_TRUE(next.startTimeline.has_value());
    EXPECT_EQ(next.startTimeline->olderCursor, back.olderCursor);
    EXPECT_EQ(next.startTimeline->oldestKey, u"961");

    TimelineRunResult forward = Read({Status(2000)});
    forward.olderCursor = "a forward run's";
    m_model.Update(TimelineRunDone{forward});
    const Effects after = m_model.Update(UpdateNow{});
    ASSERT_TRUE(after.startTimeline.has_value());
    EXPECT_EQ(after.startTimeline->olderCursor, back.olderCursor);

    EXPECT_EQ(Start(false).startTimeline->olderCursor, "");
}

// The timer: at rest it sleeps up to the due fetch; a move wakes it every
// period, a frame every second tick, until the slide has eased away.
TEST_F(PlaybackModel, TheMotionTicksOnlyWhileTheStageMoves) {
    PlayInRealTime(false);
    for (int i = 0; i < 20; ++i) {
        m_model.Update(RecordsGiven{{Status(100 + i)}, false});
    }
    // The list start's first frame, then rest.
    Effects rest;
    for (int i = 0; i < 4 && rest.wakeInMs.value_or(0) <= kTimerPeriodMs; ++i) {
        m_clock.Advance(kTimerPeriodMs);
        rest = m_model.Update(Tick{});
    }
    ASSERT_TRUE(rest.timerDecided);
    ASSERT_TRUE(rest.wakeInMs.has_value());
    EXPECT_GT(*rest.wakeInMs, kTimerPeriodMs);
    EXPECT_FALSE(rest.paint);

    const Effects moved = m_model.Update(Scrolled{{5, 300}});
    EXPECT_EQ(moved.wakeInMs, kTimerPeriodMs);
    int frames = 0;
    int ticks = 0;
    for (; ticks < 400; ++ticks) {
        m_clock.Advance(kTimerPeriodMs);
        const Effects tick = m_model.Update(Tick{});
        frames += tick.paint ? 1 : 0;
        if (tick.wakeInMs != kTimerPeriodMs) {
            break;
        }
    }
    EXPECT_LT(ticks, 400);
    EXPECT_GT(frames, 1);
    EXPECT_LE(frames * 2, ticks + 2);  // at most every second tick is a frame
    EXPECT_EQ(m_model.Motion().Scroll().scrollOffset, 0);
    EXPECT_EQ(m_model.Motion().Scroll().topIndex, 5);
}

// Live streamed changes: a new status once, at its place in key order; a
// removal keeps the top card where it was.
TEST_F(PlaybackModel, LiveChangesKeepTheTopCardAndLinkAStatusOnce) {
    PlayInRealTime(true);
    OpenStream();
    m_model.Update(TimelineRunDone{Read({})});
    ASSERT_EQ(m_model.Stream().State(), StreamState::kLive);
    m_model.Update(Scrolled{{2, 0}});
    const auto top = [this] {
        return m_model.Records()[static_cast<size_t>(m_model.Motion().Scroll().topIndex)]->m_id;
    };
    ASSERT_EQ(top(), u"30");

    EXPECT_TRUE(m_model.Update(StreamItemArrived{Item(Kind::kRemove, 10)}).recordsChanged);
    EXPECT_EQ(top(), u"30");
    EXPECT_TRUE(m_model.Update(StreamItemArrived{Item(Kind::kUpdate, 40)}).recordsChanged);
    EXPECT_FALSE(m_model.Update(StreamItemArrived{Item(Kind::kUpdate, 40)}).recordsChanged);
    EXPECT_FALSE(m_model.Update(StreamItemArrived{Item(Kind::kRemove, 99)}).recordsChanged);
    EXPECT_EQ(Keys(m_model), (std::vector<std::u16string>{u"20", u"30", u"40"}));
    EXPECT_EQ(top(), u"30");
}

// One batch of 10,000 changes, as the player gathers them in a flood:
// updates (some twice, some older than the stage's newest, some of a status
// removed before), removals and edits, applied in order with the result a
// change-by-change merge gives.
TEST_F(PlaybackModel, ABatchOfTenThousandChangesIsMergedInOrder) {
    PlayInRealTime(true);
    OpenStream();
    m_model.Update(TimelineRunDone{Read({})});
    ASSERT_EQ(m_model.Stream().State(), StreamState::kLive);

    std::vector<service::StreamItem> batch;
    // The stage a change-by-change merge leaves (decimal keys: numeric order).
    std::set<int> stage{10, 20, 30};
    std::set<int> removed;
    const auto update = [&](int id) {
        batch.push_back(Item(Kind::kUpdate, id));
        if (!removed.contains(id)) {
            stage.insert(id);
        }
    };
    std::vector<std::u16string> edited;
    for (int id = 100; batch.size() < 10000; ++id) {
        update(id);
        if (id % 7 == 0) {
            update(id);  // the same status again
        }
        if (id % 5 == 0) {
            update(id - 3);  // older than the newest: linked at its place, once
        }
        if (id % 3 == 0) {
            batch.push_back(Item(Kind::kRemove, id - 1));
            stage.erase(id - 1);
            removed.insert(id - 1);
        }
        if (id % 11 == 0) {
            batch.push_back(Item(Kind::kEdit, id, u"corrected"));
            edited.push_back(Utf8ToUtf16(std::to_string(id)));
        }
    }
    batch.push_back(Item(Kind::kRemove, 20));
    stage.erase(20);
    std::vector<std::u16string> expected;
    for (const int id : stage) {
        expected.push_back(Utf8ToUtf16(std::to_string(id)));
    }
    ASSERT_LT(expected.size(), kMaxStageRecords);

    const Effects applied = m_model.Update(StreamItemsArrived{std::move(batch)});
    EXPECT_TRUE(applied.recordsChanged);
    EXPECT_EQ(Keys(m_model), expected);
    // Every edited status still on the stage has its new text, no other one.
    std::vector<std::u16string> corrected;
    for (const auto& record : m_model.Records()) {
        if (record->m_text == u"corrected") {
            corrected.push_back(record->m_id);
        }
    }
    std::erase_if(edited, [&expected](const std::u16string& id) {
        return std::find(expected.begin(), expected.end(), id) == expected.end();
    });
    ASSERT_GT(edited.size(), 100u);
    EXPECT_EQ(corrected, edited);
    // The stage's keys are known after the batch: a removal of one that was
    // linked in it takes it off, a second link of it changes nothing.
    EXPECT_FALSE(m_model.Update(StreamItemArrived{Item(Kind::kUpdate, 100)}).recordsChanged);
    EXPECT_TRUE(m_model.Update(StreamItemArrived{Item(Kind::kRemove, 100)}).recordsChanged);
    EXPECT_EQ(Keys(m_model).front(), u"10");
    EXPECT_EQ(Keys(m_model)[1], u"30");
}

// The stage keeps at most kMaxStageRecords: a flood past it drops the
// oldest, and the top card stays the one the user looks at. A top card
// that leaves gives its place to the oldest card kept.
TEST_F(PlaybackModel, TheStageKeepsABoundedNumberOfRecordsAndTheTopCard) {
    PlayInRealTime(true);
    OpenStream();
    m_model.Update(TimelineRunDone{Read({})});
    std::vector<service::StreamItem> first;
    for (int id = 100; id < 3100; ++id) {
        first.push_back(Item(Kind::kUpdate, id));
    }
    m_model.Update(StreamItemsArrived{std::move(first)});
    ASSERT_EQ(m_model.Records().size(), 3003u);
    const auto top = [this] {
        return m_model.Records()[static_cast<size_t>(m_model.Motion().Scroll().topIndex)]->m_id;
    };
    m_model.Update(Scrolled{{2500, 0}});  // status 2597
    ASSERT_EQ(top(), u"2597");

    std::vector<service::StreamItem> flood;
    for (int id = 3100; id < 6100; ++id) {
        flood.push_back(Item(Kind::kUpdate, id));
    }
    const Effects applied = m_model.Update(StreamItemsArrived{std::move(flood)});
    EXPECT_TRUE(applied.recordsChanged);
    ASSERT_EQ(m_model.Records().size(), kMaxStageRecords);
    // 6003 linked: the 1003 oldest (10, 20, 30, 100 ... 1099) left.
    EXPECT_EQ(m_model.Records().front()->m_id, u"1100");
    EXPECT_EQ(m_model.Records().back()->m_id, u"6099");
    EXPECT_EQ(top(), u"2597");
    // The keys that left are no longer on the stage: an edit of one changes
    // nothing, a removal of a kept one still works.
    EXPECT_FALSE(m_model.Update(StreamItemArrived{Item(Kind::kEdit, 500)}).recordsChanged);
    EXPECT_TRUE(m_model.Update(StreamItemArrived{Item(Kind::kRemove, 1100)}).recordsChanged);
    EXPECT_EQ(top(), u"2597");

    m_model.Update(Scrolled{{10, 0}});  // status 1111
    std::vector<service::StreamItem> more;
    for (int id = 6100; id < 7100; ++id) {
        more.push_back(Item(Kind::kUpdate, id));
    }
    m_model.Update(StreamItemsArrived{std::move(more)});
    ASSERT_EQ(m_model.Records().size(), kMaxStageRecords);
    EXPECT_EQ(m_model.Motion().Scroll().topIndex, 0);
    EXPECT_EQ(top(), m_model.Records().front()->m_id);
}

// On a service that retries, every kind of failure is tried again after a
// back-off of 30 s doubling to 5 min, said in the pane with its seconds; no
// box, the timer keeps running. A read answer clears the pane and starts
// the back-off again.
TEST_F(PlaybackModel, AFailedRunIsTriedAgainAfterABackOffThatAReadAnswerResets) {
    ASSERT_TRUE(Start(false, FailurePolicy::kRetryWithBackOff).startTimeline.has_value());
    TimelineRunResult gateway = Failed(FetchFailure::kStatusLine);
    gateway.statusLine = "HTTP/1.1 404 Not Found";
    const struct {
        TimelineRunResult result;
        uint32_t waitMs;
        Text pane;
    } rows[] = {
        {Failed(FetchFailure::kServerError), 30000, Text(TextId::kRetryServer, {}, 30)},
        {Failed(FetchFailure::kConnect), 60000, Text(TextId::kRetryConnect, {}, 60)},
        {Failed(FetchFailure::kReceive), 120000, Text(TextId::kRetryConnect, {}, 120)},
        {gateway, 240000, Text(TextId::kRetryServer, "HTTP/1.1 404 Not Found", 240)},
        {Failed(FetchFailure::kServerError), 300000, Text(TextId::kRetryServer, {}, 300)},
        {Failed(FetchFailure::kServerError), 300000, Text(TextId::kRetryServer, {}, 300)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.waitMs);
        const Effects failed = m_model.Update(TimelineRunDone{row.result});
        EXPECT_TRUE(failed.boxes.empty());
        EXPECT_EQ(failed.panes, std::vector<Text>{row.pane});
        EXPECT_EQ(m_model.Schedule().NextFetchTick(), m_clock.Tick() + row.waitMs);
        EXPECT_TRUE(m_model.Schedule().TimerRunning());
        EXPECT_TRUE(failed.wakeInMs.has_value());
        // No run before the wait is over; one at its end.
        m_clock.Advance(row.waitMs - 1000);
        EXPECT_FALSE(m_model.Update(Tick{}).startTimeline.has_value());
        m_clock.Advance(1000);
        ASSERT_TRUE(m_model.Update(Tick{}).startTimeline.has_value());
        EXPECT_EQ(m_model.Schedule().Mode(), UpdateMode::kInitialLoad);
    }
    // The load's progress replaces the retry's line.
    const Effects read = m_model.Update(TimelineRunDone{Read({Status(10)})});
    EXPECT_EQ(read.panes.back().id, TextId::kLoadProgress);
    m_clock.Advance(1000);
    ASSERT_TRUE(m_model.Update(Tick{}).startTimeline.has_value());
    const Effects again = m_model.Update(TimelineRunDone{Failed(FetchFailure::kServerError)});
    EXPECT_EQ(again.panes, std::vector<Text>{Text(TextId::kRetryServer, {}, 30)});
}

// A rate limit's usable reset is waited for as given, and leaves the
// back-off as it was; a reset the service could not use (past, far off,
// unreadable) waits the back-off, so a server that keeps refusing is not
// asked every few seconds.
TEST_F(PlaybackModel, ARateLimitWaitsForAUsableResetOrTheBackOff) {
    Start(false, FailurePolicy::kRetryWithBackOff);
    const int64_t unixNow = m_clock.UnixSeconds();
    TimelineRunResult usable;
    usable.deferMs = 120000;
    usable.rateLimitedUntil = unixNow + 120;
    TimelineRunResult unusable;
    unusable.deferMs = kFirstBackOffMs;
    unusable.deferBacksOff = true;
    const struct {
        const TimelineRunResult* result;
        uint32_t waitMs;
    } rows[] = {{&unusable, 30000}, {&usable, 120000}, {&unusable, 60000}, {&unusable, 120000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.waitMs);
        const Effects limited = m_model.Update(TimelineRunDone{*row.result});
        const int64_t until = row.result->deferBacksOff ? m_clock.UnixSeconds() + row.waitMs / 1000
                                                        : *row.result->rateLimitedUntil;
        EXPECT_EQ(limited.panes.back(), Text(TextId::kRateLimited, {}, until));
        EXPECT_EQ(m_model.Schedule().NextFetchTick(), m_clock.Tick() + row.waitMs);
        m_clock.Advance(row.waitMs);
        ASSERT_TRUE(m_model.Update(Tick{}).startTimeline.has_value());
    }
}

// The version-1 service pauses as before: a server error stops the timer
// and the pane says how to go on; a transfer error's box holds the fetch and
// the pause follows; a connect failure waits 100 s with the timer running.
TEST_F(PlaybackModel, OnAServiceThatPausesAFailureWaitsForTheUser) {
    Start(false);
    const Effects connect = m_model.Update(TimelineRunDone{Failed(FetchFailure::kConnect)});
    EXPECT_TRUE(connect.boxes.empty());
    EXPECT_TRUE(connect.panes.empty());
    EXPECT_EQ(m_model.Schedule().NextFetchTick(), m_clock.Tick() + kConnectFailureDelayMs);
    EXPECT_TRUE(m_model.Schedule().TimerRunning());

    ASSERT_TRUE(m_model.Update(UpdateNow{}).startTimeline.has_value());
    const Effects error = m_model.Update(TimelineRunDone{Failed(FetchFailure::kServerError)});
    EXPECT_TRUE(error.boxes.empty());
    EXPECT_EQ(error.panes,
              (std::vector<Text>{Text(TextId::kPausedAfterFailure, "Server error")}));
    EXPECT_FALSE(m_model.Schedule().TimerRunning());
    m_clock.Advance(kLongestBackOffMs);
    EXPECT_FALSE(m_model.Update(Tick{}).startTimeline.has_value());

    ASSERT_TRUE(m_model.Update(UpdateNow{}).startTimeline.has_value());
    const Effects receive = m_model.Update(TimelineRunDone{Failed(FetchFailure::kReceive)});
    ASSERT_EQ(receive.boxes.size(), 1u);
    EXPECT_EQ(receive.boxes[0].text, Text(TextId::kCommunicationError));
    EXPECT_EQ(receive.panes, std::vector<Text>{Text(TextId::kPausedAfterFailure)});
    m_model.Update(BoxClosed{receive.boxes[0].token});
    EXPECT_FALSE(m_model.Schedule().TimerRunning());
    m_clock.Advance(kLongestBackOffMs);
    EXPECT_FALSE(m_model.Update(Tick{}).startTimeline.has_value());
}

// A failed members read on a service that retries is read again after the
// back-off, said in the pane; a refused token drops it as before, with no retry.
TEST_F(PlaybackModel, AFailedMembersReadIsReadAgainAfterTheBackOff) {
    const auto failed = [](int result, std::string message) {
        return MembersRead{result, std::move(message), {}, false,
                           FailurePolicy::kRetryWithBackOff};
    };
    const Effects first =
        m_model.Update(failed(kAnswerFailed, "HTTP/1.1 500 Internal Server Error"));
    EXPECT_TRUE(first.boxes.empty());
    EXPECT_FALSE(first.startList);
    EXPECT_EQ(first.panes.back(),
              Text(TextId::kRetryMembers, "HTTP/1.1 500 Internal Server Error", 30));
    EXPECT_TRUE(first.wakeInMs.has_value());
    m_clock.Advance(29000);
    EXPECT_FALSE(m_model.Update(Tick{}).readMembersAgain);
    m_clock.Advance(1000);
    EXPECT_TRUE(m_model.Update(Tick{}).readMembersAgain);

    const Effects second = m_model.Update(failed(kConnectFailed, {}));
    EXPECT_EQ(second.panes.back(), Text(TextId::kRetryConnect, {}, 60));
    m_clock.Advance(60000);
    EXPECT_TRUE(m_model.Update(Tick{}).readMembersAgain);
    EXPECT_FALSE(m_model.Update(Tick{}).readMembersAgain);  // once

    m_model.Update(CredentialsSet{true});
    MembersRead refused = failed(kAnswerFailed, "The access token is invalid");
    refused.tokenRejected = true;
    const Effects dropped = m_model.Update(refused);
    EXPECT_TRUE(dropped.tokenRejected);
    ASSERT_EQ(dropped.boxes.size(), 1u);
    EXPECT_EQ(dropped.boxes[0].text.id, TextId::kTokenDropped);
    m_clock.Advance(kLongestBackOffMs);
    EXPECT_FALSE(m_model.Update(Tick{}).readMembersAgain);
}

// The catch-up asks from the newest status a page brought: a streamed
// status with an id far beyond anything listed does not move that point,
// and the run's statuses go in by key, once.
TEST_F(PlaybackModel, AStreamedIdFarAheadDoesNotMoveTheCatchUpPoint) {
    PlayInRealTime(true);
    OpenStream();
    m_model.Update(TimelineRunDone{Read({})});
    ASSERT_EQ(m_model.Stream().State(), StreamState::kLive);
    service::StreamItem far = Item(Kind::kUpdate, 0);
    far.status.id = u"9000000000000000000";
    m_model.Update(StreamItemArrived{far});
    m_model.Update(StreamItemArrived{Item(Kind::kUpdate, 40)});

    const Effects asked = m_model.Update(UpdateNow{});
    ASSERT_TRUE(asked.startTimeline.has_value());
    EXPECT_EQ(asked.startTimeline->newestKey, u"30");
    m_model.Update(TimelineRunDone{Read({Status(40), Status(50)})});
    EXPECT_EQ(Keys(m_model), (std::vector<std::u16string>{u"10", u"20", u"30", u"40", u"50",
                                                          u"9000000000000000000"}));
    ASSERT_TRUE(m_model.Update(UpdateNow{}).startTimeline.has_value());
    EXPECT_EQ(m_model.Update(UpdateNow{}).startTimeline, std::nullopt);  // one is out
    m_model.Update(TimelineRunDone{Read({})});
    const Effects next = m_model.Update(UpdateNow{});
    ASSERT_TRUE(next.startTimeline.has_value());
    EXPECT_EQ(next.startTimeline->newestKey, u"50");
}

// The server drops the stream and answers every timeline request with 502
// for 45 s; the stream itself opens fine. The model is played as the
// player plays it (a tick every period, each run answered at once, each
// stream accepted at once): the failed catch-up after the reconnect is one
// failure, the stream does not reconnect (no catch-up runs) while the
// timeline fails, each pane's seconds are when the next request goes out,
// and once a poll reads the stream opens again and catches up.
TEST_F(PlaybackModel, AFailingTimelineHoldsTheStreamSoThePaneTellsTheNextRequest) {
    m_model.Update(CredentialsSet{true});
    ASSERT_TRUE(Start(true, FailurePolicy::kRetryWithBackOff).startTimeline.has_value());
    m_model.Update(Resume{});
    m_model.Update(TimelineRunDone{Read({Status(10), Status(20), Status(30)})});
    OpenStream();
    m_model.Update(TimelineRunDone{Read({})});
    ASSERT_EQ(m_model.Stream().State(), StreamState::kLive);

    const uint32_t faultAt = m_clock.Tick();
    constexpr uint32_t kFaultMs = 45000;
    m_model.Update(StreamEnded{stream::SessionEnd::kDropped, std::chrono::seconds(5), false,
                               "closed by the server"});
    struct Request {
        uint32_t at;  // ms after the fault
        bool failed;
    };
    std::vector<Request> requests;
    std::vector<uint32_t> opens;                         // ms after the fault
    std::vector<std::pair<uint32_t, int64_t>> promises;  // (ms after the fault, seconds)
    std::vector<int64_t> countdown;  // the pane's seconds as the ticks bring them
    int id = 40;
    std::function<void(const Effects&, bool)> perform = [&](const Effects& effects, bool fromRun) {
        const uint32_t at = m_clock.Tick() - faultAt;
        for (const Text& pane : effects.panes) {
            if (pane.id == TextId::kRetryServer) {
                if (fromRun) {
                    promises.emplace_back(at, pane.first);
                } else {
                    countdown.push_back(pane.first);
                }
            }
        }
        if (effects.openStream) {
            opens.push_back(at);
            perform(m_model.Update(StreamOpened{}), false);
        }
        if (effects.startTimeline.has_value()) {
            const bool failing = at < kFaultMs;
            requests.push_back({at, failing});
            perform(m_model.Update(TimelineRunDone{failing ? Failed(FetchFailure::kServerError)
                                                           : Read({Status(id++)})}),
                    true);
        }
    };
    for (uint32_t elapsed = 0; elapsed < 150000; elapsed += kTimerPeriodMs) {
        m_clock.Advance(kTimerPeriodMs);
        perform(m_model.Update(Tick{}), false);
    }

    // Between the tries the pane counts the seconds down with the stage's
    // notice: 29 to 1 after the first failure, 59 to 1 after the second.
    std::vector<int64_t> expectedCountdown;
    for (const int64_t from : {29, 59}) {
        for (int64_t second = from; second >= 1; --second) {
            expectedCountdown.push_back(second);
        }
    }
    EXPECT_EQ(countdown, expectedCountdown);
    // The reconnect after the policy's first wait (0.9 s), its catch-up
    // fails: 30 s; the poll then fails: 60 s; the poll after that reads,
    // the stream opens at the next tick and catches up.
    ASSERT_EQ(promises.size(), 2u);
    EXPECT_EQ(promises[0].second, 30);
    EXPECT_EQ(promises[1].second, 60);
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_TRUE(requests[0].failed);
    EXPECT_TRUE(requests[1].failed);
    EXPECT_FALSE(requests[2].failed);
    EXPECT_FALSE(requests[3].failed);
    for (size_t i = 0; i < promises.size(); ++i) {
        EXPECT_EQ(requests[i].at, promises[i].first);
        // The next request comes when the pane said, on the period's grid.
        EXPECT_GE(requests[i + 1].at, promises[i].first + promises[i].second * 1000);
        EXPECT_LT(requests[i + 1].at,
                  promises[i].first + promises[i].second * 1000 + kTimerPeriodMs);
    }
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_LT(opens[0], 1000u);
    EXPECT_GT(opens[1], requests[2].at) << "no reconnect before a poll read its answer";
    EXPECT_LE(opens[1], requests[2].at + kTimerPeriodMs);
    EXPECT_EQ(requests[3].at, opens[1]);  // the catch-up
    EXPECT_EQ(m_model.Stream().State(), StreamState::kLive);
    EXPECT_EQ(Keys(m_model).back(), u"41");
}

// A stream refused with 401 or 403 may mean the token: a timeline run asks
// at once, and the pane says nothing of "no stream" meanwhile. The run's
// 401 takes the token's path (box, token dropped, signed out, back-off);
// the stream waits for the sign-in and opens once a run with the new token
// reads. A run that reads means the server refuses only the stream: polling
// with the line.
TEST_F(PlaybackModel, AStreamRefusedWith401IsCheckedAsTheTokensRefusal) {
    for (const bool tokenRefused : {true, false}) {
        SCOPED_TRACE(tokenRefused ? "the token refused" : "the stream refused");
        m_model.Update(CredentialsSet{true});
        Start(true, FailurePolicy::kRetryWithBackOff);
        m_model.Update(Resume{});
        m_model.Update(TimelineRunDone{Read({Status(10), Status(20), Status(30)})});
        OpenStream();
        m_model.Update(TimelineRunDone{Read({})});
        m_model.Update(StreamEnded{stream::SessionEnd::kDropped, std::chrono::seconds(5), false,
                                   "closed by the server"});
        m_clock.Advance(1000);
        ASSERT_TRUE(m_model.Update(Tick{}).openStream);

        const Effects refused = m_model.Update(
            StreamEnded{stream::SessionEnd::kRefusedForGood, {}, false, "HTTP 401", 401});
        ASSERT_TRUE(refused.startTimeline.has_value());
        EXPECT_TRUE(refused.panes.empty());
        EXPECT_FALSE(refused.tokenRejected);
        if (!tokenRefused) {
            const Effects read = m_model.Update(TimelineRunDone{Read({})});
            EXPECT_EQ(read.panes, std::vector<Text>{Text(TextId::kStreamRefused)});
            EXPECT_FALSE(read.tokenRejected);
            EXPECT_EQ(m_model.Stream().State(), StreamState::kRefused);
            continue;
        }
        TimelineRunResult token = Failed(FetchFailure::kStatusLine);
        token.statusLine = "HTTP/1.1 401 Unauthorized";
        token.serverError = "The access token is invalid (HTTP 401)";
        token.tokenRejected = true;
        const Effects dropped = m_model.Update(TimelineRunDone{token});
        EXPECT_TRUE(dropped.tokenRejected);
        ASSERT_EQ(dropped.boxes.size(), 1u);
        EXPECT_EQ(dropped.boxes[0].text, Text(TextId::kTokenDropped, token.serverError));
        ASSERT_FALSE(dropped.panes.empty());
        EXPECT_EQ(dropped.panes.back().id, TextId::kSignedOut);
        for (const Text& pane : dropped.panes) {
            EXPECT_NE(pane.id, TextId::kStreamRefused);
        }
        EXPECT_EQ(m_model.Stream().State(), StreamState::kWaiting);
        m_model.Update(BoxClosed{dropped.boxes[0].token});
        EXPECT_EQ(m_model.Schedule().NextFetchTick(), m_clock.Tick() + kFirstBackOffMs);
        m_clock.Advance(10000);
        EXPECT_FALSE(m_model.Update(Tick{}).openStream);

        // Signed in again: the new token is tried at once, then the stream.
        ASSERT_TRUE(m_model.Update(CredentialsSet{true}).startTimeline.has_value());
        EXPECT_FALSE(m_model.Update(TimelineRunDone{Read({})}).openStream);
        m_clock.Advance(kTimerPeriodMs);
        EXPECT_TRUE(m_model.Update(Tick{}).openStream);
        EXPECT_TRUE(m_model.Update(StreamOpened{}).startTimeline.has_value());
    }
}

// Leaving the list (signing out, another server) stops its work and takes
// its cards from the stage; the stage says why nothing plays, ticks start
// nothing, and update now is not offered until the next list starts.
TEST_F(PlaybackModel, LeavingTheListClearsTheStageAndSaysWhy) {
    EXPECT_EQ(m_model.Update(ListLeft{}).noticeChanged, false) << "no list was left";
    EXPECT_EQ(m_model.Notice().state, StageState::kNone);
    const struct {
        LeftBecause why;
        TextId said;
    } rows[] = {{LeftBecause::kSignedOut, TextId::kStageSignedOut},
                {LeftBecause::kOtherServer, TextId::kStageNoList}};
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.said));
        PlayInRealTime(true);
        OpenStream();
        ASSERT_EQ(m_model.Records().size(), 3u);
        const Effects left = m_model.Update(ListLeft{row.why});
        EXPECT_TRUE(left.stopWork);
        EXPECT_TRUE(left.recordsChanged);
        EXPECT_TRUE(left.noticeChanged);
        EXPECT_TRUE(m_model.Records().empty());
        EXPECT_EQ(m_model.HeldChanges(), 0u);
        EXPECT_FALSE(m_model.ListPlaying());
        EXPECT_FALSE(m_model.CommandEnabled(ScheduleCommand::kUpdateNow));
        EXPECT_EQ(m_model.Notice().state, StageState::kLeft);
        EXPECT_EQ(m_model.Notice().text, Text(row.said));
        // What the left list's workers would still hand back changes nothing.
        m_clock.Advance(60000);
        EXPECT_FALSE(m_model.Update(Tick{}).startTimeline.has_value());
        m_model.Update(StreamItemArrived{Item(Kind::kUpdate, 40)});
        EXPECT_TRUE(m_model.Records().empty());
        // The next list start says it is loading.
        ListStarted started;
        started.owner = u"kalvex";
        started.list = u"Other";
        m_model.Update(std::move(started));
        EXPECT_EQ(m_model.Notice().state, StageState::kLoading);
    }
}

}  // namespace

namespace {

RunStatus Warned(int id) {
    RunStatus status = Status(id);
    status.content.warning = u"[注意] spoilers";
    status.content.body = u"the butler did it";
    status.content.bodyLinks = {{4, 10, LinkKind::kAddress, u"https://a.example/butler"}};
    status.text = FaceOf(status.content).text;
    return status;
}

// Follow mode on a list of one warned card and the cards after it, with
// RevealWarnings as given; ticks until `ms` have passed.
struct WarnedStage {
    explicit WarnedStage(RevealWarnings reveal) {
        ListStarted started;
        started.owner = u"kalvex";
        started.list = u"Strings";
        started.revealWarnings = reveal;
        model.Update(std::move(started));
        model.Update(StageResized{300});
        std::vector<RunStatus> statuses;
        statuses.push_back(Warned(1));
        for (int id = 2; id < 10; ++id) {
            statuses.push_back(Status(id));
        }
        model.Update(RecordsGiven{std::move(statuses), false});
    }
    void Play(uint32_t ms) {
        for (uint32_t passed = 0; passed < ms; passed += kTimerPeriodMs) {
            clock.Advance(kTimerPeriodMs);
            model.Update(Tick{});
        }
    }
    const StageRecord& First() const { return *model.Records().front(); }

    ManualClock clock{1000, 1760000000};
    Playback model{clock, true, [] { return 0.5; }};
};

}  // namespace

// Follow mode dwells on a warning for its reading time, then shows the body
// (a new card key, the body's links behind the warning) and dwells again
// before it steps; "never" steps past the warning, "always" links the
// record shown.
TEST(PlaybackWarnings, FollowModeRevealsAfterTheWarningsReadingTimeAsTheSettingSays) {
    {
        WarnedStage stage(RevealWarnings::kFollow);
        const uint64_t key = stage.First().m_cardKey;
        EXPECT_EQ(stage.First().m_text, u"[注意] spoilers");
        EXPECT_TRUE(stage.First().m_links.textLinks.empty());
        stage.Play(kFollowMinDwellMs - 100);
        EXPECT_FALSE(stage.First().m_content.revealed);
        stage.Play(200);
        EXPECT_TRUE(stage.First().m_content.revealed);
        EXPECT_NE(stage.First().m_cardKey, key);
        EXPECT_EQ(stage.First().m_text, u"[注意] spoilers\nthe butler did it");
        ASSERT_EQ(stage.First().m_links.textLinks.size(), 1U);
        EXPECT_EQ(stage.First().m_links.textLinks[0].start, 4 + 14);  // the warning and its line break
        EXPECT_EQ(stage.First().m_layout.m_lineCount, LayoutCard(stage.First().m_text).m_lineCount);
        EXPECT_EQ(stage.model.Motion().Scroll().topIndex, 0) << "the revealed text dwells again";
        stage.Play(kFollowMaxDwellMs);
        EXPECT_GT(stage.model.Motion().Scroll().topIndex, 0);
    }
    {
        // A body the user hid again stays hidden: follow mode steps on.
        WarnedStage stage(RevealWarnings::kFollow);
        stage.model.Update(BodyToggled{u"1"});
        stage.model.Update(BodyToggled{u"1"});
        stage.Play(kFollowMaxDwellMs + 1000);
        EXPECT_FALSE(stage.First().m_content.revealed);
        EXPECT_GT(stage.model.Motion().Scroll().topIndex, 0);
    }
    {
        WarnedStage stage(RevealWarnings::kNever);
        stage.Play(kFollowMaxDwellMs);
        EXPECT_FALSE(stage.First().m_content.revealed);
        EXPECT_GT(stage.model.Motion().Scroll().topIndex, 0);
    }
    {
        WarnedStage stage(RevealWarnings::kAlways);
        EXPECT_TRUE(stage.First().m_content.revealed);
        EXPECT_EQ(stage.First().m_text, u"[注意] spoilers\nthe butler did it");
    }
}

// The user's toggle shows and hides the body by the status's key; an edit
// keeps a shown body shown; a record without a warning is left alone.
TEST_F(PlaybackModel, TheToggleShowsAndHidesTheBodyAndAnEditKeepsItShown) {
    PlayInRealTime(true);
    OpenStream();
    m_model.Update(TimelineRunDone{Read({})});
    ASSERT_EQ(m_model.Stream().State(), StreamState::kLive);
    service::StreamItem update;
    update.kind = Kind::kUpdate;
    update.status = Warned(40);
    m_model.Update(StreamItemArrived{std::move(update)});
    const auto warned = [this]() -> const StageRecord& { return *m_model.Records().back(); };
    ASSERT_EQ(warned().m_id, u"40");
    const uint64_t hidden = warned().m_cardKey;
    EXPECT_TRUE(m_model.Update(BodyToggled{u"40"}).recordsChanged);
    EXPECT_TRUE(warned().m_content.revealed);
    EXPECT_NE(warned().m_cardKey, hidden);

    service::StreamItem edit;
    edit.kind = Kind::kEdit;
    edit.status = Warned(40);
    edit.status.content.body = u"the gardener did it";
    m_model.Update(StreamItemArrived{std::move(edit)});
    EXPECT_EQ(warned().m_text, u"[注意] spoilers\nthe gardener did it");

    m_model.Update(BodyToggled{u"40"});
    EXPECT_EQ(warned().m_text, u"[注意] spoilers");
    const uint64_t plain = m_model.Records()[0]->m_cardKey;
    EXPECT_FALSE(m_model.Update(BodyToggled{u"10"}).recordsChanged);
    EXPECT_FALSE(m_model.Update(BodyToggled{u"404"}).recordsChanged);
    EXPECT_EQ(m_model.Records()[0]->m_cardKey, plain);
}
