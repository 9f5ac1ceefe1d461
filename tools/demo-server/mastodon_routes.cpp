// The Mastodon client API of the demo server: routing, bearer tokens, rate
// limits, the instance, the viewer's lists, list members and the list
// timeline with Mastodon's paging. Called with the server's mutex held.
#include <algorithm>

#include "api_reply.h"
#include "core/text/ascii.h"
#include "demo_server.h"
#include "icon_image.h"
#include "json_text.h"
#include "mastodon_html.h"
#include "mastodon_reply.h"

namespace demo {

namespace {

// An account's id follows from its index in m_mastodon.accounts: base plus index times stride, so
// index 2 gives 109347000000131072. AccountIdText and MastodonListAccounts each do this sum, so
// both must change together, or the id shown in an account would differ from the one its paging
// compares.
constexpr uint64_t kAccountIdBase = 109347000000000000;
constexpr uint64_t kAccountIdStride = 65536;
// One stride below kAccountIdBase (109347000000000000 - 65536), so the viewer's id can't equal
// that of an account, whose ids start at the base and go up.
constexpr uint64_t kViewerAccountId = 109346999999934464;
// Page sizes for a request without `limit`. LimitParam doubles them for the upper bound, so these
// two also set the maxima: 40 statuses and 80 accounts.
constexpr size_t kDefaultStatuses = 20;
constexpr size_t kDefaultAccounts = 40;
// A list feed keeps its newest entries only, as Mastodon's does.
constexpr size_t kFeedCapacity = 800;
// The periods are in seconds. CountRequestLocked aligns its windows to multiples of them, so none
// may be 0.
constexpr int64_t kShortPeriod = 300;   // 5 minutes
constexpr int64_t kPagingPeriod = 900;  // 15 minutes
constexpr int64_t kAppsPeriod = 600;    // 10 minutes
// GoToSocial's default avatar, for accounts that uploaded none.
constexpr std::string_view kDefaultAvatarPath = "/assets/default_avatars/GoToSocial_icon1.webp";

// Ruby's String#to_i: an optional sign and the leading digits; 0 for none.
int64_t RubyToInteger(std::string_view text) {
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // The cap is applied at each digit, not once at the end: value * 10 + 9 then stays near
        // 10^10 at most, so a digit string of any length can't overflow int64_t. "12abc" gives 12,
        // "abc" and "" give 0.
        value = std::min<int64_t>(value * 10 + (text[at] - '0'), 1000000000);
    }
    return negative ? -value : value;
}

// Mastodon's limit rule: the default without `limit`, else |limit| at most
// twice the default.
size_t LimitParam(const HttpRequest& request, size_t defaultLimit) {
    // With a default of 20, "limit=-5" gives 5, "limit=100" gives 40, and "limit=0" or "limit=abc"
    // gives 0. Callers must therefore cope with a page size of 0.
    const std::string* limit = request.QueryValue("limit");
    if (limit == nullptr) {
        return defaultLimit;
    }
    const int64_t value = RubyToInteger(*limit);
    return static_cast<size_t>(
        std::min<int64_t>(value < 0 ? -value : value, static_cast<int64_t>(defaultLimit * 2)));
}

// "?limit=N&" when the request named a limit (links keep it), else "?".
std::string LinkQueryStart(const HttpRequest& request) {
    const std::string* limit = request.QueryValue("limit");
    return limit != nullptr ? "?limit=" + *limit + "&" : "?";
}

// A broad scope covers its narrower ones: "read" grants "read:lists" because the part before the
// colon is compared too. A needed scope without a colon, such as "profile", is its own family,
// since find() returns npos and substr() then keeps the whole text. The reverse does not hold:
// "read:lists" doesn't grant "read".
bool HasScope(const std::vector<std::string>& scopes, std::string_view needed) {
    const std::string_view family = needed.substr(0, needed.find(':'));
    return std::any_of(scopes.begin(), scopes.end(), [&](const std::string& scope) {
        return scope == needed || scope == family;
    });
}

// The token of "Authorization: Bearer T" (the scheme in any case), or of the
// access_token query parameter.
std::optional<std::string> BearerToken(const HttpRequest& request) {
    if (const std::string* header = request.Header("Authorization")) {
        // "Bearer " is 7 characters, and the size must exceed that, so a header with the scheme
        // but no token counts as no token.
        if (header->size() > 7 &&
            EqualsIgnoringAsciiCase(std::string_view(*header).substr(0, 7), "Bearer ")) {
            return header->substr(7);
        }
        // An Authorization header of another kind ends the search: the access_token parameter is
        // looked at when the header is absent, not when it can't be used.
        return std::nullopt;
    }
    if (const std::string* token = request.QueryValue("access_token")) {
        return *token;
    }
    return std::nullopt;
}

// The mere presence of a cursor counts, even with an empty value. CountRequestLocked uses this to
// charge the paging budget on top of the token's own.
bool IsPagingRequest(const HttpRequest& request) {
    return request.QueryValue("max_id") != nullptr || request.QueryValue("min_id") != nullptr ||
           request.QueryValue("since_id") != nullptr;
}

// Mastodon's answer to a token it does not know (or no token).
Reply InvalidTokenReply() {
    // The body alone isn't the whole answer: the WWW-Authenticate header repeats the error in the
    // form OAuth bearer clients read. Shared by the unknown-token path of MastodonApi and the 401
    // case of MastodonFailureReply, so the two look the same to a client.
    Reply reply = MastodonErrorReply(401, "Unauthorized", "The access token is invalid");
    reply.extraHeaders.emplace_back(
        "WWW-Authenticate",
        "Bearer realm=\"Doorkeeper\", error=\"invalid_token\", error_description=\"The "
        "access token is invalid\"");
    return reply;
}

}  // namespace

