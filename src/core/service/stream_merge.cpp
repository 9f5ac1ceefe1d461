#include "core/service/stream_merge.h"

#include "core/service/status_keys.h"

#include <string>
#include <utility>

namespace mastodon {

std::vector<StreamItem> MergeStreamItems(std::vector<StreamItem> items,
                                         std::u16string_view newestOnStage,
                                         const OnStage& onStage) {
    std::u16string newest(newestOnStage);
    std::vector<StreamItem> kept;
    kept.reserve(items.size());
    for (StreamItem& item : items) {
        if (item.kind == StreamItem::Kind::kUpdate) {
            if (service::CompareStatusKeys(item.status.id, newest) <= 0 ||
                (onStage && onStage(item.status.id))) {
                continue;
            }
            newest = item.status.id;
        }
        kept.push_back(std::move(item));
    }
    return kept;
}

}  // namespace mastodon
