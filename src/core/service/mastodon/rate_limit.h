// Mastodon's rate limits as its answers announce them, and the pace of the
// list timeline's polls that keeps within them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace mastodon {

// A poll never follows the previous one sooner than this (300 requests
// that carry max_id/min_id/since_id per 15 minutes allow one every 3 s).
inline constexpr uint32_t kMinPollGapMs = 3000;
// Below this many requests left, the rest are spread evenly up to the reset.
inline constexpr int64_t kLowRemaining = 30;

// The "X-RateLimit-*" header lines of one answer (names without regard to
// case); a field the answer lacks or that cannot be read stays empty.
struct RateLimit {
    std::optional<int64_t> limit;
    std::optional<int64_t> remaining;
    std::optional<int64_t> resetUnixMs;  // "X-RateLimit-Reset", an ISO-8601 time

    bool operator==(const RateLimit&) const = default;
};

RateLimit ReadRateLimit(const std::vector<std::string_view>& headerLines);

// An ISO-8601 / RFC 3339 time "YYYY-MM-DDTHH:MM:SS[.fraction](Z|±HH:MM)" as
// milliseconds since 1970 (a fraction beyond milliseconds is cut). nullopt
// for any other text.
std::optional<int64_t> ParseIsoTimeMs(std::string_view text);

// The delay before the next poll, given the delay the playback rules ask
// for: never below kMinPollGapMs; with none left, until the reset; with few
// left, at least the time to the reset shared by what is left. A slower pace
// asked for stays. At most `longestMs`.
uint32_t PacedPollDelayMs(uint32_t plannedMs, const RateLimit& limit, int64_t nowUnixMs,
                          uint32_t longestMs);

// A reset further off than this is not believed (the server's windows are
// five minutes): the wait is then the schedule's back-off.
inline constexpr int64_t kLongestResetWaitMs = 15 * 60 * 1000;

// The reset time when it can be used: after `nowUnixMs` and at most
// kLongestResetWaitMs after it. A reset already past, far off or unreadable
// gives nullopt.
std::optional<int64_t> UsableResetMs(const RateLimit& limit, int64_t nowUnixMs);

// How long to wait after a 429 answer (or none left): until the reset, at
// least kMinPollGapMs, at most `longestMs`; kMinPollGapMs × 10 when the
// answer gave no reset time.
uint32_t RateLimitedWaitMs(const RateLimit& limit, int64_t nowUnixMs, uint32_t longestMs);

}  // namespace mastodon
