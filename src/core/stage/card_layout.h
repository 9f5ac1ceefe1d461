// Card text layout: fixed advances (9 px half-width, 17 px full-width), gaps
// at script changes, Japanese line breaking and justification of full lines
// to the 512-pixel measure. Pure arithmetic: no font is measured.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr int kCardLines = 5;       // text lines on a card
inline constexpr int kCardLineSlots = 80;  // advances kept per line
inline constexpr int kCardMeasure = 512;   // width a full line is justified to
inline constexpr int kCardEllipsisAdvance = 17;  // the "…" that ends a cut text
// The fifth line can start further right (beside a long name): by at most
// this much, so that a character and the ellipsis still fit.
inline constexpr int kCardMaxLastLineIndent = kCardMeasure - 2 * kCardEllipsisAdvance;

struct CardLayout {
    // Advance in pixels of each character of each line (line-major); used
    // as the per-character spacing when the line is drawn. Slot j of line k
    // belongs to text index LineStart(k) + j.
    int32_t m_advance[kCardLines][kCardLineSlots] = {};
    // For each line, the index in the text one past its last character.
    int32_t m_lineEnd[kCardLines] = {};
    // Number of lines that hold characters (0 for an empty text).
    int32_t m_lineCount = 0;
    // The text did not fit: the fifth line ends before the text does and is
    // followed by "…" (kCardEllipsisAdvance wide, within the measure).
    bool m_cut = false;
    // Pixels the fifth line starts right of the other lines (its measure is
    // that much shorter).
    int32_t m_lastLineIndent = 0;
    // Laid out by the fallback pass (the rules found a line they could not
    // break).
    bool m_fallback = false;

    // Index in the text of the first character of line `line`.
    int32_t LineStart(int line) const { return line == 0 ? 0 : m_lineEnd[line - 1]; }
};

// Lays out `text` (UTF-16 code units, one advance slot each). A grapheme
// cluster (a surrogate pair, a base with its marks, an emoji sequence) is one
// character: its first unit takes the advance, the others none; an emoji
// cluster (IsEmojiCluster) counts as full-width whatever its first unit.
//
// Guarantees, for any input: m_lineCount <= kCardLines; line ends never
// decrease and never pass text.size(); no line holds more than
// kCardLineSlots units; a line end (the cut included) never falls inside a
// grapheme cluster unless that one cluster is wider than a line (or than a
// line's slots): the break moves to before the cluster. Bidirectional
// controls (U+202A-202E, U+2066-2069, U+200E, U+200F, U+061C) take no room
// and are invisible to the spacing and breaking rules. A line break (LF, CR,
// CR LF, VT, FF, NEL, U+2028, U+2029) takes no room and ends its line, which
// is not justified. The fallback pass (a line the rules cannot break) breaks
// after the last half-width space on the line and cuts only a word longer
// than the line. Texts that need more than five lines are cut: m_cut is set,
// the fifth line ends before the text does, at a cluster boundary and with
// room for the ellipsis within its measure, trailing spaces dropped. Full
// lines other than the fifth are justified so that they end at the measure or
// a few pixels less; the last line and lines with a hanging closing mark are
// not justified. `lastLineIndent` (clamped to 0..kCardMaxLastLineIndent)
// shortens the fifth line's measure.
CardLayout LayoutCard(std::u16string_view text, int lastLineIndent = 0);

// LayoutCard(text, lastLineIndent) for a `layout` that LayoutCard made for
// `text`, at the cost of laying out its fifth line again (when it has one).
CardLayout IndentLastLine(std::u16string_view text, const CardLayout& layout, int lastLineIndent);
