#include "core/timeline/author_lookup.h"

std::optional<int32_t> FindAuthor(const MemberTable& members, std::u16string_view name) {
    for (size_t i = 0; i < members.size(); ++i) {
        if (members[i].m_name == name) {
            return static_cast<int32_t>(i);
        }
    }
    return std::nullopt;
}
