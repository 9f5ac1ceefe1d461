// Reads a list's members from the API: the list's member count, then its
// members page by page. Touches no window and shows nothing, so it runs on a
// worker thread; the caller shows `message` when it is set.
#pragma once

#include "core/lists/member_records.h"
#include "core/net/http.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Results of the list procedures (0 success, small numbers for failures).
enum LoadListResult : int {
    kListLoaded = 0,
    kFolderFailed = 1,   // a data folder could not be created
    kNoListChosen = 2,   // the selection dialog ended without a list
    kConnectFailed = 3,  // no connection (including a name that does not
                         // resolve), or the request or its answer broke off
    kAnswerFailed = 4,   // an answer that cannot be used: its status line,
                         // a cut header block, a missing or invalid field
    kHtmlAnswer = 5,     // an answer that came as an HTML page
};

// Called after the member count is known and after every page, with the
// users read so far (at most the member count) and the member count.
using MembersProgress = std::function<void(uint32_t usersRead, uint32_t memberCount)>;

struct ListMembersRead {
    int result = kConnectFailed;
    // For the user: a members page's failed status line and the like. Empty
    // when the failure is silent (and on success).
    std::string message;
    std::string failureReason;   // why a connection failed, when the exchange says
    uint32_t memberCount = 0;    // the list's "member_count"
    // The members that arrived, in order: at most memberCount entries, fewer
    // when members left the list between the count and the pages.
    MemberTable table;
    bool tokenRejected = false;  // the server refused the token (401): sign in again
};

// Paging never asks for more pages than this; a 100000-member list comes in
// 5000 pages of 20.
inline constexpr uint32_t kMaxMembersPages = 5000;

// The member-count request and the members pages, one connection each, to
// `apiHost`. Names are UTF-8, as typed or received (they are escaped for the
// request line here).
//
// Paging starts at cursor "-1" and follows each page's "next_cursor_str". It
// ends when the users read reach the member count, when a page brings no
// users, when the next cursor is "0" or one already followed, or after
// kMaxMembersPages pages; the table then holds the users that arrived.
//
// Failures (nothing but result and message is handed back):
// - connect, send or receive failure: kConnectFailed, silent;
// - member-count answer with a failed status line, a cut header block, or a
//   "member_count" below 0 or above lists::kMaxMemberCount: kAnswerFailed,
//   silent; without a "member_count" number: kAnswerFailed with a message;
// - members page with a failed status line (the message is the status line),
//   a cut header block, no "users" array, no "next_cursor_str" string, or a
//   next cursor that is not a decimal number: kAnswerFailed with a message;
// - an HTML answer: kHtmlAnswer, silent.
ListMembersRead ReadListMembers(std::string_view apiHost, std::string_view ownerUtf8,
                                std::string_view listUtf8, const MembersProgress& progress = {},
                                const net::ExchangeLimits& limits = {});
