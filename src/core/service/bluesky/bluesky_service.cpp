/*
 * Reads a list's members page by page into the member table and hands avatar work to an inner
 * Mastodon service. ReadMembers resolves the list's URI first, then follows the cursors until the
 * paging ends. A failure at any step goes through FailedRead, which maps the reply to the result
 * and message the caller gets. The clock member is marked in its account key, which the timeline
 * run later takes apart again.
 */
#include "core/service/bluesky/bluesky_service.h"

#include "core/service/bluesky/bluesky_answers.h"
#include "core/service/bluesky/bluesky_call.h"
#include "core/service/bluesky/bluesky_requests.h"

#include <set>
#include <utility>

namespace bluesky {
namespace {

// Connection failures and HTML answers are told by their result and reason alone; the other kinds
// also carry a message.
ListMembersRead FailedRead(const XrpcResult& answer) {
    ListMembersRead failed;
    failed.failureReason = answer.call.reply.failureReason;
    switch (answer.call.reply.kind) {
        case net::ReplyKind::kConnectFailed:
        case net::ReplyKind::kReceiveFailed:
            failed.result = kConnectFailed;
            break;
        case net::ReplyKind::kHtml:
            failed.result = kHtmlAnswer;
            break;
        // The exchange went well but its content was unusable, so the message is the one set by
        // whoever rejected it, with a general text as fallback.
        case net::ReplyKind::kOk:
            failed.result = kAnswerFailed;
            failed.message = answer.message.empty() ? "通信エラー" : answer.message;
            break;
        default:
            failed.result = kAnswerFailed;
            failed.message = answer.call.Refused() ? answer.RefusalText() : "通信エラー";
            break;
    }
    return failed;
}

}  // namespace

// m_avatars is built from the members, not from the parameters, which have been moved from by
// then. This needs m_apiHost and m_texts to stay declared before m_avatars in the class.
BlueskyService::BlueskyService(std::string apiHost, service::CardTexts texts)
    : m_apiHost(std::move(apiHost)), m_texts(std::move(texts)), m_avatars(m_apiHost, m_texts) {}

int BlueskyService::CompareKeys(std::u16string_view a, std::u16string_view b) const {
    const int order = a.compare(b);
    // Reduces the result to -1, 0 or 1, since compare promises only a sign.
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

ListMembersRead BlueskyService::ReadMembers(const service::Credentials& /*credentials*/,
                                            std::string_view ownerUtf8, std::string_view listId,
                                            const MembersProgress& progress,
                                            const net::ExchangeLimits& limits) const {
    XrpcResult failed;
    const std::optional<std::string> uri =
        ResolveListUri(m_apiHost, ownerUtf8, listId, limits, failed);
    if (!uri) {
        return FailedRead(failed);
    }
    ListMembersRead read;
    std::string cursor;
    // Cursors already followed; meeting one again means the server pages in a circle.
    std::set<std::string> followed;
    for (uint32_t pages = 1;; ++pages) {
        XrpcResult answer = Query(m_apiHost, ListTarget(*uri, cursor), limits);
        if (!answer.call.Ok()) {
            // A failure on a later page drops the members read so far, so a partial table is not
            // passed off as the whole list.
            return FailedRead(answer);
        }
        std::optional<MembersPage> page = ReadMembersPage(answer.call.reply.Body());
        if (!page) {
            answer.message = "通信エラー";
            return FailedRead(answer);
        }
        for (Member& member : page->members) {
            ExListMember entry;
            entry.m_name = std::move(member.name);
            entry.m_description = std::move(member.description);
            entry.m_screenName = std::move(member.handle);
            entry.m_profileImageUrl = std::move(member.avatar);
            entry.m_accountId = std::move(member.did);
            if (member.clockMember) {
                // FetchTimeline strips this mark to get the plain DID back and to know whose posts
                // are the clock's.
                entry.m_accountId += kClockKeyMark;
            }
            read.table.push_back(std::move(entry));
        }
        // The total is not known while paging, so progress gets the count so far for both numbers.
        read.memberCount = static_cast<uint32_t>(read.table.size());
        if (progress) {
            progress(read.memberCount, read.memberCount);
        }
        // The last page has no cursor; a server that pages on for ever, or
        // in a circle, ends the read with what has arrived.
        if (page->cursor.empty() || page->members.empty() || pages >= kMaxMembersPages ||
            !followed.insert(page->cursor).second) {
            break;
        }
        // The set above holds its own copy, so the cursor can be moved out here.
        cursor = std::move(page->cursor);
    }
    read.result = kListLoaded;
    return read;
}

std::optional<std::u16string> BlueskyService::IconAddress(const ExListMember& member) const {
    return m_avatars.IconAddress(member);
}

IconRunResult BlueskyService::FetchIcon(const IconRunInput& input,
                                        const net::ExchangeLimits& limits) const {
    return m_avatars.FetchIcon(input, limits);
}

std::vector<std::optional<IconFiles>> BlueskyService::IconCacheFiles(
    const std::vector<std::u16string>& addresses) const {
    return m_avatars.IconCacheFiles(addresses);
}

}  // namespace bluesky
