#include "core/service/stream_merge.h"

#include <string>
#include <unordered_set>
#include <utility>

namespace service {

std::vector<StreamItem> MergeStreamItems(std::vector<StreamItem> items, const OnStage& onStage) {
    // Updates linked and statuses removed in these items: a removed status
    // does not come back through a late update of it.
    std::unordered_set<std::u16string> seen;
    std::vector<StreamItem> kept;
    kept.reserve(items.size());
    for (StreamItem& item : items) {
        if (item.kind == StreamItem::Kind::kUpdate) {
            if (item.status.id.empty() || (onStage && onStage(item.status.id)) ||
                !seen.insert(item.status.id).second) {
                continue;
            }
        } else if (item.kind == StreamItem::Kind::kRemove) {
            seen.insert(item.status.id);
        }
        kept.push_back(std::move(item));
    }
    return kept;
}

}  // namespace service
