// A status read from a Mastodon answer made ready for the stage, the same way
// for a timeline page and for the list stream: laid out as a card, its
// author found in the member table by account id.
#pragma once

#include "core/timeline/timeline_page.h"
#include "core/timeline/timeline_run.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mastodon {

// The index of `accountId` in `memberIds` (member-table order); nullopt when
// the account is not a member.
std::optional<int32_t> FindAuthorById(const std::vector<std::u16string>& memberIds,
                                      std::u16string_view accountId);

RunStatus MakeRunStatus(PageStatus status, std::u16string_view accountId,
                        const std::vector<std::u16string>& memberIds);

}  // namespace mastodon
