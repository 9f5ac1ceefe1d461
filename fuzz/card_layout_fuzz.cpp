// Lays out any UTF-16 text of up to 1000 code units (two input bytes each,
// little-endian) and checks the layout's guarantees, among them that no line
// end falls between the two units of a surrogate pair, nor inside a grapheme
// cluster except one that reaches from the line's start past its end.
#include "core/stage/card_layout.h"
#include "core/text/grapheme_breaks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t units = std::min<size_t>(size / 2, 1000);
    std::u16string text(units, u'\0');
    for (size_t i = 0; i < units; ++i) {
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    const CardLayout layout = LayoutCard(text);
    if (layout.m_lineCount < 0 || layout.m_lineCount > kCardLines) {
        std::abort();
    }
    if (text.empty() != (layout.m_lineCount == 0)) {
        std::abort();
    }
    const GraphemeBreaks breaks(text);
    int32_t start = 0;
    for (int line = 0; line < layout.m_lineCount; ++line) {
        const int32_t end = layout.m_lineEnd[line];
        if (end <= start || end > static_cast<int32_t>(text.size()) ||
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
        for (int32_t j = 0; j < end - start; ++j) {
            // Bidirectional controls take no room; every other character some.
            const char16_t c = text[static_cast<size_t>(start + j)];
            const bool control = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
                                 c == 0x200E || c == 0x200F || c == 0x061C;
            if (control ? layout.m_advance[line][j] != 0 : layout.m_advance[line][j] <= 0) {
                std::abort();
            }
        }
        start = end;
    }
    // Only a text that needs more than five lines stops short of its end.
    if (layout.m_lineCount > 0 && layout.m_lineCount < kCardLines &&
        start != static_cast<int32_t>(text.size())) {
        std::abort();
    }
    return 0;
}
