// The list feed run of the Bluesky service.
//
// The feed has one order (the AppView's sort time, newest first) and one
// opaque cursor that leads to older pages; it has no "newer than". Initial
// load: pages back from the cursor the last run gave (the first page at list
// start), until the stage would hold kInitialLoadLimit statuses, the feed
// ends (no cursor), a page holds the clock's Start status, or
// kMaxTimelinePages pages were read; the run hands back where the next older
// page starts. New statuses: the first pages again, taking the posts whose
// key is after the stage's newest, followed down while every post of a page
// is new. Keys (StatusKey) sort in the feed's order, so "not yet on the
// stage" is "after the newest key". The pages are joined newest first for
// PlanBatch, the same plan as on the other services.
#include "core/service/bluesky/bluesky_answers.h"
#include "core/service/bluesky/bluesky_call.h"
#include "core/service/bluesky/bluesky_requests.h"
#include "core/service/bluesky/bluesky_service.h"
#include "core/service/mastodon/stage_status.h"
#include "core/text/utf8.h"

#include <algorithm>
#include <set>

namespace bluesky {
namespace {

// A newer poll asks for a short first page: most polls find few posts.
constexpr int32_t kNewerFirstPageLimit = 30;

bool Stopped(const net::ExchangeLimits& limits) {
    return limits.stop != nullptr && limits.stop->load();
}

TimelineRunResult FailedRun(const XrpcResult& answer, size_t requests) {
    TimelineRunResult result;
    result.requests = requests;
    result.statusLine = std::string(answer.call.reply.StatusLine());
    result.failureReason = answer.call.reply.failureReason;
    switch (answer.call.reply.kind) {
        case net::ReplyKind::kConnectFailed:
            result.failure = FetchFailure::kConnect;
            break;
        case net::ReplyKind::kReceiveFailed:
        case net::ReplyKind::kIncomplete:
            result.failure = FetchFailure::kReceive;
            break;
        case net::ReplyKind::kBadStatus:
            result.failure =
                answer.call.status >= 500 ? FetchFailure::kServerError : FetchFailure::kStatusLine;
            if (result.failure == FetchFailure::kStatusLine) {
                result.serverError = answer.RefusalText();
            }
            break;
        case net::ReplyKind::kHtml:
        case net::ReplyKind::kOk:
            result.failure = FetchFailure::kServerError;
            break;
    }
    return result;
}

bool HoldsClockStart(const std::vector<Post>& posts, const std::set<std::u16string>& clocks) {
    return std::any_of(posts.begin(), posts.end(), [&](const Post& post) {
        return clocks.count(post.authorDid) != 0 && BeginsWith(post.page.text, u"Start");
    });
}

}  // namespace

TimelineRunResult BlueskyService::FetchTimeline(const service::TimelineQuery& input,
                                                const Clock& /*clock*/,
                                                const net::ExchangeLimits& limits) const {
    if (input.listUtf8.empty()) {
        TimelineRunResult result;
        result.failure = FetchFailure::kNoList;
        return result;
    }
    const bool backwards = input.updateMode == UpdateMode::kInitialLoad || input.held == 0;
    // The member keys as DIDs, the clock member's marked (kClockKeyMark).
    std::vector<std::u16string> memberDids;
    std::set<std::u16string> clocks;
    memberDids.reserve(input.memberKeys.size());
    for (const std::u16string& key : input.memberKeys) {
        const std::u16string_view mark = kClockKeyMark;
        const bool clock = key.size() > mark.size() && key.ends_with(mark);
        memberDids.push_back(clock ? key.substr(0, key.size() - mark.size()) : key);
        if (clock) {
            clocks.insert(memberDids.back());
        }
    }
    std::vector<Post> joined;  // newest first
    size_t requests = 0;
    std::string cursor = backwards ? input.olderCursor : std::string();
    std::string olderCursor;
    // Back past the end of the feed: nothing older is left.
    const bool feedEnded = backwards && input.held > 0 && input.olderCursor.empty();
    if (!feedEnded) {
        XrpcResult failed;
        const std::optional<std::string> uri =
            ResolveListUri(m_apiHost, input.ownerUtf8, input.listUtf8, limits, failed);
        if (!uri) {
            if (Stopped(limits)) {
                TimelineRunResult stopped;
                stopped.stopped = true;
                return stopped;
            }
            return FailedRun(failed, 1);
        }
        const size_t wanted =
            input.updateMode != UpdateMode::kInitialLoad
                ? (backwards ? static_cast<size_t>(kFeedPageLimit) : kMaxStatusesPerRun)
                : kInitialLoadLimit - std::min(input.held, kInitialLoadLimit);
        std::set<std::string> followed;
        while (requests < kMaxTimelinePages) {
            const int32_t limit =
                !backwards && requests == 0 ? kNewerFirstPageLimit : kFeedPageLimit;
            const XrpcResult answer = Query(m_apiHost, ListFeedTarget(*uri, limit, cursor), limits);
            ++requests;
            if (Stopped(limits)) {
                TimelineRunResult stopped;
                stopped.stopped = true;
                stopped.requests = requests;
                return stopped;
            }
            if (!answer.call.Ok()) {
                return FailedRun(answer, requests);
            }
            std::optional<FeedPage> page = ReadFeedPage(answer.call.reply.Body(), m_texts);
            if (!page) {
                return FailedRun(answer, requests);
            }
            bool reachedStage = false;
            const size_t before = joined.size();
            for (Post& post : page->posts) {
                // Backwards only what is older than the stage's oldest,
                // forwards only what is newer than its newest.
                const bool take =
                    backwards ? input.held == 0 || CompareKeys(post.page.id, input.oldestKey) < 0
                              : CompareKeys(post.page.id, input.newestKey) > 0;
                reachedStage = reachedStage || (!backwards && !take);
                if (take && std::none_of(joined.begin(), joined.end(), [&](const Post& held) {
                        return held.page.id == post.page.id;
                    })) {
                    joined.push_back(std::move(post));
                }
            }
            const bool startSeen =
                backwards &&
                HoldsClockStart(
                    {joined.begin() + static_cast<std::ptrdiff_t>(before), joined.end()}, clocks);
            const bool circle = !page->cursor.empty() && !followed.insert(page->cursor).second;
            olderCursor = circle ? std::string() : page->cursor;
            if (page->cursor.empty() || circle || joined.size() >= wanted || startSeen ||
                reachedStage) {
                break;
            }
            cursor = page->cursor;
        }
    }
    // Forwards, keep the oldest new posts: the next run takes the ones
    // after the newest linked, so nothing is skipped.
    if (!backwards && joined.size() > kMaxStatusesPerRun) {
        joined.erase(joined.begin(), joined.begin() + static_cast<std::ptrdiff_t>(
                                                          joined.size() - kMaxStatusesPerRun));
    }
    std::stable_sort(joined.begin(), joined.end(),
                     [](const Post& a, const Post& b) { return a.page.id > b.page.id; });
    std::vector<PageStatus> statuses;
    statuses.reserve(joined.size());
    for (Post& post : joined) {
        post.page.fromClockMember = clocks.count(post.authorDid) != 0;
        statuses.push_back(post.page);
    }
    TimelineRunResult result;
    result.requests = requests;
    result.olderCursor = backwards ? olderCursor : input.olderCursor;
    BatchPlan plan = CollectBatch(statuses, input.updateMode, input.held);
    result.atHead = plan.atHead;
    result.events = std::move(plan.events);
    result.statuses.reserve(plan.order.size());
    for (size_t index : plan.order) {
        result.statuses.push_back(mastodon::MakeRunStatus(std::move(statuses[index]),
                                                          joined[index].authorDid, memberDids));
    }
    return result;
}

}  // namespace bluesky