// Decides by path whether a request belongs to this API; rfind(prefix, 0) == 0 is a "starts with"
// test. A path that RouteMastodon handles has to be accepted here too. The one path shared with
// the other API is /oauth/authorize, which the query parameters settle.
bool DemoServer::IsMastodonRequest(const HttpRequest& request) const {
    const std::string& path = request.path;
    if (path.rfind("/api/", 0) == 0 || path.rfind("/system/", 0) == 0 ||
        path.rfind("/_demo/", 0) == 0 || path.rfind("/assets/", 0) == 0 ||
        path == "/avatars/original/missing.png" || path == "/oauth/token" ||
        path == "/oauth/revoke" || path == "/.well-known/oauth-authorization-server") {
        return true;
    }
    // The version-1 authorize page takes oauth_token; Mastodon's, client_id.
    return path == "/oauth/authorize" && request.QueryValue("oauth_token") == nullptr &&
           (request.QueryValue("client_id") != nullptr ||
            request.QueryValue("response_type") != nullptr);
}

// Links are built on the host the client itself used, so they work under whatever name it reached
// the server by. A Host header that is missing or that IsPlainHost refuses is replaced by the
// server's own HostAndPort(). The scheme follows the connection the request came in on.
std::string DemoServer::BaseUrl(const HttpRequest& request) const {
    const std::string* hostHeader = request.Header("Host");
    const std::string host =
        hostHeader != nullptr && IsPlainHost(*hostHeader) ? *hostHeader : HostAndPort();
    return (request.overTls ? "https://" : "http://") + host;
}

// Merges the parameters, answers the paths that have no rate limit, then charges and runs the API
// call. The order matters: whatever returns before CountRequestLocked uses up no budget and
// carries no rate-limit headers, which holds for the OAuth, image, control and health paths, and
// also for a body that can't be parsed.
Reply DemoServer::RouteMastodon(const HttpRequest& request) {
    // Query and body parameters together, as Rails merges them.
    NameValues params = request.queryParams;
    const std::string* type = request.Header("Content-Type");
    if (!request.body.empty()) {
        // A prefix test, so "application/json; charset=utf-8" is read as JSON as well. Any other
        // type, or no Content-Type at all, is read as form fields.
        std::optional<NameValues> body = type != nullptr && type->rfind("application/json", 0) == 0
                                             ? ParseJsonFields(request.body)
                                             : ParseFormFields(request.body);
        if (!body) {
            return MastodonErrorReply(400, "Bad Request", "Your request could not be understood");
        }
        // Body fields go after the query's and duplicates are kept, so a name given in both places
        // occurs twice in params, the query's value first.
        params.insert(params.end(), body->begin(), body->end());
    }
    const std::string& path = request.path;
    if (path.rfind("/_demo/", 0) == 0) {
        return MastodonControl(request, params);
    }
    if (path == "/oauth/authorize") {
        return MastodonAuthorizePage(request);
    }
    if (path == "/oauth/token") {
        return MastodonToken(request, params);
    }
    if (path == "/oauth/revoke") {
        return MastodonRevoke(params);
    }
    if (path == "/.well-known/oauth-authorization-server") {
        return JsonReply(AuthorizationServerMetadata(BaseUrl(request)));
    }
    if (path.rfind("/system/", 0) == 0 || path.rfind("/assets/", 0) == 0 ||
        path == "/avatars/original/missing.png") {
        return MastodonAvatar(request);
    }
    if (path == "/api/v1/streaming/health") {
        return TextReply("text/plain", "OK");
    }
    // The API: every answer carries the rate-limit headers.
    const std::optional<std::string> token = BearerToken(request);
    // Only a carrier for the headers CountRequestLocked writes; its body and status are not used.
    Reply headers;
    // Charged before the call is run, so a refused request has no effect beyond its count. Calls
    // that later fail with 401, 403 or 404 have been counted as well.
    if (std::optional<Reply> refused =
            CountRequestLocked(request, token ? &*token : nullptr, &headers)) {
        return *refused;
    }
    Reply reply = MastodonApi(request, params);
    // Appended rather than assigned, because the reply may have headers of its own by now, such as
    // Link or WWW-Authenticate.
    reply.extraHeaders.insert(reply.extraHeaders.end(), headers.extraHeaders.begin(),
                              headers.extraHeaders.end());
    return reply;
}

