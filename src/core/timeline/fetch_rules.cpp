/*
 * Works out, without any I/O, which page of statuses to ask for and what mode, clock fields, timer
 * change and delay follow from an answer or a failure. CollectBatch turns a page into an order of
 * indexes and a list of clock events; DecideOutcome replays those events on a copy of the clock
 * fields and then lets DecideStart weigh the start time against the present. PlanBatch runs the
 * two in that order. No state is kept between calls: mode and clock come in as arguments and go
 * back in the RunOutcome, so the caller has to carry them into the next run.
 */
#include "core/timeline/fetch_rules.h"

#include "core/timeline/status_ids.h"

#include <algorithm>
#include <climits>

std::u16string_view ModeTextString(ModeText text) {
    switch (text) {
        case ModeText::kWaiting:
            return u"Waiting...";
        case ModeText::kRealTime:
            return u"Real-Time mode";
        case ModeText::kStored:
            return u"Stored mode";
        case ModeText::kNone:
            break;
    }
    return u"";
}

// The initial load walks back in time, so it is bounded from above by the oldest id; the other
// modes move forward from the newest id. An empty stage has no id to start from and sets neither
// bound.
TimelineQuery FirstQuery(UpdateMode updateMode, std::u16string_view oldestId,
                         std::u16string_view newestId, bool stageEmpty) {
    TimelineQuery query;
    if (stageEmpty) {
        return query;
    }
    if (updateMode == UpdateMode::kInitialLoad) {
        query.maxId = DecimalIdBytes(LowerDecimalId(oldestId));
    } else {
        query.sinceId = DecimalIdBytes(newestId);
    }
    return query;
}

// Closes the gap between since_id and a full page of newer statuses: since_id stays fixed while
// max_id moves down page by page. A page with fewer than kTimelinePageSize elements ends the walk.
std::optional<TimelineQuery> NextOlderPageQuery(const TimelineQuery& asked,
                                                const TimelinePage& page,
                                                std::u16string_view oldestReadId) {
    // elementCount and statuses are tested separately, because back() below needs at least one
    // status whatever the count says.
    if (asked.sinceId.empty() || page.elementCount < kTimelinePageSize || page.statuses.empty() ||
        oldestReadId.empty()) {
        return std::nullopt;
    }
    // A server that ignored max_id would answer the same page again and
    // again; only a page that reached below the previous bound goes on.
    const std::u16string_view oldestOfPage = page.statuses.back().id;
    if (!asked.maxId.empty()) {
        const std::u16string previousBound(asked.maxId.begin(), asked.maxId.end());
        if (CompareDecimalIds(oldestOfPage, previousBound) > 0) {
            return std::nullopt;
        }
    }
    TimelineQuery next;
    next.sinceId = asked.sinceId;
    next.maxId = DecimalIdBytes(LowerDecimalId(oldestReadId));
    // The page just above since_id has been reached: nothing lies between.
    if (CompareDecimalIds(std::u16string(next.maxId.begin(), next.maxId.end()),
                          std::u16string(asked.sinceId.begin(), asked.sinceId.end())) <= 0) {
        return std::nullopt;
    }
    return next;
}

// Mode and clock pass through unchanged, so a failed run loses no progress. Only failures after
// the connection stage stop the timer.
RunOutcome FailureOutcome(FetchFailure failure, UpdateMode updateMode, const ClockFields& clock) {
    RunOutcome outcome;
    outcome.updateMode = updateMode;
    outcome.clock = clock;
    switch (failure) {
        case FetchFailure::kNoList:
            outcome.delayMs = kNoListDelayMs;
            break;
        case FetchFailure::kConnect:
            outcome.delayMs = kConnectFailureDelayMs;
            break;
        case FetchFailure::kReceive:
        case FetchFailure::kStatusLine:
        case FetchFailure::kServerError:
            outcome.delayMs = kFailureDelayMs;
            outcome.timer = TimerChange::kStop;
            break;
    }
    return outcome;
}

// Comparing with half the limit before doubling keeps the result within kLongestBackOffMs and the
// multiplication from wrapping.
uint32_t NextBackOffMs(uint32_t backOffMs) {
    if (backOffMs < kFirstBackOffMs) {
        return kFirstBackOffMs;
    }
    return backOffMs >= kLongestBackOffMs / 2 ? kLongestBackOffMs : backOffMs * 2;
}

