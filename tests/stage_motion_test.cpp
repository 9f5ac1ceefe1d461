// The stage's motion when a record leaves or joins the stage under it: the
// top card stays the top card where it can, and the anchor of a slide
// follows its card.
#include "core/stage/stage_motion.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct RemovalCase {
    int32_t top;
    size_t removed;
    size_t countAfter;
    int32_t topAfter;
};

TEST(StageMotionTest, RemovedRecordKeepsTheTopCard) {
    const std::vector<RemovalCase> cases = {
        {5, 2, 9, 4},  // below the top: the top card moved down by one
        {5, 7, 9, 5},  // above it: nothing moves
        {5, 5, 9, 5},  // the top card itself: the next newer card takes its place
        {9, 9, 9, 8},  // the newest was on top: the new newest is
        {0, 0, 0, 0},  // the last record went
    };
    for (const RemovalCase& c : cases) {
        StageMotion motion;
        motion.OnScroll({c.top, 0});
        const MotionActions actions = motion.OnRecordRemoved(c.removed, c.countAfter);
        EXPECT_EQ(motion.Scroll().topIndex, c.topAfter) << c.top << " " << c.removed;
        EXPECT_TRUE(actions.drawAhead);
        EXPECT_TRUE(motion.Moves());  // the next frame shows the change
    }
}

TEST(StageMotionTest, SlideAnchorFollowsItsCard) {
    StageMotion motion;
    motion.OnScroll({6, 0});
    motion.OnTick({});  // a frame at rest: the anchor is the top card
    ASSERT_EQ(motion.AnchorIndex(), 6);
    motion.OnRecordRemoved(1, 9);
    EXPECT_EQ(motion.AnchorIndex(), 5);
    motion.OnRecordInserted(0);
    EXPECT_EQ(motion.Scroll().topIndex, 6);
    EXPECT_EQ(motion.AnchorIndex(), 6);
    motion.OnRecordInserted(7);  // above the top: nothing moves
    EXPECT_EQ(motion.Scroll().topIndex, 6);
}

}  // namespace