// Charges the request to each budget that applies to it, in fixed windows. Returns the 429 reply
// when one is overdrawn, else nullopt, and in both cases leaves the rate-limit headers in
// withHeaders for the caller to add. Needs the lock, since it changes m_mastodon.windows.
std::optional<Reply> DemoServer::CountRequestLocked(const HttpRequest& request,
                                                    const std::string* token, Reply* withHeaders) {
    struct Count {
        std::string key;
        int limit;
        int64_t period;
    };
    std::vector<Count> counts;
    const MastodonState& state = m_mastodon;
    // A token that isn't in the table ends up like no token at all: both give end() and are
    // charged to the unauthenticated budget below, so made-up tokens don't each get a fresh
    // window.
    const auto found = token != nullptr ? state.tokens.find(*token) : state.tokens.end();
    if (m_options.dialect == Dialect::kGoToSocial) {
        // One budget per client address, whatever the request.
        counts.push_back({"address", state.limits.perToken, kShortPeriod});
    } else if (request.path == "/api/v1/apps" && request.method == "POST") {
        // Registering an app is charged to this budget alone, with or without a token, because
        // this branch comes before the token is considered.
        counts.push_back({"apps", state.limits.appRegistrations, kAppsPeriod});
    } else if (found == state.tokens.end()) {
        counts.push_back({"unauthenticated", state.limits.unauthenticated, kShortPeriod});
    } else {
        // The "token:" prefix keeps a token's window apart from fixed keys such as "apps" or
        // "paging", whatever the token's text is.
        counts.push_back({"token:" + *token, state.limits.perToken, kShortPeriod});
        // A user's paging request is charged twice, to the token and to paging. The "paging" key
        // holds no token, so all user tokens draw on one paging window.
        if (found->second.user && IsPagingRequest(request)) {
            counts.push_back({"paging", state.limits.paging, kPagingPeriod});
        }
    }
    // Read once, so that every budget of this request is judged at the same moment.
    const int64_t now = NowLocked();
    bool exceeded = false;
    int shownRemaining = INT32_MAX;
    for (const Count& count : counts) {
        RateWindow& window = m_mastodon.windows[count.key];
        // Rounds down to a multiple of the period: at now = 1000 with a period of 300, 1000 % 300
        // is 100, so the window runs from 900 to 1200. The headers' reset time is that same end,
        // start + period.
        const int64_t start = now - now % count.period;
        // A window of an earlier period is restarted on its next use, so no timer has to clear the
        // counts.
        if (window.start != start) {
            window = {start, 0};
        }
        // Counted before the test, and for every budget, even when an earlier one is already
        // overdrawn. With a limit of 300, the 300th request passes with 0 remaining and the 301st
        // is refused; refused requests go on adding to the count.
        ++window.used;
        exceeded = exceeded || window.used > count.limit;
        // used passes the limit once requests are refused, hence the floor at 0 for the header.
        const int remaining = std::max(0, count.limit - window.used);
        // The headers describe the budget closest to running out.
        if (remaining < shownRemaining) {
            // With 299 left for the token and 29 left for paging, the headers show the paging
            // budget. The comparison is strict, so on a tie the budget listed first stays.
            shownRemaining = remaining;
            // Assigned, not appended: the headers of a budget seen earlier are replaced, so a
            // reply carries one set. The dialects differ in the precision of the reset time,
            // seconds for GoToSocial and microseconds for Mastodon.
            withHeaders->extraHeaders =
                m_options.dialect == Dialect::kGoToSocial
                    ? NameValues{{"X-Ratelimit-Limit", std::to_string(count.limit)},
                                 {"X-Ratelimit-Remaining", std::to_string(remaining)},
                                 {"X-Ratelimit-Reset", IsoTimeSeconds(start + count.period)}}
                    : RateLimitHeaders(count.limit, remaining, IsoTimeMicros(start + count.period));
        }
    }
    if (!exceeded) {
        return std::nullopt;
    }
    // The caller returns this reply as it is, without merging its headers afterwards, so they must
    // be copied in here.
    Reply refused = MastodonErrorReply(429, "Too Many Requests", "Too many requests");
    refused.extraHeaders.insert(refused.extraHeaders.end(), withHeaders->extraHeaders.begin(),
                                withHeaders->extraHeaders.end());
    return refused;
}

// Builds the reply for a given status code without running the call. It reads the state but
// charges no budget, so a 429 made here leaves the real windows of CountRequestLocked as they
// were.
Reply DemoServer::MastodonFailureReply(const HttpRequest& request, int code) {
    Reply reply;
    switch (code) {
        case 401:
            return InvalidTokenReply();
        case 429: {
            reply = MastodonErrorReply(429, "Too Many Requests", "Too many requests");
            const int64_t now = NowLocked();
            // Shows an exhausted budget that resets at the end of the current 5-minute window: at
            // now = 1000 that is 1000 - 100 + 300 = 1200, the same boundary CountRequestLocked
            // would give.
            const auto headers =
                RateLimitHeaders(m_mastodon.limits.perToken, 0,
                                 IsoTimeMicros(now - now % kShortPeriod + kShortPeriod));
            reply.extraHeaders.insert(reply.extraHeaders.end(), headers.begin(), headers.end());
            return reply;
        }
        case 500:
            return MastodonErrorReply(500, "Internal Server Error",
                                      "We're sorry, but something went wrong on our end.");
        case 503:
            return MastodonErrorReply(
                503, "Service Unavailable",
                "There was a temporary problem serving your request, please try again");
        case 502:
        // These two come from a proxy in front of the application, not from Mastodon, so the body
        // is nginx's HTML page. A client that expects JSON in every error meets the exception
        // here.
        case 504: {
            const std::string status =
                std::to_string(code) + (code == 502 ? " Bad Gateway" : " Gateway Time-out");
            reply =
                TextReply("text/html", "<html>\r\n<head><title>" + status +
                                           "</title></head>\r\n<body>\r\n<center><h1>" + status +
                                           "</h1></center>\r\n<hr><center>nginx</center>\r\n"
                                           "</body>\r\n</html>\r\n");
            // Set after TextReply, which takes no status, so that the status line and the page's
            // title show the same text.
            reply.statusLine = "HTTP/1.1 " + status;
            return reply;
        }
        default:
            (void)request;
            // Codes without a case of their own keep their number but get a generic text.
            return MastodonErrorReply(code, "Error", "Error");
    }
}

