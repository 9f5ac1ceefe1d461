// A change of the stage that a list's live stream brings, for every service
// that streams: a new status, a status gone, a status edited.
#pragma once

#include "core/timeline/timeline_run.h"

namespace service {

struct StreamItem {
    enum class Kind {
        kUpdate,  // a new status: `status` whole
        kRemove,  // the status with `status.id` is gone; the other fields are empty
        kEdit,    // the status with `status.id` now reads as `status`
    };
    Kind kind = Kind::kUpdate;
    RunStatus status;
    // The author is the list's clock member: a streamed Start or End
    // changes the mode as a polled one does.
    bool fromClockMember = false;
};

}  // namespace service
