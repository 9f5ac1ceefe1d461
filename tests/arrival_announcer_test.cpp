// The announcement of new statuses: when arrivals are wanted (Real-Time
// mode, at the newest card or in follow mode), the first at once, then at
// most one every two seconds with the count of what came in between,
// across the wrap of the tick count.
#include "core/stage/arrival_announcer.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// One row of the table below. Indexes start at 0 with the oldest card, so with 10 cards the newest
// is at topIndex 9.
struct WantedCase {
    const char* what;
    bool realTime;
    bool follow;
    int32_t topIndex;
    size_t countBefore;
    int32_t wholeCards;
    bool expected;
};

// With 10 cards and 5 whole ones on the stage, a top index of 5 shows cards 5 to 9 and includes
// the newest, while 4 shows 4 to 8 and misses it. A stage with no whole card still counts its top
// card, so 9 is wanted and 8 is not.
TEST(ArrivalsWanted, OnlyInRealTimeAtTheNewestCardOrInFollowMode) {
    const WantedCase cases[] = {
        {"Stored mode", false, false, 9, 10, 5, false},
        {"Stored mode in follow mode", false, true, 9, 10, 5, false},
        {"the newest card at the top", true, false, 9, 10, 5, true},
        {"the newest card the last whole card", true, false, 5, 10, 5, true},
        {"the newest card one below the whole cards", true, false, 4, 10, 5, false},
        {"far back in the list", true, false, 0, 100, 5, false},
        {"far back in follow mode", true, true, 0, 100, 5, true},
        {"an empty stage", true, false, 0, 0, 5, true},
        {"a stage lower than a card", true, false, 9, 10, 0, true},
        {"a stage lower than a card, one back", true, false, 8, 10, 0, false},
    };
    for (const WantedCase& c : cases) {
        EXPECT_EQ(ArrivalsWanted(c.realTime, c.follow, c.topIndex, c.countBefore, c.wholeCards),
                  c.expected)
            << c.what;
    }
}

TEST(ArrivalAnnouncer, AnnouncesAtOnceThenCountsWhatArrivesWithinTheGap) {
    ArrivalAnnouncer announcer;
    EXPECT_EQ(announcer.OnArrived(1, true, 1000), std::optional<size_t>(1));
    EXPECT_EQ(announcer.WaitMs(1000), std::nullopt) << "nothing waits";

    // The announcement at 1000 holds back the next until 3000; these two arrivals add up to 3.
    EXPECT_EQ(announcer.OnArrived(2, true, 1500), std::nullopt);
    EXPECT_EQ(announcer.OnArrived(1, true, 2999), std::nullopt);
    EXPECT_EQ(announcer.Waiting(), 3u);
    EXPECT_EQ(announcer.WaitMs(2999), std::optional<uint32_t>(1));
    EXPECT_EQ(announcer.OnTick(2999), std::nullopt);
    // The end of the gap is inclusive: 1000 + 2000 is already due.
    EXPECT_EQ(announcer.OnTick(3000), std::optional<size_t>(3)) << "one announcement of three";
    EXPECT_EQ(announcer.OnTick(6000), std::nullopt) << "announced once";

    // Long after the last one, an arrival is announced at once again.
    EXPECT_EQ(announcer.OnArrived(4, true, 9000), std::optional<size_t>(4));
}

// Neither an unwanted arrival nor an empty one starts a gap, so the arrival at 200 is announced at
// once although both came just before it.
TEST(ArrivalAnnouncer, ArrivalsNotWantedAreNeitherAnnouncedNorCounted) {
    ArrivalAnnouncer announcer;
    EXPECT_EQ(announcer.OnArrived(5, false, 100), std::nullopt);
    EXPECT_EQ(announcer.Waiting(), 0u);
    EXPECT_EQ(announcer.OnArrived(0, true, 100), std::nullopt) << "nothing arrived";
    EXPECT_EQ(announcer.OnArrived(1, true, 200), std::optional<size_t>(1));
    EXPECT_EQ(announcer.OnArrived(2, true, 300), std::nullopt);
    // The 7 are dropped and the 2 already waiting stay, due at 200 + 2000.
    EXPECT_EQ(announcer.OnArrived(7, false, 400), std::nullopt);
    EXPECT_EQ(announcer.OnTick(2200), std::optional<size_t>(2)) << "only the wanted ones";

    // A new list drops what waited.
    EXPECT_EQ(announcer.OnArrived(3, true, 2300), std::nullopt);
    // The announcement at 2200 holds the 3 back until 4200. The tick at 5000 is past that, so only
    // the clearing can explain its silence.
    announcer.Clear();
    EXPECT_EQ(announcer.OnTick(5000), std::nullopt);
}

TEST(ArrivalAnnouncer, TheGapCountsAcrossTheTickWrap) {
    ArrivalAnnouncer announcer;
    // This is 501 ticks before the count returns to 0, so tick 100 comes 501 + 100 = 601 ms later
    // and 1399 ms remain.
    const uint32_t nearWrap = 0xFFFFFFFFu - 500;
    EXPECT_EQ(announcer.OnArrived(1, true, nearWrap), std::optional<size_t>(1));
    EXPECT_EQ(announcer.OnArrived(1, true, 100), std::nullopt) << "601 ms later";
    EXPECT_EQ(announcer.WaitMs(100), std::optional<uint32_t>(kAnnouncementGapMs - 601));
    // The unsigned sum wraps to 1499, exactly one gap after the first announcement, although the
    // number is smaller than nearWrap.
    EXPECT_EQ(announcer.OnTick(nearWrap + kAnnouncementGapMs), std::optional<size_t>(1));
}

}  // namespace
