// The Bluesky service's core pieces: list addresses (the command line's
// --list), the AppView's answers in the shapes measured on Bluesky's own
// servers, a post's card text with its facets (UTF-8 byte ranges), the key
// order and the requests.
#include "core/service/bluesky/bluesky_answers.h"
#include "core/service/bluesky/bluesky_requests.h"
#include "core/service/bluesky/bluesky_service.h"
#include "core/service/bluesky/list_address.h"
#include "core/service/bluesky/post_text.h"
#include "core/text/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace bluesky;

// A row pairs one address with its expected reading; std::nullopt as the expected value means the
// text must be refused.
struct AddressCase {
    const char* text;
    std::optional<ListAddress> expected;
};

TEST(BlueskyListAddress, ReadsWebAddressesAndUrisAndRefusesTheRest) {
    const ListAddress handleList{"listowner.test", "3n6aucj2kf42e"};
    const ListAddress didList{"did:plc:ks5byjh4g3h6gjii6iihqlwd", "3n6aucj2kf42e"};
    // Most refused rows differ from an accepted one in a single part, so a failure points at one
    // rule. One trailing slash is accepted but two are not, an upper-case scheme is accepted but
    // an upper-case DID method is not, and a query or fragment is refused instead of being cut
    // off.
    const AddressCase cases[] = {
        {"https://bsky.app/profile/listowner.test/lists/3n6aucj2kf42e", handleList},
        {"https://bsky.app/profile/listowner.test/lists/3n6aucj2kf42e/", handleList},
        {"HTTPS://bsky.app/profile/listowner.test/lists/3n6aucj2kf42e", handleList},
        {"https://bsky.app/profile/did:plc:ks5byjh4g3h6gjii6iihqlwd/lists/3n6aucj2kf42e", didList},
        {"at://did:plc:ks5byjh4g3h6gjii6iihqlwd/app.bsky.graph.list/3n6aucj2kf42e", didList},
        {"at://listowner.test/app.bsky.graph.list/3n6aucj2kf42e", handleList},
        {"at://did:web:example.com/app.bsky.graph.list/abc",
         ListAddress{"did:web:example.com", "abc"}},
        // Another collection, host, path or extra parts.
        {"at://listowner.test/app.bsky.feed.post/3n6aucj2kf42e", std::nullopt},
        {"at://listowner.test/app.bsky.graph.list/3n6aucj2kf42e/x", std::nullopt},
        {"https://evil.example/profile/listowner.test/lists/3n6", std::nullopt},
        {"https://bsky.app.evil.example/profile/a.test/lists/3n6", std::nullopt},
        {"http://bsky.app/profile/listowner.test/lists/3n6aucj2kf42e", std::nullopt},
        {"https://bsky.app/profile/listowner.test/post/3n6aucj2kf42e", std::nullopt},
        {"https://bsky.app/profile/listowner.test/lists/", std::nullopt},
        {"https://bsky.app/profile/listowner.test/lists/3n6?x=1", std::nullopt},
        {"https://bsky.app/profile/listowner.test/lists/3n6#top", std::nullopt},
        {"https://bsky.app/profile/listowner.test/lists/3n6//", std::nullopt},
        // Hostile actors and keys: paths, spaces, escapes, control bytes.
        {"https://bsky.app/profile/../lists/3n6", std::nullopt},
        {"https://bsky.app/profile/listowner.test/lists/..", std::nullopt},
        {"https://bsky.app/profile/listowner.test/lists/a%2Fb", std::nullopt},
        {"https://bsky.app/profile/list owner.test/lists/3n6", std::nullopt},
        {"https://bsky.app/profile/listowner/lists/3n6", std::nullopt},
        {"https://bsky.app/profile/-a.test/lists/3n6", std::nullopt},
        {"https://bsky.app/profile/a.123/lists/3n6", std::nullopt},
        {"https://bsky.app/profile/did:PLC:x/lists/3n6", std::nullopt},
        {"https://bsky.app/profile/did:plc:/lists/3n6", std::nullopt},
        {"https://bsky.app/profile/did:plc:a b/lists/3n6", std::nullopt},
        {"at://did:plc:abc\n/app.bsky.graph.list/3n6", std::nullopt},
        {"at://did:plc:abc/app.bsky.graph.list/3n6\r\nHost: x", std::nullopt},
        {"@listowner/stage", std::nullopt},
        {"", std::nullopt},
    };
    // The streamed text names the failing row, since all rows share the same EXPECT line.
    for (const AddressCase& item : cases) {
        EXPECT_EQ(ParseListAddress(item.text), item.expected) << item.text;
    }
    // Every character of this key is allowed, so only its length of 600 can cause the refusal. It
    // stands outside the table because the text is built at run time, and a row's const char*
    // would be left dangling once the temporary string is gone.
    EXPECT_EQ(ParseListAddress("at://a.test/app.bsky.graph.list/" + std::string(600, 'a')),
              std::nullopt);
    EXPECT_EQ(ListUri("did:plc:abc", "3n6"), "at://did:plc:abc/app.bsky.graph.list/3n6");
}

