/*
 * Resolves a text to lists in two passes, ids before titles, so an empty result means that neither
 * matched.
 */
#include "core/service/list_service.h"

#include "core/text/utf8.h"

namespace service {

std::vector<ServiceList> MatchLists(const std::vector<ServiceList>& lists,
                                    std::u16string_view idOrTitle) {
    const std::string id = Utf16ToUtf8(idOrTitle);
    for (const ServiceList& list : lists) {
        if (list.id == id) {
            return {list};
        }
    }
    // Reached only when no id matched; lists sharing the title are all returned.
    std::vector<ServiceList> matching;
    for (const ServiceList& list : lists) {
        if (list.title == idOrTitle) {
            matching.push_back(list);
        }
    }
    return matching;
}

}  // namespace service
