// Scroll arithmetic of the stage: the eased slide, the whole-card steps of
// the wheel, the arrow keys and the double-click, and the reload range.
// Pure functions of the scroll state (ScrollState, held by the player); the
// player applies the results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

inline constexpr int32_t kCardHeight = 100;        // row pitch of the first column
inline constexpr int32_t kFirstColumnRight = 595;  // double-clicks right of this are ignored

struct ScrollState {
    int32_t topIndex = 0;      // record at the top of the first column
    int32_t scrollOffset = 0;  // displacement still to be eased away, px

    bool operator==(const ScrollState&) const = default;
};

// The offset after one eased paint step. A positive offset (a slide toward
// newer cards) shrinks by 75, 35, 12, 3 or 1 px depending on its size, a
// negative one (toward older cards) grows by 30, 8, 3 or 1 px; neither ever
// passes zero. The offset's own sign picks the table: during an ordinary
// slide it agrees with the comparison of the top and anchor indices, and
// when the user reverses direction mid-slide (the two disagree, or the
// indices are equal with an offset left) the offset still returns to rest.
int32_t NextScrollOffset(int32_t offset);

// One card toward newer records (wheel toward the user, down arrow). The top
// index never passes the last record: at the last record, or on an empty
// stage, nothing changes.
ScrollState StepTowardNewer(ScrollState state, size_t count);

// One card toward older records (wheel away from the user, up arrow); at
// the first record nothing changes.
ScrollState StepTowardOlder(ScrollState state);

// How many whole cards the first column of a stage `height` px tall shows;
// at least one, so that a page always moves.
int32_t WholeCardsInView(int32_t height);

// The records whose cards the first column shows when the stage rests at
// `topIndex`: from the top index down to the last card the height reaches
// (a card cut by the bottom counts). first > last when there is none.
struct CardsInView {
    int32_t first = 0;
    int32_t last = -1;

    bool Contains(int32_t index) const { return index >= first && index <= last; }
    int32_t Count() const { return last >= first ? last - first + 1 : 0; }
};
CardsInView CardsInFirstColumn(int32_t topIndex, size_t count, int32_t height);

// A page (Page Down / Page Up): `wholeCards` cards toward newer or older
// records at once, stopping at the last or the first record; the slide
// eases from where the stage shows now, as a step does.
ScrollState PageTowardNewer(ScrollState state, size_t count, int32_t wholeCards);
ScrollState PageTowardOlder(ScrollState state, int32_t wholeCards);

// Home and End: the oldest or the newest record at the top. The stage is
// there at once (a slide over hundreds of cards would take minutes); on an
// empty stage, or already there at rest, nothing changes.
ScrollState JumpToOldest(ScrollState state);
ScrollState JumpToNewest(ScrollState state, size_t count);

// The click on the stage's band of new statuses: the stage slides toward
// newer cards until the newest is the last whole card of the first column
// (`wholeCards` of them), eased as a step is. A slide of more than a page
// starts a page away, so it never takes longer than a page's. Nothing
// changes when the newest card is in view already.
ScrollState SlideToNewest(ScrollState state, size_t count, int32_t wholeCards);

// A double-click at (x, y) in view pixels. Ignored (nullopt) during a slide,
// right of the first column, and below the last card (there is no card to
// jump to). Otherwise the clicked card, r = y / 100 rows down, becomes the
// top card and starts where it is: the offset is 100 * r.
std::optional<ScrollState> DoubleClickJump(ScrollState state, int32_t x, int32_t y, size_t count);

// How many records the reload command keeps: every record before the top
// card. nullopt when there is no record at the top index (nothing to do).
// The top index itself stays, one past the last record kept: that is where
// the reloaded records come back, and scrolling steps back from there.
std::optional<size_t> ReloadKeepCount(int32_t topIndex, size_t count);