// Checks run in a fixed order, which decides the error a client sees: 404 for an unknown path, 401
// for an unknown token, 422 for a token without a user, 403 for a missing scope, and last 404 for
// an unknown list. App registration and the instance come first because they need no token.
Reply DemoServer::MastodonApi(const HttpRequest& request, const NameValues& params) {
    const std::string& path = request.path;
    const std::vector<std::string>& seg = request.segments;
    const bool get = request.method == "GET" || request.method == "HEAD";
    if (path == "/api/v1/apps" && request.method == "POST") {
        return RegisterApp(request, params);
    }
    if (get && (path == "/api/v1/instance" || path == "/api/v2/instance")) {
        return MastodonInstance(request, path == "/api/v1/instance" ? 1 : 2);
    }
    // "/api/v1/lists/7" has 4 segments with the list id in seg[3], while
    // "/api/v1/timelines/list/7" has 5 with it in seg[4]. The size is tested before any index is
    // used, and the code below relies on these shapes when it reads seg[2] to seg[4]. A new call
    // must be added here too, or it ends in the 404.
    const bool known =
        get && (path == "/api/v1/accounts/verify_credentials" || path == "/api/v1/lists" ||
                (seg.size() == 4 && seg[1] == "v1" && seg[2] == "lists") ||
                (seg.size() == 5 && seg[1] == "v1" && seg[2] == "lists" && seg[4] == "accounts") ||
                (seg.size() == 5 && seg[1] == "v1" && seg[2] == "timelines" && seg[3] == "list"));
    if (!known) {
        return MastodonErrorReply(404, "Not Found", "Not Found");
    }
    // Every other known call needs the viewer's token.
    const std::optional<std::string> bearer = BearerToken(request);
    // No token and an unknown one both come out as end(), so a single test answers both.
    const auto token = bearer ? m_mastodon.tokens.find(*bearer) : m_mastodon.tokens.end();
    if (token == m_mastodon.tokens.end()) {
        return InvalidTokenReply();
    }
    // A token can belong to an app alone, with no user behind it. It is known, so the answer isn't
    // 401, but there is no viewer whose lists could be shown.
    if (!token->second.user) {
        return MastodonErrorReply(422, "Unprocessable Content",
                                  "This method requires an authenticated user");
    }
    const bool accounts = path == "/api/v1/accounts/verify_credentials";
    const std::vector<std::string>& scopes = token->second.scopes;
    // Everything left besides verify_credentials concerns lists, so one choice between two scopes
    // is enough. "profile" is a second way in for verify_credentials and opens no list call.
    if (!HasScope(scopes, accounts ? "read:accounts" : "read:lists") &&
        !(accounts && HasScope(scopes, "profile"))) {
        return MastodonErrorReply(403, "Forbidden", "This action is outside the authorized scopes");
    }
    const std::string base = BaseUrl(request);
    if (accounts) {
        return MastodonJsonReply(ViewerJson(base));
    }
    if (path == "/api/v1/lists") {
        // The opening bracket makes the size 1, so "size > 1" means an element is already there
        // and a comma is due. The same idiom builds the account and status arrays below; no lists
        // gives "[]".
        std::string array = "[";
        for (const MastodonList& list : m_mastodon.lists) {
            array += (array.size() > 1 ? "," : "") + MastodonListJson(list);
        }
        return MastodonJsonReply(array + "]");
    }
    const MastodonList* list = FindMastodonList(seg[2] == "timelines" ? seg[4] : seg[3]);
    if (list == nullptr) {
        return MastodonErrorReply(404, "Not Found", "Record not found");
    }
    if (seg[2] == "timelines") {
        return MastodonTimeline(request, *list);
    }
    // With timelines handled above, 5 segments can only be ".../accounts"; 4 segments mean the
    // list itself.
    if (seg.size() == 5) {
        return MastodonListAccounts(request, *list);
    }
    return MastodonJsonReply(MastodonListJson(*list));
}

// Compares the id as text, with no conversion, and returns nullptr when no list has it. The
// pointer leads into m_mastodon.lists, so it must not be used after that vector has changed or the
// lock has been released.
const MastodonList* DemoServer::FindMastodonList(std::string_view id) const {
    for (const MastodonList& list : m_mastodon.lists) {
        if (list.id == id) {
            return &list;
        }
    }
    return nullptr;
}

// Versions 1 and 2 describe the same server in different shapes, so the texts both need are made
// once, ahead of the branch. Nothing here depends on a token.
Reply DemoServer::MastodonInstance(const HttpRequest& request, int version) const {
    const std::string base = BaseUrl(request);
    const std::string host = base.substr(base.find("://") + 3);
    // GoToSocial names wss:// whatever the instance runs on.
    const std::string streaming =
        (request.overTls || m_options.dialect == Dialect::kGoToSocial ? "wss://" : "ws://") + host;
    const std::string description = "The bundled server of Kalvex, serving a demo list.";
    const std::string languages = R"(["ja","en"])";
    // Ready JSON that goes in through Raw or plain concatenation, so it must stay valid JSON by
    // itself.
    const std::string statuses =
        R"({"max_characters":500,"max_media_attachments":4,"characters_reserved_per_url":23})";
    if (version == 1) {
        Reply reply = MastodonJsonReply(
            JsonObject(JsonStyle::kUtf8)
                .String("uri", host)
                .String("title", "Kalvex demo")
                .String("short_description", description)
                .String("description", description)
                .String("email", "")
                .String("version", kMastodonVersion)
                .Raw("urls", JsonObject().String("streaming_api", streaming).Text())
                .Raw("stats", R"({"user_count":1,"status_count":0,"domain_count":1})")
                .Null("thumbnail")
                .Raw("languages", languages)
                .Bool("registrations", false)
                .Bool("approval_required", false)
                .Bool("invites_enabled", false)
                .Raw("configuration", "{\"statuses\":" + statuses + "}")
                .Null("contact_account")
                .Raw("rules", "[]")
                .Text());
        reply.extraHeaders.emplace_back("Deprecation", "@1668384000");
        return reply;
    }
    return MastodonJsonReply(
        JsonObject(JsonStyle::kUtf8)
            .String("domain", host)
            .String("title", "Kalvex demo")
            .String("version", kMastodonVersion)
            .String("source_url", "https://github.com/mastodon/mastodon")
            .String("description", description)
            .Raw("usage", R"({"users":{"active_month":1}})")
            .Raw("thumbnail",
                 JsonObject().String("url", base + "/avatars/original/missing.png").Text())
            .Raw("languages", languages)
            .Raw("configuration", "{\"urls\":" +
                                      JsonObject()
                                          .String("streaming", streaming)
                                          .Null("status")
                                          .String("about", base + "/about")
                                          .Text() +
                                      ",\"statuses\":" + statuses + "}")
            .Raw("registrations", R"({"enabled":false,"approval_required":false,"message":null})")
            .Raw("contact", R"({"email":"","account":null})")
            .Raw("rules", "[]")
            .Text());
}

// Ids come from the position in m_mastodon.accounts, so moving or removing an entry there would
// give the later accounts other ids. IdTextOf then writes the number the way the dialect does.
std::string DemoServer::AccountIdText(size_t account) const {
    return IdTextOf(kAccountIdBase + account * kAccountIdStride);
}

