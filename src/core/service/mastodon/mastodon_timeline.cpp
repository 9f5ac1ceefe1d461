// The list timeline run of the Mastodon service.
//
// Initial load: pages backwards with max_id (the oldest id held or read so
// far), followed at once, until the stage would hold kInitialLoadLimit
// statuses, a page is not full, a page holds the clock's Start status, or
// kMaxTimelinePages pages were read. New statuses: pages forwards with
// min_id (the newest id held, then the newest one read), each page newest
// first, followed at once while pages are full. The pages are joined newest
// first for PlanBatch, the same plan as on the version-1 service.
#include "core/service/mastodon/mastodon_answers.h"
#include "core/service/mastodon/mastodon_call.h"
#include "core/service/mastodon/mastodon_requests.h"
#include "core/service/mastodon/mastodon_service.h"
#include "core/service/mastodon/stage_status.h"
#include "core/text/utf8.h"

#include <algorithm>

namespace mastodon {
namespace {

bool Stopped(const net::ExchangeLimits& limits) {
    return limits.stop != nullptr && limits.stop->load();
}

bool HoldsClockStart(const StatusPage& page) {
    return std::any_of(page.statuses.begin(), page.statuses.end(), [](const Status& status) {
        return status.page.fromClockMember && BeginsWith(status.page.text, u"Start");
    });
}

TimelineRunResult FailedRun(FetchFailure failure, const CallResult& call, size_t requests) {
    TimelineRunResult result;
    result.failure = failure;
    result.statusLine = std::string(call.reply.StatusLine());
    result.failureReason = call.reply.failureReason;
    result.requests = requests;
    if (failure == FetchFailure::kStatusLine) {
        result.serverError = call.RefusalText();
        result.tokenRejected = call.status == 401;
    }
    return result;
}

// A run that waits for the rate limit's reset: no failure, nothing linked,
// the mode and the clock kept. A reset that cannot be used (already past,
// far off, unreadable) leaves the wait to the schedule's back-off, so a
// server that keeps refusing is not asked every few seconds.
TimelineRunResult RateLimitedRun(const RateLimit& limit, int64_t nowMs, size_t requests) {
    TimelineRunResult result;
    result.requests = requests;
    const std::optional<int64_t> reset = UsableResetMs(limit, nowMs);
    if (!reset) {
        result.deferMs = kFirstBackOffMs;
        result.deferBacksOff = true;
        return result;
    }
    RateLimit usable = limit;
    usable.resetUnixMs = reset;
    result.deferMs = RateLimitedWaitMs(usable, nowMs, kLongestDelayMs);
    result.rateLimitedUntil = (nowMs + *result.deferMs) / 1000;
    return result;
}

// The limit with its reset only when it can be used (see UsableResetMs).
RateLimit Believed(RateLimit limit, int64_t nowMs) {
    limit.resetUnixMs = UsableResetMs(limit, nowMs);
    return limit;
}

}  // namespace

TimelineRunResult MastodonService::FetchTimeline(const service::TimelineQuery& input,
                                                 const Clock& clock,
                                                 const net::ExchangeLimits& limits) const {
    if (input.listUtf8.empty()) {
        TimelineRunResult result;
        result.failure = FetchFailure::kNoList;
        return result;
    }
    const bool backwards = input.updateMode == UpdateMode::kInitialLoad || input.held == 0;
    std::string maxId = backwards && input.held > 0 ? Utf16ToUtf8(input.oldestKey) : "";
    std::string minId = backwards ? "" : Utf16ToUtf8(input.newestKey);
    // Outside the initial load an empty stage gets the newest page only.
    const size_t wanted =
        input.updateMode != UpdateMode::kInitialLoad
            ? (backwards ? static_cast<size_t>(kTimelinePageLimit) : kMaxStatusesPerRun)
            : kInitialLoadLimit - std::min(input.held, kInitialLoadLimit);
    std::vector<std::vector<Status>> pages;  // in the order read
    size_t collected = 0;
    size_t requests = 0;
    RateLimit lastLimit;
    while (requests < kMaxTimelinePages) {
        const std::string target = ListTimelineTarget(input.listUtf8, maxId, minId);
        const CallResult call =
            Call(m_apiHost, GetRequest(m_apiHost, target, m_credentials.token), limits);
        ++requests;
        if (Stopped(limits)) {
            TimelineRunResult stopped;
            stopped.stopped = true;
            stopped.requests = requests;
            return stopped;
        }
        const int64_t nowMs = clock.UnixSeconds() * 1000;
        switch (call.reply.kind) {
            case net::ReplyKind::kConnectFailed:
                return FailedRun(FetchFailure::kConnect, call, requests);
            case net::ReplyKind::kReceiveFailed:
            case net::ReplyKind::kIncomplete:
                return FailedRun(FetchFailure::kReceive, call, requests);
            case net::ReplyKind::kHtml:
                return FailedRun(FetchFailure::kServerError, call, requests);
            case net::ReplyKind::kBadStatus:
                if (call.status == 429) {
                    return RateLimitedRun(call.rateLimit, nowMs, requests);
                }
                return FailedRun(
                    call.status >= 500 ? FetchFailure::kServerError : FetchFailure::kStatusLine,
                    call, requests);
            case net::ReplyKind::kOk:
                break;
        }
        lastLimit = call.rateLimit;
        // Forwards the oldest statuses of an overlong page are kept (the
        // next page goes on from the newest read), backwards the newest.
        std::optional<StatusPage> page = ReadStatusPage(call.reply.Body(), m_texts, !backwards);
        if (!page) {
            return FailedRun(FetchFailure::kServerError, call, requests);
        }
        const bool full = page->elementCount >= kTimelinePageLimit;
        const bool startSeen = HoldsClockStart(*page);
        std::string next;
        if (!page->statuses.empty()) {
            next = Utf16ToUtf8(backwards ? page->statuses.back().page.id
                                         : page->statuses.front().page.id);
        }
        collected += page->statuses.size();
        pages.push_back(std::move(page->statuses));
        const std::string& previous = backwards ? maxId : minId;
        if (!full || next.empty() || next == previous || collected >= wanted ||
            (backwards && startSeen) || (lastLimit.remaining && *lastLimit.remaining == 0)) {
            break;
        }
        (backwards ? maxId : minId) = next;
    }

    // Newest first: backwards pages come in that order, forward pages the
    // other way round.
    std::vector<PageStatus> joined;
    std::vector<std::u16string> authorIds;
    joined.reserve(collected);
    authorIds.reserve(collected);
    auto take = [&](std::vector<Status>& statuses) {
        for (Status& status : statuses) {
            joined.push_back(std::move(status.page));
            authorIds.push_back(std::move(status.accountId));
        }
    };
    if (backwards) {
        std::for_each(pages.begin(), pages.end(), take);
    } else {
        std::for_each(pages.rbegin(), pages.rend(), take);
    }
    // Backwards, CollectBatch stops at the initial load's limit itself and
    // says that the limit was reached when statuses lie beyond it (so the
    // load ends with this run, not with one more request). Forwards, keep
    // the oldest ones: the next run goes on from the newest one linked, so
    // nothing is skipped.
    if (!backwards && joined.size() > kMaxStatusesPerRun) {
        const size_t drop = joined.size() - kMaxStatusesPerRun;
        joined.erase(joined.begin(), joined.begin() + static_cast<std::ptrdiff_t>(drop));
        authorIds.erase(authorIds.begin(), authorIds.begin() + static_cast<std::ptrdiff_t>(drop));
    }

    TimelineRunResult result;
    result.requests = requests;
    const int64_t nowMs = clock.UnixSeconds() * 1000;
    BatchPlan plan = CollectBatch(joined, input.updateMode, input.held);
    result.atHead = plan.atHead;
    result.events = std::move(plan.events);
    // The server's budget: no next poll sooner than it allows.
    lastLimit = Believed(lastLimit, nowMs);
    result.pacingFloorMs = PacedPollDelayMs(0, lastLimit, nowMs, kLongestDelayMs);
    if (lastLimit.remaining && *lastLimit.remaining == 0 && lastLimit.resetUnixMs) {
        result.rateLimitedUntil = *lastLimit.resetUnixMs / 1000;
    }
    result.statuses.reserve(plan.order.size());
    for (size_t index : plan.order) {
        result.statuses.push_back(
            MakeRunStatus(std::move(joined[index]), authorIds[index], input.memberKeys));
    }
    return result;
}

}  // namespace mastodon
