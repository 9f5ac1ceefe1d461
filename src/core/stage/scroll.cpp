/*
 * Moves the stage by switching the top record at once and putting the pixel distance in the scroll
 * offset, which NextScrollOffset brings back to zero call by call. Steps and pages add to an
 * offset still left, so moves made mid-slide accumulate, while Home and End clear it. Nothing is
 * stored here: the caller passes the state in and keeps the result.
 */
#include "core/stage/scroll.h"

#include <algorithm>

// Each band starts at or beyond its own step size, so no step crosses zero. One card newer runs
// 100, 65, 30, 18, 6, 3, 0.
int32_t NextScrollOffset(int32_t offset) {
    if (offset > 0) {
        if (offset < 3) {
            return offset - 1;
        }
        if (offset < 15) {
            return offset - 3;
        }
        if (offset < 60) {
            return offset - 12;
        }
        if (offset < 180) {
            return offset - 35;
        }
        return offset - 75;
    }
    if (offset < 0) {
        if (offset > -4) {
            return offset + 1;
        }
        if (offset > -12) {
            return offset + 3;
        }
        if (offset > -30) {
            return offset + 8;
        }
        return offset + 30;
    }
    return 0;
}

ScrollState StepTowardNewer(ScrollState state, size_t count) {
    if (state.topIndex < 0 || static_cast<size_t>(state.topIndex) + 1 >= count) {
        return state;
    }
    // The added card height cancels the index change, so the picture does not jump.
    return {state.topIndex + 1, state.scrollOffset + kCardHeight};
}

ScrollState StepTowardOlder(ScrollState state) {
    if (state.topIndex <= 0) {
        return state;
    }
    return {state.topIndex - 1, state.scrollOffset - kCardHeight};
}

std::optional<ScrollState> DoubleClickJump(ScrollState state, int32_t x, int32_t y, size_t count) {
    // A negative y must go before the division, which truncates toward zero: -50 would give row 0.
    if (state.scrollOffset != 0 || x > kFirstColumnRight || y < 0 || state.topIndex < 0) {
        return std::nullopt;
    }
    const int32_t rows = y / kCardHeight;
    if (static_cast<size_t>(state.topIndex) + static_cast<size_t>(rows) >= count) {
        return std::nullopt;
    }
    return ScrollState{state.topIndex + rows, kCardHeight * rows};
}

std::optional<size_t> ReloadKeepCount(int32_t topIndex, size_t count) {
    if (topIndex < 0 || static_cast<size_t>(topIndex) >= count) {
        return std::nullopt;
    }
    return static_cast<size_t>(topIndex);
}

int32_t WholeCardsInView(int32_t height) {
    return height >= 2 * kCardHeight ? height / kCardHeight : 1;
}

CardsInView CardsInFirstColumn(int32_t topIndex, size_t count, int32_t height) {
    if (topIndex < 0 || static_cast<size_t>(topIndex) >= count || height <= 0) {
        return {};
    }
    // Rounds up to count a cut card: height 250 gives 3 rows.
    const int64_t rows = (static_cast<int64_t>(height) + kCardHeight - 1) / kCardHeight;
    const int64_t last = std::min<int64_t>(topIndex + rows, static_cast<int64_t>(count)) - 1;
    return {topIndex, static_cast<int32_t>(last)};
}

ScrollState PageTowardNewer(ScrollState state, size_t count, int32_t wholeCards) {
    if (state.topIndex < 0 || static_cast<size_t>(state.topIndex) + 1 >= count) {
        return state;
    }
    // At least 1 after the guard above; with 10 records and top 7, a page of 5 moves 2.
    const int64_t room = static_cast<int64_t>(count) - 1 - state.topIndex;
    const int32_t steps = static_cast<int32_t>(std::min<int64_t>(std::max(wholeCards, 1), room));
    return {state.topIndex + steps, state.scrollOffset + steps * kCardHeight};
}

ScrollState PageTowardOlder(ScrollState state, int32_t wholeCards) {
    if (state.topIndex <= 0) {
        return state;
    }
    const int32_t steps = std::min(std::max(wholeCards, 1), state.topIndex);
    return {state.topIndex - steps, state.scrollOffset - steps * kCardHeight};
}

ScrollState JumpToOldest(ScrollState state) {
    if (state.topIndex < 0) {
        return state;
    }
    return {0, 0};
}

ScrollState JumpToNewest(ScrollState state, size_t count) {
    if (count == 0 || state.topIndex < 0) {
        return state;
    }
    return {static_cast<int32_t>(count - 1), 0};
}

ScrollState SlideToNewest(ScrollState state, size_t count, int32_t wholeCards) {
    const int64_t cards = std::max<int64_t>(wholeCards, 1);
    const int64_t target = static_cast<int64_t>(count) - cards;
    if (count == 0 || state.topIndex < 0 || target <= state.topIndex) {
        return state;
    }
    const int64_t moved = target - state.topIndex;
    // Caps the slide at one page: 14 cards with 4 whole ones start at 400, not 1400.
    const int64_t offset = std::min<int64_t>(int64_t{state.scrollOffset} + moved * kCardHeight,
                                             cards * kCardHeight);
    // An offset left from a slide toward older cards can keep the sum negative; it becomes 0, at
    // rest.
    return {static_cast<int32_t>(target), static_cast<int32_t>(std::max<int64_t>(offset, 0))};
}
