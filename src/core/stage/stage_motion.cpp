#include "core/stage/stage_motion.h"

#include <algorithm>

MotionActions StageMotion::OnListStart() {
    m_topIndex = 0;
    m_anchorIndex = 0;
    m_scrollOffset = 0;
    m_stageMoved = true;
    m_paintToggle = 0;
    m_follow.Restart();  // the top card is a new one
    return {};
}

MotionActions StageMotion::OnScroll(ScrollState state) {
    m_follow.Restart();
    if (state.topIndex != m_topIndex || state.scrollOffset != m_scrollOffset) {
        m_stageMoved = true;
    }
    m_topIndex = state.topIndex;
    m_scrollOffset = state.scrollOffset;
    MotionActions actions;
    actions.drawAhead = true;
    return actions;
}

MotionActions StageMotion::OnFollow(bool on) {
    MotionActions actions;
    if (on != m_follow.Enabled()) {
        m_follow.SetEnabled(on);
        actions.followChanged = true;
    }
    return actions;
}

MotionActions StageMotion::OnRecordRemoved(size_t index, size_t count) {
    const auto removed = static_cast<int64_t>(index);
    const int64_t last = count == 0 ? 0 : static_cast<int64_t>(count) - 1;
    // An index below the removed record keeps its card; above it, the card
    // moved down by one; on it, the next card takes the place.
    auto follow = [&](int32_t at) {
        int64_t moved = at > removed ? int64_t{at} - 1 : int64_t{at};
        return static_cast<int32_t>(std::clamp<int64_t>(moved, 0, last));
    };
    if (removed == m_topIndex) {
        m_follow.Restart();
    }
    m_topIndex = follow(m_topIndex);
    m_anchorIndex = follow(m_anchorIndex);
    m_stageMoved = true;
    MotionActions actions;
    actions.drawAhead = true;
    return actions;
}

MotionActions StageMotion::OnRecordInserted(size_t index) {
    const auto inserted = static_cast<int64_t>(index);
    if (m_topIndex >= inserted) {
        ++m_topIndex;
        m_stageMoved = true;
    }
    if (m_anchorIndex >= inserted) {
        ++m_anchorIndex;
    }
    MotionActions actions;
    actions.drawAhead = true;
    return actions;
}

MotionActions StageMotion::OnTick(const MotionTickInput& input) {
    MotionActions actions;
    // Every second tick is a frame of the slide; the ticks between draw the
    // coming cards ahead. A stage at rest asks for neither: what it shows
    // changes only by a list start, new or dropped records, an icon or a
    // resize, and each of those asks for its own paint.
    m_paintToggle ^= 1;
    if (m_paintToggle == 1) {
        AdvanceFrame(actions);
    } else if (m_drawAheadDue) {
        m_drawAheadDue = false;
        actions.drawAhead = true;
    }
    if (!input.listPlaying) {
        return actions;
    }
    FollowStage stage;
    stage.atRest = m_scrollOffset == 0;
    stage.topIndex = m_topIndex;
    stage.statusCount = input.statusCount;
    stage.topTextUnits = input.topTextUnits;
    stage.wholeRowsInFirstColumn = m_stageHeight / kCardHeight;
    stage.topRevealsBody = input.topRevealsBody;
    const FollowStep step = m_follow.Tick(input.now, stage);
    actions.revealTopBody = step == FollowStep::kRevealBody;
    if (step == FollowStep::kStep) {
        // The down-arrow key's step: the same move and the same eased slide.
        OnScroll(StepTowardNewer(Scroll(), input.statusCount));
        actions.drawAhead = true;
    }
    return actions;
}

void StageMotion::AdvanceFrame(MotionActions& actions) {
    const bool moves = Moves();
    m_stageMoved = false;
    if (m_scrollOffset == 0) {
        m_anchorIndex = m_topIndex;
    } else {
        m_scrollOffset = NextScrollOffset(m_scrollOffset);
    }
    if (moves) {
        m_drawAheadDue = true;
        actions.paint = true;
    }
}
