// The count of new statuses below the stage's view as a table of events:
// newer records linked with follow mode off are counted while below the
// whole cards of the first column; a scroll, a larger stage or a removal
// lowers it; follow mode and a list start clear it; the jump to the newest
// brings it to none. Then the same through the playback model's events.
#include "core/playback/playback.h"
#include "core/stage/new_status_count.h"
#include "core/stage/scroll.h"
#include "core/text/utf8.h"
#include "support/manual_clock.h"
#include "support/run_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NewStatusCount, FollowsTheStageAsATable) {
    NewStatusCount count;
    enum class Step { kLinked, kLinkedAt, kRemoved, kView, kFollow, kListStart };
    const struct {
        const char* what;
        Step step;
        size_t amount;  // records linked, or the index linked at or removed
        bool follow;
        StageView after;
        size_t expected;
    } rows[] = {
        // Ten records, the top at 0, five whole cards: five below the view.
        {"three linked below the view", Step::kLinked, 3, false, {13, 0, 5}, 3},
        {"two more", Step::kLinked, 2, false, {15, 0, 5}, 5},
        {"a scroll that shows none of them", Step::kView, 0, false, {15, 3, 5}, 5},
        {"a scroll that shows two", Step::kView, 0, false, {15, 7, 5}, 3},
        {"an older card removed", Step::kRemoved, 2, false, {14, 6, 5}, 3},
        {"a counted card removed", Step::kRemoved, 13, false, {13, 6, 5}, 2},
        {"a taller stage shows one more", Step::kView, 0, false, {13, 6, 6}, 1},
        {"linked with follow mode on", Step::kLinked, 4, true, {17, 6, 6}, 1},
        {"linked into view (the stage at its end)", Step::kLinked, 1, false, {18, 17, 6}, 0},
        {"linked below again", Step::kLinked, 2, false, {20, 12, 6}, 2},
        {"the jump to the newest", Step::kView, 0, false,
         {20, JumpToNewest({12, 0}, 20).topIndex, 6}, 0},
        {"linked below once more", Step::kLinked, 3, false, {23, 10, 6}, 3},
        {"follow mode off changes nothing", Step::kFollow, 0, false, {23, 10, 6}, 3},
        {"follow mode on clears it", Step::kFollow, 0, true, {23, 10, 6}, 0},
        {"counted again after follow mode", Step::kLinked, 2, false, {25, 10, 6}, 2},
        {"a list start clears it", Step::kListStart, 0, false, {0, 0, 6}, 0},
        {"a one-card stage counts what is below its one card", Step::kLinked, 3, false,
         {3, 0, 1}, 2},
        // One streamed status at its place in the key order.
        {"streamed at the tail", Step::kLinkedAt, 3, false, {4, 0, 1}, 3},
        {"streamed among the counted ones", Step::kLinkedAt, 2, false, {5, 0, 1}, 4},
        {"streamed among the seen ones (federated late)", Step::kLinkedAt, 0, false, {6, 1, 1}, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        switch (row.step) {
            case Step::kLinked:
                count.OnLinkedNewer(row.amount, row.follow, row.after);
                break;
            case Step::kLinkedAt:
                count.OnLinkedAt(row.amount, row.follow, row.after);
                break;
            case Step::kRemoved:
                count.OnRemoved(row.amount, row.after);
                break;
            case Step::kView:
                count.OnView(row.after);
                break;
            case Step::kFollow:
                count.OnFollow(row.follow);
                break;
            case Step::kListStart:
                count.OnListStart();
                break;
        }
        EXPECT_EQ(count.Count(), row.expected);
    }
}

TEST(NewStatusCount, RecordsBelowTheView) {
    EXPECT_EQ(RecordsBelowView({0, 0, 5}), 0u);
    EXPECT_EQ(RecordsBelowView({5, 0, 5}), 0u);
    EXPECT_EQ(RecordsBelowView({6, 0, 5}), 1u);
    EXPECT_EQ(RecordsBelowView({6, 5, 5}), 0u);
    EXPECT_EQ(RecordsBelowView({6, 0, 0}), 5u) << "at least one card shows";
}