// Accounts 1, 3, 5 and so on, counted from 0, qualify while their avatar version is still 1. Once
// the version moves on, AccountJson names the uploaded picture instead.
bool DemoServer::HasDefaultAvatar(size_t account) const {
    // In the GoToSocial dialect every second account uploaded no avatar
    // (until one is given).
    return m_options.dialect == Dialect::kGoToSocial && account % 2 == 1 &&
           m_mastodon.avatarVersions[account] == 1;
}

// Returns the finished response as text, or an empty string when the request may go on. A missing
// User-Agent and an empty one are treated alike. The /_demo/ control paths are exempt, as is the
// whole Mastodon dialect.
std::string DemoServer::MissingUserAgentRefusal(const HttpRequest& request) const {
    const std::string* agent = request.Header("User-Agent");
    if (m_options.dialect != Dialect::kGoToSocial || request.path.rfind("/_demo/", 0) == 0 ||
        (agent != nullptr && !agent->empty())) {
        return {};
    }
    Reply reply = JsonReply(JsonObject(JsonStyle::kUtf8)
                                .String("error", "I'm a teapot: no user-agent sent with request")
                                .Text());
    reply.statusLine = "HTTP/1.1 418 I'm a teapot";
    return SerializeReply(reply);
}

// IdTextOf and OrdinalOfText are the two directions of one mapping, each bound to the server's
// dialect. Ids are compared as numbers inside and turned into text at the edge, so both must use
// the same dialect for a paging cursor from a link to be understood when it comes back.
std::string DemoServer::IdTextOf(uint64_t ordinal) const {
    return IdText(m_options.dialect, ordinal);
}

std::optional<uint64_t> DemoServer::OrdinalOfText(std::string_view text) const {
    return OrdinalOf(m_options.dialect, text);
}

// Looks up the scenario's own member id, the one in avatar paths, not the account id that
// AccountIdText shows to clients. The result is an index into m_mastodon.accounts.
std::optional<size_t> DemoServer::AccountByMemberId(std::string_view memberId) const {
    for (size_t i = 0; i < m_mastodon.accounts.size(); ++i) {
        if (m_mastodon.accounts[i].id == memberId) {
            return i;
        }
    }
    return std::nullopt;
}

// The index must be valid for both m_mastodon.accounts and m_mastodon.avatarVersions, which run in
// parallel; it isn't checked here. base is a BaseUrl result, without a slash at its end.
std::string DemoServer::AccountJson(size_t account, const std::string& base) const {
    const ScenarioMember& member = m_mastodon.accounts[account];
    // The version is part of the file name, so a changed avatar gets a new address and clients
    // fetch it despite the "immutable" caching of the old one. MastodonAvatar rebuilds this name
    // and compares it, so the two formats must match exactly.
    const std::string avatar =
        HasDefaultAvatar(account)
            ? base + std::string(kDefaultAvatarPath)
            : base + "/system/accounts/avatars/" + member.id + "/original/" + member.screenName +
                  "-" + std::to_string(m_mastodon.avatarVersions[account]) + ".png";
    return JsonObject(JsonStyle::kUtf8)
        .String("id", AccountIdText(account))
        .String("username", member.screenName)
        .String("acct", member.screenName)
        .String("display_name", member.name)
        .Bool("locked", false)
        .Bool("bot", false)
        .Bool("discoverable", true)
        .Bool("indexable", false)
        .Bool("group", false)
        .String("created_at", "2011-11-15T00:00:00.000Z")
        .String("note", NoteHtml(member.description, m_options.dialect))
        .String("url", base + "/@" + member.screenName)
        .String("uri", base + "/users/" + member.screenName)
        .String("avatar", avatar)
        .String("avatar_static", avatar)
        .String("avatar_description", "")
        .String("header", base + "/headers/original/missing.png")
        .String("header_static", base + "/headers/original/missing.png")
        .String("header_description", "")
        .Number("followers_count", 0)
        .Number("following_count", 0)
        .Number("statuses_count", 0)
        .Null("last_status_at")
        .Null("hide_collections")
        .Bool("noindex", false)
        .Raw("emojis", "[]")
        .Raw("roles", "[]")
        .Raw("fields", "[]")
        .Text();
}

// The viewer is not an entry of m_mastodon.accounts: the name comes from the options and the id
// from kViewerAccountId. It is shown as following all the accounts, which is why following_count
// is the size of that vector.
std::string DemoServer::ViewerJson(const std::string& base) const {
    const std::string& name = m_options.mastodonOwner;
    const std::string avatar = base + "/avatars/original/missing.png";
    return JsonObject(JsonStyle::kUtf8)
        .String("id", IdTextOf(kViewerAccountId))
        .String("username", name)
        .String("acct", name)
        .String("display_name", "Kalvex")
        .Bool("locked", false)
        .Bool("bot", false)
        .Bool("discoverable", false)
        .Bool("indexable", false)
        .Bool("group", false)
        .String("created_at", "2011-11-15T00:00:00.000Z")
        .String("note", "")
        .String("url", base + "/@" + name)
        .String("uri", base + "/users/" + name)
        .String("avatar", avatar)
        .String("avatar_static", avatar)
        .String("header", base + "/headers/original/missing.png")
        .String("header_static", base + "/headers/original/missing.png")
        .Number("followers_count", 0)
        .Number("following_count", static_cast<int64_t>(m_mastodon.accounts.size()))
        .Number("statuses_count", 0)
        .Null("last_status_at")
        .Raw("source", R"({"privacy":"public","sensitive":false,"language":"ja","note":"",)"
                       R"("fields":[],"follow_requests_count":0})")
        .Raw("emojis", "[]")
        .Raw("roles", "[]")
        .Raw("fields", "[]")
        .Raw("role", R"({"id":"-99","name":"","permissions":"65536","color":"",)"
                     R"("highlighted":false})")
        .Text();
}

