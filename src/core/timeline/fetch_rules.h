// The rules of one list timeline run, free of network and window code: which
// query to send, which statuses of an answer go onto the stage and in which
// order, the clock member's Start and End statuses, the mode decision and
// when the next run is due.
#pragma once

#include "core/stage/playback.h"
#include "core/timeline/timeline_page.h"
#include "core/timeline/timeline_request.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The initial load stops adding once the stage holds this many statuses.
inline constexpr size_t kInitialLoadLimit = 555;

// Pauses before the next run, in milliseconds.
inline constexpr uint32_t kNoListDelayMs = 100000;
inline constexpr uint32_t kConnectFailureDelayMs = 100000;
inline constexpr uint32_t kFailureDelayMs = 30000;
inline constexpr uint32_t kInitialPageDelayMs = 1000;
inline constexpr uint32_t kEmptyLiveDelayMs = 20000;
inline constexpr uint32_t kStoredDelayMs = 3600000;
// No pause is longer than this: the tick count is compared wrap-safely, so a
// due tick must stay well within half the 32-bit range.
inline constexpr uint32_t kLongestDelayMs = 3600000;

// The clock member's state kept between runs.
struct ClockFields {
    std::u16string startTime;  // text after the Start status's "[", until the start has passed
    std::u16string endId;      // id of the End status; not empty: the performance has ended

    bool operator==(const ClockFields&) const = default;
};

enum class TimerChange { kKeep, kStop, kStartIfStopped };
enum class ModeText { kNone, kWaiting, kRealTime, kStored };

// The changes one run makes to the playback fields.
struct RunOutcome {
    UpdateMode updateMode = UpdateMode::kInitialLoad;
    ClockFields clock;
    // Next run due at (tick at the end of the run) + delay; nullopt keeps
    // m_nextFetchTick as it is.
    std::optional<uint32_t> delayMs;
    TimerChange timer = TimerChange::kKeep;
    ModeText modeText = ModeText::kNone;
};

// The mode-pane text of `text` ("" for kNone).
std::u16string_view ModeTextString(ModeText text);

// --- the request ------------------------------------------------------------

// The query of a run's first request: none while the stage is empty; during
// the initial load the statuses before the oldest one (max_id = oldest id
// lowered by one); otherwise the statuses after the newest one (since_id).
TimelineQuery FirstQuery(UpdateMode updateMode, std::u16string_view oldestId,
                         std::u16string_view newestId, bool stageEmpty);

// After a "since_id" answer that was a full page, the next older page of the
// same run: the same since_id and max_id below `oldestReadId`, the oldest id
// the run has read so far. nullopt when no further page is needed: the query
// had no since_id, the page was not full, or the page made no progress (no
// usable status older than the previous max_id).
std::optional<TimelineQuery> NextOlderPageQuery(const TimelineQuery& asked,
                                                const TimelinePage& page,
                                                std::u16string_view oldestReadId);

// --- failures ---------------------------------------------------------------

enum class FetchFailure {
    kNoList,       // no list chosen yet
    kConnect,      // no connection to the API host
    kReceive,      // a read failed: message box "通信エラー"
    kStatusLine,   // not "HTTP/1.1 200 OK" (or a truncated answer): box with the status line
    kServerError,  // an HTML page, or a body that is not an array: "Server error"
};

// What a failed run changes: only the next due tick and, where stated, the
// timer. Mode and clock fields stay as given.
RunOutcome FailureOutcome(FetchFailure failure, UpdateMode updateMode, const ClockFields& clock);

// What a service's failed requests lead to, as the service states it at list
// start. kPauseUntilUserActs: FailureOutcome's rules (a server failure stops
// the timer until the user updates or resumes). kRetryWithBackOff: every
// failure is tried again by the schedule after a back-off that starts at
// kFirstBackOffMs and doubles up to kLongestBackOffMs; a read answer sets it
// back to the start. The timer keeps running, so the list never stays dead.
enum class FailurePolicy { kPauseUntilUserActs, kRetryWithBackOff };

inline constexpr uint32_t kFirstBackOffMs = 30000;
inline constexpr uint32_t kLongestBackOffMs = 300000;

// The back-off after `backOffMs`: doubled, at most kLongestBackOffMs.
uint32_t NextBackOffMs(uint32_t backOffMs);

