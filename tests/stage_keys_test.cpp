// The stage's keys as scroll arithmetic: a page of whole cards each way,
// Home and End, and the cards the first column shows (the accessible list's
// items).
#include "core/stage/scroll.h"

#include <gtest/gtest.h>

namespace {

TEST(StageKeys, WholeCardsAndTheCardsShown) {
    EXPECT_EQ(WholeCardsInView(640), 6);
    EXPECT_EQ(WholeCardsInView(600), 6);
    EXPECT_EQ(WholeCardsInView(150), 1);
    EXPECT_EQ(WholeCardsInView(0), 1) << "a page always moves";

    // A card cut by the bottom is shown; the list's end stops the range.
    EXPECT_EQ(CardsInFirstColumn(3, 20, 640).first, 3);
    EXPECT_EQ(CardsInFirstColumn(3, 20, 640).last, 9);
    EXPECT_EQ(CardsInFirstColumn(3, 20, 600).last, 8);
    EXPECT_EQ(CardsInFirstColumn(17, 20, 640).last, 19);
    EXPECT_EQ(CardsInFirstColumn(0, 0, 640).Count(), 0) << "empty stage";
    EXPECT_EQ(CardsInFirstColumn(5, 5, 640).Count(), 0) << "top past the end";
    EXPECT_EQ(CardsInFirstColumn(0, 5, 0).Count(), 0) << "no height";
}

struct PageCase {
    const char* what;
    ScrollState from;
    size_t count;
    ScrollState newer;
    ScrollState older;
};

TEST(StageKeys, APageMovesWholeCardsAndStopsAtTheEnds) {
    const PageCase cases[] = {
        {"middle", {10, 0}, 30, {16, 600}, {4, -600}},
        {"near the newest", {27, 0}, 30, {29, 200}, {21, -600}},
        {"near the oldest", {2, 0}, 30, {8, 600}, {0, -200}},
        {"at the newest", {29, 0}, 30, {29, 0}, {23, -600}},
        {"at the oldest", {0, 0}, 30, {6, 600}, {0, 0}},
        {"during a slide", {10, 150}, 30, {16, 750}, {4, -450}},
        {"empty stage", {0, 0}, 0, {0, 0}, {0, 0}},
    };
    for (const PageCase& c : cases) {
        EXPECT_EQ(PageTowardNewer(c.from, c.count, 6), c.newer) << c.what;
        EXPECT_EQ(PageTowardOlder(c.from, 6), c.older) << c.what;
    }
}

TEST(StageKeys, HomeAndEndGoToTheOldestAndNewestCardAtOnce) {
    EXPECT_EQ(JumpToOldest({12, 300}), (ScrollState{0, 0}));
    EXPECT_EQ(JumpToNewest({12, 300}, 500), (ScrollState{499, 0}));
    EXPECT_EQ(JumpToNewest({0, 0}, 0), (ScrollState{0, 0})) << "empty stage";
    EXPECT_EQ(JumpToNewest({0, 0}, 1), (ScrollState{0, 0}));
}

}  // namespace
