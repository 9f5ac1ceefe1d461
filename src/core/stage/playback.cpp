/*
 * Decides what a playback tick may start and how long the timer can then sleep. A timeline fetch
 * takes precedence over icon runs. NextTickDelay must mirror DecideTick's conditions, or a sleep
 * could overrun work that is ready.
 */
#include "core/stage/playback.h"

TickDecision DecideTick(const PlaybackFields& fields, uint32_t now) {
    TickDecision decision;
    if (fields.fetchState != FetchState::kIdle) {
        return decision;
    }
    const bool fetchDue = !TickAfter(fields.nextFetchTick, now + kFetchStartMarginMs);
    if (fetchDue || fields.fetchRequested) {
        decision.startTimelineFetch = true;
        return decision;
    }
    decision.startIconFetch = fields.nextIconMember < fields.memberCount && !fields.iconRunsFull &&
                              TickAfter(fields.nextFetchTick, now + kIconQuietMarginMs);
    return decision;
}

uint32_t NextTickDelay(const PlaybackFields& fields, uint32_t now, uint32_t periodMs) {
    if (fields.fetchState != FetchState::kIdle || fields.fetchRequested || fields.iconRunsFull ||
        fields.iconRunsOut > 0 ||
        fields.nextIconMember < fields.memberCount || periodMs == 0) {
        return periodMs;
    }
    // DecideTick starts the fetch at the first tick t with
    // t >= nextFetchTick - kFetchStartMarginMs.
    const auto ahead = static_cast<int32_t>(fields.nextFetchTick - kFetchStartMarginMs - now);
    // The signed comparison also catches an overdue fetch, whose distance is negative.
    if (ahead <= static_cast<int32_t>(periodMs)) {
        return periodMs;
    }
    // Rounds down to the grid: 50 ms ahead with a 20 ms period waits 40.
    return static_cast<uint32_t>(ahead) / periodMs * periodMs;
}