// The band's click: a slide that ends with the newest card the last whole
// card of the first column, never longer than a page's.
TEST(NewStatusCount, TheBandsClickSlidesToTheNewest) {
    const struct {
        ScrollState from;
        size_t count;
        int32_t wholeCards;
        ScrollState to;
    } rows[] = {
        {{0, 0}, 8, 5, {3, 300}},     // three cards to go: a slide of three
        {{0, 0}, 50, 5, {45, 500}},   // far: a page's slide
        {{2, 100}, 8, 5, {3, 200}},   // adds to a slide under way
        {{4, 0}, 8, 5, {4, 0}},       // the newest is in view: nothing
        {{0, 0}, 0, 5, {0, 0}},       // an empty stage
        {{0, 0}, 3, 1, {2, 100}},     // a one-card stage
    };
    for (const auto& row : rows) {
        const ScrollState to = SlideToNewest(row.from, row.count, row.wholeCards);
        EXPECT_EQ(to.topIndex, row.to.topIndex) << row.count;
        EXPECT_EQ(to.scrollOffset, row.to.scrollOffset) << row.count;
        EXPECT_EQ(RecordsBelowView({row.count, to.topIndex, row.wholeCards}), 0u);
    }
}

using namespace playback;

// The model counts the records runs and the stream link at the tail in
// Real-Time mode, not the initial load's, and tells the count in its notice.
TEST(NewStatusCount, TheModelCountsWhatRunsAndTheStreamLinkBelowTheView) {
    ManualClock clock{1000, 1760000000};
    Playback model{clock, false, [] { return 0.5; }};
    ListStarted started;
    started.owner = u"kalvex";
    started.list = u"Strings";
    started.streams = true;
    model.Update(std::move(started));
    model.Update(StageResized{300});  // three whole cards
    ASSERT_TRUE(model.Update(Tick{}).startTimeline.has_value());
    model.Update(TimelineRunDone{Read({Status(1), Status(2), Status(3), Status(4)})});
    EXPECT_EQ(model.Notice().newStatuses, 0u) << "the initial load is no news";
    // An empty page ends the load (Stored mode); resume plays in Real-Time mode.
    ASSERT_TRUE(model.Update(UpdateNow{}).startTimeline.has_value());
    model.Update(TimelineRunDone{Read({})});
    model.Update(Resume{});
    ASSERT_EQ(model.Schedule().Mode(), UpdateMode::kRealTime);

    ASSERT_TRUE(model.Update(UpdateNow{}).startTimeline.has_value());
    const Effects polled = model.Update(TimelineRunDone{Read({Status(5), Status(6)})});
    EXPECT_TRUE(polled.noticeChanged);
    EXPECT_EQ(model.Notice().newStatuses, 2u) << "5 and 6 lie below cards 1 to 3, with 4";
    EXPECT_EQ(model.Notice().state, StageState::kNone);

    // The stream links one more; a removal of a counted one takes it off.
    model.Update(StreamOpened{});
    model.Update(TimelineRunDone{Read({})});
    ASSERT_EQ(model.Stream().State(), StreamState::kLive);
    service::StreamItem item;
    item.status = Status(7);
    model.Update(StreamItemArrived{item});
    EXPECT_EQ(model.Notice().newStatuses, 3u);
    item.kind = service::StreamItem::Kind::kRemove;
    item.status = Status(6);
    EXPECT_TRUE(model.Update(StreamItemArrived{item}).noticeChanged);
    EXPECT_EQ(model.Notice().newStatuses, 2u);

    // A step down shows 4, which was not new; the next one shows 5; End
    // shows them all.
    model.Update(Scrolled{StepTowardNewer(model.Motion().Scroll(), model.Records().size())});
    EXPECT_EQ(model.Notice().newStatuses, 2u);
    model.Update(Scrolled{StepTowardNewer(model.Motion().Scroll(), model.Records().size())});
    EXPECT_EQ(model.Notice().newStatuses, 1u);
    const Effects end =
        model.Update(Scrolled{JumpToNewest(model.Motion().Scroll(), model.Records().size())});
    EXPECT_TRUE(end.noticeChanged);
    EXPECT_EQ(model.Notice().newStatuses, 0u);

    // With follow mode on nothing is counted.
    model.Update(Scrolled{JumpToOldest(model.Motion().Scroll())});
    model.Update(Follow{true});
    model.Update(StreamItemArrived{[] {
        service::StreamItem more;
        more.status = Status(8);
        return more;
    }()});
    EXPECT_EQ(model.Notice().newStatuses, 0u);
}

}  // namespace
