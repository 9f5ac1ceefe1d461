// Follow mode's pacing: how long each top card stays, when the stage steps
// and when it holds still.
#include "core/stage/follow_pacer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(FollowDwell, ReadingTimeIsClampedBetweenTwoAndTwelveSeconds) {
    struct Case {
        size_t units;
        uint32_t ms;
    } cases[] = {{0, 2000},     {3, 2000},     {13, 2000},   {14, 2131}, {40, 6090},
                 {78, 11875},   {79, 12000},   {500, 12000}, {SIZE_MAX, 12000}};
    for (const Case& c : cases) {
        EXPECT_EQ(FollowDwellMs(c.units), c.ms) << c.units << " units";
    }
}

// A stage of `count` records, 600 px high (six whole rows), at rest.
FollowStage Stage(size_t count, int32_t top, size_t topUnits) {
    FollowStage stage;
    stage.atRest = true;
    stage.topIndex = top;
    stage.statusCount = count;
    stage.topTextUnits = topUnits;
    stage.wholeRowsInFirstColumn = 6;
    return stage;
}

// Ticks every 20 ms from `from` while the pacer holds; the tick at which it
// steps, or 0 when it did not step before `until`.
uint32_t FirstStepTick(FollowPacer& pacer, const FollowStage& stage, uint32_t from,
                       uint32_t until) {
    for (uint32_t now = from; now != until; now += 20) {
        if (pacer.Tick(now, stage) == FollowStep::kStep) {
            return now;
        }
    }
    return 0;
}

TEST(FollowPacer, TopCardStepsAfterItsReadingTimeAndNotBefore) {
    struct Case {
        size_t units;
        uint32_t dwellMs;
    } cases[] = {{40, 6090}, {3, 2000}, {500, 12000}};
    for (const Case& c : cases) {
        FollowPacer pacer;
        pacer.SetEnabled(true);
        const uint32_t start = 100000;
        // The first tick at rest starts the dwell; ticks come every 20 ms, so
        // the step comes at the first tick at or after start + dwell.
        const uint32_t step = FirstStepTick(pacer, Stage(20, 0, c.units), start, start + 20000);
        EXPECT_GE(step, start + c.dwellMs) << c.units;
        EXPECT_LT(step, start + c.dwellMs + 20) << c.units;
    }
}

TEST(FollowPacer, DwellCountsAcrossTheTickWrap) {
    FollowPacer pacer;
    pacer.SetEnabled(true);
    const uint32_t start = UINT32_MAX - 999;
    EXPECT_FALSE(pacer.Tick(start, Stage(20, 0, 40)) == FollowStep::kStep);
    EXPECT_FALSE(pacer.Tick(start + 6089, Stage(20, 0, 40)) == FollowStep::kStep);
    EXPECT_TRUE(pacer.Tick(start + 6090, Stage(20, 0, 40)) == FollowStep::kStep);
}

TEST(FollowPacer, HoldsWhileTheNewestCardIsWhollyVisible) {
    // 600 px hold six cards: with the top at 4 of 10 records, cards 4..9 are
    // all visible; at 3 the newest is the seventh row and still hidden.
    EXPECT_TRUE(NewestWhollyVisible(Stage(10, 4, 10)));
    EXPECT_FALSE(NewestWhollyVisible(Stage(10, 3, 10)));
    EXPECT_TRUE(NewestWhollyVisible(Stage(0, 0, 0)));

    FollowPacer pacer;
    pacer.SetEnabled(true);
    EXPECT_EQ(FirstStepTick(pacer, Stage(10, 4, 10), 0, 60000), 0u);
}

TEST(FollowPacer, RecordsArrivingDuringTheDwellAreSteppedToInOrder) {
    FollowPacer pacer;
    pacer.SetEnabled(true);
    // Six records fill the column: nothing to step to.
    EXPECT_EQ(FirstStepTick(pacer, Stage(6, 0, 40), 0, 3000), 0u);
    // A seventh arrives during the dwell: the step comes when the top card's
    // reading time (counted from when it came to rest) is over.
    EXPECT_EQ(FirstStepTick(pacer, Stage(7, 0, 40), 3000, 20000), 6100u);
    // The slide runs; at rest the new top card dwells in its turn, and the
    // newest is then wholly visible.
    FollowStage sliding = Stage(7, 1, 40);
    sliding.atRest = false;
    EXPECT_FALSE(pacer.Tick(6120, sliding) == FollowStep::kStep);
    EXPECT_EQ(FirstStepTick(pacer, Stage(7, 1, 40), 6400, 30000), 0u);
    // Two more arrive: they are stepped to one after the other.
    EXPECT_EQ(FirstStepTick(pacer, Stage(9, 1, 40), 30000, 60000), 30000u)
        << "the dwell of card 1 had already passed";
    EXPECT_EQ(FirstStepTick(pacer, Stage(9, 2, 3), 30100, 60000), 32100u);
    EXPECT_EQ(FirstStepTick(pacer, Stage(9, 3, 3), 32200, 60000), 0u);
}

TEST(FollowPacer, AUserStepRestartsTheDwell) {
    FollowPacer pacer;
    pacer.SetEnabled(true);
    EXPECT_FALSE(pacer.Tick(0, Stage(20, 0, 40)) == FollowStep::kStep);
    EXPECT_FALSE(pacer.Tick(5000, Stage(20, 0, 40)) == FollowStep::kStep);
    pacer.Restart();  // e.g. the user pressed Up at the first card
    EXPECT_EQ(FirstStepTick(pacer, Stage(20, 0, 40), 5020, 20000), 5020u + 6100u);
}

TEST(FollowPacer, ACardThatComesBackAfterAReloadGetsItsWholeReadingTime) {
    FollowPacer pacer;
    pacer.SetEnabled(true);
    EXPECT_FALSE(pacer.Tick(0, Stage(20, 5, 40)) == FollowStep::kStep);
    // The reload command drops cards 5 on; the top index stays at 5.
    EXPECT_EQ(FirstStepTick(pacer, Stage(5, 5, 0), 20, 10000), 0u);
    // They come back: card 5 dwells from now, not from before the reload.
    EXPECT_EQ(FirstStepTick(pacer, Stage(20, 5, 40), 10000, 30000), 10000u + 6100u);
}

TEST(FollowPacer, OffNeverSteps) {
    FollowPacer pacer;
    EXPECT_EQ(FirstStepTick(pacer, Stage(20, 0, 3), 0, 60000), 0u);
    pacer.SetEnabled(true);
    EXPECT_NE(FirstStepTick(pacer, Stage(20, 0, 3), 0, 60000), 0u);
    pacer.SetEnabled(false);
    EXPECT_EQ(FirstStepTick(pacer, Stage(20, 0, 3), 60000, 120000), 0u);
}

}  // namespace
