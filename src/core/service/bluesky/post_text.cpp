/*
 * Builds a card's text and its link ranges from the JSON of a post. PostCardText joins the pieces
 * from left to right: the answered author, the post's own text or a media marker, then the quoted
 * post. Append moves each piece's links by the length already written. RecordText turns facets,
 * which count UTF-8 bytes, into UTF-16 ranges and skips the ones it cannot use, so a bad facet
 * costs its link and not the text.
 */
#include "core/service/bluesky/post_text.h"

#include "core/json/json.h"
#include "core/service/bluesky/list_address.h"
#include "core/text/text_links.h"
#include "core/text/utf8.h"

#include <algorithm>
#include <string>
#include <vector>

namespace bluesky {
namespace {

// Returns a view, not a copy. A value that is not a string and an empty string look the same to
// callers.
std::u16string_view TextOf(const JSONObject* value) {
    const JSONString* text = AsString(value);
    return text ? text->Text() : std::u16string_view();
}

std::optional<int64_t> IntegerOf(const JSONObject* value) {
    const JSONNumber* number = AsNumber(value);
    if (number == nullptr) {
        return std::nullopt;
    }
    const std::string_view digits(number->m_numberText,
                                  static_cast<size_t>(number->m_numberEnd - number->m_numberText));
    // With digits alone, "-1", "1.5" and "1e3" give nullopt; at most 12 of them always fit an
    // int64_t, so stoll cannot throw.
    if (digits.empty() || digits.size() > 12 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::stoll(std::string(digits));
}

// The bytes of a non-ASCII UTF-8 character match none of these ranges, so TagAddress escapes each
// of them.
bool IsTagCharacterToKeep(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

// "https://bsky.app/hashtag/<tag>", the tag's bytes percent-escaped.
std::u16string TagAddress(std::u16string_view tag) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string address = "https://bsky.app/hashtag/";
    for (const char c : Utf16ToUtf8(tag)) {
        if (IsTagCharacterToKeep(c)) {
            address.push_back(c);
        } else {
            // Where char is signed, such a byte is negative and its shift would index before kHex.
            // "é" is the bytes C3 A9 and becomes "%C3%A9".
            const auto byte = static_cast<unsigned char>(c);
            address.push_back('%');
            address.push_back(kHex[byte >> 4]);
            address.push_back(kHex[byte & 15]);
        }
    }
    return Utf8ToUtf16(address);
}

// Where one facet leads, and as what; nullopt for a feature of no use here.
std::optional<TextLink> FacetLink(const JSONObject* facet) {
    const JSONArray* features = AsArray(FindMember(facet, "features"));
    if (features == nullptr) {
        return std::nullopt;
    }
    // The features are tried in order and the first that yields a web address wins; one that is
    // unknown or unusable passes the turn to the next. The range of the link is left for
    // RecordText to fill in.
    for (int32_t i = 0; i < features->m_count; ++i) {
        const JSONObject* feature = features->At(i);
        const std::u16string_view type = TextOf(FindMember(feature, "$type"));
        TextLink link;
        if (type == u"app.bsky.richtext.facet#link") {
            link.kind = LinkKind::kAddress;
            link.href = TextOf(FindMember(feature, "uri"));
        } else if (type == u"app.bsky.richtext.facet#mention") {
            const std::u16string_view did = TextOf(FindMember(feature, "did"));
            if (!IsDid(Utf16ToUtf8(did))) {
                continue;
            }
            link.kind = LinkKind::kMention;
            link.href = ProfileAddress(did);
        } else if (type == u"app.bsky.richtext.facet#tag") {
            const std::u16string_view tag = TextOf(FindMember(feature, "tag"));
            if (tag.empty()) {
                continue;
            }
            link.kind = LinkKind::kHashtag;
            link.href = TagAddress(tag);
        } else {
            continue;
        }
        // The "uri" of a link comes unchanged from the record, so its form is tested here before
        // it can become a link.
        if (IsWebAddress(link.href)) {
            return link;
        }
    }
    return std::nullopt;
}

// The text of a record ("text") with its facets as links.
LinkedText RecordText(const JSONObject* record) {
    LinkedText card;
    card.text = TextOf(FindMember(record, "text"));
    const JSONArray* facets = AsArray(FindMember(record, "facets"));
    if (facets == nullptr || card.text.empty()) {
        return card;
    }
    const std::string utf8 = Utf16ToUtf8(card.text);
    for (int32_t i = 0; i < facets->m_count; ++i) {
        const JSONObject* facet = facets->At(i);
        const JSONObject* index = FindMember(facet, "index");
        const std::optional<int64_t> byteStart = IntegerOf(FindMember(index, "byteStart"));
        const std::optional<int64_t> byteEnd = IntegerOf(FindMember(index, "byteEnd"));
        if (!byteStart || !byteEnd) {
            continue;
        }
        // The range comes first: a facet with no valid range is dropped without looking at its
        // features.
        const std::optional<Utf16Range> range = ByteRangeToUtf16(utf8, *byteStart, *byteEnd);
        std::optional<TextLink> link = range ? FacetLink(facet) : std::nullopt;
        if (!link) {
            continue;
        }
        link->start = range->start;
        link->end = range->end;
        card.links.push_back(std::move(*link));
    }
    // In text order; a facet overlapping one before it is dropped.
    std::stable_sort(card.links.begin(), card.links.end(),
                     [](const TextLink& a, const TextLink& b) { return a.start < b.start; });
    std::vector<TextLink> kept;
    for (TextLink& link : card.links) {
        // Ranges are half-open, so [0, 5) and [5, 9) both stay, while [3, 9) after [0, 5) goes. As
        // the links are sorted, comparing with the last one kept is enough; with equal starts, the
        // stable sort lets the facet listed first win.
        if (kept.empty() || kept.back().end <= link.start) {
            kept.push_back(std::move(link));
        }
    }
    card.links = std::move(kept);
    return card;
}

// The marker of `count` media of one kind: its one word, or its many with the count.
std::u16string Marker(const service::MediaWords& words, int32_t count) {
    return count > 1 ? service::Filled(words.many, Utf8ToUtf16(std::to_string(count))) : words.one;
}

std::u16string MediaPlaceholder(const JSONObject* embed, const service::CardTexts& texts) {
    const std::u16string_view type = TextOf(FindMember(embed, "$type"));
    if (type == u"app.bsky.embed.images#view") {
        const JSONArray* images = AsArray(FindMember(embed, "images"));
        // An embed without an image array counts as one image, and an empty array also gives the
        // single marker.
        return Marker(texts.image, images != nullptr ? images->m_count : 1);
    }
    if (type == u"app.bsky.embed.video#view") {
        return texts.video.one;
    }
    if (type == u"app.bsky.embed.recordWithMedia#view") {
        // The media part is an embed view of its own, so the same choice is made one level down.
        return MediaPlaceholder(FindMember(embed, "media"), texts);
    }
    if (type == u"app.bsky.embed.external#view") {
        return texts.attachment.one;
    }
    // An embed that is only a quote ends here: the post's own text stays empty and the card goes
    // on to the quote.
    return {};
}

// The quoted post of an embed (a record view, alone or with media), when it
// is a post that can be shown.
const JSONObject* QuotedRecord(const JSONObject* embed) {
    const std::u16string_view type = TextOf(FindMember(embed, "$type"));
    const JSONObject* record = nullptr;
    if (type == u"app.bsky.embed.record#view") {
        record = FindMember(embed, "record");
    } else if (type == u"app.bsky.embed.recordWithMedia#view") {
        // With media the record is nested twice: the outer "record" is the quote's embed view, the
        // inner one the quoted post.
        record = FindMember(FindMember(embed, "record"), "record");
    }
    // A record of another type gives nullptr, and PostCardText then writes no " QT " part at all.
    if (TextOf(FindMember(record, "$type")) != u"app.bsky.embed.record#viewRecord") {
        return nullptr;
    }
    return record;
}

void Append(LinkedText& card, LinkedText tail) {
    // Taken before the text grows. After "@a.example ", 11 units long, a link at [0, 4) of the
    // tail moves to [11, 15).
    const auto shift = static_cast<int32_t>(card.text.size());
    card.text += tail.text;
    for (TextLink& link : tail.links) {
        link.start += shift;
        link.end += shift;
        card.links.push_back(std::move(link));
    }
}

// "@handle" as a mention of the author's profile.
LinkedText MentionOf(const JSONObject* author) {
    const std::u16string_view handle = TextOf(FindMember(author, "handle"));
    LinkedText mention{u"@" + std::u16string(handle), {}};
    const std::u16string_view did = TextOf(FindMember(author, "did"));
    // Without a valid DID the handle is still shown, as plain text. The address is made from the
    // DID, not from the handle on display.
    if (!handle.empty() && IsDid(Utf16ToUtf8(did))) {
        mention.links.push_back({0, static_cast<int32_t>(mention.text.size()), LinkKind::kMention,
                                 ProfileAddress(did)});
    }
    return mention;
}

}  // namespace

std::optional<Utf16Range> ByteRangeToUtf16(std::string_view utf8, int64_t byteStart,
                                           int64_t byteEnd) {
    // Past this test both ends lie within the text and the range holds at least one byte.
    if (byteStart < 0 || byteEnd <= byteStart || byteEnd > static_cast<int64_t>(utf8.size())) {
        return std::nullopt;
    }
    std::optional<int32_t> start;
    int32_t units = 0;
    // The loop also visits the position just past the last byte, so a range may end there; the
    // break below stops it before that byte is read.
    for (size_t at = 0; at <= utf8.size();) {
        if (static_cast<int64_t>(at) == byteStart) {
            start = units;
        }
        if (static_cast<int64_t>(at) == byteEnd) {
            // An end inside a character is never equal to `at`. If that was the start, `start` is
            // still unset here; if it is the end, the loop runs out and gives nullopt.
            return start ? std::optional<Utf16Range>(Utf16Range{*start, units}) : std::nullopt;
        }
        if (at == utf8.size()) {
            break;
        }
        const auto lead = static_cast<unsigned char>(utf8[at]);
        // The lead byte alone gives the length, so the text must be well-formed UTF-8.
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // A four-byte character takes a surrogate pair in UTF-16. In "é😀x", bytes [2, 6) become
        // units [1, 3).
        units += length == 4 ? 2 : 1;
        at += length;
    }
    return std::nullopt;
}

LinkedText PostCardText(const JSONObject* post, const JSONObject* parent,
                        const service::CardTexts& texts) {
    const JSONObject* record = FindMember(post, "record");
    LinkedText own = RecordText(record);
    const JSONObject* embed = FindMember(post, "embed");
    // A marker only replaces missing text; a post with both text and images shows the text alone.
    // The quoted post below gets no marker even when its text is empty.
    if (own.text.empty()) {
        own.text = MediaPlaceholder(embed, texts);
    }
    LinkedText card;
    // The handle is tested here because MentionOf writes the "@" even for an empty one.
    if (AsHash(parent) != nullptr &&
        !TextOf(FindMember(FindMember(parent, "author"), "handle")).empty()) {
        Append(card, MentionOf(FindMember(parent, "author")));
        Append(card, {u" ", {}});
    }
    Append(card, std::move(own));
    if (const JSONObject* quoted = QuotedRecord(embed)) {
        Append(card, {u" QT ", {}});
        Append(card, MentionOf(FindMember(quoted, "author")));
        Append(card, {u": ", {}});
        Append(card, RecordText(FindMember(quoted, "value")));
    }
    return card;
}

std::u16string ProfileAddress(std::u16string_view actor) {
    // The actor is joined as given, without escaping; the mentions above pass IsDid first.
    return u"https://bsky.app/profile/" + std::u16string(actor);
}

std::u16string PostAddress(std::u16string_view actor, std::u16string_view postUri) {
    const std::u16string_view prefix = u"/app.bsky.feed.post/";
    const size_t at = postUri.find(prefix);
    if (postUri.substr(0, 5) != u"at://" || at == std::u16string_view::npos) {
        return {};
    }
    // The key is all that follows the collection, so a further "/" or a query makes IsRecordKey
    // refuse it. The actor in the result is the argument, not the one in the URI.
    const std::u16string_view rkey = postUri.substr(at + prefix.size());
    if (!IsRecordKey(Utf16ToUtf8(rkey))) {
        return {};
    }
    return ProfileAddress(actor) + u"/post/" + std::u16string(rkey);
}

}  // namespace bluesky