TEST(BlueskyRequests, EscapeTheListUriAndCursor) {
    // The URI's colons and slashes become %3A and %2F, so it stays a single query value. The empty
    // cursor leaves the cursor parameter out entirely instead of sending an empty one.
    EXPECT_EQ(ListTarget("at://did:plc:abc/app.bsky.graph.list/3n6", ""),
              "/xrpc/app.bsky.graph.getList?list=at%3A%2F%2Fdid%3Aplc%3Aabc%2Fapp.bsky.graph."
              "list%2F3n6&limit=100");
    // Without escaping, the & and = inside this cursor would start a second parameter. The space
    // has to become %20, not a plus sign, while underscores pass through unchanged.
    EXPECT_EQ(ListFeedTarget("at://x", 30, "1799__bafy&x= y"),
              "/xrpc/app.bsky.feed.getListFeed?list=at%3A%2F%2Fx&limit=30&cursor=1799__bafy%26x%3D%"
              "20y");
    EXPECT_EQ(ResolveHandleTarget("m01.test"),
              "/xrpc/com.atproto.identity.resolveHandle?handle=m01.test");
}

TEST(BlueskyFacets, ByteRangesBecomeUtf16RangesOnCharacterStartsOnly) {
    const std::string text = "詳しくは https://example.com/kalvex を見てください";
    // Four Japanese characters of three bytes and one space put the link at byte 13, and its 26
    // ASCII characters end it at 39. In UTF-16 the same prefix is 4 + 1 = 5 units, so the range
    // becomes 5 to 31, with the end exclusive.
    const std::optional<Utf16Range> link = ByteRangeToUtf16(text, 13, 39);
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->start, 5);
    EXPECT_EQ(link->end, 31);
    EXPECT_FALSE(ByteRangeToUtf16(text, 1, 13).has_value());  // inside 「詳」
    // The start is valid, but the end lies far beyond the text's 61 bytes. The range is refused as
    // a whole, not shortened to fit.
    EXPECT_FALSE(ByteRangeToUtf16(text, 13, 14000).has_value());
    // An empty range is refused too, although both of its ends lie on character starts.
    EXPECT_FALSE(ByteRangeToUtf16(text, 20, 20).has_value());
    EXPECT_FALSE(ByteRangeToUtf16(text, -1, 3).has_value());
    // A character outside the BMP counts four bytes and two UTF-16 units.
    const std::optional<Utf16Range> afterEmoji = ByteRangeToUtf16("😀ab", 4, 6);
    ASSERT_TRUE(afterEmoji.has_value());
    EXPECT_EQ(afterEmoji->start, 2);
    EXPECT_EQ(afterEmoji->end, 4);
}

