// How streamed changes join the stage, after every (re)connect and while the
// stream runs. Nothing is replayed by the server after a drop, so each
// (re)connect is followed by a catch-up (the timeline run from the stage's
// newest status, full pages followed at once); the events that came while it
// ran are then applied, merged by key: the catch-up may already have brought
// the same statuses.
#pragma once

#include "core/service/stream_item.h"

#include <functional>
#include <string_view>
#include <vector>

namespace service {

// Whether the status with `id` is on the stage.
using OnStage = std::function<bool(std::u16string_view id)>;

// The items to apply, in order: an update is kept once, when its status is
// not on the stage and was not removed earlier in the items, wherever its
// key falls (a status federated late from a
// remote server carries a key older than the stage's newest, and is linked
// at its place in the key order); edits and removals are all kept (one for
// a status not on the stage changes nothing). Used for the items held back
// during a catch-up and for the items applied while the stream runs.
std::vector<StreamItem> MergeStreamItems(std::vector<StreamItem> items, const OnStage& onStage);

}  // namespace service
