// How streamed changes join the stage, after every (re)connect and while the
// stream runs. Nothing is replayed by the server after a drop, so each
// (re)connect is followed by a catch-up (the timeline run, min_id from the
// stage's newest status, full pages followed at once); the events that came
// while it ran are then applied, merged by key: the catch-up may already
// have brought the same statuses.
#pragma once

#include "core/service/stream_items.h"

#include <functional>
#include <string_view>
#include <vector>

namespace mastodon {

// Whether the status with `id` is on the stage.
using OnStage = std::function<bool(std::u16string_view id)>;

// The items to apply, in order, to a stage whose newest status is
// `newestOnStage` ("" for an empty stage): an update is kept only when its
// key is newer than the stage's newest (counting the updates kept before
// it; service::CompareStatusKeys) and not on the stage; edits and removals
// are all kept (one for a status not on the stage changes nothing). Used for
// the items held back during a catch-up and, one at a time, for each item
// while the stream runs.
std::vector<StreamItem> MergeStreamItems(std::vector<StreamItem> items,
                                         std::u16string_view newestOnStage, const OnStage& onStage);

}  // namespace mastodon
