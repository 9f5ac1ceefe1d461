/*
 * Reads the rate-limit headers of an answer into optional fields and turns them into waiting
 * times. ReadRateLimit sends the counts through Digits and the reset time through ParseIsoTimeMs,
 * so an unreadable value leaves its field empty. The functions after it take that record and the
 * caller's clock in Unix milliseconds. They keep no state, and the waits are computed in 64 bits
 * and narrowed only after the cap.
 */
#include "core/service/mastodon/rate_limit.h"

#include "core/text/ascii.h"

#include <algorithm>
#include <charconv>

namespace mastodon {
namespace {

std::optional<int64_t> Digits(std::string_view text) {
    int64_t value = 0;
    if (text.empty() || text.size() > 18) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so "12a" fails the end check; it
    // also reads a minus sign, hence the test for negative values.
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    // January and February count as the end of the previous year, which puts the leap day last.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted by 399 to round down.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01 the year is 1969, era 4, year of era 369 and day of year 306: 584388 + 135080
    // - 719468 gives 0.
    return era * 146097 + dayOfEra - 719468;
}

std::optional<int64_t> Field(std::string_view text, size_t at, size_t length) {
    if (at + length > text.size()) {
        return std::nullopt;
    }
    const std::string_view part = text.substr(at, length);
    // Digits alone would take "-0", so signs are refused here.
    if (!std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return Digits(part);
}

}  // namespace

std::optional<int64_t> ParseIsoTimeMs(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS
    const auto year = Field(text, 0, 4);
    const auto month = Field(text, 5, 2);
    const auto day = Field(text, 8, 2);
    const auto hour = Field(text, 11, 2);
    const auto minute = Field(text, 14, 2);
    const auto second = Field(text, 17, 2);
    // The seconds field being present proves at least 19 characters, so the separator indexes
    // after it are in range. Second 60 admits a leap second.
    if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' ||
        text[7] != '-' || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') ||
        text[13] != ':' || text[16] != ':' || *month < 1 || *month > 12 || *day < 1 || *day > 31 ||
        *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    size_t at = 19;
    int64_t millis = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        int64_t scale = 100;
        const size_t digitsStart = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // ".25" gives 2 * 100 + 5 * 10 = 250; from the fourth digit on the scale is 0, so
            // further digits are consumed but add nothing.
            millis += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == digitsStart) {
            return std::nullopt;
        }
    }
    int64_t offsetMinutes = 0;
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const auto offsetHours = Field(text, at + 1, 2);
        const auto offsetMins = Field(text, at + 4, 2);
        if (!offsetHours || !offsetMins || text[at + 3] != ':') {
            return std::nullopt;
        }
        // "+02:00" gives 120 and "-05:30" gives -330; the sum below subtracts this to reach UTC.
        offsetMinutes = (*offsetHours * 60 + *offsetMins) * (text[at] == '-' ? -1 : 1);
        at += 6;
    } else {
        // Without a zone the text names no definite instant.
        return std::nullopt;
    }
    if (at != text.size()) {
        return std::nullopt;
    }
    const int64_t seconds = DaysFromCivil(*year, *month, *day) * 86400 + *hour * 3600 +
                            *minute * 60 + *second - offsetMinutes * 60;
    return seconds * 1000 + millis;
}

RateLimit ReadRateLimit(const std::vector<std::string_view>& headerLines) {
    RateLimit read;
    for (const std::string_view line : headerLines) {
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = TrimSpacesAndTabs(line.substr(colon + 1));
        if (EqualsIgnoringAsciiCase(name, "x-ratelimit-limit")) {
            // A repeated header replaces the earlier one, and an unreadable repeat empties the
            // field.
            read.limit = Digits(value);
        } else if (EqualsIgnoringAsciiCase(name, "x-ratelimit-remaining")) {
            read.remaining = Digits(value);
        } else if (EqualsIgnoringAsciiCase(name, "x-ratelimit-reset")) {
            read.resetUnixMs = ParseIsoTimeMs(value);
        }
    }
    return read;
}

uint32_t PacedPollDelayMs(uint32_t plannedMs, const RateLimit& limit, int64_t nowUnixMs,
                          uint32_t longestMs) {
    int64_t delay = std::max<int64_t>(plannedMs, kMinPollGapMs);
    if (limit.remaining && limit.resetUnixMs) {
        // A reset already past counts as no time left rather than a negative wait.
        const int64_t untilReset = std::max<int64_t>(0, *limit.resetUnixMs - nowUnixMs);
        // Zero is handled first, which also keeps it out of the division below.
        if (*limit.remaining == 0) {
            delay = std::max(delay, untilReset);
        } else if (*limit.remaining < kLowRemaining) {
            // With 60000 ms to the reset and 10 requests left this asks for 6000 ms.
            delay = std::max(delay, untilReset / *limit.remaining);
        }
    }
    // The cap comes last, so a longestMs below kMinPollGapMs wins over the minimum gap.
    return static_cast<uint32_t>(std::min<int64_t>(delay, longestMs));
}

std::optional<int64_t> UsableResetMs(const RateLimit& limit, int64_t nowUnixMs) {
    // A reset at exactly nowUnixMs is refused; one exactly kLongestResetWaitMs ahead is still
    // accepted.
    if (!limit.resetUnixMs || *limit.resetUnixMs <= nowUnixMs ||
        *limit.resetUnixMs - nowUnixMs > kLongestResetWaitMs) {
        return std::nullopt;
    }
    return limit.resetUnixMs;
}

uint32_t RateLimitedWaitMs(const RateLimit& limit, int64_t nowUnixMs, uint32_t longestMs) {
    int64_t wait = int64_t{kMinPollGapMs} * 10;
    if (limit.resetUnixMs) {
        // A past reset makes the difference negative, and the wait becomes the minimum gap.
        wait = std::max<int64_t>(*limit.resetUnixMs - nowUnixMs, kMinPollGapMs);
    }
    return static_cast<uint32_t>(std::min<int64_t>(wait, longestMs));
}

}  // namespace mastodon
