// Where the cards of the stage go: a first column of full-size cards from
// the top record down, and a preview column that starts again with the card
// that reached the bottom of the view. Pure geometry, no drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int32_t kCardWidth = 593;
inline constexpr int32_t kPreviewX = 600;
inline constexpr int32_t kPreviewWidth = 448;
inline constexpr int32_t kPreviewHeight = 75;
inline constexpr int32_t kIconSize = 73;
inline constexpr int32_t kPreviewIconSize = 53;
inline constexpr int32_t kIconInset = 2;

struct CardPlacement {
    int32_t index = 0;     // position in the status list
    int32_t y = 0;         // top of the card in view pixels
    bool preview = false;  // second column: the card scaled to 448 x 75

    bool operator==(const CardPlacement&) const = default;
};

// Plans a paint of `count` records with the first column starting at
// `topIndex` and shifted down by `scrollOffset`, both columns stopping at
// `stopLine` (the view's bottom). First-column cards come first, top to
// bottom, then the preview cards. Cards of the first column that lie wholly
// above the view are left out (they would not show). `out` is cleared first.
void PlanStage(int32_t topIndex, int32_t scrollOffset, size_t count, int32_t stopLine,
               std::vector<CardPlacement>& out);
