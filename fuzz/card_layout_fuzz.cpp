// Lays out any UTF-16 text of up to 1000 code units (two input bytes each,
// little-endian) and checks the layout's guarantees.
#include "core/stage/card_layout.h"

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
    int32_t start = 0;
    for (int line = 0; line < layout.m_lineCount; ++line) {
        const int32_t end = layout.m_lineEnd[line];
        if (end <= start || end > static_cast<int32_t>(text.size()) ||
            end - start > kCardLineSlots) {
            std::abort();
        }
        for (int32_t j = 0; j < end - start; ++j) {
            if (layout.m_advance[line][j] <= 0) {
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
