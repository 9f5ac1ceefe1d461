// Values of the timeline runs that the playback model's tests hand it: a
// status with a decimal key, and a run that read a page of them (its
// characters counted as the run counts them, for Real-Time pacing).
#pragma once

#include "core/text/utf8.h"
#include "core/timeline/timeline_run.h"

#include <string>
#include <utility>
#include <vector>

inline RunStatus Status(int id, std::u16string text = u"a status") {
    RunStatus status;
    status.id = Utf8ToUtf16(std::to_string(id));
    status.text = std::move(text);
    return status;
}

inline TimelineRunResult Read(std::vector<RunStatus> statuses) {
    TimelineRunResult result;
    for (const RunStatus& status : statuses) {
        result.events.characters += status.text.size();
    }
    result.events.empty = statuses.empty();
    result.statuses = std::move(statuses);
    return result;
}
