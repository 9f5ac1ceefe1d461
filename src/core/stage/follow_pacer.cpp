#include "core/stage/follow_pacer.h"

#include <algorithm>

uint32_t FollowDwellMs(size_t utf16Units) {
    // 152.25 ms = 609/4 ms per unit, in exact integer arithmetic; the clamp
    // comes first so that no length can overflow the product.
    constexpr size_t kUnitsAtMax = (size_t{kFollowMaxDwellMs} * 4 + 608) / 609;
    const uint64_t units = std::min(utf16Units, kUnitsAtMax);
    const uint64_t ms = units * 609 / 4;
    return static_cast<uint32_t>(std::clamp<uint64_t>(ms, kFollowMinDwellMs, kFollowMaxDwellMs));
}

bool NewestWhollyVisible(const FollowStage& stage) {
    if (stage.statusCount == 0 || stage.topIndex < 0) {
        return true;
    }
    const auto top = static_cast<size_t>(stage.topIndex);
    if (top + 1 >= stage.statusCount) {
        return true;  // the top card is the newest: nothing newer to step to
    }
    const size_t rowsNeeded = stage.statusCount - top;
    return stage.wholeRowsInFirstColumn > 0 &&
           rowsNeeded <= static_cast<size_t>(stage.wholeRowsInFirstColumn);
}

void FollowPacer::SetEnabled(bool enabled) {
    if (enabled != m_enabled) {
        m_enabled = enabled;
        Restart();
    }
}

FollowStep FollowPacer::Tick(uint32_t now, const FollowStage& stage) {
    // No top card (an empty stage, or the reload command dropped it): the
    // dwell starts when one is there, so a card that comes back gets its
    // whole reading time.
    if (!m_enabled || stage.topIndex < 0 ||
        static_cast<size_t>(stage.topIndex) >= stage.statusCount) {
        Restart();
        return FollowStep::kNone;
    }
    if (!stage.atRest) {
        return FollowStep::kNone;  // a slide is under way: the next top card's dwell starts at rest
    }
    if (m_dwellIndex != stage.topIndex) {
        m_dwellIndex = stage.topIndex;
        m_dwellStart = now;
    }
    const auto elapsed = static_cast<int32_t>(now - m_dwellStart);
    const bool dwelt =
        elapsed >= 0 && static_cast<uint32_t>(elapsed) >= FollowDwellMs(stage.topTextUnits);
    if (stage.topRevealsBody) {
        if (!dwelt) {
            return FollowStep::kNone;
        }
        m_dwellStart = now;  // the revealed text's reading time
        return FollowStep::kRevealBody;
    }
    if (NewestWhollyVisible(stage)) {
        return FollowStep::kNone;  // keep the dwell: new records arriving later are stepped to
    }
    if (!dwelt) {
        return FollowStep::kNone;
    }
    Restart();
    return FollowStep::kStep;
}
