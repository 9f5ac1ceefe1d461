#include "core/stage/stage_plan.h"

#include "core/stage/scroll.h"

void PlanStage(int32_t topIndex, int32_t scrollOffset, size_t count, int32_t stopLine,
               std::vector<CardPlacement>& out) {
    out.clear();
    if (topIndex < 0) {
        return;
    }
    size_t i = static_cast<size_t>(topIndex);
    // First column: stops on the card that reaches the stop line, which
    // then also opens the preview column.
    int64_t y = scrollOffset;
    while (i < count) {
        if (y + kCardHeight > 0) {
            out.push_back({static_cast<int32_t>(i), static_cast<int32_t>(y), false});
        }
        y += kCardHeight;
        if (y >= stopLine) {
            break;
        }
        ++i;
    }
    y = 0;
    while (i < count) {
        out.push_back({static_cast<int32_t>(i), static_cast<int32_t>(y), true});
        y += kPreviewHeight;
        if (y >= stopLine) {
            break;
        }
        ++i;
    }
}
