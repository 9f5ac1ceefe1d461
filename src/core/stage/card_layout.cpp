#include "core/stage/card_layout.h"

#include "core/text/grapheme_breaks.h"

#include <cstddef>

namespace {

// Character classes. Bit 0x100 marks half-width characters.
constexpr uint32_t kHalfWidth = 0x100;
constexpr uint32_t kHalfSpace = 0x108;
constexpr uint32_t kHalfClosingPunct = 0x104;
constexpr uint32_t kHalfClosingBracket = 0x102;
constexpr uint32_t kHalfOpening = 0x101;
constexpr uint32_t kHalfOther = 0x100;
constexpr uint32_t kFullClosingPunct = 4;
constexpr uint32_t kFullClosingBracket = 2;
constexpr uint32_t kFullExclamation = 8;
constexpr uint32_t kFullOpening = 1;
constexpr uint32_t kIdeographicSpace = 0x10;
constexpr uint32_t kFullOther = 0;
// One past the last character; the same code stands for "start of a line".
constexpr uint32_t kEndMark = 0x10000;

constexpr int kHalfAdvance = 9;
constexpr int kFullAdvance = 17;

uint32_t ClassOf(char16_t c) {
    switch (c) {
        case u' ':
            return kHalfSpace;
        case u',':
        case u'.':
        case u'?':
        case u'!':
            return kHalfClosingPunct;
        case u')':
        case u']':
        case u'}':
            return kHalfClosingBracket;
        case u'(':
        case u'[':
        case u'{':
            return kHalfOpening;
        case u'\u3001':  // 、
        case u'\u3002':  // 。
            return kFullClosingPunct;
        case u'\uFF09':  // ）
        case u'\u300D':  // 」
        case u'\u300F':  // 』
        case u'\uFF5D':  // ｝
            return kFullClosingBracket;
        case u'\uFF01':  // ！
        case u'\uFF1F':  // ？
            return kFullExclamation;
        case u'\uFF08':  // （
        case u'\u300C':  // 「
        case u'\u300E':  // 『
        case u'\uFF5B':  // ｛
            return kFullOpening;
        case u'\u3000':
            return kIdeographicSpace;
        default:
            return c < 0x100 ? kHalfOther : kFullOther;
    }
}

// Bidirectional formatting characters (embeddings, overrides, isolates and
// marks). The card draws every character at its own place, left to right, so
// they have nothing to do there: they take no room and the rules see through
// them to the characters around them. Given room, a run of them would fill
// the lines with empty cells and push the text off the card.
bool IsBidiControl(char16_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
           c == 0x200F || c == 0x061C;
}

// The first index from `i` on that is not a bidirectional control.
size_t SkipControls(std::u16string_view text, size_t i) {
    while (i < text.size() && IsBidiControl(text[i])) {
        ++i;
    }
    return i;
}

bool IsHalf(uint32_t g) {
    return (g & kHalfWidth) != 0;
}

// Characters that must not begin a line.
bool IsClosing(uint32_t g) {
    return g == kFullClosingPunct || g == kFullClosingBracket || g == kFullExclamation ||
           g == kHalfClosingPunct || g == kHalfClosingBracket;
}

uint32_t ClassAt(std::u16string_view text, size_t i) {
    return i < text.size() ? ClassOf(text[i]) : kEndMark;
}

// A character and the next one drawn take justification space between them
// unless both are half-width; a bidirectional control takes none.
bool IsGap(std::u16string_view text, size_t left) {
    if (left < text.size() && IsBidiControl(text[left])) {
        return false;
    }
    return !(IsHalf(ClassAt(text, left)) && IsHalf(ClassAt(text, SkipControls(text, left + 1))));
}

// The class the breaking rules see at `i` on a line starting at `lineStart`:
// a bidirectional control takes the class of the character drawn before it
// (full-width at the line's start), so it neither splits a half-width run nor
// joins two that it separates.
uint32_t BreakClassAt(std::u16string_view text, size_t lineStart, size_t i) {
    while (i > lineStart && IsBidiControl(text[i])) {
        --i;
    }
    return IsBidiControl(text[i]) ? kFullOther : ClassOf(text[i]);
}

// Spreads the room left on a full line over its gaps. `start` is the text
// index of the line's first character, `count` its number of characters.
// Only characters followed by a gap add their share to the running sum, so
// runs of half-width characters (which take no share) do not carry shares of
// others to the next gap and the line ends at the measure or a pixel less.
void Justify(std::u16string_view text, size_t start, int count, int32_t* advance, int width) {
    const int room = kCardMeasure - width;
    int gaps = 0;
    for (int j = 0; j < count; ++j) {
        gaps += IsGap(text, start + j) ? 1 : 0;
    }
    if (gaps == 0) {
        return;
    }
    const double share = static_cast<double>(room) / gaps;
    double sum = 0.0;
    int32_t placed = 0;
    for (int j = 0; j < count; ++j) {
        if (IsGap(text, start + j)) {
            sum = sum + advance[j] + share;
            advance[j] = static_cast<int32_t>(sum - placed);
        } else {
            sum = sum + advance[j];
        }
        placed += advance[j];
    }
}

// The advance of a character of class `g` that follows `previous` (class o,
// the one before it d). May widen the previous character's advance (at
// slot `n - 1`: the slot of the last character drawn); `width` follows every
// change.
int AdvanceAfter(uint32_t o, uint32_t d, uint32_t g, int32_t* line, int n, int& width) {
    auto widenPrevious = [&](int by) {
        line[n - 1] += by;
        width += by;
    };
    const bool half = IsHalf(g);
    if (o == kEndMark) {
        return half ? kHalfAdvance : kFullAdvance;
    }
    if (o == kHalfSpace) {
        if (half && g != kHalfSpace && !IsHalf(d)) {
            widenPrevious(3 - line[n - 1]);
            return kHalfAdvance;
        }
        if (!half && IsHalf(d) && d != kHalfSpace) {
            widenPrevious(3 - line[n - 1]);
            return kFullAdvance;
        }
        return half ? kHalfAdvance : kFullAdvance;
    }
    if (IsHalf(o)) {
        if (half) {
            return kHalfAdvance;
        }
        if (o != kHalfClosingPunct) {
            widenPrevious(3);
        }
        return kFullAdvance;
    }
    // o is full-width.
    if (o == kFullExclamation && g != kFullExclamation) {
        widenPrevious(9);
    }
    if (!half) {
        return kFullAdvance;
    }
    if (o != kFullExclamation) {
        widenPrevious(3);
    }
    return kHalfAdvance;
}

// Moves a line end that would cut a character (a surrogate pair, a base and
// its marks, an emoji sequence) to before it, taking the characters after
// the new end off the line: they begin the next one. A cluster that reaches
// from the line's start past its end (wider than a line) is the one thing
// cut: at the measure, moved back one unit where that would split a pair.
// Returns the line's new end; `count` and `width` follow.
size_t KeepClusterWhole(const GraphemeBreaks& breaks, std::u16string_view text, size_t lineStart,
                        size_t lineEnd, int& count, int32_t* advance, int* width) {
    size_t end = breaks.ClusterStart(lineEnd);
    if (end <= lineStart) {
        end = lineEnd;
        if (end > lineStart + 1 && end < text.size() && text[end - 1] >= 0xD800 &&
            text[end - 1] <= 0xDBFF && text[end] >= 0xDC00 && text[end] <= 0xDFFF) {
            --end;
        }
    }
    const int kept = static_cast<int>(end - lineStart);
    for (int j = kept; j < count; ++j) {
        if (width != nullptr) {
            *width -= advance[j];
        }
        advance[j] = 0;
    }
    count = kept;
    return end;
}

// Records how many lines hold characters once the text (or its cut) ends.
void FinishLines(CardLayout& layout, int line, size_t lineStart, size_t length) {
    layout.m_lineEnd[line] = static_cast<int32_t>(length);
    layout.m_lineCount = line + (lineStart < length ? 1 : 0);
}

// Lays out by the line-breaking rules. Returns false when a line cannot be
// broken (no break point before the measure); `layout` is then unusable.
bool MainPass(std::u16string_view text, const GraphemeBreaks& breaks, CardLayout& layout) {
    const size_t length = text.size();
    int line = 0;
    int width = 0;
    int n = 0;
    uint32_t o = kEndMark;
    uint32_t d = kEndMark;
    int drawn = 0;  // one past the slot of the line's last character drawn
    size_t lineStart = 0;
    size_t i = 0;
    while (i < length) {
        int32_t* advance = layout.m_advance[line];
        size_t lineEnd = 0;
        if (n == kCardLineSlots) {
            // Only bidirectional controls, which take no room, fill a line's
            // slots before its measure: the line ends there, unjustified.
            lineEnd = KeepClusterWhole(breaks, text, lineStart, i, n, advance, &width);
            layout.m_lineEnd[line] = static_cast<int32_t>(lineEnd);
            if (line == kCardLines - 1) {
                layout.m_lineCount = kCardLines;
                return true;
            }
            ++line;
            lineStart = lineEnd;
            i = lineEnd;
            width = 0;
            n = 0;
            drawn = 0;
            o = kEndMark;
            d = kEndMark;
            continue;
        }
        if (IsBidiControl(text[i])) {
            advance[n] = 0;
            ++n;
            ++i;
            continue;
        }
        const uint32_t g = ClassOf(text[i]);
        advance[n] = AdvanceAfter(o, d, g, advance, drawn, width);
        width += advance[n];
        if (width <= kCardMeasure) {
            d = o;
            o = g;
            ++n;
            ++i;
            drawn = n;
            continue;
        }
        if (IsClosing(g) && !IsClosing(ClassAt(text, SkipControls(text, i + 1)))) {
            ++n;  // the closing mark hangs past the measure
            lineEnd = i + 1;
        } else {
            // Step back over closing marks and through runs of half-width
            // characters; the removed characters begin the next line.
            ++n;
            ++i;
            for (;;) {
                if (n == 1) {
                    return false;  // would remove the line's first character
                }
                --n;
                --i;
                width -= advance[n];
                const uint32_t removed = BreakClassAt(text, lineStart, i);
                const uint32_t last = BreakClassAt(text, lineStart, i - 1);
                if (!IsClosing(removed) && !(IsHalf(removed) && IsHalf(last))) {
                    break;
                }
            }
            lineEnd = i;
        }
        lineEnd = KeepClusterWhole(breaks, text, lineStart, lineEnd, n, advance, &width);
        layout.m_lineEnd[line] = static_cast<int32_t>(lineEnd);
        if (line == kCardLines - 1) {
            // The fifth line is full: the text is cut here.
            layout.m_lineCount = kCardLines;
            return true;
        }
        if (width < kCardMeasure) {
            Justify(text, lineStart, n, advance, width);
        }
        ++line;
        lineStart = lineEnd;
        i = lineEnd;
        width = 0;
        n = 0;
        drawn = 0;
        o = kEndMark;
        d = kEndMark;
    }
    FinishLines(layout, line, lineStart, length);
    return true;
}

// Breaks wherever the measure is passed (or a line's slots are full), 9 px
// for ASCII, none for a bidirectional control and 17 px for the rest;
// nothing is justified.
CardLayout FallbackPass(std::u16string_view text, const GraphemeBreaks& breaks) {
    CardLayout layout;
    const size_t length = text.size();
    int line = 0;
    int width = 0;
    int k = 0;
    size_t lineStart = 0;
    size_t i = 0;
    while (i < length) {
        const int advance = IsBidiControl(text[i]) ? 0
                            : text[i] <= 0x7F      ? kHalfAdvance
                                                   : kFullAdvance;
        width += advance;
        if (width > kCardMeasure || k == kCardLineSlots) {
            // Character i starts the next line, with the rest of its cluster.
            i = KeepClusterWhole(breaks, text, lineStart, i, k, layout.m_advance[line], nullptr);
            layout.m_lineEnd[line] = static_cast<int32_t>(i);
            if (line == kCardLines - 1) {
                layout.m_lineCount = kCardLines;
                return layout;
            }
            ++line;
            lineStart = i;
            width = 0;
            k = 0;
            continue;  // character i starts the next line
        }
        layout.m_advance[line][k] = advance;
        ++i;
        ++k;
    }
    FinishLines(layout, line, lineStart, length);
    return layout;
}

}  // namespace

CardLayout LayoutCard(std::u16string_view text) {
    const GraphemeBreaks breaks(text);
    CardLayout layout;
    if (MainPass(text, breaks, layout)) {
        return layout;
    }
    return FallbackPass(text, breaks);
}
