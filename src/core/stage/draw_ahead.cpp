#include "core/stage/draw_ahead.h"

#include "core/stage/scroll.h"
#include "core/stage/stage_plan.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Rows of a column of `pitch` that a stage `height` high can show at once,
// counting a card cut at the top and one cut at the bottom.
size_t RowsShown(int32_t height, int32_t pitch) {
    return static_cast<size_t>(std::max(height, 0) / pitch + 2);
}

void Widen(RecordRange& range, int32_t last) {
    if (range.Empty()) {
        return;
    }
    range.first = std::max(range.first - kDrawAheadMargin, 0);
    range.last = std::min(range.last + kDrawAheadMargin, last);
}

}  // namespace

RecordRange DrawAheadPlan::Records() const {
    if (cards.Empty()) {
        return previews;
    }
    if (previews.Empty()) {
        return cards;
    }
    return {std::min(cards.first, previews.first), std::max(cards.last, previews.last)};
}

DrawAheadPlan PlanDrawAhead(int32_t topIndex, int32_t scrollOffset, size_t count, int32_t height) {
    DrawAheadPlan plan;
    if (count == 0 || std::abs(static_cast<int64_t>(scrollOffset)) > kCardHeight) {
        return plan;
    }
    RecordRange* columns[2] = {&plan.cards, &plan.previews};
    bool seen[2] = {false, false};
    std::vector<CardPlacement> placements;
    for (const int32_t offset : {scrollOffset, 0}) {
        PlanStage(topIndex, offset, count, height, placements);
        for (const CardPlacement& placement : placements) {
            const int column = placement.preview ? 1 : 0;
            RecordRange& range = *columns[column];
            range.first = seen[column] ? std::min(range.first, placement.index) : placement.index;
            range.last = seen[column] ? std::max(range.last, placement.index) : placement.index;
            seen[column] = true;
        }
    }
    const int32_t last = static_cast<int32_t>(count) - 1;
    Widen(plan.cards, last);
    Widen(plan.previews, last);
    return plan;
}

size_t StageCacheCapacity(int32_t height) {
    // Over a step of one card each column covers at most one record more
    // than it shows at once; the columns share the first column's bottom
    // card, and the two outer ends are widened by the margin.
    return RowsShown(height, kCardHeight) + RowsShown(height, kPreviewHeight) + 1 +
           2 * static_cast<size_t>(kDrawAheadMargin);
}
