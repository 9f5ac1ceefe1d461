#include "core/stage/card_layout.h"

#include "core/text/emoji_cluster.h"
#include "core/text/grapheme_breaks.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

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

bool IsLineBreak(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
}

// Spaces a cut fifth line drops before its ellipsis.
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\u3000' || IsLineBreak(c);
}

bool IsHalf(uint32_t g) {
    return (g & kHalfWidth) != 0;
}

// Characters that must not begin a line.
bool IsClosing(uint32_t g) {
    return g == kFullClosingPunct || g == kFullClosingBracket || g == kFullExclamation ||
           g == kHalfClosingPunct || g == kHalfClosingBracket;
}

// One text as the rules see it: characters are grapheme clusters, and
// bidirectional controls and the units after a cluster's first are
// invisible (no room, seen through by the rules).
class Characters {
  public:
    Characters(std::u16string_view text, const GraphemeBreaks& breaks)
        : m_text(text), m_breaks(breaks) {}

    std::u16string_view Text() const { return m_text; }
    const GraphemeBreaks& Breaks() const { return m_breaks; }
    size_t Size() const { return m_text.size(); }

    bool Invisible(size_t i) const {
        return IsBidiControl(m_text[i]) || !m_breaks.StartsCluster(i);
    }
    // The end of the line break at `i` (CR LF is one); `i` itself when none.
    size_t LineBreakEnd(size_t i) const {
        return IsLineBreak(m_text[i]) ? m_breaks.NextClusterStart(i) : i;
    }
    // Whether the cluster starting at `i` is an emoji (full-width whatever
    // its first unit). Only a first unit below U+0100 can change its class.
    bool IsEmoji(size_t i) const {
        if (m_text[i] >= 0x100 || i + 1 >= m_text.size() || m_breaks.StartsCluster(i + 1)) {
            return false;
        }
        return IsEmojiCluster(m_text.substr(i, m_breaks.NextClusterStart(i) - i));
    }
    // The class of the character starting at `i`; the end mark past the end.
    uint32_t ClassAt(size_t i) const {
        if (i >= m_text.size()) {
            return kEndMark;
        }
        return IsEmoji(i) ? kFullOther : ClassOf(m_text[i]);
    }
    // The first index from `i` on that is visible (or the end).
    size_t SkipInvisible(size_t i) const {
        while (i < m_text.size() && Invisible(i)) {
            ++i;
        }
        return i;
    }
    // A character and the next one drawn take justification space between
    // them unless both are half-width; an invisible unit takes none.
    bool IsGap(size_t left) const {
        if (left < m_text.size() && Invisible(left)) {
            return false;
        }
        return !(IsHalf(ClassAt(left)) && IsHalf(ClassAt(SkipInvisible(left + 1))));
    }
    // The class the breaking rules see at `i` on a line starting at
    // `lineStart`: an invisible unit takes the class of the character drawn
    // before it (full-width at the line's start), so it neither splits a
    // half-width run nor joins two that it separates.
    uint32_t BreakClassAt(size_t lineStart, size_t i) const {
        while (i > lineStart && Invisible(i)) {
            --i;
        }
        return Invisible(i) ? kFullOther : ClassAt(i);
    }

  private:
    std::u16string_view m_text;
    const GraphemeBreaks& m_breaks;
};

int MeasureOf(const CardLayout& layout, int line) {
    return line == kCardLines - 1 ? kCardMeasure - layout.m_lastLineIndent : kCardMeasure;
}

