#include "core/service/stream_merge.h"

#include <string>
#include <utility>

namespace service {

std::vector<StreamItem> MergeStreamItems(std::vector<StreamItem> items,
                                         std::u16string_view newestOnStage,
                                         const OnStage& onStage, const KeyOrder& order) {
    std::u16string newest(newestOnStage);
    std::vector<StreamItem> kept;
    kept.reserve(items.size());
    for (StreamItem& item : items) {
        if (item.kind == StreamItem::Kind::kUpdate) {
            const bool newer = newest.empty() ? !item.status.id.empty()
                                              : order(item.status.id, newest) > 0;
            if (!newer || (onStage && onStage(item.status.id))) {
                continue;
            }
            newest = item.status.id;
        }
        kept.push_back(std::move(item));
    }
    return kept;
}

}  // namespace service
