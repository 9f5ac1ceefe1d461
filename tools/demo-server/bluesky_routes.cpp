// The demo server's Bluesky AppView: the few XRPC queries a list playback
// sends (resolveHandle, getList, getListFeed), in the shapes Bluesky's own
// AppView answers, over the Mastodon state's lists, accounts and statuses
// (so a list, its clock member and the show's timing are the same on both).
//
// Names: account i is "did:plc:kalvexdemo" plus i in letters, its handle its
// screen name (lower case, "_" as "-") under ".kalvex.test"; the lists'
// creator is kOwnerDid ("lists.kalvex.test"), list N's record key
// "3kalvexlistN". A post's place in the feed is its creation time in ms and
// then its AT URI, newest first, as its cursor "<ms>__<uri>" says.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "api_reply.h"
#include "demo_server.h"
#include "json_text.h"
#include "mastodon_html.h"

namespace demo {
namespace {

// Answers the /xrpc/ queries from m_mastodon without changing it. RouteBluesky picks the query;
// BlueskyList and BlueskyListFeed check the limit, find the list by its URI and cut out one page,
// sharing BlueskyProfileJson for accounts. DIDs, handles and post URIs are computed afresh from
// account indexes and status ids, and nothing is kept between calls, so a cursor has to carry the
// whole position. List cursors count members, while feed cursors name the last post sent.
constexpr char kOwnerDid[] = "did:plc:kalvexdemoowner";
constexpr char kHandleSuffix[] = ".kalvex.test";
constexpr char kListKeyPrefix[] = "3kalvexlist";
constexpr char kListCollection[] = "/app.bsky.graph.list/";
constexpr char kPostCollection[] = "/app.bsky.feed.post/";
constexpr int64_t kDefaultLimit = 50;
constexpr int64_t kMaxLimit = 100;

// Builds the error object with both a short error name and a message, which the XRPC queries use
// in place of ErrorReply's body.
Reply XrpcError(int code, std::string_view reason, std::string_view error,
                std::string_view message) {
    Reply reply;
    reply.statusLine = "HTTP/1.1 " + std::to_string(code) + " " + std::string(reason);
    reply.body =
        JsonObject(JsonStyle::kUtf8).String("error", error).String("message", message).Text();
    return reply;
}

// Writes the index with a for 0 to j for 9, padded in front with a to six letters: account 12
// becomes "bc" and then "did:plc:kalvexdemoaaaabc". As a stands for zero, the padding keeps
// different accounts apart.
std::string DidOf(size_t account) {
    std::string letters = std::to_string(account);
    for (char& c : letters) {
        c = static_cast<char>('a' + (c - '0'));
    }
    // The min keeps the unsigned subtraction from wrapping around for an index of more than six
    // digits.
    return "did:plc:kalvexdemo" + std::string(6 - std::min<size_t>(6, letters.size()), 'a') +
           letters;
}

// "_Night_Owl_" becomes "night-owl.kalvex.test". The result depends on the screen name, so a
// renamed account gets another handle but keeps its DID.
std::string HandleOf(const ScenarioMember& member, size_t account) {
    std::string label;
    for (const char c : member.screenName) {
        label.push_back(c == '_' ? '-'
                                 : static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    // A host name label may not begin or end with a hyphen, which leading or trailing underscores
    // would have produced.
    while (!label.empty() && label.front() == '-') {
        label.erase(label.begin());
    }
    while (!label.empty() && label.back() == '-') {
        label.pop_back();
    }
    // 63 characters is the DNS limit for one label. The fallback uses the index, for example
    // "m12".
    if (label.empty() || label.size() > 63) {
        label = "m" + std::to_string(account);
    }
    return label + kHandleSuffix;
}

std::string PostUri(size_t account, uint64_t id) {
    std::string digits = std::to_string(id);
    // Twenty digits hold the largest 64-bit id. With the zeros in front, comparing two URIs of one
    // account as text gives the same order as comparing their ids, which After relies on for posts
    // of the same millisecond.
    digits.insert(0, 20 - std::min<size_t>(20, digits.size()), '0');
    return "at://" + DidOf(account) + kPostCollection + "3kp" + digits;
}

// `limit` as the AppView checks it: 1 to 100, 50 when absent.
std::optional<int64_t> LimitOf(const HttpRequest& request, Reply& refused) {
    const std::string* text = request.QueryValue("limit");
    if (text == nullptr) {
        return kDefaultLimit;
    }
    int64_t value = 0;
    // At most six digits keeps stoll below from overflowing. A minus sign fails the digit test, so
    // "-5" is refused as not an integer and only zero gets the "too small" message.
    if (text->empty() || text->size() > 6 ||
        !std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; })) {
        refused = XrpcError(400, "Bad Request", "InvalidRequest", "limit must be an integer");
        return std::nullopt;
    }
    value = std::stoll(*text);
    if (value < 1 || value > kMaxLimit) {
        refused = XrpcError(400, "Bad Request", "InvalidRequest",
                            value < 1 ? "integer too small (minimum 1, got " + *text + ")"
                                      : "integer too big (maximum 100, got " + *text + ")");
        return std::nullopt;
    }
    return value;
}

// Link facets for the web addresses written out in a text (UTF-8 byte
// ranges, as Bluesky's clients record them).
std::string LinkFacets(const std::string& text) {
    std::string facets = "[";
    size_t at = 0;
    while ((at = text.find("https://", at)) != std::string::npos) {
        size_t end = at;
        // A link runs up to the first space, control character or non-ASCII byte. The casts matter
        // where char is signed, as UTF-8 bytes would otherwise be negative there.
        while (end < text.size() && static_cast<unsigned char>(text[end]) > 0x20 &&
               static_cast<unsigned char>(text[end]) < 0x7F) {
            ++end;
        }
        const std::string uri = text.substr(at, end - at);
        const std::string index = JsonObject()
                                      .Number("byteStart", static_cast<int64_t>(at))
                                      .Number("byteEnd", static_cast<int64_t>(end))
                                      .Text();
        const std::string feature = JsonObject(JsonStyle::kUtf8)
                                        .String("$type", "app.bsky.richtext.facet#link")
                                        .String("uri", uri)
                                        .Text();
        facets += (facets.size() > 1 ? "," : "") +
                  JsonObject().Raw("index", index).Raw("features", "[" + feature + "]").Text();
        at = end;
    }
    return facets + "]";
}

// status points into the vector of statuses the entry was made from, so that vector has to outlive
// the entry and stay unchanged.
struct FeedEntry {
    int64_t ms = 0;
    std::string uri;
    const MastodonStatusView* status = nullptr;
};

// Sorts larger values first: newest by time, then by URI, so posts of the same millisecond still
// have one fixed order for cursors to rely on.
bool After(const FeedEntry& a, const FeedEntry& b) {
    return std::tie(a.ms, a.uri) > std::tie(b.ms, b.uri);
}

// "<ms>__<uri>"; nullopt for anything else.
std::optional<std::pair<int64_t, std::string>> ReadFeedCursor(const std::string& cursor) {
    const size_t split = cursor.find("__");
    // At most 15 digits fit easily into 64 bits, so stoll can't overflow. The length tests come
    // first, so the iterator range stays inside the text.
    if (split == 0 || split == std::string::npos || split > 15 ||
        !std::all_of(cursor.begin(), cursor.begin() + static_cast<std::ptrdiff_t>(split),
                     [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Only the first "__" separates; later ones stay part of the URI, which is not checked any
    // further.
    return std::pair{std::stoll(cursor.substr(0, split)), cursor.substr(split + 2)};
}

}  // namespace

// A title without a list id gives an empty key and not the bare prefix, so callers can tell the
// two apart.
std::string DemoServer::BlueskyListKey(std::string_view title) const {
    const std::string id = MastodonListId(title);
    return id.empty() ? std::string() : kListKeyPrefix + id;
}

// rfind with position 0 looks only at the start of the path, so this is a prefix test.
bool DemoServer::IsBlueskyRequest(const HttpRequest& request) {
    return request.path.rfind("/xrpc/", 0) == 0;
}

Reply DemoServer::RouteBluesky(const HttpRequest& request) const {
    // Route hands over /xrpc/ paths before its own method check, so other methods have to be
    // refused here, in the XRPC error shape.
    if (request.method != "GET" && request.method != "HEAD") {
        return XrpcError(405, "Method Not Allowed", "InvalidRequest", "Method Not Allowed");
    }
    const std::string& path = request.path;
    if (path == "/xrpc/com.atproto.identity.resolveHandle") {
        const std::string* handle = request.QueryValue("handle");
        if (handle != nullptr && *handle == kBlueskyOwnerHandle) {
            return JsonReply(JsonObject().String("did", kOwnerDid).Text());
        }
        // Handles aren't stored, so each account's is worked out and compared exactly. A missing
        // parameter skips the loop and ends in the same error as an unknown handle.
        for (size_t i = 0; handle != nullptr && i < m_mastodon.accounts.size(); ++i) {
            if (HandleOf(m_mastodon.accounts[i], i) == *handle) {
                return JsonReply(JsonObject().String("did", DidOf(i)).Text());
            }
        }
        return XrpcError(400, "Bad Request", "InvalidRequest", "Unable to resolve handle");
    }
    if (path == "/xrpc/app.bsky.graph.getList") {
        return BlueskyList(request);
    }
    if (path == "/xrpc/app.bsky.feed.getListFeed") {
        return BlueskyListFeed(request);
    }
    return XrpcError(501, "Not Implemented", "MethodNotImplemented", "Method Not Implemented");
}

const MastodonList* DemoServer::FindBlueskyList(const std::string* uri) const {
    const std::string prefix = std::string("at://") + kOwnerDid + kListCollection + kListKeyPrefix;
    if (uri == nullptr || uri->rfind(prefix, 0) != 0) {
        return nullptr;
    }
    const std::string id = uri->substr(prefix.size());
    for (const MastodonList& list : m_mastodon.lists) {
        if (list.id == id) {
            return &list;
        }
    }
    return nullptr;
}

// withNote adds the description and indexedAt, which list members carry and post authors don't.
// account has to be a valid index into both accounts and avatarVersions.
std::string DemoServer::BlueskyProfileJson(size_t account, const std::string& base,
                                           bool withNote) const {
    const ScenarioMember& member = m_mastodon.accounts[account];
    JsonObject profile(JsonStyle::kUtf8);
    profile.String("did", DidOf(account))
        .String("handle", HandleOf(member, account))
        .String("displayName", member.name);
    // An account with the default avatar has no avatar field at all. Otherwise the version is part
    // of the address, so a changed version gives a new address and a client that caches by address
    // loads the picture again.
    if (!HasDefaultAvatar(account)) {
        // The avatar the Mastodon side serves, under its address.
        profile.String("avatar", base + "/system/accounts/avatars/" + member.id + "/original/" +
                                     member.screenName + "-" +
                                     std::to_string(m_mastodon.avatarVersions[account]) + ".png");
    }
    profile.Raw("labels", "[]").String("createdAt", "2026-01-01T00:00:00.000Z");
    if (withNote) {
        profile.String("description", member.description)
            .String("indexedAt", "2026-01-01T00:00:00.000Z");
    }
    return profile.Text();
}

Reply DemoServer::BlueskyList(const HttpRequest& request) const {
    Reply refused;
    const std::optional<int64_t> limit = LimitOf(request, refused);
    if (!limit) {
        return refused;
    }
    const MastodonList* list = FindBlueskyList(request.QueryValue("list"));
    if (list == nullptr) {
        return XrpcError(400, "Bad Request", "InvalidRequest", "List not found");
    }
    // Newest list item first: the members in reverse order of joining.
    size_t start = 0;
    if (const std::string* cursor = request.QueryValue("cursor"); cursor != nullptr) {
        const size_t split = cursor->find("__");
        // The number before "__" is the count of members already sent. Nine digits at most keep
        // stoul in range and the sum with the limit from overflowing; what follows the separator
        // is ignored.
        if (split == 0 || split == std::string::npos || split > 9 ||
            !std::all_of(cursor->begin(), cursor->begin() + static_cast<std::ptrdiff_t>(split),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            return XrpcError(500, "Internal Server Error", "InternalServerError",
                             "Internal Server Error");
        }
        start = std::stoul(cursor->substr(0, split));
    }
    const std::string base = BaseUrl(request);
    const size_t count = list->accounts.size();
    std::string items = "[";
    size_t at = start;
    // With 120 members and a limit of 50 the pages start at 0, 50 and 100. A start beyond the
    // count skips the loop and gives an empty page without a cursor.
    for (; at < count && at < start + static_cast<size_t>(*limit); ++at) {
        // Position 0 is the last account of the list; at stays below count, so the subtraction
        // can't wrap around.
        const size_t account = list->accounts[count - 1 - at];
        items += (items.size() > 1 ? "," : "") +
                 JsonObject()
                     .String("uri", std::string("at://") + kOwnerDid +
                                        "/app.bsky.graph.listitem/3kalvexitem" + std::to_string(at))
                     .Raw("subject", BlueskyProfileJson(account, base, true))
                     .Text();
    }
    JsonObject answer(JsonStyle::kUtf8);
    // A cursor goes out only while members remain, so its absence tells the client that the list
    // is complete.
    if (at < count) {
        answer.String("cursor", std::to_string(at) + "__bafyreidemolistitem");
    }
    // Dereferencing the parameter is fine at this point because FindBlueskyList returns null for a
    // missing one.
    const std::string listView = JsonObject(JsonStyle::kUtf8)
                                     .String("uri", *request.QueryValue("list"))
                                     .String("name", list->title)
                                     .String("purpose", "app.bsky.graph.defs#curatelist")
                                     .Number("listItemCount", static_cast<int64_t>(count))
                                     .Text();
    return JsonReply(answer.Raw("list", listView).Raw("items", items + "]").Text());
}

Reply DemoServer::BlueskyListFeed(const HttpRequest& request) const {
    Reply refused;
    const std::optional<int64_t> limit = LimitOf(request, refused);
    if (!limit) {
        return refused;
    }
    const std::string* uri = request.QueryValue("list");
    // The AppView needs a DID in the list's URI (a handle is a server
    // error); an unknown list is an empty feed.
    if (uri == nullptr || uri->rfind("at://did:", 0) != 0) {
        return XrpcError(500, "Internal Server Error", "InternalServerError",
                         "Internal Server Error");
    }
    const MastodonList* list = FindBlueskyList(uri);
    if (list == nullptr) {
        return JsonReply(R"({"feed":[]})");
    }
    std::optional<std::pair<int64_t, std::string>> cursor;
    if (const std::string* text = request.QueryValue("cursor"); text != nullptr) {
        cursor = ReadFeedCursor(*text);
        if (!cursor) {
            return XrpcError(500, "Internal Server Error", "InternalServerError",
                             "Internal Server Error");
        }
    }
    // Has to stay in scope for the rest of the method, as the feed entries point into it.
    const std::vector<MastodonStatusView> statuses = ListFeed(*list);
    std::vector<FeedEntry> feed;
    feed.reserve(statuses.size());
    for (const MastodonStatusView& status : statuses) {
        if (status.reblogOf != 0) {
            continue;  // members' reposts are not in a list feed
        }
        // createdAt is in seconds while the order and the cursors use milliseconds.
        feed.push_back({status.createdAt * 1000, PostUri(status.account, status.id), &status});
    }
    std::sort(feed.begin(), feed.end(), After);
    const std::string base = BaseUrl(request);
    std::string items = "[";
    const FeedEntry* last = nullptr;
    int64_t taken = 0;
    bool more = false;
    for (const FeedEntry& entry : feed) {
        // Keeps only entries strictly older than the cursor, which names the last post already
        // sent, so that post isn't repeated. As the position is a value and not a count, posts
        // that arrive between two requests don't shift the following page.
        if (cursor && !(std::tie(entry.ms, entry.uri) < std::tie(cursor->first, cursor->second))) {
            continue;
        }
        // Tested only once a further matching entry has turned up, so exactly 50 posts with a
        // limit of 50 give no cursor.
        if (taken == *limit) {
            more = true;
            break;
        }
        const MastodonStatusView& status = *entry.status;
        const std::string time = IsoTimeMillis(status.createdAt);
        JsonObject record(JsonStyle::kUtf8);
        record.String("$type", "app.bsky.feed.post")
            .String("text", status.text)
            .String("createdAt", time);
        if (const std::string facets = LinkFacets(status.text); facets != "[]") {
            record.Raw("facets", facets);
        }
        JsonObject post(JsonStyle::kUtf8);
        post.String("uri", entry.uri)
            .String("cid", "bafyreidemopost" + std::to_string(status.id))
            .Raw("author", BlueskyProfileJson(status.account, base, false))
            .Raw("record", record.Text());
        // Marks the post as one with images but lists none; other media types add no embed.
        if (status.mediaType == "image") {
            post.Raw("embed", R"({"$type":"app.bsky.embed.images#view","images":[]})");
        }
        post.Number("replyCount", 0)
            .Number("repostCount", 0)
            .Number("likeCount", 0)
            .Number("quoteCount", 0)
            .String("indexedAt", time)
            .Raw("labels", "[]");
        items += (items.size() > 1 ? "," : "") + JsonObject().Raw("post", post.Text()).Text();
        last = &entry;
        ++taken;
    }
    JsonObject answer(JsonStyle::kUtf8);
    // The cursor is taken from the last entry sent and not from the one that ended the loop, which
    // therefore opens the next page.
    if (more && last != nullptr) {
        answer.String("cursor", std::to_string(last->ms) + "__" + last->uri);
    }
    return JsonReply(answer.Raw("feed", items + "]").Text());
}

}  // namespace demo
