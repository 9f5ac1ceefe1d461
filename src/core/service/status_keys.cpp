/*
 * Orders opaque status keys by length, then text: "9" precedes "10".
 */
#include "core/service/status_keys.h"

namespace service {

int CompareStatusKeys(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return a.compare(b);
}

}  // namespace service