// A waiting run whose start time has come already counts as live, although DecideStart changes the
// mode only once the answer is in. A held end id rules it out, as DecideStart would then choose
// stored mode.
bool FetchedLive(UpdateMode mode, const ClockFields& clock, int64_t unixNow) {
    if (mode == UpdateMode::kRealTime) {
        return true;
    }
    return mode == UpdateMode::kWaiting && !clock.startTime.empty() && clock.endId.empty() &&
           ParseStartTime(clock.startTime) <= unixNow;
}

// Reads optional white space, a sign and digits, and stops at the first other character.
// StartTimeOf passes on everything after the "[", so "1700000000]" gives 1700000000. Text without
// digits gives 0, which counts as a time long past.
int64_t ParseStartTime(std::u16string_view text) {
    size_t i = 0;
    auto isSpace = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    while (i < text.size() && isSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int64_t value = 0;
    // INT32_MIN is widened before it is negated, since its positive counterpart does not fit 32
    // bits.
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // Clamping at each digit keeps the next multiplication far inside 64 bits, however long
        // the digit run: "99999999999" ends as 2147483647.
        value = std::min(value * 10 + (text[i] - u'0'), limit);
    }
    return negative ? -value : value;
}

// The delay grows with the amount of text: 100 UTF-16 units give 10500 x 1.45, about 15225 ms.
uint32_t RealTimeDelayMs(uint64_t characters) {
    const double product = static_cast<double>(characters * 105) * 1.45;
    // The limit is tested before the cast, because converting a double that does not fit uint32_t
    // is undefined.
    if (!(product < kLongestDelayMs)) {
        return kLongestDelayMs;
    }
    return static_cast<uint32_t>(product);
}

namespace {

constexpr std::u16string_view kStartWord = u"Start";
constexpr std::u16string_view kEndWord = u"End";

// The text after the "[" of a Start status, looked for from index 5 on.
std::optional<std::u16string> StartTimeOf(std::u16string_view text) {
    const size_t bracket = text.find(u'[', kStartWord.size());
    if (bracket == std::u16string_view::npos) {
        return std::nullopt;
    }
    return std::u16string(text.substr(bracket + 1));
}

// Walks the page from newest to oldest, so an End is recorded before the Start it belongs to. The
// limit is tested before a status is taken: with room for two, a page of two fills it without
// setting limitReached, and a third status sets it.
void CollectInitialLoad(const std::vector<PageStatus>& statuses, size_t held, BatchPlan& plan) {
    for (size_t i = 0; i < statuses.size(); ++i) {
        if (held + plan.order.size() >= kInitialLoadLimit) {
            plan.events.limitReached = true;
            return;
        }
        const PageStatus& status = statuses[i];
        plan.order.push_back(i);
        plan.characters += status.text.size();
        if (!status.fromClockMember) {
            continue;
        }
        // The Start status itself is already in the order. The walk ends here even when no "["
        // follows and no event was recorded.
        if (BeginsWith(status.text, kStartWord)) {
            if (std::optional<std::u16string> start = StartTimeOf(status.text)) {
                plan.events.clock.push_back({ClockEvent::Kind::kStart, std::move(*start)});
            }
            return;  // older statuses of the page belong to before the performance
        }
        if (BeginsWith(status.text, kEndWord)) {
            plan.events.clock.push_back({ClockEvent::Kind::kEnd, status.id});
        }
    }
}

void CollectNewStatuses(const std::vector<PageStatus>& statuses, BatchPlan& plan) {
    // Going backwards puts the oldest status first, so events come out in the order they happened
    // and the latest one wins on replay. The test precedes the decrement, so an empty page never
    // enters the body.
    for (size_t i = statuses.size(); i-- > 0;) {
        const PageStatus& status = statuses[i];
        plan.order.push_back(i);
        plan.characters += status.text.size();
        if (!status.fromClockMember) {
            continue;
        }
        if (BeginsWith(status.text, kStartWord)) {
            if (std::optional<std::u16string> start = StartTimeOf(status.text)) {
                plan.events.clock.push_back({ClockEvent::Kind::kStart, std::move(*start)});
            }
        } else if (BeginsWith(status.text, kEndWord)) {
            plan.events.clock.push_back({ClockEvent::Kind::kEnd, status.id});
        }
    }
}

void ApplyEmptyAnswer(RunOutcome& outcome) {
    switch (outcome.updateMode) {
        case UpdateMode::kInitialLoad:
            outcome.timer = TimerChange::kStop;
            outcome.updateMode = UpdateMode::kStored;
            outcome.modeText = ModeText::kStored;
            outcome.clock.endId.clear();
            outcome.delayMs = kStoredDelayMs;
            break;
        case UpdateMode::kStored:
            outcome.clock.endId.clear();
            outcome.delayMs = kStoredDelayMs;
            break;
        default:
            outcome.delayMs = kEmptyLiveDelayMs;
            break;
    }
}

// In an initial load the End seen before a Start closes that same performance, so Start must leave
// endId alone. Among new statuses a Start opens another performance and drops the old end, while
// an End switches to stored mode at once.
void ApplyClockEvents(const BatchEvents& events, RunOutcome& outcome) {
    for (const ClockEvent& event : events.clock) {
        if (event.kind == ClockEvent::Kind::kStart) {
            outcome.clock.startTime = event.value;
            if (!events.olderStatuses) {
                outcome.clock.endId.clear();
            }
        } else {
            outcome.clock.endId = event.value;
            if (!events.olderStatuses) {
                outcome.updateMode = UpdateMode::kStored;
            }
        }
    }
}

// The start-time decision. Returns true when it set the mode.
bool DecideStart(int64_t unixNow, RunOutcome& outcome) {
    if (outcome.clock.startTime.empty()) {
        return false;
    }
    const int64_t start = ParseStartTime(outcome.clock.startTime);
    if (start > unixNow) {
        outcome.updateMode = UpdateMode::kWaiting;
        outcome.modeText = ModeText::kWaiting;
        // The three extra seconds place the next run after the start: a start 10 seconds ahead
        // gives 13000 ms.
        const int64_t wait = (start - unixNow + 3) * 1000;
        outcome.delayMs = static_cast<uint32_t>(std::min<int64_t>(wait, kLongestDelayMs));
        return true;  // the start time stays until a run finds it has passed
    }
    if (outcome.clock.endId.empty()) {
        outcome.updateMode = UpdateMode::kRealTime;
        outcome.modeText = ModeText::kRealTime;
    } else {
        outcome.updateMode = UpdateMode::kStored;
        outcome.modeText = ModeText::kStored;
    }
    // Clearing the start time makes the decision a single one; later runs return false above and
    // keep their mode.
    outcome.clock.startTime.clear();
    return true;
}

}  // namespace

