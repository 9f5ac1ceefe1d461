// The rate-limit header lines and the reset's ISO time on arbitrary bytes:
// the waits they lead to stay within their bounds whatever the server says
// (a usable reset lies after now and at most kLongestResetWaitMs ahead; a
// 429's wait and a paced poll lie between kMinPollGapMs and the longest
// delay), and a time read is a time the reader reads again the same way.
#include "core/service/mastodon/rate_limit.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

constexpr int64_t kNowMs = 1785592800000;  // 2026-08-01T14:00:00Z
constexpr uint32_t kLongestMs = 3600000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes[i] == '\n') {
            lines.push_back(bytes.substr(start, i - start));
            start = i + 1;
        }
    }
    const mastodon::RateLimit limit = mastodon::ReadRateLimit(lines);
    for (const int64_t now : {kNowMs, int64_t{0}, kNowMs * 4}) {
        if (const std::optional<int64_t> reset = mastodon::UsableResetMs(limit, now)) {
            Check(*reset > now && *reset - now <= mastodon::kLongestResetWaitMs);
        }
        const uint32_t wait = mastodon::RateLimitedWaitMs(limit, now, kLongestMs);
        Check(wait >= mastodon::kMinPollGapMs && wait <= kLongestMs);
        for (const uint32_t planned : {0u, 20000u, kLongestMs}) {
            const uint32_t paced = mastodon::PacedPollDelayMs(planned, limit, now, kLongestMs);
            Check(paced >= mastodon::kMinPollGapMs && paced <= kLongestMs);
            Check(paced >= planned);
        }
    }
    if (const std::optional<int64_t> time = mastodon::ParseIsoTimeMs(bytes)) {
        Check(mastodon::ParseIsoTimeMs(bytes) == time);
    }
    return 0;
}
