#include "core/lists/read_list_members.h"

#include "core/lists/list_answers.h"
#include "core/lists/list_requests.h"
#include "core/net/api_call.h"

#include <algorithm>
#include <set>

namespace {

// The outcome of one request whose answer passed its checks, or the failure
// the procedure ends with.
struct PassedAnswer {
    net::ApiReply reply;
    std::string_view body;
    int result = kListLoaded;
    std::string message;  // for a failed members page only
};

PassedAnswer Request(std::string_view apiHost, const std::string& request, bool isMembersPage,
                     const net::ExchangeLimits& limits) {
    PassedAnswer passed;
    passed.reply = net::CallApi(apiHost, request, limits);
    switch (passed.reply.kind) {
        case net::ReplyKind::kOk:
            passed.body = passed.reply.Body();
            break;
        case net::ReplyKind::kConnectFailed:
        case net::ReplyKind::kReceiveFailed:
            passed.result = kConnectFailed;
            break;
        case net::ReplyKind::kIncomplete:
            passed.result = kAnswerFailed;
            if (isMembersPage) {
                passed.message = "通信エラー";
            }
            break;
        case net::ReplyKind::kBadStatus:
            passed.result = kAnswerFailed;
            if (isMembersPage) {
                passed.message = std::string(passed.reply.StatusLine());
            }
            break;
        case net::ReplyKind::kHtml:
            passed.result = kHtmlAnswer;
            break;
    }
    return passed;
}

ListMembersRead Failure(int result, std::string message = {}, std::string failureReason = {}) {
    ListMembersRead read;
    read.result = result;
    read.message = std::move(message);
    read.failureReason = std::move(failureReason);
    return read;
}

std::string MissingFieldMessage(const char* field) {
    return std::string("サーバーの応答に \"") + field + "\" がありませんでした。";
}

}  // namespace

ListMembersRead ReadListMembers(std::string_view apiHost, std::string_view ownerUtf8,
                                std::string_view listUtf8, const MembersProgress& progress,
                                const net::ExchangeLimits& limits) {
    lists::MemberCount count;
    {
        PassedAnswer details = Request(
            apiHost, lists::ListDetailsRequest(apiHost, ownerUtf8, listUtf8), false, limits);
        if (details.result != kListLoaded) {
            return Failure(details.result, {}, details.reply.failureReason);
        }
        count = lists::ReadMemberCount(details.body);
    }
    if (count.verdict == lists::MemberCountVerdict::kMissing) {
        return Failure(kAnswerFailed, MissingFieldMessage("member_count"));
    }
    if (count.verdict == lists::MemberCountVerdict::kOutOfRange) {
        return Failure(kAnswerFailed);
    }

    ListMembersRead read;
    read.memberCount = count.count;
    read.table.resize(count.count);
    if (progress) {
        progress(0, read.memberCount);
    }
    uint64_t usersRead = 0;
    std::string cursor = "-1";
    std::set<std::string> followed{cursor};
    for (uint32_t pages = 1;; ++pages) {
        PassedAnswer pageAnswer = Request(
            apiHost, lists::MembersPageRequest(apiHost, ownerUtf8, listUtf8, cursor), true, limits);
        if (pageAnswer.result != kListLoaded) {
            return Failure(pageAnswer.result, std::move(pageAnswer.message),
                           pageAnswer.reply.failureReason);
        }
        const size_t firstEntry = static_cast<size_t>(std::min<uint64_t>(usersRead, count.count));
        const lists::MembersPage page =
            lists::ReadMembersPage(pageAnswer.body, read.table, firstEntry);
        if (page.verdict == lists::MembersPageVerdict::kNoUsers) {
            return Failure(kAnswerFailed, MissingFieldMessage("users"));
        }
        if (page.verdict == lists::MembersPageVerdict::kNoCursor) {
            return Failure(kAnswerFailed, MissingFieldMessage("next_cursor_str"));
        }
        usersRead += page.users;
        if (progress) {
            progress(static_cast<uint32_t>(std::min<uint64_t>(usersRead, count.count)),
                     read.memberCount);
        }
        if (usersRead >= count.count) {
            break;
        }
        // The pages ran out before the count was reached (the list lost
        // members since its count was read): what arrived is the list.
        if (page.users == 0 || page.nextCursor == "0") {
            break;
        }
        // A server that pages on for ever, or in a circle, ends the read
        // with what has arrived.
        if (pages >= kMaxMembersPages || !followed.insert(page.nextCursor).second) {
            break;
        }
        // The cursor goes into the request line: only a decimal number may.
        if (!net::IsDecimalCursor(page.nextCursor)) {
            return Failure(kAnswerFailed,
                           "サーバーの応答の \"next_cursor_str\" が正しくありません。");
        }
        cursor = page.nextCursor;
    }
    // Members that left between the count and the pages leave no entry:
    // the list plays with the members that arrived.
    read.table.resize(static_cast<size_t>(std::min<uint64_t>(usersRead, count.count)));
    read.result = kListLoaded;
    return read;
}
