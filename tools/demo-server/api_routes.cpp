// The API answers of the demo server: lists, list details, member pages,
// list statuses, icons and the OAuth PIN flow. Called with the server's
// mutex held.
#include <algorithm>
#include <charconv>
#include <ctime>

#include "api_reply.h"
#include "demo_server.h"
#include "json_text.h"
#include "oauth_check.h"
#include "random_text.h"

namespace demo {

namespace {

// Turns a parsed request and the outcome of its signature check into a Reply. Route picks the
// handler by path and method and gives the Mastodon and Bluesky paths the first chance. The list
// handlers read m_scenario and join JSON arrays by hand, with UserJson shared by member pages and
// statuses. The PIN flow lives in m_requestTokens and has a fixed order: RequestTokenReply adds an
// entry, AuthorizePage shows its PIN, and AccessTokenReply trades token and PIN for an entry in
// m_accessTokens. m_showStart decides which statuses are already out.
constexpr size_t kMembersPerPage = 20;
// Also the fixed length of the generated pages when m_endlessSinceIdPages is on.
constexpr size_t kStatusesPerPage = 20;
// Member page cursors look opaque but encode the page: base + page * stride.
constexpr int64_t kCursorBase = 1437000000000000000;
// Page 2 is 1437000000000000000 + 2 * 4099 = 1437000000000008198. PageOfCursor undoes the same
// sum, so both constants have to stay in step with the cursors clients still hold.
constexpr int64_t kCursorStride = 4099;
// Member i has the id 500000 + i, so reordering m_scenario.members gives the members other ids.
constexpr uint64_t kUserIdBase = 500000;

// The length is compared first because the subtraction would wrap around for a text shorter than
// the suffix, and substr would then throw.
bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Accepts a text only if the whole of it is one number that fits the type; the caller chooses the
// type, and with it whether a leading minus is allowed.
template <typename Number>
std::optional<Number> ParseDecimal(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops quietly at the first character it can't use, so "12x" would pass as 12
    // without the end check. A number too large for the type arrives here as an error code.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Page 0 is written "-1", the cursor a client also starts with, so the encoded form begins at page
// 1.
std::string CursorText(size_t page) {
    return page == 0 ? "-1"
                     : std::to_string(kCursorBase + static_cast<int64_t>(page) * kCursorStride);
}

// The page a cursor names; nullopt for a cursor this server never issued.
// "0" (the end) names the page after the last.
std::optional<size_t> PageOfCursor(std::string_view cursor, size_t pageCount) {
    if (cursor == "-1") {
        return 0;
    }
    // pageCount is one past the last valid page, so callers have to cope with a page that holds
    // nothing.
    if (cursor == "0") {
        return pageCount;
    }
    const auto value = ParseDecimal<int64_t>(cursor);
    // The base itself is refused too, since page 0 is only ever written as "-1". Past this test
    // the difference is a positive multiple of the stride, so the division below is exact.
    if (!value || *value <= kCursorBase || (*value - kCursorBase) % kCursorStride != 0) {
        return std::nullopt;
    }
    const auto page = static_cast<size_t>((*value - kCursorBase) / kCursorStride);
    if (page >= pageCount) {
        return std::nullopt;
    }
    return page;
}

// Formats a time in UTC, so 0 becomes "Thu Jan 01 00:00:00 +0000 1970". The day and month names
// come from the process's C locale and are English while that is the default one.
std::string CreatedAt(int64_t unixSeconds) {
    const std::time_t time = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a %b %d %H:%M:%S +0000 %Y", &parts);
    return text;
}

// Escapes in a single pass, so the ampersands of the entities it writes are not escaped again.
std::string HtmlEscape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Keeps the status line and content type of ErrorReply and replaces only the body, with an object
// whose "error" is the message.
Reply Unauthorized(std::string_view message) {
    Reply reply = ErrorReply(401, "Unauthorized");
    reply.body = JsonObject().String("error", message).Text();
    return reply;
}

}  // namespace

// Tests run from special to general and the first match wins, so their order is part of the
// behaviour. The OAuth POST paths come before the general method check, which would otherwise
// answer them with 405.
Reply DemoServer::Route(const HttpRequest& request, AuthCheck auth) {
    const std::vector<std::string>& seg = request.segments;
    const bool get = request.method == "GET" || request.method == "HEAD";
    Reply reply;
    if (IsMastodonRequest(request)) {
        reply = RouteMastodon(request);
    } else if (IsBlueskyRequest(request)) {
        reply = RouteBluesky(request);
    } else if (request.path == "/oauth/request_token") {
        reply = RequestTokenReply(request, auth);
    } else if (request.path == "/oauth/access_token") {
        reply = AccessTokenReply(request, auth);
    } else if (!get) {
        reply = ErrorReply(405, "Method Not Allowed");
    } else if (request.path == "/oauth/authorize") {
        reply = AuthorizePage(request);
    } else if (seg.size() == 3 && seg[0] == "icons") {
        reply = Icon(request);
    } else if (seg.size() == 3 && seg[0] == "1" && seg[2] == "lists.json") {
        // From here on seg[0] is the version "1" and seg[1] the user or list owner.
        reply = ListsOfUser(request, seg[1]);
    } else if (seg.size() == 4 && seg[0] == "1" && seg[3] == "members.json" &&
               (seg[2] != "lists" || m_scenario.FindList(seg[1], "lists") != nullptr)) {
        // "/1/ann/lists/members.json" can mean the members of a list called "lists" or the details
        // of a list called "members". It counts as the first only if ann has a list "lists";
        // otherwise it falls through to ListDetails with the name "members".
        reply = MembersPage(request, seg[1], seg[2]);
    } else if (seg.size() == 4 && seg[0] == "1" && seg[2] == "lists" && EndsWith(seg[3], ".json")) {
        // Cuts off the five characters of ".json", which the condition has just confirmed are
        // there.
        reply = ListDetails(seg[1], seg[3].substr(0, seg[3].size() - 5));
    } else if (seg.size() == 5 && seg[0] == "1" && seg[2] == "lists" && seg[4] == "statuses.json") {
        reply = Statuses(request, seg[1], seg[3], auth);
    } else {
        reply = ErrorReply(404, "Not Found");
    }
    // Set after the handler has run, so HEAD goes through the same code as GET, errors included,
    // and the body is still there for its length to be counted.
    reply.headOnly = request.method == "HEAD";
    return reply;
}

// memberIndex has to be a valid index into m_scenario.members, as the entries of a list's members
// are.
std::string DemoServer::UserJson(size_t memberIndex, const HttpRequest& request) const {
    const ScenarioMember& member = m_scenario.members[memberIndex];
    const std::string* hostHeader = request.Header("Host");
    // The icon address repeats the host the client used, so it works from wherever the client
    // reached the server. A missing Host, or one IsPlainHost refuses, gives way to HostAndPort().
    const std::string host =
        hostHeader != nullptr && IsPlainHost(*hostHeader) ? *hostHeader : HostAndPort();
    const uint64_t id = kUserIdBase + memberIndex;
    return JsonObject()
        .Unsigned("id", id)
        .String("id_str", std::to_string(id))
        .String("name", member.name)
        .String("screen_name", member.screenName)
        .String("description", member.description)
        .String("profile_image_url",
                "http://" + host + "/icons/" + member.id + "/" + member.screenName + "_normal.png")
        .Bool("protected", false)
        .Text();
}

namespace {

// idStr has to start with a decimal number, as stoull throws otherwise. The id is sent as a number
// and as text because JSON readers that use doubles lose digits above 2^53.
std::string ListJson(const ScenarioList& list) {
    const std::string user = JsonObject().String("screen_name", list.owner).Text();
    return JsonObject()
        .Unsigned("id", std::stoull(list.idStr))
        .String("id_str", list.idStr)
        .String("name", list.name)
        .String("slug", list.slug)
        .String("full_name", "@" + list.owner + "/" + list.slug)
        .String("uri", "/" + list.owner + "/" + list.slug)
        .String("description", list.description)
        .Unsigned("member_count", list.members.size())
        .Unsigned("subscriber_count", 0)
        .String("mode", "public")
        .Raw("user", user)
        .Text();
}

}  // namespace

// A known user without lists gets an empty array, and only an unknown user a 404. All the lists go
// out in one answer, hence the fixed end cursors of 0.
Reply DemoServer::ListsOfUser(const HttpRequest&, const std::string& user) const {
    if (!m_scenario.IsKnownUser(user)) {
        return ErrorReply(404, "Not Found");
    }
    std::string lists = "[";
    for (const ScenarioList& list : m_scenario.lists) {
        if (list.owner == user) {
            // Appended piece by piece: GCC 12 warns (-Wrestrict, a false
            // positive) about `"," + std::string` in optimised builds.
            lists += lists.size() > 1 ? "," : "";
            lists += ListJson(list);
        }
    }
    lists += "]";
    return JsonReply(JsonObject()
                         .Raw("lists", lists)
                         .Number("next_cursor", 0)
                         .String("next_cursor_str", "0")
                         .Number("previous_cursor", 0)
                         .String("previous_cursor_str", "0")
                         .Text());
}

Reply DemoServer::ListDetails(const std::string& owner, const std::string& name) const {
    const ScenarioList* list = m_scenario.FindList(owner, name);
    if (list == nullptr) {
        return ErrorReply(404, "Not Found");
    }
    return JsonReply(ListJson(*list));
}

Reply DemoServer::MembersPage(const HttpRequest& request, const std::string& owner,
                              const std::string& name) const {
    const ScenarioList* list = m_scenario.FindList(owner, name);
    if (list == nullptr) {
        return ErrorReply(404, "Not Found");
    }
    const std::string* cursor = request.QueryValue("cursor");
    // Rounds up: 45 members give (45 + 19) / 20 = 3 pages. The minimum of 1 lets an empty list
    // still answer the starting cursor "-1".
    const size_t pageCount =
        std::max<size_t>(1, (list->members.size() + kMembersPerPage - 1) / kMembersPerPage);
    const auto page = PageOfCursor(cursor != nullptr ? *cursor : "-1", pageCount);
    if (!page) {
        return ErrorReply(400, "Bad Request");
    }
    std::string users = "[";
    // Both ends are clamped to the member count. With 45 members page 2 covers 40 to 44, while
    // cursor "0" gives page 3, where first and last are both 45 and the array stays empty.
    const size_t first = std::min(*page * kMembersPerPage, list->members.size());
    const size_t last = std::min(first + kMembersPerPage, list->members.size());
    for (size_t i = first; i < last; ++i) {
        users += i > first ? "," : "";
        users += UserJson(list->members[i], request);
    }
    users += "]";
    const bool more = last < list->members.size();
    const std::string next = more ? CursorText(*page + 1) : "0";
    // "0" means there is no page before this one, and it is also the answer to the end cursor.
    // Page 1 points back with "-1".
    const std::string previous = *page == 0 || *page >= pageCount ? "0" : CursorText(*page - 1);
    return JsonReply(JsonObject()
                         .Raw("users", users)
                         .Raw("next_cursor", next)
                         .String("next_cursor_str", next)
                         .Raw("previous_cursor", previous)
                         .String("previous_cursor_str", previous)
                         .Text());
}

// Replaces each "{start}" in a status with the show's start in Unix seconds, or with the current
// time while no show has started.
std::string DemoServer::StatusText(const ScenarioStatus& status) const {
    std::string text = status.text;
    const std::string start = std::to_string(m_showStart.value_or(NowLocked()));
    // The search resumes behind the inserted digits; 7 is the length of "{start}".
    for (size_t at = text.find("{start}"); at != std::string::npos;
         at = text.find("{start}", at + start.size())) {
        text.replace(at, 7, start);
    }
    return text;
}

Reply DemoServer::Statuses(const HttpRequest& request, const std::string& owner,
                           const std::string& name, AuthCheck auth) const {
    // A bad signature is refused even where none is needed; a request without one fails only if
    // m_requireSignedTimeline is set. Both tests precede the list lookup, so such a client doesn't
    // learn whether the list exists.
    if (auth == AuthCheck::kInvalid) {
        return Unauthorized("Could not authenticate you.");
    }
    if (auth == AuthCheck::kNone && m_requireSignedTimeline) {
        return Unauthorized("This list needs a signed request.");
    }
    const ScenarioList* list = m_scenario.FindList(owner, name);
    if (list == nullptr) {
        return ErrorReply(404, "Not Found");
    }
    // The defaults let every id above 0 through. max_id is inclusive and since_id exclusive, as
    // the filter below applies them.
    uint64_t maxId = UINT64_MAX, sinceId = 0;
    if (const std::string* text = request.QueryValue("max_id")) {
        const auto value = ParseDecimal<uint64_t>(*text);
        if (!value) {
            return ErrorReply(400, "Bad Request");
        }
        maxId = *value;
    }
    if (const std::string* text = request.QueryValue("since_id")) {
        const auto value = ParseDecimal<uint64_t>(*text);
        if (!value) {
            return ErrorReply(400, "Bad Request");
        }
        sinceId = *value;
    }
    // Serves a full page whatever since_id says, so a client that pages back until it reaches
    // since_id finds no short page to stop at. With max_id=100 the ids run from 100 down to 81,
    // and max_id=80 continues with 80 to 61.
    if (m_endlessSinceIdPages && sinceId > 0 && !list->members.empty()) {
        // Without max_id the ids start from a value that still fits a signed 64-bit integer.
        const uint64_t top = maxId == UINT64_MAX ? uint64_t{9000000000000000000u} : maxId;
        std::string array = "[";
        for (uint64_t i = 0; i < kStatusesPerPage; ++i) {
            array += i > 0 ? "," : "";
            array += JsonObject()
                         .Unsigned("id", top - i)
                         .String("id_str", std::to_string(top - i))
                         .String("text", "endless " + std::to_string(top - i))
                         .Raw("user", UserJson(list->members[0], request))
                         .Text();
        }
        return JsonReply(array + "]");
    }
    // One flag per scenario member, so the loop below tests membership without searching the list
    // for each status.
    std::vector<bool> inList(m_scenario.members.size(), false);
    for (const size_t member : list->members) {
        inList[member] = true;
    }
    const int64_t now = NowLocked();
    // Before a show starts, start equals now, so only statuses with an offset of 0 or less are
    // visible.
    const int64_t start = m_showStart.value_or(now);
    std::string array = "[";
    size_t count = 0;
    // Walks the scenario's statuses from the back and doesn't sort them, so the answer's order is
    // their stored order reversed. Only statuses that pass the filter count towards the page.
    for (auto it = m_scenario.statuses.rbegin();
         it != m_scenario.statuses.rend() && count < kStatusesPerPage; ++it) {
        // With start 1000 and now 1060, an offset of 60 is shown and one of 61 is still held back.
        if (!inList[it->member] || start + it->offset > now || it->id > maxId ||
            it->id <= sinceId) {
            continue;
        }
        array += (count++ > 0 ? "," : "") + JsonObject()
                                                .String("created_at", CreatedAt(start + it->offset))
                                                .Unsigned("id", it->id)
                                                .String("id_str", std::to_string(it->id))
                                                .String("text", StatusText(*it))
                                                .String("source", "kalvex-demo-server")
                                                .Raw("user", UserJson(it->member, request))
                                                .Text();
    }
    array += "]";
    return JsonReply(array);
}

// Route guarantees the three segments read here. The member id alone selects the picture; of the
// file name only the ending is checked.
Reply DemoServer::Icon(const HttpRequest& request) const {
    const std::string& memberId = request.segments[1];
    const ScenarioMember* member = m_scenario.FindMember(memberId);
    if (member == nullptr || !EndsWith(request.segments[2], ".png")) {
        return ErrorReply(404, "Not Found");
    }
    Reply reply = TextReply("image/png", IconBytesLocked(*member));
    const auto modified = m_iconLastModified.find(memberId);
    // An entry for this member wins over the scenario's value even when it is empty, which drops
    // the header for this icon alone.
    const std::string& lastModified =
        modified != m_iconLastModified.end() ? modified->second : m_scenario.iconLastModified;
    if (!lastModified.empty()) {
        reply.extraHeaders.emplace_back("Last-Modified", lastModified);
    }
    return reply;
}

Reply DemoServer::RequestTokenReply(const HttpRequest& request, AuthCheck auth) {
    if (request.method != "POST") {
        return ErrorReply(405, "Method Not Allowed");
    }
    if (auth != AuthCheck::kValid) {
        return Unauthorized("Failed to validate oauth signature and token");
    }
    const std::string token = RandomToken(40, kAlphaNumeric);
    RequestToken entry{RandomToken(41, kAlphaNumeric), RandomToken(7, "0123456789")};
    // Built before entry is moved into the map, since entry.secret can't be relied on afterwards.
    // The PIN is left out of the answer: the user has to read it from AuthorizePage.
    const std::string body = "oauth_token=" + token + "&oauth_token_secret=" + entry.secret +
                             "&oauth_callback_confirmed=true";
    m_requestTokens.emplace(token, std::move(entry));
    m_lastRequestToken = token;
    return TextReply("text/plain; charset=utf-8", body);
}

Reply DemoServer::AccessTokenReply(const HttpRequest& request, AuthCheck auth) {
    if (request.method != "POST") {
        return ErrorReply(405, "Method Not Allowed");
    }
    if (auth != AuthCheck::kValid) {
        return Unauthorized("Failed to validate oauth signature and token");
    }
    // A valid signature implies a parsed header with a token; the token may
    // have been used up by another connection since it was checked.
    const OAuthHeader header = *ParseOAuthHeader(*request.Header("Authorization"));
    const auto token = m_requestTokens.find(header.params.at("oauth_token"));
    if (token == m_requestTokens.end()) {
        return Unauthorized("Invalid or expired token");
    }
    const auto verifier = header.params.find("oauth_verifier");
    // A missing or wrong PIN leaves the request token in place, so the client can try again with
    // the same one.
    if (verifier == header.params.end() || verifier->second != token->second.pin) {
        return Unauthorized("Invalid oauth_verifier parameter");
    }
    // The token works once. Erasing also ends the iterator's validity, so the PIN has to be
    // checked before this.
    m_requestTokens.erase(token);
    const std::string accessToken = m_options.viewerUserId + "-" + RandomToken(40, kAlphaNumeric);
    const std::string secret = RandomToken(41, kAlphaNumeric);
    m_accessTokens[accessToken] = secret;
    return TextReply("text/plain; charset=utf-8",
                     "oauth_token=" + accessToken + "&oauth_token_secret=" + secret + "&user_id=" +
                         m_options.viewerUserId + "&screen_name=" + m_options.viewerScreenName);
}

// Only looks the token up, so the page can be reloaded until AccessTokenReply uses the token up.
// The refusal is HTML as well, because a person reads it in a browser.
Reply DemoServer::AuthorizePage(const HttpRequest& request) {
    const std::string* token = request.QueryValue("oauth_token");
    const auto found = token != nullptr ? m_requestTokens.find(*token) : m_requestTokens.end();
    if (found == m_requestTokens.end()) {
        Reply reply = ErrorReply(401, "Unauthorized");
        reply.contentType = "text/html; charset=utf-8";
        reply.body =
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Kalvex demo</title></head>"
            "<body><p>This authorization request is unknown or has been used.</p></body></html>";
        return reply;
    }
    Reply reply = TextReply("text/html; charset=utf-8", "");
    reply.body =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Kalvex demo: "
        "authorize</title></head><body><h1>Kalvex demo server</h1>"
        "<p>Kalvex asks to read your lists as " +
        HtmlEscape(m_options.viewerScreenName) +
        ".</p><p>Type this PIN into Kalvex to finish:</p><p id=\"pin\" "
        "style=\"font-size:2em\"><code>" +
        HtmlEscape(found->second.pin) + "</code></p></body></html>";
    return reply;
}

}  // namespace demo
