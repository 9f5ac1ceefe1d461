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
    decision.startIconFetch = fields.nextIconMember < fields.memberCount && !fields.iconRunning &&
                              TickAfter(fields.nextFetchTick, now + kIconQuietMarginMs);
    return decision;
}
