// The control side of the demo server's Mastodon API: the viewer's lists at
// start, and the calls with which tests (in-process, or over HTTP below
// /_demo/mastodon/) post, delete and edit statuses, add members, revoke
// tokens, forget applications and force failures.
#include <algorithm>

#include "api_reply.h"
#include "demo_server.h"
#include "icon_image.h"
#include "json_text.h"
#include "mastodon_reply.h"

namespace demo {

namespace {

// Ids left free after each released scenario status for posted ones.
constexpr uint64_t kPostIdRoom = 999;
// PostLocked and AddMembersLocked apply these limits themselves, so they hold for in-process calls
// as well as for the count field sent over HTTP.
constexpr int kMaxPostsAtOnce = 1000;
constexpr int kMaxMembersAtOnce = 1000;
constexpr uint64_t kFirstAddedListId = 84100001;

// Replaces each "{n}" with the number, so "{n} of {n}" with 12 becomes "12 of 12". The search
// resumes behind the digits just written. A text without the marker comes back unchanged.
std::string ReplaceNumber(std::string text, int number) {
    const std::string value = std::to_string(number);
    for (size_t at = text.find("{n}"); at != std::string::npos;
         at = text.find("{n}", at + value.size())) {
        text.replace(at, 3, value);
    }
    return text;
}

// Returns the first field of that name, so a repeated field counts once. The pointer refers into
// params and is valid only as long as params is; nullptr means the field is absent, which differs
// from present but empty.
const std::string* Param(const NameValues& params, std::string_view name) {
    for (const auto& [key, value] : params) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

std::string ParamOr(const NameValues& params, std::string_view name, std::string fallback) {
    const std::string* value = Param(params, name);
    return value != nullptr ? *value : fallback;
}

// Reads a number field and limits it to 0 through max: with a max of 599, "700" gives 599 and "-5"
// gives 0.
int IntParam(const NameValues& params, std::string_view name, int fallback, int max) {
    const std::string* value = Param(params, name);
    if (value == nullptr) {
        return fallback;
    }
    try {
        return std::clamp(std::stoi(*value), 0, max);
    } catch (...) {
        // stoi throws both for text that does not start with a number and for one too large for an
        // int, so either gives the fallback and not max.
        return fallback;
    }
}

}  // namespace

// Sets up the lists and accounts from the scenario. Accounts are referred to by their index in
// m_mastodon.accounts, which starts as a copy of the scenario's members. Scenario member indexes
// are therefore valid account indexes, and later accounts must only be appended.
void DemoServer::InitMastodonLocked() {
    m_mastodon.accounts = m_scenario.members;
    // Runs parallel to accounts, with one version for each index. Code that adds an account must
    // add a version too, as AddMembersLocked does.
    m_mastodon.avatarVersions.assign(m_mastodon.accounts.size(), 1);
    // GoToSocial streams over a WebSocket only.
    m_mastodon.eventStreamServed = m_options.dialect != Dialect::kGoToSocial;
    for (const ScenarioList& list : m_scenario.lists) {
        if (list.owner == m_options.mastodonOwner) {
            m_mastodon.lists.push_back(
                {IdTextOf(std::stoull(list.idStr)), list.name, list.members});
        }
    }
    // Adds a second list with the title of the last one, holding every other account of it: five
    // accounts give the twin the first, third and fifth.
    if (m_options.mastodonDuplicateTitle && !m_mastodon.lists.empty()) {
        const MastodonList& last = m_mastodon.lists.back();
        MastodonList twin{
            IdTextOf(kFirstAddedListId + m_mastodon.nextListNumber++ - 1), last.title, {}};
        for (size_t i = 0; i < last.accounts.size(); i += 2) {
            twin.accounts.push_back(last.accounts[i]);
        }
        // The reference named last points into this vector, and push_back may move the elements,
        // so it must not be used after this line.
        m_mastodon.lists.push_back(std::move(twin));
    }
}

// Returns the first list with this title, or an empty string. Where a twin of the last list was
// added at start, the older of the two is found.
std::string DemoServer::MastodonListId(std::string_view title) const {
    std::lock_guard lock(m_mutex);
    for (const MastodonList& list : m_mastodon.lists) {
        if (list.title == title) {
            return list.id;
        }
    }
    return {};
}

// Translates a member id, such as those AddMastodonListMembers returns, into the account id text;
// empty when no account has that member id.
std::string DemoServer::MastodonAccountId(std::string_view memberId) const {
    std::lock_guard lock(m_mutex);
    const std::optional<size_t> account = AccountByMemberId(memberId);
    return account ? AccountIdText(*account) : std::string();
}

std::vector<std::string> DemoServer::PostMastodonStatuses(const MastodonPostSpec& spec, int count) {
    std::lock_guard lock(m_mutex);
    return PostLocked(spec, count);
}

// Needs m_mutex held. Returns the ids of the statuses made, which can be fewer than count, and
// none when the author or the status to reblog is unknown. Both are checked before anything is
// stored, so a refused call changes nothing.
std::vector<std::string> DemoServer::PostLocked(const MastodonPostSpec& spec, int count) {
    std::vector<std::string> ids;
    const std::optional<size_t> account = AccountByMemberId(spec.memberId);
    std::optional<uint64_t> reblogOf;
    if (!spec.reblogOf.empty()) {
        reblogOf = OrdinalOfText(spec.reblogOf);
        if (!reblogOf || !StatusById(*reblogOf)) {
            return ids;
        }
    }
    if (!account) {
        return ids;
    }
    // A posted status is newer than everything served so far and older than
    // the next scenario status still to come, as a status posted now is.
    const int64_t now = NowLocked();
    // Before the show has a start time, now stands in for it, so statuses with an offset of zero
    // or less count as released and the others as still to come.
    const int64_t start = m_showStart.value_or(now);
    // The starting point for when no scenario status is released yet. If the first has id 5000,
    // newest is 4000 and posts get 4001 through 4999, just below it.
    uint64_t newest =
        m_scenario.statuses.empty() ? 0 : m_scenario.statuses.front().id - kPostIdRoom - 1;
    uint64_t ceiling = UINT64_MAX;
    for (const ScenarioStatus& status : m_scenario.statuses) {
        if (start + status.offset <= now) {
            newest = std::max(newest, status.id);
        } else {
            ceiling = std::min(ceiling, status.id);
        }
    }
    if (!m_mastodon.posts.empty()) {
        // Posts are appended with rising ids, so the last one has the highest. Deleted posts stay
        // in this vector, which keeps their ids from being given out again.
        newest = std::max(newest, m_mastodon.posts.back().id);
    }
    for (int n = 1; n <= std::min(count, kMaxPostsAtOnce); ++n) {
        const uint64_t id = newest + static_cast<uint64_t>(n);
        // Stops before reaching the id of the next status to come. With 5000 released and 6000
        // next, at most 999 posts fit, 5001 through 5999; the rest of count is dropped and the
        // caller gets the shorter list of ids.
        if (id >= ceiling) {
            break;
        }
        MastodonPost post;
        post.id = id;
        post.account = *account;
        post.createdAt = now;
        post.text = ReplaceNumber(spec.text, n);
        post.spoilerText = spec.spoilerText;
        // Zero marks a post that reblogs nothing.
        post.reblogOf = reblogOf.value_or(0);
        post.mediaType = spec.mediaType;
        m_mastodon.posts.push_back(std::move(post));
        ids.push_back(IdTextOf(id));
    }
    WakeStreamsLocked();  // the streams send the new statuses
    return ids;
}

bool DemoServer::DeleteMastodonStatus(std::string_view id) {
    std::lock_guard lock(m_mutex);
    return DeleteLocked(id);
}

// Needs m_mutex held. The status is only marked in the deleted set and its data stays, because
// RecordStreamEventLocked still has to find its author afterwards.
bool DemoServer::DeleteLocked(std::string_view id) {
    const std::optional<uint64_t> value = OrdinalOfText(id);
    if (!value || !StatusById(*value)) {
        return false;
    }
    m_mastodon.deleted.insert(*value);
    RecordStreamEventLocked("delete", *value);
    return true;
}

bool DemoServer::EditMastodonStatus(std::string_view id, std::string text) {
    std::lock_guard lock(m_mutex);
    return EditLocked(id, std::move(text));
}

bool DemoServer::EditLocked(std::string_view id, std::string text) {
    const std::optional<uint64_t> value = OrdinalOfText(id);
    if (!value || !StatusById(*value)) {
        return false;
    }
    // Keeps only the latest edit for each status, with its time. The scenario status or post
    // itself is left as it was, so the new text has to be taken from this map.
    m_mastodon.edits[*value] = {std::move(text), NowLocked()};
    RecordStreamEventLocked("status.update", *value);
    return true;
}

std::vector<std::string> DemoServer::AddMastodonListMembers(std::string_view listId, int count) {
    std::lock_guard lock(m_mutex);
    return AddMembersLocked(listId, count);
}

// Creates new accounts and appends them to the list. Returns their member ids, not their account
// ids, and nothing when the list does not exist. Needs m_mutex held.
std::vector<std::string> DemoServer::AddMembersLocked(std::string_view listId, int count) {
    std::vector<std::string> added;
    auto list = std::find_if(m_mastodon.lists.begin(), m_mastodon.lists.end(),
                             [&](const MastodonList& item) { return item.id == listId; });
    if (list == m_mastodon.lists.end()) {
        return added;
    }
    for (int i = 0; i < std::min(count, kMaxMembersAtOnce); ++i) {
        // Numbers the extra accounts from 1 across all lists: with 20 scenario members and 20
        // accounts this is 1, giving "x0001" and "extra_0001". It is computed anew on each pass
        // because the loop adds an account.
        const size_t number = m_mastodon.accounts.size() - m_scenario.members.size() + 1;
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%04zu", number);
        ScenarioMember member;
        member.id = std::string("x") + suffix;
        member.screenName = std::string("extra_") + suffix;
        member.name = std::string("Extra ") + suffix;
        member.description = "An extra member for paging tests.";
        // Gives each number its own shade; number 1 yields 0x416283. The mask keeps the result
        // within 24 bits.
        member.iconColor = static_cast<uint32_t>(0x406080 + number * 0x010203) & 0xFFFFFF;
        m_iconBytes[member.id] = MakeIconPng(member.iconColor, member.screenName);
        // The size before the push is the index the new account is about to get, so this line must
        // stay ahead of the next one.
        list->accounts.push_back(m_mastodon.accounts.size());
        m_mastodon.accounts.push_back(member);
        m_mastodon.avatarVersions.push_back(1);
        added.push_back(member.id);
    }
    return added;
}

std::string DemoServer::AddMastodonList(std::string title,
                                        const std::vector<std::string>& memberIds) {
    std::lock_guard lock(m_mutex);
    MastodonList list{
        IdTextOf(kFirstAddedListId + m_mastodon.nextListNumber++ - 1), std::move(title), {}};
    for (const std::string& memberId : memberIds) {
        // Unknown member ids are skipped without an error, so the list is created even if none of
        // them match.
        if (const std::optional<size_t> account = AccountByMemberId(memberId)) {
            list.accounts.push_back(*account);
        }
    }
    m_mastodon.lists.push_back(list);
    return list.id;
}

std::string DemoServer::LastAuthorizationCode() const {
    std::lock_guard lock(m_mutex);
    return m_mastodon.lastCode;
}

// Goes straight to IssueTokenLocked, so a test gets a token without registering an application or
// exchanging a code first.
std::string DemoServer::AddMastodonUserToken(std::string scopes) {
    std::lock_guard lock(m_mutex);
    return IssueTokenLocked("", SplitScopes(scopes), true);
}

void DemoServer::RevokeMastodonTokens() {
    std::lock_guard lock(m_mutex);
    m_mastodon.tokens.clear();
}

// Codes and tokens are cleared along with the applications, so none outlives the application it
// was given to. RevokeMastodonTokens, in contrast, leaves applications and codes in place.
void DemoServer::ForgetMastodonClients() {
    std::lock_guard lock(m_mutex);
    m_mastodon.clients.clear();
    m_mastodon.codes.clear();
    m_mastodon.tokens.clear();
}

bool DemoServer::ReplaceMastodonAvatar(std::string_view memberId, std::string pngBytes) {
    std::lock_guard lock(m_mutex);
    const std::optional<size_t> account = AccountByMemberId(memberId);
    if (!account) {
        return false;
    }
    // The version is kept by account index and the image by member id. Both change under one lock,
    // so another holder of the lock never sees the new image with the old version.
    ++m_mastodon.avatarVersions[*account];
    m_iconBytes[std::string(memberId)] = std::move(pngBytes);
    return true;
}

void DemoServer::SetMastodonRateLimits(MastodonRateLimits limits) {
    std::lock_guard lock(m_mutex);
    m_mastodon.limits = limits;
    // Drops the running windows so that requests counted under the old limits do not weigh on the
    // new ones.
    m_mastodon.windows.clear();
}

void DemoServer::SetChunkedAnswers(bool chunked) {
    std::lock_guard lock(m_mutex);
    m_mastodon.chunked = chunked;
}

// Queues an event for the streams and wakes them. Needs m_mutex held, and the change itself must
// already be stored, since the status is looked up here as it now stands.
void DemoServer::RecordStreamEventLocked(std::string name, uint64_t statusId) {
    const std::optional<MastodonStatusView> status = StatusById(statusId);
    MastodonStreamEvent event;
    event.sequence = m_mastodon.nextStreamEvent++;
    event.name = std::move(name);
    event.statusId = statusId;
    if (status) {
        event.account = status->account;
    } else {
        // Deleted already: its author is found among the scenario and the posts.
        for (const ScenarioStatus& item : m_scenario.statuses) {
            // Keeps the account found so far when an item does not match, so one matching id
            // anywhere in the scenario or the posts decides the author.
            event.account = item.id == statusId ? item.member : event.account;
        }
        for (const MastodonPost& item : m_mastodon.posts) {
            event.account = item.id == statusId ? item.account : event.account;
        }
    }
    m_mastodon.streamEvents.push_back(std::move(event));
    // Only the newest kMaxStreamEvents are kept and the oldest goes first. Sequence numbers keep
    // rising, so they do not match positions in the vector.
    if (m_mastodon.streamEvents.size() > kMaxStreamEvents) {
        m_mastodon.streamEvents.erase(m_mastodon.streamEvents.begin());
    }
    WakeStreamsLocked();
}

// Closes nothing itself: it raises the generation number and wakes the streams, so that they can
// notice the change.
void DemoServer::DropMastodonStreams() {
    std::lock_guard lock(m_mutex);
    ++m_mastodon.streamGeneration;
    WakeStreamsLocked();
}

void DemoServer::SendRawMastodonStreamBytes(bool webSocket, std::string bytes) {
    std::lock_guard lock(m_mutex);
    std::vector<MastodonRawStreamBytes>& queue = m_mastodon.rawStreamBytes;
    // Numbered and limited in the same way as the stream events, but in a queue of its own; the
    // flag records which of the two stream forms the bytes are meant for.
    queue.push_back({m_mastodon.nextRawStreamBytes++, webSocket, std::move(bytes)});
    if (queue.size() > kMaxRawStreamBytes) {
        queue.erase(queue.begin());
    }
    m_streamWake.notify_all();
}

void DemoServer::SetMastodonHeartbeat(int milliseconds) {
    std::lock_guard lock(m_mutex);
    // A negative interval is stored as zero.
    m_mastodon.heartbeatMs = std::max(0, milliseconds);
    WakeStreamsLocked();
}

void DemoServer::SetMastodonStreamForms(bool eventStream, bool webSocket) {
    std::lock_guard lock(m_mutex);
    m_mastodon.eventStreamServed = eventStream;
    m_mastodon.webSocketStreamServed = webSocket;
}

int DemoServer::OpenMastodonStreams() const {
    std::lock_guard lock(m_mutex);
    return m_mastodon.openStreams;
}

int DemoServer::MastodonStreamPongs() const {
    std::lock_guard lock(m_mutex);
    return m_mastodon.streamPongs;
}

int DemoServer::MastodonStreamCloses() const {
    std::lock_guard lock(m_mutex);
    return m_mastodon.streamCloses;
}

// Answers the control requests over HTTP. It takes no lock yet reads and changes m_mastodon and
// calls the Locked methods, so the caller must already hold m_mutex; for the same reason it must
// not call the public methods, which lock it themselves.
Reply DemoServer::MastodonControl(const HttpRequest& request, const NameValues& params) {
    const std::string& path = request.path;
    const std::vector<std::string>& seg = request.segments;
    if (request.method == "GET" && path == "/_demo/mastodon/last_code") {
        return JsonReply(JsonObject().String("code", m_mastodon.lastCode).Text());
    }
    if (request.method != "POST") {
        return MastodonErrorReply(404, "Not Found", "Not Found");
    }
    if (path == "/_demo/mastodon/statuses") {
        MastodonPostSpec spec;
        spec.memberId = ParamOr(params, "member", "");
        spec.text = ParamOr(params, "text", "");
        spec.spoilerText = ParamOr(params, "spoiler_text", "");
        spec.reblogOf = ParamOr(params, "reblog_of", "");
        spec.mediaType = ParamOr(params, "media", "");
        const std::vector<std::string> ids =
            PostLocked(spec, IntParam(params, "count", 1, kMaxPostsAtOnce));
        // An unknown member, an unknown status to reblog, a count of 0 and a lack of free ids all
        // end here with the same answer.
        if (ids.empty()) {
            return MastodonErrorReply(422, "Unprocessable Content", "Nothing was posted");
        }
        return JsonReply(JsonObject().Raw("ids", JsonStringArray(ids)).Text());
    }
    if (path == "/_demo/mastodon/statuses/delete" || path == "/_demo/mastodon/statuses/edit") {
        const std::string id = ParamOr(params, "id", "");
        // Only two paths reach this line, and the last letter tells them apart: "delete" ends in e
        // and "edit" in t.
        const bool done =
            path.back() == 'e' ? DeleteLocked(id) : EditLocked(id, ParamOr(params, "text", ""));
        return done ? JsonReply("{}") : MastodonErrorReply(404, "Not Found", "Record not found");
    }
    // The segments are "_demo", "mastodon", "lists", the list id and "members". An unknown list id
    // is not an error here; it gives an empty member_ids array.
    if (seg.size() == 5 && seg[2] == "lists" && seg[4] == "members") {
        const std::vector<std::string> ids =
            AddMembersLocked(seg[3], IntParam(params, "count", 1, kMaxMembersAtOnce));
        return JsonReply(JsonObject().Raw("member_ids", JsonStringArray(ids)).Text());
    }
    if (path == "/_demo/mastodon/revoke_tokens") {
        m_mastodon.tokens.clear();
        return JsonReply("{}");
    }
    if (path == "/_demo/mastodon/forget_clients") {
        m_mastodon.clients.clear();
        m_mastodon.codes.clear();
        m_mastodon.tokens.clear();
        return JsonReply("{}");
    }
    if (path == "/_demo/mastodon/failure") {
        const int times = IntParam(params, "times", 1, 1000000);
        // A count of 0 adds no failure. Without fields, the next request matching "/api/" is set
        // to fail once with status 503.
        if (times > 0) {
            m_injections.push_back({ParamOr(params, "path", "/api/"),
                                    Failure::MastodonError(IntParam(params, "status", 503, 599)),
                                    times});
        }
        return JsonReply("{}");
    }
    if (path == "/_demo/mastodon/streams/drop") {
        ++m_mastodon.streamGeneration;
        WakeStreamsLocked();
        return JsonReply("{}");
    }
    if (path == "/_demo/mastodon/streams/heartbeat") {
        // Without a usable number the interval becomes 15000 ms; larger values are limited to an
        // hour.
        m_mastodon.heartbeatMs = IntParam(params, "ms", 15000, 3600000);
        WakeStreamsLocked();
        return JsonReply("{}");
    }
    if (path == "/_demo/mastodon/streams/forms") {
        // Only the exact text "0" turns a form off, and a missing field turns it on. A request
        // that sends just sse=0 therefore also switches the WebSocket form on, even if it was off
        // before.
        m_mastodon.eventStreamServed = ParamOr(params, "sse", "1") != "0";
        m_mastodon.webSocketStreamServed = ParamOr(params, "websocket", "1") != "0";
        return JsonReply("{}");
    }
    if (path == "/_demo/mastodon/chunked") {
        m_mastodon.chunked = ParamOr(params, "on", "1") != "0";
        return JsonReply("{}");
    }
    if (path == "/_demo/mastodon/rate_limits") {
        // The current limits serve as fallbacks, so a request changes only those it names. The
        // windows are cleared even when it names none.
        MastodonRateLimits& limits = m_mastodon.limits;
        limits.perToken = IntParam(params, "per_token", limits.perToken, 1000000);
        limits.paging = IntParam(params, "paging", limits.paging, 1000000);
        limits.unauthenticated =
            IntParam(params, "unauthenticated", limits.unauthenticated, 1000000);
        limits.appRegistrations =
            IntParam(params, "app_registrations", limits.appRegistrations, 1000000);
        m_mastodon.windows.clear();
        return JsonReply("{}");
    }
    return MastodonErrorReply(404, "Not Found", "Not Found");
}

}  // namespace demo
