// The one interface behind which a microblog service keeps its requests,
// signing and answer reading, so that the playback does not know which
// service runs. A service object is made when a list starts, for one API
// host, and never changes afterwards: its calls are const, take copied
// inputs and return values, so any worker thread may call them at once.
//
// The results are the playback's own types: a timeline page run gives a
// TimelineRunResult (statuses laid out, authors found, PlanBatch's outcome),
// a members read a ListMembersRead with its MemberTable, an icon run an
// IconRunResult.
#pragma once

#include "core/lists/read_list_members.h"
#include "core/lists/user_lists.h"
#include "core/net/exchange_limits.h"
#include "core/service/list_stream.h"
#include "core/timeline/clock.h"
#include "core/timeline/icon_names.h"
#include "core/timeline/icon_run.h"
#include "core/timeline/icon_schedule.h"
#include "core/timeline/timeline_run.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace service {

// What requests are signed or authorised with. OAuth 1.0a: the consumer key
// and secret, the access token and its secret. OAuth 2 (Mastodon): the
// registered client's id and secret, and the bearer token (no token secret).
struct Credentials {
    std::string clientId;
    std::string clientSecret;
    std::string token;
    std::string tokenSecret;

    bool operator==(const Credentials&) const = default;
};

// What the second sign-in step needs of the first; kept by the dialog.
struct SignInPending {
    Credentials client;        // the client the authorize page was opened for
    std::string codeVerifier;  // PKCE verifier (OAuth 2)
    std::string state;         // the state sent with the authorize page
};

struct SignInStart {
    enum class Outcome {
        kOpenBrowser,  // open `authorizeAddress`, then ask for the code
        kFailed,       // `message` (may be a status line) says why
        kStopped,      // the stop flag ended it
    };
    Outcome outcome = Outcome::kFailed;
    std::string authorizeAddress;
    SignInPending pending;
    // A client was registered (again): store pending.client for this host.
    bool clientRegistered = false;
    std::string message;
    std::string failureReason;  // why a connection failed, when the exchange says
};

struct SignInFinish {
    enum class Outcome {
        kSignedIn,        // `credentials` hold the new token: store them
        kCodeRejected,    // the code was wrong or used (invalid_grant): ask again
        kClientRejected,  // the server no longer knows the client: start again
        kFailed,          // connection or answer failure: `message` says why
        kStopped,
    };
    Outcome outcome = Outcome::kFailed;
    Credentials credentials;
    std::string message;  // the server's text or the status line, for the dialog
    std::string failureReason;
};

// One of the account's lists: `id` is what the other calls take.
struct ServiceList {
    std::string id;  // UTF-8
    std::u16string title;

    bool operator==(const ServiceList&) const = default;
};

struct ServiceListsReply {
    lists::UserListsOutcome outcome = lists::UserListsOutcome::kNoConnection;
    std::string statusLine;     // for kBadStatus
    std::string failureReason;  // why a connection failed
    std::string serverError;    // the server's "error" text of a failed answer
    bool tokenRejected = false;
    std::vector<ServiceList> lists;  // for kOk, in answer order
};

// Signing in through the service's web page: the browser shows a code that
// the user types in (OAuth 2 with an out-of-band code). A service that
// signs in another way (a PIN, an app password) offers another capability.
class CodeSignIn {
  public:
    virtual ~CodeSignIn() = default;
    // First step: make sure a client exists (checking a stored one,
    // registering one when there is none or the server forgot it) and give
    // the authorize page's address.
    virtual SignInStart BeginSignIn(const Credentials& stored,
                                    const net::ExchangeLimits& limits) const = 0;
    // Second step: exchange the code the user typed for a token.
    virtual SignInFinish FinishSignIn(const SignInPending& pending, std::string_view code,
                                      const net::ExchangeLimits& limits) const = 0;
};

// The signed-in account's own lists, to choose one from by id or title.
class AccountLists {
  public:
    virtual ~AccountLists() = default;
    virtual ServiceListsReply FetchLists(const Credentials& credentials,
                                         const net::ExchangeLimits& limits) const = 0;
};

// Who a token belongs to: the signed-in account's name and address.
struct AccountReply {
    enum class Outcome {
        kOk,             // `displayName` and `acct` are set
        kTokenRejected,  // the server refused the token (401)
        kFailed,         // connection or answer failure: `message` says why
        kStopped,
    };
    Outcome outcome = Outcome::kFailed;
    std::u16string displayName;  // "acct" when the account has none
    std::u16string acct;         // "user" or "user@domain"
    std::string message;         // the server's text and status, or what the answer lacked
    std::string failureReason;   // why a connection failed, when the exchange says
};

class SignedInAccount {
  public:
    virtual ~SignedInAccount() = default;
    virtual AccountReply VerifyAccount(const Credentials& credentials,
                                       const net::ExchangeLimits& limits) const = 0;
};

