#include "core/text/complex_script.h"

#include <algorithm>

namespace {

bool IsComplex(char16_t c) {
    if (c == 0x061C) {
        return false;  // the Arabic letter mark: a bidirectional control
    }
    return (c >= 0x0590 && c <= 0x08FF) ||  // Hebrew .. Arabic Extended-A
           (c >= 0x0900 && c <= 0x0DFF) ||  // Devanagari .. Sinhala
           (c >= 0x0E00 && c <= 0x0FFF) ||  // Thai, Lao, Tibetan
           (c >= 0x1000 && c <= 0x109F) ||  // Myanmar
           (c >= 0x1780 && c <= 0x17FF) ||  // Khmer
           (c >= 0xFB1D && c <= 0xFDFF) ||  // Hebrew and Arabic presentation forms A
           (c >= 0xFE70 && c <= 0xFEFC);    // Arabic presentation forms B
}

}  // namespace

bool HasComplexScript(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), IsComplex);
}