Reply DemoServer::MastodonListAccounts(const HttpRequest& request, const MastodonList& list) const {
    // Newest account first: descending ids.
    std::vector<size_t> accounts = list.accounts;
    // Sorting through reverse iterators gives descending order. Ids grow with the index, so
    // descending indices are descending ids. This works on a copy, as the list's own order must
    // not change.
    std::sort(accounts.rbegin(), accounts.rend());
    const std::string* limitText = request.QueryValue("limit");
    // Exactly "0" asks for all members on one page, and the cursors are then ignored. Other texts
    // worth 0, such as "00", go through LimitParam and give an empty page.
    const bool unlimited = limitText != nullptr && *limitText == "0";
    const size_t limit = unlimited ? accounts.size() : LimitParam(request, kDefaultAccounts);
    std::optional<uint64_t> maxId, sinceId;
    for (const auto& [name, target] : {std::pair{"max_id", &maxId}, {"since_id", &sinceId}}) {
        if (const std::string* text = request.QueryValue(name); !unlimited && text != nullptr) {
            *target = OrdinalOfText(*text);
            // An unreadable cursor is 404 here but 400 in MastodonTimeline. An empty one is also
            // handed to OrdinalOfText here, while the timeline takes it as absent.
            if (!*target) {
                return MastodonErrorReply(404, "Not Found", "Record not found");
            }
        }
    }
    std::string array = "[";
    std::vector<std::string> ids;
    for (const size_t account : accounts) {
        const uint64_t id = kAccountIdBase + account * kAccountIdStride;
        // Both bounds are exclusive, so the account named by a cursor isn't repeated. With
        // accounts 0 to 4 and max_id set to the id of account 3, the page is 2, 1, 0.
        if (ids.size() >= limit || (maxId && id >= *maxId) || (sinceId && id <= *sinceId)) {
            continue;
        }
        ids.push_back(IdTextOf(id));
        array += (array.size() > 1 ? "," : "") + AccountJson(account, BaseUrl(request));
    }
    Reply reply = MastodonJsonReply(array + "]");
    // An empty page has no first or last id to build a link from, and a complete list has no
    // further pages.
    if (!unlimited && !ids.empty()) {
        const std::string url =
            BaseUrl(request) + "/api/v1/lists/" + list.id + "/accounts" + LinkQueryStart(request);
        std::string link;
        // Only a full page offers "next". If the members end exactly at the page's edge, the link
        // is still given and leads to an empty page, which carries no Link header and so ends the
        // walk.
        if (ids.size() == limit) {
            link = "<" + url + "max_id=" + ids.back() + ">; rel=\"next\", ";
        }
        link += "<" + url + "since_id=" + ids.front() + ">; rel=\"prev\"";
        reply.extraHeaders.emplace_back("Link", link);
    }
    return reply;
}

// Turns an id into the status as it stands now, or nullopt when it is deleted, not yet due or
// unknown. Scenario statuses and posts are looked up separately and the scenario wins if both have
// the id. ListFeed and StatusJson go through here, so what is visible is decided in one place.
std::optional<MastodonStatusView> DemoServer::StatusById(uint64_t id) const {
    if (m_mastodon.deleted.count(id) != 0) {
        return std::nullopt;
    }
    MastodonStatusView view;
    // Both binary searches need their vector sorted by ascending id; an entry out of order might
    // not be found. lower_bound can also stop at the next higher id, so the id itself is compared
    // again below.
    const auto scenario = std::lower_bound(
        m_scenario.statuses.begin(), m_scenario.statuses.end(), id,
        [](const ScenarioStatus& status, uint64_t value) { return status.id < value; });
    const auto post = std::lower_bound(
        m_mastodon.posts.begin(), m_mastodon.posts.end(), id,
        [](const MastodonPost& status, uint64_t value) { return status.id < value; });
    // Before the show has started, the present moment stands in for its start: statuses with an
    // offset of 0 or less are visible and those with a positive offset are still to come.
    const int64_t start = m_showStart.value_or(NowLocked());
    if (scenario != m_scenario.statuses.end() && scenario->id == id) {
        // With a start of 1000 and an offset of 60, the status appears once the clock reads 1060,
        // with exactly that as its creation time.
        if (start + scenario->offset > NowLocked()) {
            return std::nullopt;
        }
        view.id = id;
        view.account = scenario->member;
        view.createdAt = start + scenario->offset;
        view.text = StatusText(*scenario);
    } else if (post != m_mastodon.posts.end() && post->id == id) {
        view.id = id;
        view.account = post->account;
        view.createdAt = post->createdAt;
        view.text = post->text;
        view.spoilerText = post->spoilerText;
        view.reblogOf = post->reblogOf;
        view.mediaType = post->mediaType;
        // reblogOf 0 means "not a boost". The recursion applies all the checks to the boosted
        // status too, so deleting status 10 also hides a boost of it, without the boost having to
        // be marked.
        if (view.reblogOf != 0 && !StatusById(view.reblogOf)) {
            return std::nullopt;  // a boost goes with the boosted status
        }
    } else {
        return std::nullopt;
    }
    // Applied last, so an edit replaces the text from either source. Without an edit the view's
    // editedAt isn't touched, and StatusJson takes 0 there as "not edited".
    if (const auto edit = m_mastodon.edits.find(id); edit != m_mastodon.edits.end()) {
        view.text = edit->second.text;
        view.editedAt = edit->second.editedAt;
    }
    return view;
}

