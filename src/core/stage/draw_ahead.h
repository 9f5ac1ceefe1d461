// Which records the stage draws before a paint needs them, and how many
// records its card cache keeps so that nothing drawn ahead or shown in a
// frame is dropped before it is used. Pure arithmetic over the scroll
// fields; the view resolves the records and the painter draws them.
#pragma once

#include <cstddef>
#include <cstdint>

// Records drawn ahead beyond the ones shown, on each side of each column.
inline constexpr int32_t kDrawAheadMargin = 3;

// An inclusive range of record indices; empty when `first` > `last`.
struct RecordRange {
    int32_t first = 0;
    int32_t last = -1;

    bool Empty() const { return first > last; }
    bool Contains(int32_t index) const { return index >= first && index <= last; }
    size_t Size() const { return Empty() ? 0 : static_cast<size_t>(last - first) + 1; }
    bool operator==(const RecordRange&) const = default;
};

struct DrawAheadPlan {
    RecordRange cards;     // first-column cards
    RecordRange previews;  // preview-column cards (their cards are drawn too)
    // Every record of either range: the two always overlap or touch, since
    // the preview column starts with the first column's bottom card.
    RecordRange Records() const;
};

// The records to have drawn for a stage `height` pixels high with `count`
// records, the top card at `topIndex` and `scrollOffset` left to ease away:
// the cards of the current frame and of the resting stage this step leads
// to, each column widened by kDrawAheadMargin records on both sides.
//
// Only a step of at most one card is drawn ahead. A larger offset is a burst
// of presses, each frame of which the next press replaces before it is
// painted: drawing those frames ahead would draw cards nobody sees. The
// paints of a long slide draw each card as it comes into view instead.
DrawAheadPlan PlanDrawAhead(int32_t topIndex, int32_t scrollOffset, size_t count, int32_t height);

// How many records the card cache keeps for a stage `height` pixels high:
// at least every record one frame shows, and at least every record
// PlanDrawAhead asks for at that height.
size_t StageCacheCapacity(int32_t height);
