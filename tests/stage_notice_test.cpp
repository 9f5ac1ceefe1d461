// What the playback model tells the stage besides its cards, driven by
// events alone: the first page loading, an empty list, a failed request
// with its next try counting down on the ticks (the pane's words; a retry
// comes at 30 s, then 60 s), the pause of a service that waits for the
// user, and the server gone during Real-Time mode.
#include "core/lists/read_list_members.h"
#include "core/playback/playback.h"
#include "core/text/utf8.h"
#include "support/manual_clock.h"
#include "support/run_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace playback;

TimelineRunResult Unavailable() {
    TimelineRunResult result;
    result.failure = FetchFailure::kStatusLine;
    result.statusLine = "HTTP/1.1 503 Service Unavailable";
    return result;
}

class StageNoticeTest : public ::testing::Test {
  protected:
    ManualClock m_clock{0xFFFFFFFFu - 5000, 1760000000};  // the tick count wraps on the way
    Playback m_model{m_clock, false, [] { return 0.5; }};

    Effects Start(FailurePolicy policy, bool streams = false) {
        ListStarted started;
        started.owner = u"kalvex";
        started.list = u"Strings";
        started.streams = streams;
        started.failurePolicy = policy;
        return m_model.Update(std::move(started));
    }
};

TEST_F(StageNoticeTest, LoadingUntilThePageComesAndEmptyWhenItBringsNothing) {
    EXPECT_EQ(m_model.Notice().state, StageState::kNone) << "no list";
    const Effects started = Start(FailurePolicy::kRetryWithBackOff);
    EXPECT_TRUE(started.noticeChanged);
    EXPECT_EQ(m_model.Notice().state, StageState::kLoading);
    EXPECT_EQ(m_model.Notice().text, Text(TextId::kStageLoading));
    ASSERT_TRUE(m_model.Update(Tick{}).startTimeline.has_value());
    EXPECT_FALSE(m_model.Update(Tick{}).noticeChanged);

    const Effects empty = m_model.Update(TimelineRunDone{Read({})});
    EXPECT_TRUE(empty.noticeChanged);
    EXPECT_EQ(m_model.Notice().state, StageState::kEmpty);
    EXPECT_EQ(m_model.Notice().text, Text(TextId::kStageEmpty));

    // A status later: the stage has a card and says nothing more.
    ASSERT_TRUE(m_model.Update(UpdateNow{}).startTimeline.has_value());
    EXPECT_TRUE(m_model.Update(TimelineRunDone{Read({Status(1)})}).noticeChanged);
    EXPECT_EQ(m_model.Notice().state, StageState::kNone);

    // The work stopped (the window closes): nothing.
    Start(FailurePolicy::kRetryWithBackOff);
    m_model.Update(WorkStopped{});
    EXPECT_EQ(m_model.Notice().state, StageState::kNone);
}

// The first page's 503 on a service that retries: the stage names it with
// the pane's words, counts the 30 s down on the ticks, the retry comes,
// fails again (60 s), and the page after it ends the notice.
TEST_F(StageNoticeTest, AFailedFirstPageCountsDownToItsRetries) {
    Start(FailurePolicy::kRetryWithBackOff);
    ASSERT_TRUE(m_model.Update(Tick{}).startTimeline.has_value());
    const Effects failed = m_model.Update(TimelineRunDone{Unavailable()});
    const Text words(TextId::kRetryServer, "HTTP/1.1 503 Service Unavailable", 30);
    EXPECT_EQ(failed.panes.back(), words);
    EXPECT_EQ(m_model.Notice().state, StageState::kFailing);
    EXPECT_EQ(m_model.Notice().text, words) << "the pane's words";
    // The timer wakes when the seconds change, not only at the try.
    ASSERT_TRUE(failed.wakeInMs.has_value());

    m_clock.Advance(400);
    Effects tick = m_model.Update(Tick{});
    EXPECT_FALSE(tick.noticeChanged) << "still 30 s (29.6 rounded up)";
    ASSERT_TRUE(tick.wakeInMs.has_value());
    EXPECT_EQ(*tick.wakeInMs, 600u) << "until 29 s";
    m_clock.Advance(600);
    tick = m_model.Update(Tick{});
    EXPECT_TRUE(tick.noticeChanged);
    EXPECT_EQ(m_model.Notice().text.first, 29);
    EXPECT_EQ(*tick.wakeInMs, 1000u);
    m_clock.Advance(28000);
    m_model.Update(Tick{});
    EXPECT_EQ(m_model.Notice().text.first, 1);
    EXPECT_FALSE(m_model.Update(Tick{}).startTimeline.has_value());

    m_clock.Advance(1000);
    ASSERT_TRUE(m_model.Update(Tick{}).startTimeline.has_value()) << "the retry at 30 s";
    EXPECT_EQ(m_model.Notice().text.first, 1) << "while it is out";
    m_model.Update(TimelineRunDone{Unavailable()});
    EXPECT_EQ(m_model.Notice().text, Text(TextId::kRetryServer, words.text, 60));
    m_clock.Advance(59000);
    EXPECT_FALSE(m_model.Update(Tick{}).startTimeline.has_value());
    EXPECT_EQ(m_model.Notice().text.first, 1);
    m_clock.Advance(1000);
    ASSERT_TRUE(m_model.Update(Tick{}).startTimeline.has_value()) << "the retry at 60 s";

    const Effects filled = m_model.Update(TimelineRunDone{Read({Status(1), Status(2)})});
    EXPECT_TRUE(filled.noticeChanged);
    EXPECT_EQ(m_model.Notice().state, StageState::kNone);
    EXPECT_EQ(m_model.Records().size(), 2u);
}