// Spreads the room left on a full line over its gaps. `start` is the text
// index of the line's first character, `count` its number of characters.
// Only characters followed by a gap add their share to the running sum, so
// runs of half-width characters (which take no share) do not carry shares of
// others to the next gap and the line ends at the measure or a pixel less.
void Justify(const Characters& text, size_t start, int count, int32_t* advance, int width) {
    const int room = kCardMeasure - width;
    int gaps = 0;
    for (int j = 0; j < count; ++j) {
        gaps += text.IsGap(start + j) ? 1 : 0;
    }
    if (gaps == 0) {
        return;
    }
    const double share = static_cast<double>(room) / gaps;
    double sum = 0.0;
    int32_t placed = 0;
    for (int j = 0; j < count; ++j) {
        if (text.IsGap(start + j)) {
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

// Records how many lines hold characters once the text ends.
void FinishLines(CardLayout& layout, int line, size_t lineStart, size_t length) {
    layout.m_lineEnd[line] = static_cast<int32_t>(length);
    layout.m_lineCount = line + (lineStart < length ? 1 : 0);
}

// Ends the text on the fifth line at `lineEnd` (below the text's length)
// with its `count` slots laid out: drops whole characters from its end
// until the ellipsis fits within the line's measure, then trailing spaces.
void CutFifthLine(const Characters& text, CardLayout& layout, size_t lineStart, size_t lineEnd,
                  int count) {
    int32_t* advance = layout.m_advance[kCardLines - 1];
    int width = 0;
    for (int j = 0; j < count; ++j) {
        width += advance[j];
    }
    const int measure = MeasureOf(layout, kCardLines - 1);
    size_t end = std::min(lineEnd, lineStart + static_cast<size_t>(count));
    while (end > lineStart &&
           (width + kCardEllipsisAdvance > measure || IsBlank(text.Text()[end - 1]))) {
        const size_t start = std::max(lineStart, text.Breaks().ClusterStart(end - 1));
        for (size_t j = start; j < end; ++j) {
            width -= advance[j - lineStart];
            advance[j - lineStart] = 0;
        }
        end = start;
    }
    for (int j = static_cast<int>(end - lineStart); j < count; ++j) {
        advance[j] = 0;
    }
    layout.m_lineEnd[kCardLines - 1] = static_cast<int32_t>(end);
    layout.m_lineCount = kCardLines;
    layout.m_cut = true;
}

// Ends line `line` at `lineEnd` after `count` slots. Returns false when
// that was the fifth line: the text is cut there, unless it ends there too
// (a hanging mark or space as its last character).
bool EndLine(const Characters& text, CardLayout& layout, int line, size_t lineStart,
             size_t lineEnd, int count) {
    if (line == kCardLines - 1) {
        if (lineEnd >= text.Size()) {
            FinishLines(layout, line, lineStart, text.Size());
        } else {
            CutFifthLine(text, layout, lineStart, lineEnd, count);
        }
        return false;
    }
    layout.m_lineEnd[line] = static_cast<int32_t>(lineEnd);
    return true;
}

// Places the line break at `i` (its units take no room) while the line's
// slots last. Returns the index after it, or `i` when the slots ran out
// first (the line then ends at the slots, before the break).
size_t PlaceLineBreak(const Characters& text, size_t i, int32_t* advance, int& n) {
    const size_t end = text.LineBreakEnd(i);
    if (n + static_cast<int>(end - i) > kCardLineSlots) {
        return i;
    }
    for (size_t j = i; j < end; ++j) {
        advance[n++] = 0;
    }
    return end;
}

// Lays out by the line-breaking rules from line `firstLine` on (the lines
// before it are laid out already). Returns false when a line cannot be
// broken (no break point before the measure); `layout` is then unusable.
bool MainPass(const Characters& text, CardLayout& layout, int firstLine) {
    const size_t length = text.Size();
    const GraphemeBreaks& breaks = text.Breaks();
    int line = firstLine;
    int width = 0;
    int n = 0;
    uint32_t o = kEndMark;
    uint32_t d = kEndMark;
    int drawn = 0;  // one past the slot of the line's last character drawn
    size_t lineStart = static_cast<size_t>(layout.LineStart(firstLine));
    size_t i = lineStart;
    auto nextLine = [&](size_t lineEnd) {
        ++line;
        lineStart = lineEnd;
        i = lineEnd;
        width = 0;
        n = 0;
        drawn = 0;
        o = kEndMark;
        d = kEndMark;
    };
    while (i < length) {
        int32_t* advance = layout.m_advance[line];
        size_t lineEnd = 0;
        if (IsLineBreak(text.Text()[i]) && n < kCardLineSlots) {
            const size_t after = PlaceLineBreak(text, i, advance, n);
            if (after > i) {
                if (after == length) {
                    i = after;
                    break;  // a break at the very end adds no line
                }
                if (!EndLine(text, layout, line, lineStart, after, n)) {
                    return true;
                }
                nextLine(after);
                continue;
            }
        }
        if (n == kCardLineSlots || IsLineBreak(text.Text()[i])) {
            // Only invisible units, which take no room, fill a line's slots
            // before its measure: the line ends there, unjustified.
            lineEnd = KeepClusterWhole(breaks, text.Text(), lineStart, i, n, advance, &width);
            if (!EndLine(text, layout, line, lineStart, lineEnd, n)) {
                return true;
            }
            nextLine(lineEnd);
            continue;
        }
        if (text.Invisible(i)) {
            advance[n] = 0;
            ++n;
            ++i;
            continue;
        }
        const uint32_t g = text.ClassAt(i);
        advance[n] = AdvanceAfter(o, d, g, advance, drawn, width);
        width += advance[n];
        if (width <= MeasureOf(layout, line)) {
            d = o;
            o = g;
            ++n;
            ++i;
            drawn = n;
            continue;
        }
        if (IsClosing(g) && !IsClosing(text.ClassAt(text.SkipInvisible(i + 1)))) {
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
                const uint32_t removed = text.BreakClassAt(lineStart, i);
                const uint32_t last = text.BreakClassAt(lineStart, i - 1);
                if (!IsClosing(removed) && !(IsHalf(removed) && IsHalf(last))) {
                    break;
                }
            }
            lineEnd = i;
        }
        lineEnd = KeepClusterWhole(breaks, text.Text(), lineStart, lineEnd, n, advance, &width);
        if (!EndLine(text, layout, line, lineStart, lineEnd, n)) {
            return true;
        }
        if (width < kCardMeasure) {
            Justify(text, lineStart, n, advance, width);
        }
        nextLine(lineEnd);
    }
    FinishLines(layout, line, lineStart, length);
    return true;
}

// The end of a fallback line that passes its measure at `i` (on the line
// starting at `lineStart`): after the last half-width space on the line, so
// that words stay whole; at `i` when the line has none after its first
// character (a word longer than the line). A space that itself passes the
// measure ends the line and takes no room.
size_t FallbackLineEnd(const Characters& text, size_t lineStart, size_t i, int32_t* advance) {
    const std::u16string_view units = text.Text();
    if (units[i] == u' ') {
        advance[i - lineStart] = 0;
        return i + 1;
    }
    for (size_t s = i; s-- > lineStart + 1;) {
        if (units[s] == u' ') {
            return s + 1;
        }
    }
    return i;
}

// Breaks wherever the measure is passed (or a line's slots are full), 9 px
// for ASCII, none for an invisible unit and 17 px for the rest (an emoji
// too), from line `firstLine` on (the lines before it are laid out
// already); nothing is justified.
void FallbackPass(const Characters& text, CardLayout& layout, int firstLine) {
    layout.m_fallback = true;
    const size_t length = text.Size();
    int line = firstLine;
    int width = 0;
    int k = 0;
    size_t lineStart = static_cast<size_t>(layout.LineStart(firstLine));
    size_t i = lineStart;
    while (i < length) {
        int32_t* advance = layout.m_advance[line];
        size_t lineEnd = i;
        if (IsLineBreak(text.Text()[i]) && k < kCardLineSlots) {
            lineEnd = PlaceLineBreak(text, i, advance, k);
            if (lineEnd == length) {
                i = lineEnd;
                break;  // a break at the very end adds no line
            }
        }
        if (lineEnd == i) {
            const int unit = text.Invisible(i)                          ? 0
                             : text.Text()[i] <= 0x7F && !text.IsEmoji(i) ? kHalfAdvance
                                                                        : kFullAdvance;
            width += unit;
            if (k < kCardLineSlots && width <= MeasureOf(layout, line)) {
                advance[k] = unit;
                ++i;
                ++k;
                continue;
            }
            if (k < kCardLineSlots) {
                advance[k] = unit;  // the space search may keep it
                lineEnd = FallbackLineEnd(text, lineStart, i, advance);
                k = std::min(k + 1, static_cast<int>(lineEnd - lineStart));
            }
            // Characters after the end begin the next line, whole.
            lineEnd = KeepClusterWhole(text.Breaks(), text.Text(), lineStart, lineEnd, k,
                                       advance, nullptr);
        }
        if (!EndLine(text, layout, line, lineStart, lineEnd, k)) {
            return;
        }
        ++line;
        lineStart = lineEnd;
        i = lineEnd;
        width = 0;
        k = 0;
    }
    FinishLines(layout, line, lineStart, length);
}

}  // namespace

CardLayout LayoutCard(std::u16string_view text, int lastLineIndent) {
    const GraphemeBreaks breaks(text);
    const Characters characters(text, breaks);
    CardLayout layout;
    layout.m_lastLineIndent = std::clamp(lastLineIndent, 0, kCardMaxLastLineIndent);
    if (!MainPass(characters, layout, 0)) {
        const int indent = layout.m_lastLineIndent;
        layout = CardLayout();
        layout.m_lastLineIndent = indent;
        FallbackPass(characters, layout, 0);
    }
    return layout;
}

CardLayout IndentLastLine(std::u16string_view text, const CardLayout& layout,
                          int lastLineIndent) {
    const int indent = std::clamp(lastLineIndent, 0, kCardMaxLastLineIndent);
    if (layout.m_lineCount < kCardLines || indent == layout.m_lastLineIndent) {
        CardLayout same = layout;
        same.m_lastLineIndent = indent;
        return same;  // no fifth line: nothing moves
    }
    // Lines before the fifth do not depend on its measure; a fallback
    // layout stays one (its fifth line's half-width run only gets longer
    // against a shorter measure), and the rules' fifth line that cannot be
    // broken at the shorter measure makes the whole text a fallback one.
    const GraphemeBreaks breaks(text);
    const Characters characters(text, breaks);
    CardLayout indented = layout;
    indented.m_lastLineIndent = indent;
    indented.m_cut = false;
    std::fill(std::begin(indented.m_advance[kCardLines - 1]),
              std::end(indented.m_advance[kCardLines - 1]), 0);
    if (layout.m_fallback) {
        FallbackPass(characters, indented, kCardLines - 1);
        return indented;
    }
    if (MainPass(characters, indented, kCardLines - 1)) {
        return indented;
    }
    return LayoutCard(text, indent);
}
