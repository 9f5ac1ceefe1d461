/*
 * Makes one API call and turns its reply into the finder's outcome. The stop flag is looked at
 * first, then the reply's kind, then the headers, and names are read only from an answer that
 * passed all three.
 */
#include "core/lists/user_lists.h"

#include "core/lists/list_answers.h"
#include "core/lists/list_requests.h"
#include "core/net/api_call.h"

namespace lists {

UserListsReply FetchUserLists(std::string_view apiHost, std::string_view userUtf8,
                              const net::ExchangeLimits& limits) {
    UserListsReply result;
    const net::ApiReply reply = net::CallApi(apiHost, UserListsRequest(apiHost, userUtf8), limits);
    result.failureReason = reply.failureReason;
    // Comes before the kind, so a request that was stopped is reported as kStopped however its
    // exchange ended.
    if (limits.stop != nullptr && limits.stop->load()) {
        result.outcome = UserListsOutcome::kStopped;
        return result;
    }
    switch (reply.kind) {
        case net::ReplyKind::kConnectFailed:
            result.outcome = UserListsOutcome::kNoConnection;
            return result;
        case net::ReplyKind::kReceiveFailed:
        case net::ReplyKind::kIncomplete:
            result.outcome = UserListsOutcome::kTransferError;
            return result;
        case net::ReplyKind::kBadStatus:
            result.outcome = UserListsOutcome::kBadStatus;
            // A copy, because the status line is a view into bytes that go away with `reply`.
            result.statusLine = std::string(reply.StatusLine());
            return result;
        case net::ReplyKind::kHtml:
            result.outcome = UserListsOutcome::kBusy;
            return result;
        case net::ReplyKind::kOk:
            break;
    }
    // Without this check a 200 answer that declares an empty body would be reported as kOk.
    for (std::string_view header : reply.split.headers) {
        if (net::IsContentLengthZero(header)) {
            result.outcome = UserListsOutcome::kBusy;
            return result;
        }
    }
    result.outcome = UserListsOutcome::kOk;
    result.names = ListNamesOfAnswer(reply.Body());
    return result;
}

}  // namespace lists