TEST(BlueskyTimes, ReadRfc3339AndOrderKeysByTime) {
    EXPECT_EQ(ReadTimeMs(u"1970-01-01T00:00:00Z"), 0);
    // The result is in milliseconds since 1970, so the fraction .489 supplies the last three
    // digits.
    EXPECT_EQ(ReadTimeMs(u"2027-01-04T04:03:03.489Z"), 1799035383489);
    // Digits after the third do not change the result, so finer timestamps still give a
    // millisecond value.
    EXPECT_EQ(ReadTimeMs(u"2027-01-04T04:03:03.4891234Z"), 1799035383489);
    // The offset is subtracted to reach UTC: 13:03 at +09:00 is 04:03Z, the same instant as above.
    EXPECT_EQ(ReadTimeMs(u"2027-01-04T13:03:03.489+09:00"), 1799035383489);
    // The fraction is a decimal, not a count of milliseconds: .4 means 400 ms, not 4.
    EXPECT_EQ(ReadTimeMs(u"2027-01-04T04:03:03.4Z"), 1799035383400);
    // The refused forms are, in order, a space in place of the T, month 13, a point with no digits
    // after it, a missing zone and plain words. Each yields no value instead of a guessed time.
    EXPECT_FALSE(ReadTimeMs(u"2027-01-04 04:03:03Z").has_value());
    EXPECT_FALSE(ReadTimeMs(u"2027-13-04T04:03:03Z").has_value());
    EXPECT_FALSE(ReadTimeMs(u"2027-01-04T04:03:03.Z").has_value());
    EXPECT_FALSE(ReadTimeMs(u"2027-01-04T04:03:03").has_value());
    EXPECT_FALSE(ReadTimeMs(u"yesterday").has_value());

    // No server is started for this test; the comparisons need nothing but the two keys.
    const BlueskyService service("http://127.0.0.1:1", service::CardTexts::Source());
    // Time first (a later TID may be an earlier post), the URI apart.
    const std::u16string earlier =
        StatusKey(1799035383489, u"at://did:plc:b/app.bsky.feed.post/3zzz");
    const std::u16string later =
        StatusKey(1799035383490, u"at://did:plc:a/app.bsky.feed.post/2aaa");
    // The times differ by one millisecond while the URIs sort the other way round (did:plc:b after
    // did:plc:a), so a comparison led by the URI would fail here.
    EXPECT_LT(service.CompareKeys(earlier, later), 0);
    EXPECT_GT(service.CompareKeys(later, earlier), 0);
    EXPECT_EQ(service.CompareKeys(later, later), 0);
    // Times of very different length must still order as numbers. Compared as bare digits, 5 would
    // sort after 100000000000000, because its first digit is larger.
    EXPECT_LT(service.CompareKeys(StatusKey(5, u"at://a"), StatusKey(100000000000000, u"at://a")),
              0);
}

TEST(BlueskyAnswers, MembersPageTakesNamesNotesAvatarsAndTheCursor) {
    const std::string body = R"({"cursor":"1799035382939__bafyrei","list":{"name":"Bluesky stage"},
      "items":[
        {"uri":"at://x/app.bsky.graph.listitem/1","subject":{"did":"did:plc:3kmq","handle":"m01.test",
          "displayName":"さくら 桜","avatar":"http://localhost:1/img/avatar/plain/did:plc:3kmq/bafk",
          "description":"Member 1 of the stage"}},
        {"subject":{"did":"did:plc:4e26","handle":"clock.test","displayName":"",
          "description":"Clock of the Bluesky stage"}},
        {"subject":{"did":"not a did","handle":"bad.test"}},
        {"subject":{"did":"did:plc:9","handle":"no handle"}},
        "junk"]})";
    const std::optional<MembersPage> page = ReadMembersPage(body);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->cursor, "1799035382939__bafyrei");
    // Five items go in and two come out: the text that is not a DID, the handle with a space and
    // the bare string are each skipped without costing the page its good members.
    ASSERT_EQ(page->members.size(), 2u);
    EXPECT_EQ(page->members[0].name, u"さくら 桜");
    EXPECT_EQ(page->members[0].avatar, u"http://localhost:1/img/avatar/plain/did:plc:3kmq/bafk");
    EXPECT_FALSE(page->members[0].clockMember);
    // The handle stands in for the empty display name, so a member still has a name to show.
    EXPECT_EQ(page->members[1].name, u"clock.test");  // an empty display name
    // This item has no avatar field at all, which reads as an empty string and does not drop the
    // member.
    EXPECT_EQ(page->members[1].avatar, u"");
    EXPECT_TRUE(page->members[1].clockMember);
    // An empty cursor is how a page says that it names no next one.
    EXPECT_EQ(ReadMembersPage(R"({"items":[]})")->cursor, "");
    // A cursor containing a space is discarded, but the page itself is still accepted.
    EXPECT_EQ(ReadMembersPage(R"({"cursor":"a b","items":[]})")->cursor, "");
    // An object without items is no page, which keeps an error answer distinct from an empty list.
    EXPECT_FALSE(ReadMembersPage(R"({"error":"InvalidRequest","message":"List not found"})"));
    EXPECT_FALSE(ReadMembersPage("[]"));
}

