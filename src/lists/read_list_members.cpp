/*
 * Reads a list in two stages: the details answer gives the member count, which sizes the table,
 * then pages are fetched one after the other, each filling the table from where the last one
 * ended. Every request goes through Request, which turns the checked answer into a result code,
 * and the first failure ends the read. The loop ends when the count is reached or the pages run
 * out. Progress is called on the thread that runs the read.
 */
#include "lists/read_list_members.h"

#include "core/lists/list_answers.h"
#include "core/lists/list_requests.h"
#include "platform/ui_text.h"

#include <algorithm>

namespace {

// The outcome of one request whose answer passed its checks, or the failure
// the procedure ends with.
struct PassedAnswer {
    net::Answer answer;
    // Owns no text, so it must not be used once the answer beside it is gone.
    std::string_view body;
    int result = kListLoaded;
    std::string message;  // for a failed members page only
};

// Sends one request and maps the verdict on its answer to a result code. Only an incomplete or
// refused members page also gets a message; for the details request the code alone is returned.
PassedAnswer Request(const platform::Settings& settings, const std::string& request,
                     size_t pieceSize, bool isMembersPage, const net::ExchangeLimits& limits) {
    PassedAnswer passed;
    passed.answer = net::Exchange(settings.apiHost, request, 4096, pieceSize, limits);
    const lists::CheckedAnswer checked = lists::CheckListAnswer(passed.answer, false);
    switch (checked.verdict) {
        case lists::AnswerVerdict::kOk:
            passed.body = checked.body;
            break;
        case lists::AnswerVerdict::kReceiveFailed:
            passed.result = kConnectFailed;
            break;
        case lists::AnswerVerdict::kIncomplete:
            passed.result = kAnswerFailed;
            if (isMembersPage) {
                // The macro only marks the text for translation and leaves it as it is, so the
                // message travels in the source language.
                passed.message = QT_TRANSLATE_NOOP("Kalvex", "通信エラー");
            }
            break;
        case lists::AnswerVerdict::kBadStatus:
            passed.result = kAnswerFailed;
            if (isMembersPage) {
                passed.message = std::string(checked.statusLine);
            }
            break;
        case lists::AnswerVerdict::kHtml:
        case lists::AnswerVerdict::kEmpty:
            passed.result = kHtmlAnswer;
            break;
    }
    return passed;
}

// Builds a fresh result, so members from pages already read are dropped rather than returned as a
// partial list.
ListMembersRead Failure(int result, std::string message = {}) {
    ListMembersRead read;
    read.result = result;
    read.message = std::move(message);
    return read;
}

}  // namespace

ListMembersRead ReadListMembers(const platform::Settings& settings, std::string_view ownerUtf8,
                                std::string_view listUtf8, const MembersProgress& progress,
                                const net::ExchangeLimits& limits) {
    lists::MemberCount count;
    {
        PassedAnswer details =
            Request(settings, lists::ListDetailsRequest(settings.apiHost, ownerUtf8, listUtf8),
                    1024, false, limits);
        if (details.result != kListLoaded) {
            return Failure(details.result);
        }
        count = lists::ReadMemberCount(details.body);
    }
    if (count.verdict == lists::MemberCountVerdict::kMissing) {
        return Failure(
            kAnswerFailed,
            QT_TRANSLATE_NOOP("Kalvex", "サーバーの応答に \"member_count\" がありませんでした。"));
    }
    if (count.verdict == lists::MemberCountVerdict::kOutOfRange) {
        return Failure(kAnswerFailed);
    }

    ListMembersRead read;
    read.memberCount = count.count;
    // Sized before the first page so that pages can be stored by position. With a count of 0 one
    // page is still requested, and the loop then ends because 0 >= 0.
    read.table.resize(count.count);
    if (progress) {
        progress(0, read.memberCount);
    }
    uint64_t usersRead = 0;
    std::string cursor = "-1";
    for (;;) {
        PassedAnswer pageAnswer = Request(
            settings, lists::MembersPageRequest(settings.apiHost, ownerUtf8, listUtf8, cursor),
            4096, true, limits);
        if (pageAnswer.result != kListLoaded) {
            return Failure(pageAnswer.result, std::move(pageAnswer.message));
        }
        // The entry for this page's first member: after a page of 20 the next one starts at entry
        // 20.
        const size_t firstEntry = static_cast<size_t>(std::min<uint64_t>(usersRead, count.count));
        const lists::MembersPage page =
            lists::ReadMembersPage(pageAnswer.body, read.table, firstEntry);
        if (page.verdict == lists::MembersPageVerdict::kNoUsers) {
            return Failure(
                kAnswerFailed,
                QT_TRANSLATE_NOOP("Kalvex", "サーバーの応答に \"users\" がありませんでした。"));
        }
        if (page.verdict == lists::MembersPageVerdict::kNoCursor) {
            return Failure(
                kAnswerFailed,
                QT_TRANSLATE_NOOP("Kalvex",
                                  "サーバーの応答に \"next_cursor_str\" がありませんでした。"));
        }
        usersRead += page.users;
        if (progress) {
            // The list may have grown since it was counted. With a count of 45 and 40 read, a page
            // of 20 makes usersRead 60, and 45 of 45 is reported.
            progress(static_cast<uint32_t>(std::min<uint64_t>(usersRead, count.count)),
                     read.memberCount);
        }
        // Tested before the cursor's value, so a page that completes the count ends the read
        // whatever its cursor says.
        if (usersRead >= count.count) {
            break;
        }
        // The pages ran out before the count was reached (the list lost
        // members since its count was read): what arrived is the list.
        if (page.users == 0 || page.nextCursor == "0") {
            break;
        }
        // The cursor goes into the request line: only a decimal number may.
        if (!net::IsDecimalCursor(page.nextCursor)) {
            return Failure(
                kAnswerFailed,
                QT_TRANSLATE_NOOP("Kalvex",
                                  "サーバーの応答の \"next_cursor_str\" が正しくありません。"));
        }
        cursor = page.nextCursor;
    }
    // When the pages ran out early, memberCount still holds the number from the details answer,
    // not the number of members read.
    read.result = kListLoaded;
    return read;
}