// Version 1 pauses until the user acts, and the stage says how to go on
// as the pane does; the time passing changes nothing.
TEST_F(StageNoticeTest, OnAServiceThatPausesTheStageSaysHowToGoOn) {
    Start(FailurePolicy::kPauseUntilUserActs);
    ASSERT_TRUE(m_model.Update(Tick{}).startTimeline.has_value());
    TimelineRunResult error;
    error.failure = FetchFailure::kServerError;
    const Effects failed = m_model.Update(TimelineRunDone{error});
    EXPECT_EQ(failed.panes.back(), Text(TextId::kPausedAfterFailure, "Server error"));
    EXPECT_EQ(m_model.Notice().state, StageState::kFailing);
    EXPECT_EQ(m_model.Notice().text, Text(TextId::kPausedAfterFailure, "Server error"));
    m_clock.Advance(600000);
    const Effects later = m_model.Update(Tick{});
    EXPECT_FALSE(later.noticeChanged);
    EXPECT_FALSE(later.wakeInMs.has_value()) << "nothing counts down: the timer rests";

    ASSERT_TRUE(m_model.Update(UpdateNow{}).startTimeline.has_value());
    m_model.Update(TimelineRunDone{Read({Status(1)})});
    EXPECT_EQ(m_model.Notice().state, StageState::kNone);
}

TEST_F(StageNoticeTest, AMembersReadThatFailsCountsDownToItsRetry) {
    const Effects failed = m_model.Update(
        MembersRead{kConnectFailed, {}, {}, false, FailurePolicy::kRetryWithBackOff});
    EXPECT_EQ(m_model.Notice().state, StageState::kFailing);
    EXPECT_EQ(m_model.Notice().text, Text(TextId::kRetryConnect, {}, 30));
    EXPECT_EQ(failed.panes.back(), m_model.Notice().text);
    m_clock.Advance(10000);
    m_model.Update(Tick{});
    EXPECT_EQ(m_model.Notice().text.first, 20);
    m_clock.Advance(20000);
    EXPECT_TRUE(m_model.Update(Tick{}).readMembersAgain);
    m_model.Update(MembersRead{kListLoaded, {}, {}, false, FailurePolicy::kRetryWithBackOff});
    Start(FailurePolicy::kRetryWithBackOff);
    EXPECT_EQ(m_model.Notice().state, StageState::kLoading);
}

// Real-Time mode on a streaming service: a drop of the open stream is not
// yet the server gone; a reconnect that cannot connect is, until the
// stream opens again.
TEST_F(StageNoticeTest, TheServerGoneInRealTimeModeIsSaidUntilTheStreamOpens) {
    Start(FailurePolicy::kRetryWithBackOff, true);
    ASSERT_TRUE(m_model.Update(Tick{}).startTimeline.has_value());
    m_model.Update(TimelineRunDone{Read({Status(1)})});
    ASSERT_TRUE(m_model.Update(UpdateNow{}).startTimeline.has_value());
    m_model.Update(TimelineRunDone{Read({})});
    ASSERT_TRUE(m_model.Update(Resume{}).openStream);
    m_model.Update(StreamOpened{});
    m_model.Update(TimelineRunDone{Read({})});
    ASSERT_EQ(m_model.Stream().State(), StreamState::kLive);

    m_model.Update(StreamEnded{stream::SessionEnd::kDropped, std::chrono::seconds(30), false, {}});
    EXPECT_EQ(m_model.Notice().state, StageState::kNone);
    const Effects gone = m_model.Update(
        StreamEnded{stream::SessionEnd::kDropped, std::chrono::milliseconds(0), true, "refused"});
    EXPECT_TRUE(gone.noticeChanged);
    EXPECT_EQ(m_model.Notice().state, StageState::kServerGone);
    EXPECT_EQ(m_model.Notice().text, Text(TextId::kServerGone));

    m_model.Update(StreamOpened{});
    EXPECT_EQ(m_model.Notice().state, StageState::kNone);
    // Gone again, and the user stops Real-Time mode: no stream is wanted.
    m_model.Update(StreamEnded{stream::SessionEnd::kDropped, std::chrono::milliseconds(0), true, {}});
    EXPECT_EQ(m_model.Notice().state, StageState::kServerGone);
    m_model.Update(Stop{});
    EXPECT_EQ(m_model.Notice().state, StageState::kNone);
}

}  // namespace
