// Card text layout: fixed advances (9 px half-width, 17 px full-width), gaps
// at script changes, Japanese line breaking and justification of full lines
// to the 512-pixel measure. Pure arithmetic: no font is measured.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr int kCardLines = 5;       // text lines on a card
inline constexpr int kCardLineSlots = 80;  // advances kept per line
inline constexpr int kCardMeasure = 512;   // width a full line is justified to

struct CardLayout {
    // Advance in pixels of each character of each line (line-major); used
    // as the per-character spacing when the line is drawn. Slot j of line k
    // belongs to text index LineStart(k) + j.
    int32_t m_advance[kCardLines][kCardLineSlots] = {};
    // For each line, the index in the text one past its last character.
    int32_t m_lineEnd[kCardLines] = {};
    // Number of lines that hold characters (0 for an empty text).
    int32_t m_lineCount = 0;

    // Index in the text of the first character of line `line`.
    int32_t LineStart(int line) const { return line == 0 ? 0 : m_lineEnd[line - 1]; }
};

// Lays out `text` (UTF-16 code units; each unit takes an advance of its own).
//
// Guarantees, for any input: m_lineCount <= kCardLines; line ends never
// decrease and never pass text.size(); no line holds more than
// kCardLineSlots characters; a line end (the cut included) never falls
// between the two units of a surrogate pair, nor inside a grapheme cluster
// unless that one cluster is wider than a line: the break moves to before
// the cluster. Bidirectional controls (U+202A-202E, U+2066-2069, U+200E,
// U+200F, U+061C) take no room and are invisible to the spacing and breaking
// rules; as a line keeps kCardLineSlots units, only a run longer than that
// moves what follows to the next line. Texts that need more than five lines are cut at
// the end of the fifth line: m_lineEnd[m_lineCount - 1] is then below the
// text's length and nothing past it is drawn. Full lines other than the
// fifth are justified so that they end at the measure or a few pixels less;
// the last line and lines with a hanging closing mark are not justified.
CardLayout LayoutCard(std::u16string_view text);
