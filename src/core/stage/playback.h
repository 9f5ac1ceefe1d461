// Decisions of the 20 ms playback timer: when the next timeline fetch is
// due and when the quiet time between fetches allows icon runs. Ticks are
// milliseconds of a monotonic clock as unsigned 32 bits that wrap after
// about 49.7 days; they are compared wrap-safely, so every due time must lie
// within 2^31 ms (about 24.8 days) of the tick it is compared with.
#pragma once

#include <cstdint>

// The playback's update mode: what the list is doing now.
enum class UpdateMode : int32_t {
    kInitialLoad = 0,  // loading older statuses backwards, up to the initial limit
    kWaiting = 1,      // waiting for a scheduled start ("Waiting...")
    kRealTime = 2,     // playing new statuses as they come ("Real-Time mode")
    kStored = 3,       // polling once an hour ("Stored mode")
};

// Whether a timeline fetch can start.
enum class FetchState : int32_t {
    kNoList = 0,    // no list started: ticks do nothing
    kIdle = 1,      // a fetch can start
    kFetching = 2,  // a fetch runs (until its result has been applied)
    kBoxOpen = 3,   // the fetch's failure is shown in a box; its pause follows the box
};

inline constexpr uint32_t kTimerPeriodMs = 20;
inline constexpr uint32_t kFetchStartMarginMs = 16;   // a fetch starts when due within this
inline constexpr uint32_t kIconQuietMarginMs = 3000;  // icon runs need this much quiet
inline constexpr uint32_t kResumeDelayMs = 100;

// True when tick `a` comes after tick `b`, across the 2^32 wrap.
inline bool TickAfter(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b) > 0;
}

// The fields of the view that the tick decisions read.
struct PlaybackFields {
    FetchState fetchState = FetchState::kNoList;
    uint32_t nextFetchTick = 0;   // tick at which the next fetch is due
    uint32_t nextIconMember = 0;  // next member whose icon is handled
    uint32_t memberCount = 0;
    // As many icon runs are out as the service allows: no other may start.
    bool iconRunsFull = false;
    uint32_t iconRunsOut = 0;     // icon runs in progress
    bool fetchRequested = false;  // the user asked for a fetch while one ran
};

struct TickDecision {
    bool startIconFetch = false;
    bool startTimelineFetch = false;

    bool operator==(const TickDecision&) const = default;
};

// What one timer tick at `now` starts. Nothing unless the fetch state is
// idle. A fetch starts when it is due within 16 ms or was requested; icon
// runs start (as many as the service allows at once) when members are
// left, fewer runs than allowed are out, no fetch is requested and the next
// fetch is more than 3000 ms away. The two never start at the same tick.
TickDecision DecideTick(const PlaybackFields& fields, uint32_t now);

// How long the playback timer may wait after a tick at `now` at which
// nothing was started: `periodMs` while anything can start sooner (a fetch
// or icon runs in progress, icons pending, a fetch requested), else the
// whole periods up to the tick at which the next fetch becomes due. The
// wait ends on the timer's grid (now + k * periodMs), at or before that
// tick, so the fetch starts at the same tick as with a tick every period.
uint32_t NextTickDelay(const PlaybackFields& fields, uint32_t now, uint32_t periodMs);

// The due tick set by the resume command when the timer was stopped.
inline uint32_t ResumeFetchTick(uint32_t now) {
    return now + kResumeDelayMs;
}