// Gathers the ids of both sources, sorts them together and lets StatusById decide which are
// visible. It is worked out afresh for each request, so deletions, edits and newly due statuses
// show up without any stored feed to update.
std::vector<MastodonStatusView> DemoServer::ListFeed(const MastodonList& list) const {
    // One flag per account saves searching list.accounts for each status. Every index in the list,
    // the scenario and the posts must be below the number of accounts, as the flags are read
    // without a check.
    std::vector<bool> inList(m_mastodon.accounts.size(), false);
    for (const size_t account : list.accounts) {
        inList[account] = true;
    }
    std::vector<uint64_t> ids;
    for (const ScenarioStatus& status : m_scenario.statuses) {
        if (inList[status.member]) {
            ids.push_back(status.id);
        }
    }
    for (const MastodonPost& post : m_mastodon.posts) {
        if (inList[post.account]) {
            ids.push_back(post.id);
        }
    }
    // The two sources are each in their own order; sorting by descending id merges them, newest
    // first, and MastodonTimeline relies on that order.
    std::sort(ids.rbegin(), ids.rend());
    std::vector<MastodonStatusView> feed;
    for (const uint64_t id : ids) {
        // Counts the entries kept, not the ids tried, so hidden statuses and left-out boosts take
        // no room in the 800.
        if (feed.size() >= kFeedCapacity) {
            break;
        }
        if (std::optional<MastodonStatusView> view = StatusById(id)) {
            // GoToSocial leaves out a boost of a status the list shows already.
            const std::optional<MastodonStatusView> boosted =
                view->reblogOf != 0 ? StatusById(view->reblogOf) : std::nullopt;
            // The boost is left out when the boosted status is visible and its author is in the
            // list. A boost of someone outside the list stays, since the list shows that status in
            // no other way.
            if (m_options.dialect == Dialect::kGoToSocial && boosted && inList[boosted->account]) {
                continue;
            }
            feed.push_back(std::move(*view));
        }
    }
    return feed;
}

Reply DemoServer::MastodonTimeline(const HttpRequest& request, const MastodonList& list) const {
    const size_t limit = LimitParam(request, kDefaultStatuses);
    std::optional<uint64_t> maxId, sinceId, minId;
    for (const auto& [name, target] :
         {std::pair{"max_id", &maxId}, {"since_id", &sinceId}, {"min_id", &minId}}) {
        // An empty value, as in "max_id=", counts as no cursor; text that is no id is refused with
        // 400.
        if (const std::string* text = request.QueryValue(name); text != nullptr && !text->empty()) {
            *target = OrdinalOfText(*text);
            if (!*target) {
                return MastodonErrorReply(400, "Bad Request",
                                          "Your request could not be understood");
            }
        }
    }
    const std::vector<MastodonStatusView> feed = ListFeed(list);  // newest first
    // The pointers lead into feed, which is const and lives until the function returns, so the
    // statuses needn't be copied.
    std::vector<const MastodonStatusView*> page;
    // min_id takes the place of since_id, which is ignored when both are given. With statuses 1 to
    // 50 and a limit of 20, min_id=10 gives 30 down to 11, next to the cursor, while since_id=10
    // gives 50 down to 31 and leaves a gap.
    if (minId) {
        // The `limit` statuses right after min_id (below max_id), still
        // served newest first: nothing is skipped.
        for (auto it = feed.rbegin(); it != feed.rend() && page.size() < limit; ++it) {
            if (it->id > *minId && (!maxId || it->id < *maxId)) {
                page.push_back(&*it);
            }
        }
        // Collected from the oldest upwards, so turned round to be newest first like every other
        // page.
        std::reverse(page.begin(), page.end());
    } else {
        // The newest `limit` statuses below max_id and above since_id.
        for (auto it = feed.begin(); it != feed.end() && page.size() < limit; ++it) {
            if ((!maxId || it->id < *maxId) && (!sinceId || it->id > *sinceId)) {
                page.push_back(&*it);
            }
        }
    }
    const std::string base = BaseUrl(request);
    std::string array = "[";
    for (const MastodonStatusView* status : page) {
        array += (array.size() > 1 ? "," : "") + StatusJson(*status, base);
    }
    Reply reply = MastodonJsonReply(array + "]");
    // Unlike the account list, "next" is given even for a page that isn't full; a client sees the
    // end when a page comes back empty and without a Link header. "prev" uses min_id, so going
    // forward from the newest status shown skips nothing.
    if (!page.empty()) {
        const std::string url =
            base + "/api/v1/timelines/list/" + list.id + LinkQueryStart(request);
        reply.extraHeaders.emplace_back(
            "Link", "<" + url + "max_id=" + IdTextOf(page.back()->id) + ">; rel=\"next\", <" + url +
                        "min_id=" + IdTextOf(page.front()->id) + ">; rel=\"prev\"");
    }
    return reply;
}

namespace {

// A status's page as each server writes it: Mastodon's "/@user/ID" (a boost
// has no page of its own: its activity's address), GoToSocial's
// "/@user/statuses/ID".
std::string StatusPageUrl(const std::string& screenName, const std::string& id, bool boost,
                          const std::string& base, Dialect dialect) {
    // Tested before the boost, because GoToSocial's form is the same for boosts and ordinary
    // statuses.
    if (dialect == Dialect::kGoToSocial) {
        return base + "/@" + screenName + "/statuses/" + id;
    }
    if (boost) {
        return base + "/users/" + screenName + "/statuses/" + id + "/activity";
    }
    return base + "/@" + screenName + "/" + id;
}

}  // namespace

