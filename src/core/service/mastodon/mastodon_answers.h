// Reading the answers of a Mastodon-compatible server: the registered
// client, a token, an error, the account's lists, accounts and statuses.
// Every reader takes the answer's body and copies what it keeps; a body that
// is not what the call answers gives nullopt (or an empty error).
#pragma once

#include "core/service/mastodon/card_text.h"
#include "core/timeline/timeline_page.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mastodon {

// POST /api/v1/apps: both texts present and not empty.
struct RegisteredClient {
    std::string clientId;
    std::string clientSecret;
};
std::optional<RegisteredClient> ReadRegisteredClient(std::string_view body);
// Which of the two a registration answer that ReadRegisteredClient refused
// lacks: "client_id" (also for an answer that is not an object), else
// "client_secret".
std::string_view MissingRegistrationField(std::string_view body);

// GET /api/v2/instance (`version` 2: a string "domain" and "version") or
// /api/v1/instance (`version` 1: a string "uri" and "version"): whether the
// body describes a Mastodon-API instance.
bool IsInstanceAnswer(std::string_view body, int version);

// POST /oauth/token: a non-empty "access_token" (UTF-8).
std::optional<std::string> ReadAccessToken(std::string_view body);

// {"error": …, "error_description": …} of a failed call, UTF-8 (the server
// localises them); empty texts when the body holds none.
struct ErrorAnswer {
    std::string error;
    std::string description;
};
ErrorAnswer ReadErrorAnswer(std::string_view body);

// GET /api/v1/lists: entries with a string "id" and "title", in answer order;
// other elements are skipped.
struct ListEntry {
    std::string id;  // UTF-8, opaque
    std::u16string title;

    bool operator==(const ListEntry&) const = default;
};
std::optional<std::vector<ListEntry>> ReadLists(std::string_view body);

// An account as a card uses it.
struct Account {
    std::u16string id;    // "id", opaque
    std::u16string acct;  // "acct": "user" or "user@domain"
    // "display_name" ("acct" when it is empty or blank), custom emoji as
    // their ":shortcode:".
    std::u16string name;
    std::u16string noteText;      // "note" as text (HtmlToText)
    std::u16string avatarStatic;  // "avatar_static" ("avatar" when absent)
    std::u16string url;           // "url", the profile's page, when a web address
    bool clockMember = false;     // the note as text begins with "Clock"
};
// An account object, or nullopt without a string "id" and "acct".
std::optional<Account> ReadAccountObject(const JSONObject* value);
// GET /api/v1/accounts/verify_credentials: the signed-in account.
std::optional<Account> ReadAccount(std::string_view body);
// GET /api/v1/lists/:id/accounts: the readable accounts in answer order.
std::optional<std::vector<Account>> ReadAccounts(std::string_view body);

// One status of a timeline page.
struct Status {
    // Card text, id, author's name, clock flag, where the card leads (the
    // status's page (StatusPageAddress), the profile shown and the text's
    // links) and the card's content (ReadStatusCard; the body moved into
    // the text when there is no warning).
    PageStatus page;
    std::u16string accountId;  // the author (the booster of a boost)
    bool hidden = false;       // a filter keeps it off the stage (StatusCard::hidden)
};
struct StatusPage {
    int32_t elementCount = 0;      // elements of the array, usable or not
    std::vector<Status> statuses;  // usable ones in answer order (newest first)
};
// A status object: nullopt without a string "id" and an "account" that
// ReadAccountObject reads.
std::optional<Status> ReadStatusObject(const JSONObject* value, const CardTexts& texts);
// A body holding one status object (a stream's update, GET /api/v1/statuses/:id).
std::optional<Status> ReadStatus(std::string_view body, const CardTexts& texts);
// GET /api/v1/timelines/list/:id. A status is usable with a string "id" and
// an "account" that ReadAccountObject reads; one a filter hides is left out
// (and is no fault: a page of them only is an empty page). At most a page's worth
// (kTimelinePageLimit) of the elements are read: the first ones, or the last
// ones when `keepOldest`. nullopt for a body that is not an array, and for an
// array whose elements read are all unusable (not statuses: a server fault,
// not an empty list).
std::optional<StatusPage> ReadStatusPage(std::string_view body, const CardTexts& texts,
                                         bool keepOldest = false);

}  // namespace mastodon