// Builds one feed element by pasting text into JSON. Each extra argument follows an existing
// value, so it must begin with a comma: extraRecord lands inside the record, extraPost inside the
// post beside the record, and extraItem beside the post. Nothing is escaped, so arguments must
// already be valid inside JSON.
std::string FeedItem(const std::string& uri, const std::string& createdAt,
                     const std::string& indexedAt, const std::string& extraRecord = "",
                     const std::string& extraPost = "", const std::string& extraItem = "") {
    return R"({"post":{"uri":")" + uri +
           R"(","cid":"bafyrei","author":{"did":"did:plc:3kmq",)"
           R"("handle":"m01.test","displayName":"さくら 桜"},"record":{"$type":"app.bsky.feed.post",)"
           R"("createdAt":")" +
           createdAt + "\"" + extraRecord + R"(},"indexedAt":")" + indexedAt + "\"" + extraPost +
           "}" + extraItem + "}";
}

TEST(BlueskyAnswers, FeedPageMakesCardsWithLinksKeysAndPages) {
    // Six facets, of which three survive. Bytes 20 to 30 overlap the link already taken at 13 to
    // 39, and 1 to 5 begins inside the first character. The range 0 to 3 covers exactly that first
    // character, so it is the javascript address that rules it out.
    const std::string linkPost = FeedItem(
        "at://did:plc:3kmq/app.bsky.feed.post/3n6aucjldim2e", "2027-01-04T04:03:03.489Z",
        "2027-01-04T04:03:03.489Z",
        R"(,"text":"詳しくは https://example.com/kalvex を見てください #タグ @m02.test",)"
        R"("facets":[{"index":{"byteStart":13,"byteEnd":39},"features":[{"$type":"app.bsky.richtext.facet#link","uri":"https://example.com/kalvex"}]},)"
        R"({"index":{"byteStart":20,"byteEnd":30},"features":[{"$type":"app.bsky.richtext.facet#link","uri":"https://overlap.example"}]},)"
        R"({"index":{"byteStart":62,"byteEnd":69},"features":[{"$type":"app.bsky.richtext.facet#tag","tag":"タグ"}]},)"
        R"({"index":{"byteStart":70,"byteEnd":79},"features":[{"$type":"app.bsky.richtext.facet#mention","did":"did:plc:m02"}]},)"
        R"({"index":{"byteStart":1,"byteEnd":5},"features":[{"$type":"app.bsky.richtext.facet#link","uri":"https://inside.example"}]},)"
        R"({"index":{"byteStart":0,"byteEnd":3},"features":[{"$type":"app.bsky.richtext.facet#link","uri":"javascript:void"}]}])");
    // Backdated: its place is its createdAt, before the link post.
    const std::string backdated = FeedItem(
        "at://did:plc:3kmq/app.bsky.feed.post/3n6aupiskvm2a", "2027-01-04T01:10:18.000Z",
        "2027-01-04T04:10:18.000Z", R"(,"text":"")",
        R"(,"embed":{"$type":"app.bsky.embed.images#view","images":[{"thumb":"x","alt":"青い四角"}]})");
    // Carries both a reply parent, placed beside the post, and a quoted record, placed in the
    // post's embed, so a single card has to combine the two.
    const std::string reply = FeedItem(
        "at://did:plc:3kmq/app.bsky.feed.post/3n6b", "2027-01-04T04:05:00.000Z",
        "2027-01-04T04:05:00.000Z", R"(,"text":"はい")",
        R"(,"embed":{"$type":"app.bsky.embed.record#view","record":{"$type":"app.bsky.embed.record#viewRecord","uri":"at://q","author":{"did":"did:plc:q","handle":"q.test"},"value":{"text":"引用元"}}})",
        R"(,"reply":{"parent":{"uri":"at://p","author":{"did":"did:plc:p","handle":"p.test"}}})");
    const std::string body =
        R"({"cursor":"1799034482939__bafyreieh6x","feed":[)" + reply + "," + linkPost + "," +
        backdated +
        R"(,{"post":{"uri":"https://not-at","author":{"did":"did:plc:x","handle":"x.test"},"record":{"text":"x","createdAt":"2027-01-04T04:03:03Z"}}},7]})";
    const std::optional<FeedPage> page = ReadFeedPage(body, service::CardTexts::Source());
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->elementCount, 5);
    EXPECT_EQ(page->cursor, "1799034482939__bafyreieh6x");
    ASSERT_EQ(page->posts.size(), 3u);

    const PageStatus& replied = page->posts[0].page;
    // The card text is assembled from the parent's handle, the post's own text and then the quote
    // with its author. Both handles are added text, so their links come from the assembly and not
    // from facets.
    EXPECT_EQ(replied.text, u"@p.test はい QT @q.test: 引用元");
    ASSERT_EQ(replied.links.textLinks.size(), 2u);
    EXPECT_EQ(replied.links.textLinks[0].start, 0);
    EXPECT_EQ(replied.links.textLinks[0].end, 7);
    EXPECT_EQ(replied.links.textLinks[0].href, u"https://bsky.app/profile/did:plc:p");
    // Seven units of @p.test, a space, two of はい, a space, QT and another space put the quoted
    // handle at 14.
    EXPECT_EQ(replied.links.textLinks[1].start, 14);
    EXPECT_EQ(replied.links.textLinks[1].href, u"https://bsky.app/profile/did:plc:q");

    const PageStatus& linked = page->posts[1].page;
    // The key joins the createdAt time in milliseconds with the post's URI.
    EXPECT_EQ(linked.id,
              StatusKey(1799035383489, u"at://did:plc:3kmq/app.bsky.feed.post/3n6aucjldim2e"));
    EXPECT_EQ(linked.authorName, u"さくら 桜");
    EXPECT_EQ(linked.links.statusUrl, u"https://bsky.app/profile/m01.test/post/3n6aucjldim2e");
    EXPECT_EQ(linked.links.authorUrl, u"https://bsky.app/profile/m01.test");
    ASSERT_EQ(linked.links.textLinks.size(), 3u);
    EXPECT_EQ(linked.text.substr(5, 26), u"https://example.com/kalvex");
    EXPECT_EQ(linked.links.textLinks[0].start, 5);
    EXPECT_EQ(linked.links.textLinks[0].href, u"https://example.com/kalvex");
    EXPECT_EQ(linked.links.textLinks[1].kind, LinkKind::kHashtag);
    // Looking the text up through the link's own start proves the unit conversion: byte 62 in the
    // facet is unit 40 here, and the mention's byte 70 is unit 44.
    EXPECT_EQ(linked.text.substr(static_cast<size_t>(linked.links.textLinks[1].start), 3),
              u"#タグ");
    // The # is left out of the address, and the tag is escaped byte by byte from UTF-8, three
    // bytes for each of its two characters.
    EXPECT_EQ(linked.links.textLinks[1].href, u"https://bsky.app/hashtag/%E3%82%BF%E3%82%B0");
    EXPECT_EQ(linked.links.textLinks[2].kind, LinkKind::kMention);
    EXPECT_EQ(linked.text.substr(static_cast<size_t>(linked.links.textLinks[2].start), 9),
              u"@m02.test");

    const PageStatus& image = page->posts[2].page;
    // A post with no text but with an image gets this placeholder; the image's alt text does not
    // appear in the card.
    EXPECT_EQ(image.text, u"[画像]");
    // The time is 01:10:18 from createdAt, not the indexedAt three hours later. The post comes
    // last because the page keeps the order of the feed.
    EXPECT_EQ(image.id,
              StatusKey(1799025018000, u"at://did:plc:3kmq/app.bsky.feed.post/3n6aupiskvm2a"));

    // An empty feed is a valid page with no posts, whereas an error object gives no page at all.
    EXPECT_EQ(ReadFeedPage(R"({"feed":[]})", service::CardTexts::Source())->posts.size(), 0u);
    EXPECT_FALSE(ReadFeedPage(R"({"error":"InternalServerError"})", service::CardTexts::Source()));
}

TEST(BlueskyAnswers, ResolvedDidAndErrors) {
    EXPECT_EQ(ReadResolvedDid(R"({"did":"did:plc:3kmqwycliau5u55msi4kott6"})"),
              "did:plc:3kmqwycliau5u55msi4kott6");
    // The value must have the form of a DID; being a string in the right field is not enough.
    EXPECT_FALSE(ReadResolvedDid(R"({"did":"../../etc"})"));
    EXPECT_FALSE(ReadResolvedDid(R"({"error":"InvalidRequest"})"));
    // The error's code and its message are read as separate fields, so the server's own wording
    // stays available for display.
    const ErrorAnswer error =
        ReadErrorAnswer(R"({"error":"InvalidRequest","message":"List not found"})");
    EXPECT_EQ(error.error, "InvalidRequest");
    EXPECT_EQ(error.message, "List not found");
}

}  // namespace
