/*
 * Scans from the front and compares exactly, so among duplicate names the lowest index wins and an
 * empty list gives nullopt.
 */
#include "core/timeline/author_lookup.h"

std::optional<int32_t> FindAuthor(const std::vector<std::u16string>& memberNames,
                                  std::u16string_view name) {
    for (size_t i = 0; i < memberNames.size(); ++i) {
        if (memberNames[i] == name) {
            return static_cast<int32_t>(i);
        }
    }
    return std::nullopt;
}
