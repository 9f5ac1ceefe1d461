/*
 * Filters a batch of stream items against what the stage already holds. One pass keeps the arrival
 * order and raises a running newest id with each update it keeps.
 */
#include "core/service/stream_merge.h"

#include <algorithm>
#include <string>
#include <utility>

namespace mastodon {
namespace {

bool IsDecimal(std::u16string_view id) {
    return !id.empty() &&
           std::all_of(id.begin(), id.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// "007" gives "7", and "000" gives an empty view, the smallest number by length.
std::u16string_view WithoutLeadingZeros(std::u16string_view id) {
    const size_t first = id.find_first_not_of(u'0');
    return first == std::u16string_view::npos ? id.substr(id.size()) : id.substr(first);
}

}  // namespace

bool IsNewerStatusId(std::u16string_view a, std::u16string_view b) {
    if (b.empty()) {
        return !a.empty();
    }
    if (IsDecimal(a) && IsDecimal(b)) {
        const std::u16string_view x = WithoutLeadingZeros(a);
        const std::u16string_view y = WithoutLeadingZeros(b);
        // Length decides first: "100" beats "99", though as plain text "99" would sort higher.
        return x.size() != y.size() ? x.size() > y.size() : x > y;
    }
    return a > b;
}

std::vector<StreamItem> MergeStreamItems(std::vector<StreamItem> items,
                                         std::u16string_view newestOnStage,
                                         const OnStage& onStage) {
    std::u16string newest(newestOnStage);
    std::vector<StreamItem> kept;
    kept.reserve(items.size());
    for (StreamItem& item : items) {
        if (item.kind == StreamItem::Kind::kUpdate) {
            // With newest "4", updates 5, 7, 6, 7 leave 5 and 7. An empty onStage leaves the
            // decision to the ids.
            if (!IsNewerStatusId(item.status.id, newest) || (onStage && onStage(item.status.id))) {
                continue;
            }
            newest = item.status.id;
        }
        kept.push_back(std::move(item));
    }
    return kept;
}

}  // namespace mastodon
