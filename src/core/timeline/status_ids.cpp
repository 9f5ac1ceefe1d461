/*
 * Checks, lowers, compares and converts ids kept as digit text. IsDecimalId is the gate: the other
 * functions rely on digits and do not check for them.
 */
#include "core/timeline/status_ids.h"

bool IsDecimalId(std::u16string_view id) {
    if (id.empty()) {
        return false;
    }
    for (char16_t c : id) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

std::u16string LowerDecimalId(std::u16string_view id) {
    std::u16string lowered(id);
    for (size_t i = lowered.size(); i-- > 0;) {
        if (lowered[i] != u'0') {
            --lowered[i];
            break;
        }
        lowered[i] = u'9';
    }
    return lowered;
}

namespace {

std::u16string_view WithoutLeadingZeros(std::u16string_view id) {
    size_t first = id.find_first_not_of(u'0');
    // An id of zeros only becomes empty, so "0" and "000" compare equal.
    return first == std::u16string_view::npos ? std::u16string_view{} : id.substr(first);
}

}  // namespace

int CompareDecimalIds(std::u16string_view a, std::u16string_view b) {
    a = WithoutLeadingZeros(a);
    b = WithoutLeadingZeros(b);
    // Without leading zeros the longer id is the larger number; at equal length, text order is
    // numeric order.
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return a.compare(b);
}

std::string DecimalIdBytes(std::u16string_view id) {
    std::string bytes;
    bytes.reserve(id.size());
    for (char16_t c : id) {
        bytes.push_back(static_cast<char>(c));
    }
    return bytes;
}
