/*
 * Builds the stage's record from a status read off an answer, taking the status by value so that
 * its strings can be moved instead of copied.
 */
#include "core/service/mastodon/stage_status.h"

#include "core/stage/card_layout.h"

#include <utility>

namespace mastodon {

std::optional<int32_t> FindAuthorById(const std::vector<std::u16string>& memberIds,
                                      std::u16string_view accountId) {
    for (size_t i = 0; i < memberIds.size(); ++i) {
        // The first match wins if an id is listed twice.
        if (memberIds[i] == accountId) {
            return static_cast<int32_t>(i);
        }
    }
    return std::nullopt;
}

RunStatus MakeRunStatus(PageStatus status, std::u16string_view accountId,
                        const std::vector<std::u16string>& memberIds) {
    RunStatus record;
    record.memberIndex = FindAuthorById(memberIds, accountId);
    // The layout reads status.text, so it must come before the move on the next line.
    record.layout = LayoutCard(status.text);
    record.text = std::move(status.text);
    record.id = std::move(status.id);
    record.authorName = std::move(status.authorName);
    record.fromClockMember = status.fromClockMember;
    record.links = std::move(status.links);
    record.content = std::move(status.content);
    return record;
}

}  // namespace mastodon