// --- a batch ----------------------------------------------------------------

// A clock member's status met while linking a batch, in linking order: a
// Start status with a "[" (its start time text) or an End status (its id).
struct ClockEvent {
    enum class Kind { kStart, kEnd };
    Kind kind = Kind::kStart;
    std::u16string value;  // the start time text after "[", or the End status's id

    bool operator==(const ClockEvent&) const = default;
};

// What a successful answer brought, as events that the schedule applies to
// the playback fields as they are when the run's result arrives: a command
// given while the run was out (stop, resume) is not undone by the run.
struct BatchEvents {
    bool empty = false;     // the answer held no status
    bool olderStatuses = false;  // the batch went backwards in time (initial load)
    bool limitReached = false;   // linking stopped at kInitialLoadLimit
    std::vector<ClockEvent> clock;
    uint64_t characters = 0;  // UTF-16 units of the linked statuses' texts

    bool operator==(const BatchEvents&) const = default;
};

// The plan of a successful answer: the statuses to link, in linking order,
// the events they carry and, from PlanBatch, the resulting playback fields.
struct BatchPlan {
    // Indexes into the answer's statuses, in the order they are linked.
    std::vector<size_t> order;
    // Link each at the head of the stage (initial load: older statuses) or
    // at its tail (new statuses).
    bool atHead = false;
    // Sum of the text lengths (UTF-16 units) of the linked statuses.
    uint64_t characters = 0;
    BatchEvents events;
    RunOutcome outcome;
};

// Which statuses of an answer (newest first; the pages of a run joined in
// order) go onto the stage, in which order, and the events they carry.
// `held` is the number of statuses on the stage before the run.
//
// Initial load: newest to oldest, at the head, until the stage holds
// kInitialLoadLimit statuses (the limit is reached) or a clock Start status
// was added (a "[" gives a start event; older statuses of the page belong
// to before the performance). A clock End status gives an end event.
// New statuses: oldest to newest, at the tail; a clock Start with "[" gives
// a start event, a clock End an end event.
BatchPlan CollectBatch(const std::vector<PageStatus>& statuses, UpdateMode updateMode,
                       size_t held);

// The playback fields after a batch's events, applied to the mode and clock
// fields held now (`unixNow` in seconds).
//
// An empty answer: initial load → Stored mode, timer stopped, one hour;
// Stored → one hour; Waiting or Real-Time → 20 s. Stored mode after an empty
// answer forgets the end id.
// Statuses (the timer starts if stopped): the limit reached → Stored mode.
// Initial-load events: a start event sets the start time, an end event the
// end id. New-status events: a start event sets the start time and clears
// the end id; an end event sets the end id and switches to Stored mode.
// Then the start-time decision, which wins over everything before it: a
// start time in the future → Waiting (the start time is kept, the next run
// is due 3 s after the start); a start that has passed → Real-Time, or
// Stored when an end id is held, and the start time is forgotten.
// Next run (statuses): initial load 1 s; Real-Time 152.25 ms per character;
// Stored one hour; Waiting unchanged. No delay exceeds kLongestDelayMs.
RunOutcome DecideOutcome(const BatchEvents& events, UpdateMode updateMode,
                         const ClockFields& clock, int64_t unixNow);

// CollectBatch and DecideOutcome on the same fields: a run's whole rule when
// nothing changed the playback fields while it was out.
BatchPlan PlanBatch(const std::vector<PageStatus>& statuses, UpdateMode updateMode,
                    const ClockFields& clock, size_t held, int64_t unixNow);

// The start time as the clock member wrote it: leading white space, an
// optional sign and decimal digits, as a 32-bit signed number (clamped on
// overflow); 0 when there are no digits.
int64_t ParseStartTime(std::u16string_view text);

// Whether the statuses a run fetched in `mode` arrive live, as Real-Time
// mode's do: fetched in Real-Time mode, or in Waiting mode once the start
// time has passed with no end id held (the run that ends the wait brings the
// show's first statuses; its result turns the mode to Real-Time only after
// they were linked).
bool FetchedLive(UpdateMode mode, const ClockFields& clock, int64_t unixNow);

// Real-Time pacing: characters × 105 × 1.45 ms, cut toward zero, at most
// kLongestDelayMs.
uint32_t RealTimeDelayMs(uint64_t characters);
