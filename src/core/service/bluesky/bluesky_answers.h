// Readers of the AppView's answers a list playback uses: the list's members
// (app.bsky.graph.getList), its feed (app.bsky.feed.getListFeed), a
// handle's DID (com.atproto.identity.resolveHandle) and an error answer
// ({"error", "message"}).
#pragma once

#include "core/service/card_texts.h"
#include "core/timeline/timeline_page.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bluesky {

struct Member {
    std::u16string did;
    std::u16string handle;
    std::u16string name;  // the display name; the handle when that is empty
    std::u16string description;
    std::u16string avatar;     // "" when the profile has none
    bool clockMember = false;  // the description begins with "Clock"
};

// One page of getList: the members of its "items" whose "subject" has a DID
// and a handle, in answer order, and the next page's cursor ("" on the
// last page).
struct MembersPage {
    std::vector<Member> members;
    std::string cursor;
};
std::optional<MembersPage> ReadMembersPage(std::string_view body);

// A post of the feed: the status as the stage takes it (its key is
// StatusKey's, its author's name and links set) and its author's DID.
struct Post {
    PageStatus page;
    std::u16string authorDid;
};

// One page of getListFeed: its elements, usable or not, the usable posts
// newest first, and the next page's cursor ("" on the last page). A post is
// skipped without an "at://" URI, an author with a DID and a handle, a
// "record", or a readable time.
struct FeedPage {
    int32_t elementCount = 0;
    std::vector<Post> posts;
    std::string cursor;
};
std::optional<FeedPage> ReadFeedPage(std::string_view body, const service::CardTexts& texts);

// The "did" of resolveHandle's answer when it is a DID.
std::optional<std::string> ReadResolvedDid(std::string_view body);

struct ErrorAnswer {
    std::string error;    // "InvalidRequest", ...
    std::string message;  // "List not found", ...
};
ErrorAnswer ReadErrorAnswer(std::string_view body);

// Milliseconds since 1970 of an RFC 3339 time ("2027-01-04T04:03:03.489Z",
// an offset in place of "Z", any number of fraction digits); nullopt when it
// is not one.
std::optional<int64_t> ReadTimeMs(std::u16string_view text);

// A post's key: its place in the feed's order (the earlier of its
// "createdAt" and "indexedAt", as the AppView sorts), as 15 decimal digits
// of milliseconds, a space and its AT URI. Byte order of keys is the feed's
// order, and the URI keeps two posts of one millisecond apart.
std::u16string StatusKey(int64_t sortMs, std::u16string_view uri);

}  // namespace bluesky
