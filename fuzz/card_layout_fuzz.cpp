// Lays out any UTF-16 text of up to 1000 code units (two input bytes each,
// little-endian; an odd last byte, times two, is the fifth line's indent)
// and checks the layout's guarantees: line ends in order and inside the
// text, no line end inside a grapheme cluster except one that reaches from
// the line's start past its end, advances only where something is drawn,
// the cut exactly when the text does not fit and with room for its
// ellipsis, and the same layout whether the fifth line is indented at once
// or afterwards.
#include "core/stage/card_layout.h"
#include "core/text/grapheme_breaks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool IsBidiControl(char16_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
           c == 0x200F || c == 0x061C;
}

bool IsLineBreak(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
}

bool Same(const CardLayout& a, const CardLayout& b) {
    for (int line = 0; line < kCardLines; ++line) {
        if (!std::equal(a.m_advance[line], a.m_advance[line] + kCardLineSlots, b.m_advance[line]) ||
            a.m_lineEnd[line] != b.m_lineEnd[line]) {
            return false;
        }
    }
    return a.m_lineCount == b.m_lineCount && a.m_cut == b.m_cut &&
           a.m_lastLineIndent == b.m_lastLineIndent && a.m_fallback == b.m_fallback;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t units = std::min<size_t>(size / 2, 1000);
    std::u16string text(units, u'\0');
    for (size_t i = 0; i < units; ++i) {
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    const int indent = size % 2 == 1 ? data[size - 1] * 2 : 0;
    const CardLayout layout = LayoutCard(text, indent);
    if (layout.m_lineCount < 0 || layout.m_lineCount > kCardLines) {
        std::abort();
    }
    if (text.empty() != (layout.m_lineCount == 0)) {
        std::abort();
    }
    if (layout.m_lastLineIndent != std::min(indent, kCardMaxLastLineIndent)) {
        std::abort();
    }
    const GraphemeBreaks breaks(text);
    int32_t start = 0;
    for (int line = 0; line < layout.m_lineCount; ++line) {
        const int32_t end = layout.m_lineEnd[line];
        const bool cutLine = layout.m_cut && line == kCardLines - 1;
        // Only the cut fifth line may hold nothing (the ellipsis alone).
        if (end < start || (end == start && !cutLine) || end > static_cast<int32_t>(text.size()) ||
            end - start > kCardLineSlots) {
            std::abort();
        }
        if (end < static_cast<int32_t>(text.size())) {
            const char16_t before = text[static_cast<size_t>(end) - 1];
            const char16_t after = text[static_cast<size_t>(end)];
            if (before >= 0xD800 && before <= 0xDBFF && after >= 0xDC00 && after <= 0xDFFF) {
                std::abort();  // a surrogate pair cut in two
            }
            const size_t cluster = breaks.ClusterStart(static_cast<size_t>(end));
            if (cluster != static_cast<size_t>(end) && cluster > static_cast<size_t>(start)) {
                std::abort();  // a cluster cut that could have moved whole
            }
        }
        int width = 0;
        for (int32_t j = 0; j < end - start; ++j) {
            // Bidirectional controls, line breaks and the units after a
            // cluster's first take no room; a space may take none at the end
            // of a line; every other character takes some.
            const auto at = static_cast<size_t>(start + j);
            const char16_t c = text[at];
            const int32_t advance = layout.m_advance[line][j];
            const bool none = IsBidiControl(c) || IsLineBreak(c) || !breaks.StartsCluster(at);
            const bool endSpace = c == u' ' && j + 1 == end - start;
            if (advance < 0 || (none && advance != 0) || (!none && !endSpace && advance == 0)) {
                std::abort();
            }
            width += advance;
        }
        if (cutLine && width + kCardEllipsisAdvance > kCardMeasure - layout.m_lastLineIndent) {
            std::abort();  // no room for the ellipsis
        }
        start = end;
    }
    // Exactly a text that does not fit stops short of its end, and is cut.
    const bool short_of_end = layout.m_lineCount > 0 && start != static_cast<int32_t>(text.size());
    if (short_of_end != layout.m_cut || (layout.m_cut && layout.m_lineCount != kCardLines)) {
        std::abort();
    }
    // Indenting the fifth line afterwards gives the same layout.
    if (!Same(IndentLastLine(text, LayoutCard(text), indent), layout)) {
        std::abort();
    }
    return 0;
}