// The lists whose title is exactly `idOrTitle` (titles need not be unique)
// or whose id is `idOrTitle`: an id wins over titles.
std::vector<ServiceList> MatchLists(const std::vector<ServiceList>& lists,
                                    std::u16string_view idOrTitle);

// What one timeline run asks for, the same for every service: the list, the
// mode, the stage's oldest and newest keys, and, for a service that pages by
// cursor, the opaque cursor the last backwards run gave for the next older
// page. The members are the list's, in member-table order. Credentials are
// the service object's own.
struct TimelineQuery {
    std::string ownerUtf8;  // the list's owner, where the service names lists by owner and name
    std::string listUtf8;   // the list's name (version 1) or id
    UpdateMode updateMode = UpdateMode::kInitialLoad;
    size_t held = 0;            // statuses on the stage
    std::u16string oldestKey;   // of the oldest status on the stage ("" when empty)
    std::u16string newestKey;   // of the newest one
    std::string olderCursor;    // "" for services that page by keys, and at list start
    std::vector<std::u16string> memberNames;  // display names
    std::vector<std::u16string> memberKeys;   // account keys, for services that find authors by key
};

// The words the program's own texts (the menu's prompts) use for a
// service's lists and statuses.
enum class ServiceWords {
    kNeutral,  // "リスト", "投稿" (list, post)
    kTwitter,  // "Twitter リスト", "Tweet": the version-1 service's own words
};

// How the user signs in to a service: the version-1 PIN dialog, the
// browser and a typed code (ListService::SignInWithCode), or not at all (a
// service whose lists are public).
enum class SignInKind { kPin, kCode, kNone };

class ListService {
  public:
    virtual ~ListService() = default;

    virtual SignInKind SignIn() const {
        return SignInWithCode() != nullptr ? SignInKind::kCode : SignInKind::kPin;
    }

    // What the service offers beyond playing a list; nullptr where it has
    // not (the caller then uses the service's own dialogs or none).
    virtual const CodeSignIn* SignInWithCode() const { return nullptr; }
    virtual const AccountLists* Lists() const { return nullptr; }
    virtual const SignedInAccount* AccountOfToken() const { return nullptr; }

    // The time order of two status keys of this service: negative, zero or
    // positive as `a` is older than, the same as or newer than `b`. Used
    // where statuses of two sources are merged (a streamed status against
    // the stage); within one answer the server's order stands.
    virtual int CompareKeys(std::u16string_view a, std::u16string_view b) const = 0;

    // What the list's failed requests lead to. A passing failure of a server
    // under load is common: by default the schedule tries again after a
    // back-off, so the list never stays dead. A service whose rules pause
    // until the user acts says so.
    virtual FailurePolicy Failures() const { return FailurePolicy::kRetryWithBackOff; }
    // What a failed icon run shows. Avatars lie on many hosts, and one that
    // is gone or busy is no news to the user: by default nothing is said.
    virtual IconFailureNotice IconFailures() const { return IconFailureNotice::kQuiet; }
    // How many icon runs may be out at once. Avatars lie on many hosts, each
    // run bounded on its own: by default several run side by side, so one
    // host that never answers holds only its own member.
    virtual uint32_t IconRunsAtOnce() const { return kMaxIconRunsAtOnce; }
    // What the texts call the service's lists and statuses: by default the
    // neutral words, since few services call a status a Tweet.
    virtual ServiceWords Words() const { return ServiceWords::kNeutral; }

    // A list's members, with progress after every page. A list is named by
    // its owner and its name on the version-1 service, by its id alone on
    // Mastodon (which ignores `ownerUtf8`).
    virtual ListMembersRead ReadMembers(const Credentials& credentials, std::string_view ownerUtf8,
                                        std::string_view listId, const MembersProgress& progress,
                                        const net::ExchangeLimits& limits) const = 0;

    // One timeline run: older than the stage's oldest status during the
    // initial load, newer than its newest afterwards. A service that pages
    // by cursor says in TimelineRunResult::olderCursor where the next older
    // page starts.
    virtual TimelineRunResult FetchTimeline(const TimelineQuery& query, const Clock& clock,
                                            const net::ExchangeLimits& limits) const = 0;

    // The address a member's icon is fetched from; nullopt when the member's
    // address cannot be used (the list then does not start), empty when the
    // member has no icon. And one icon run.
    virtual std::optional<std::u16string> IconAddress(const ExListMember& member) const = 0;
    virtual IconRunResult FetchIcon(const IconRunInput& input,
                                    const net::ExchangeLimits& limits) const = 0;
    // The cache files of the icons at these addresses, one entry each
    // (nullopt: that icon is not cached).
    virtual std::vector<std::optional<IconFiles>> IconCacheFiles(
        const std::vector<std::u16string>& addresses) const = 0;

    // The list's live stream; nullptr when the service has none (Real-Time
    // mode then polls).
    virtual const ListStream* Stream() const { return nullptr; }
};

}  // namespace service