BatchPlan CollectBatch(const std::vector<PageStatus>& statuses, UpdateMode updateMode,
                       size_t held) {
    BatchPlan plan;
    plan.atHead = updateMode == UpdateMode::kInitialLoad;
    plan.events.olderStatuses = plan.atHead;
    plan.events.empty = statuses.empty();
    if (plan.atHead) {
        CollectInitialLoad(statuses, held, plan);
    } else {
        CollectNewStatuses(statuses, plan);
    }
    plan.events.characters = plan.characters;
    return plan;
}

RunOutcome DecideOutcome(const BatchEvents& events, UpdateMode updateMode,
                         const ClockFields& clock, int64_t unixNow) {
    RunOutcome outcome;
    outcome.updateMode = updateMode;
    outcome.clock = clock;

    if (events.empty) {
        ApplyEmptyAnswer(outcome);
        // DecideStart may have replaced the mode for which ApplyEmptyAnswer chose a delay, so the
        // delay is chosen again. Waiting keeps the one DecideStart computed.
        if (DecideStart(unixNow, outcome) && outcome.updateMode != UpdateMode::kWaiting) {
            outcome.delayMs =
                outcome.updateMode == UpdateMode::kStored ? kStoredDelayMs : kEmptyLiveDelayMs;
        }
        return outcome;
    }

    outcome.timer = TimerChange::kStartIfStopped;
    // Set before DecideStart, so a start time still held has the last word on the mode.
    if (events.limitReached) {
        outcome.updateMode = UpdateMode::kStored;
    }
    ApplyClockEvents(events, outcome);
    if (DecideStart(unixNow, outcome) && outcome.updateMode == UpdateMode::kWaiting) {
        return outcome;  // the decision set the waiting delay
    }
    switch (outcome.updateMode) {
        case UpdateMode::kInitialLoad:
            outcome.delayMs = kInitialPageDelayMs;
            break;
        case UpdateMode::kRealTime:
            outcome.delayMs = RealTimeDelayMs(events.characters);
            break;
        case UpdateMode::kStored:
            outcome.delayMs = kStoredDelayMs;
            break;
        default:
            outcome.delayMs = std::nullopt;  // waiting: the due tick stays
            break;
    }
    return outcome;
}

// Both steps must get the same mode, since olderStatuses in the events is derived from it.
BatchPlan PlanBatch(const std::vector<PageStatus>& statuses, UpdateMode updateMode,
                    const ClockFields& clock, size_t held, int64_t unixNow) {
    BatchPlan plan = CollectBatch(statuses, updateMode, held);
    plan.outcome = DecideOutcome(plan.events, updateMode, clock, unixNow);
    return plan;
}
