#include "core/timeline/timeline_run.h"

#include "core/net/api_call.h"
#include "core/timeline/author_lookup.h"
#include "core/timeline/timeline_page.h"
#include "core/timeline/timeline_request.h"

#include <iterator>
#include <variant>

namespace {

// The `failure` kind tells which string may be filled; kServerError leaves both empty, and a
// reason can be empty as well.
struct PageFailure {
    FetchFailure failure;
    std::string statusLine;     // for kStatusLine
    std::string failureReason;  // for kConnect and kReceive
};

using PageResult = std::variant<TimelinePage, PageFailure>;

// A null stop pointer means the run has no stop flag and goes on to its own end.
bool Stopped(const net::ExchangeLimits& limits) {
    return limits.stop != nullptr && limits.stop->load();
}

PageResult FetchPage(const TimelineRunInput& input, const Clock& clock,
                     const net::ExchangeLimits& limits, const std::string& path,
                     const TimelineQuery& query) {
    std::string authorization;
    // Without a token the request goes out unsigned, with no Authorization line. Each page is
    // signed anew, since its query is part of what the signature covers.
    if (input.token.has_value()) {
        const TimelineCredentials signing{input.consumerKey, input.consumerSecret, *input.token,
                                          input.tokenSecret};
        authorization =
            SignTimelineRequest(input.apiHost, path, query, signing, clock.UnixSeconds());
    }
    const std::string request = TimelineRequestText(input.apiHost, path, query, authorization);
    net::ApiReply reply = net::CallApi(input.apiHost, request, limits);
    switch (reply.kind) {
        case net::ReplyKind::kConnectFailed:
            return PageFailure{FetchFailure::kConnect, {}, std::move(reply.failureReason)};
        case net::ReplyKind::kReceiveFailed:
        case net::ReplyKind::kIncomplete:
            return PageFailure{FetchFailure::kReceive, {}, std::move(reply.failureReason)};
        case net::ReplyKind::kBadStatus:
            // A failing status line whose header block broke off counts as
            // a broken transfer: the answer was never whole.
            if (!reply.split.complete) {
                return PageFailure{FetchFailure::kReceive, {}, {}};
            }
            return PageFailure{FetchFailure::kStatusLine, std::string(reply.StatusLine()), {}};
        // HTML in place of JSON ends like a body that does not begin with "[": both are
        // kServerError.
        case net::ReplyKind::kHtml:
            return PageFailure{FetchFailure::kServerError, {}, {}};
        case net::ReplyKind::kOk:
            break;
    }
    std::optional<TimelinePage> page = ParseTimelinePage(reply.Body());
    if (!page.has_value()) {
        return PageFailure{FetchFailure::kServerError, {}, {}};
    }
    // Moving hands the page's status vector to the variant instead of copying each string.
    return std::move(*page);
}

TimelineRunResult Failed(PageFailure failed, size_t requests) {
    TimelineRunResult result;
    result.failure = failed.failure;
    result.statusLine = std::move(failed.statusLine);
    result.failureReason = std::move(failed.failureReason);
    result.requests = requests;
    return result;
}

}  // namespace

TimelineRunResult RunTimelineFetch(const TimelineRunInput& input, const Clock& clock,
                                   const net::ExchangeLimits& limits) {
    if (input.ownerUtf8.empty()) {
        TimelineRunResult result;
        result.failure = FetchFailure::kNoList;
        return result;
    }
    const std::string path = TimelinePath(input.ownerUtf8, input.listUtf8);
    TimelineQuery query =
        FirstQuery(input.updateMode, input.oldestId, input.newestId, input.held == 0);
    std::vector<PageStatus> statuses;  // newest first, the pages joined in order
    size_t requests = 0;
    while (true) {
        PageResult page = FetchPage(input, clock, limits, path, query);
        ++requests;
        if (Stopped(limits)) {
            TimelineRunResult stopped;
            stopped.stopped = true;
            stopped.requests = requests;
            return stopped;
        }
        if (PageFailure* failed = std::get_if<PageFailure>(&page)) {
            return Failed(std::move(*failed), requests);
        }
        TimelinePage& read = std::get<TimelinePage>(page);
        const std::optional<TimelineQuery> next = NextOlderPageQuery(
            query, read, read.statuses.empty() ? std::u16string_view() : read.statuses.back().id);
        std::move(read.statuses.begin(), read.statuses.end(), std::back_inserter(statuses));
        if (statuses.size() >= kMaxStatusesPerRun) {
            statuses.resize(kMaxStatusesPerRun);  // the newest ones
            break;
        }
        if (!next.has_value()) {
            break;
        }
        query = *next;
    }

    TimelineRunResult result;
    result.requests = requests;
    BatchPlan plan = CollectBatch(statuses, input.updateMode, input.held);
    result.atHead = plan.atHead;
    result.events = std::move(plan.events);
    result.statuses.reserve(plan.order.size());
    for (size_t index : plan.order) {
        PageStatus& status = statuses[index];
        RunStatus record;
        record.memberIndex = FindAuthor(input.memberNames, status.authorName);
        record.layout = LayoutCard(status.text);
        // The version-1 texts carry their addresses written out; the
        // service has no status pages nor profile addresses.
        record.links.textLinks = FindWebAddresses(status.text);
        record.text = std::move(status.text);
        record.id = std::move(status.id);
        record.authorName = std::move(status.authorName);
        record.fromClockMember = status.fromClockMember;
        result.statuses.push_back(std::move(record));
    }
    return result;
}