// A boost is an outer status with empty content and the boosted status, written by this same
// function, in its "reblog" field. Its account is the one that boosted, while the inner status
// carries the original author.
std::string DemoServer::StatusJson(const MastodonStatusView& status,
                                   const std::string& base) const {
    const ScenarioMember& author = m_mastodon.accounts[status.account];
    const std::string id = IdTextOf(status.id);
    std::optional<MastodonStatusView> boosted;
    if (status.reblogOf != 0) {
        // The boosted status is looked up again because the view holds just its id. The rest of
        // the function tests `boosted`, not reblogOf, so a status counts as a boost once its
        // target has been found.
        boosted = StatusById(status.reblogOf);
    }
    StatusHtml html;
    if (!boosted) {
        // The callback tells FormatStatusHtml which @names are accounts here. The comparison is
        // exact, including case, and a name without an account gives nullopt instead of a target.
        html = FormatStatusHtml(
            status.text,
            [&](std::string_view username) -> std::optional<MentionTarget> {
                for (size_t i = 0; i < m_mastodon.accounts.size(); ++i) {
                    if (m_mastodon.accounts[i].screenName == username) {
                        return MentionTarget{AccountIdText(i), std::string(username),
                                             base + "/@" + std::string(username)};
                    }
                }
                return std::nullopt;
            },
            base, m_options.dialect);
    } else {
        // These two go into the JSON through Raw, so they must be valid JSON even with nothing in
        // them; an empty string would break the whole reply.
        html.mentions = html.tags = "[]";
    }
    std::string media = "[]";
    // An empty mediaType means no attachment. At most one is written, and since it has no id of
    // its own, it shares the status's.
    if (!status.mediaType.empty()) {
        const std::string file = base + "/system/media_attachments/files/" + id + "/original/" +
                                 (status.mediaType == "audio" ? "sound.mp3" : "file.png");
        media = "[" +
                JsonObject(JsonStyle::kUtf8)
                    .String("id", id)
                    .String("type", status.mediaType)
                    .String("url", file)
                    .String("preview_url", file)
                    .Null("remote_url")
                    .Null("preview_remote_url")
                    .Null("text_url")
                    .Raw("meta", "{}")
                    .Null("description")
                    .Null("blurhash")
                    .Text() +
                "]";
    }
    // Several fields follow from others: "sensitive" is true exactly when there is a spoiler text,
    // and an editedAt of 0 is handed on as an empty string to StringOrNull. "uri" ends in
    // "/activity" for a boost in both dialects, whereas "url" depends on the dialect through
    // StatusPageUrl.
    return JsonObject(JsonStyle::kUtf8)
        .String("id", id)
        .String("created_at", IsoTimeMillis(status.createdAt))
        .Null("in_reply_to_id")
        .Null("in_reply_to_account_id")
        .Bool("sensitive", !status.spoilerText.empty())
        .String("spoiler_text", status.spoilerText)
        .String("visibility", "public")
        .Null("language")
        .String("uri", base + "/users/" + author.screenName + "/statuses/" + id +
                           (boosted ? "/activity" : ""))
        .String("url", StatusPageUrl(author.screenName, id, boosted.has_value(), base,
                                     m_options.dialect))
        .Number("replies_count", 0)
        .Number("reblogs_count", 0)
        .Number("favourites_count", 0)
        .StringOrNull("edited_at", status.editedAt != 0 ? IsoTimeMillis(status.editedAt) : "")
        .Bool("favourited", false)
        .Bool("reblogged", false)
        .Bool("muted", false)
        .Bool("bookmarked", false)
        .String("content", boosted ? std::string() : html.content)
        .Raw("filtered", "[]")
        .Raw("reblog", boosted ? StatusJson(*boosted, base) : "null")
        .Raw("application", R"({"name":"Kalvex demo","website":null})")
        .Raw("account", AccountJson(status.account, base))
        .Raw("media_attachments", media)
        .Raw("mentions", html.mentions)
        .Raw("tags", html.tags)
        .Raw("emojis", "[]")
        .Null("card")
        .Null("poll")
        .Text();
}

Reply DemoServer::MastodonAvatar(const HttpRequest& request) const {
    // /system/accounts/avatars/{member id}/original/{name}-{version}.png
    const std::vector<std::string>& seg = request.segments;
    // In the Mastodon dialect this path isn't answered here; it falls through to the 404 below, as
    // it doesn't have the shape of an account's avatar.
    if (request.path == kDefaultAvatarPath && m_options.dialect == Dialect::kGoToSocial) {
        Reply reply = TextReply("image/webp", std::string(DefaultAvatarWebp()));
        reply.extraHeaders.emplace_back("Last-Modified", m_scenario.iconLastModified);
        reply.extraHeaders.emplace_back("Cache-Control", "max-age=604800");
        return reply;
    }
    // Drawn from a fixed colour and the owner's name. ViewerJson and the version 2 instance both
    // point to this address.
    if (request.path == "/avatars/original/missing.png") {
        Reply reply = TextReply("image/png", MakeIconPng(0x9baec8, m_options.mastodonOwner));
        reply.extraHeaders.emplace_back("Last-Modified", m_scenario.iconLastModified);
        reply.extraHeaders.emplace_back("Cache-Control", "public, max-age=2419200, immutable");
        return reply;
    }
    // The first segment is "system", so the member id is seg[3] and the file name seg[5]. The size
    // is tested first, which makes the indexing here and below valid.
    const std::optional<size_t> account =
        seg.size() == 6 && seg[1] == "accounts" && seg[2] == "avatars" && seg[4] == "original"
            ? AccountByMemberId(seg[3])
            : std::nullopt;
    if (!account) {
        return MastodonErrorReply(404, "Not Found", "Not Found");
    }
    const ScenarioMember& member = m_mastodon.accounts[*account];
    const std::string file =
        member.screenName + "-" + std::to_string(m_mastodon.avatarVersions[*account]) + ".png";
    // Only the current version's name is served: once an avatar moves from version 1 to 2, the
    // address ending in "-1.png" gives 404.
    if (seg[5] != file) {
        return MastodonErrorReply(404, "Not Found", "Not Found");
    }
    Reply reply = TextReply("image/png", IconBytesLocked(member));
    const auto modified = m_iconLastModified.find(member.id);
    // A member's own time is used if there is one, else the scenario's common one. If the chosen
    // text is empty, the header is left out rather than sent blank.
    const std::string& lastModified =
        modified != m_iconLastModified.end() ? modified->second : m_scenario.iconLastModified;
    if (!lastModified.empty()) {
        reply.extraHeaders.emplace_back("Last-Modified", lastModified);
    }
    // Long caching fits because the address changes with the version, so a cached picture doesn't
    // hide a newer one.
    reply.extraHeaders.emplace_back("Cache-Control", "public, max-age=2419200, immutable");
    return reply;
}

}  // namespace demo
