// The list finder's request: the lists a user owns, asked of the API host
// and checked the way the finder reports them.
#pragma once

#include "core/net/http.h"

#include <string>
#include <string_view>
#include <vector>

namespace lists {

enum class UserListsOutcome {
    kOk,             // names read (possibly none)
    kNoConnection,   // no connection to the host: nothing is shown
    kTransferError,  // a read failed or the answer was cut: "通信エラー"
    kBadStatus,      // a status line other than "HTTP/1.1 200 OK": shown as it came
    kBusy,           // an HTML page or "Content-Length: 0": "Busy?"
    kStopped,        // the stop flag ended the request; nothing is shown
};

struct UserListsReply {
    UserListsOutcome outcome = UserListsOutcome::kNoConnection;
    std::string statusLine;             // for kBadStatus
    std::string failureReason;          // why a connection failed, when the exchange says
    std::vector<std::u16string> names;  // for kOk, in answer order
};

// "GET /1/" user "/lists.json" to `apiHost` within `limits`; `userUtf8` is
// escaped for the request line.
UserListsReply FetchUserLists(std::string_view apiHost, std::string_view userUtf8,
                              const net::ExchangeLimits& limits);

}  // namespace lists
