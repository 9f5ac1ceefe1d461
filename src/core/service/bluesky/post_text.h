// The text a Bluesky post shows on its card, with its links.
#pragma once

#include "core/service/card_texts.h"
#include "core/text/html_text.h"

#include <optional>
#include <string>
#include <string_view>

class JSONObject;

namespace bluesky {

// The UTF-16 range [start, end) of the UTF-8 bytes [byteStart, byteEnd) of
// `utf8`; nullopt when either end is not at a character's start (or the
// text's end), or the range is empty or reversed.
struct Utf16Range {
    int32_t start = 0;
    int32_t end = 0;
};
std::optional<Utf16Range> ByteRangeToUtf16(std::string_view utf8, int64_t byteStart,
                                           int64_t byteEnd);

// The card text of a post view (an item's "post" of getListFeed):
// - "record" "text", its facets as links: a "#link" leads to its "uri" (a web
//   address), a "#mention" to the profile of its "did", a "#tag" to the
//   tag's page; facets count UTF-8 bytes; one that overlaps an earlier one,
//   falls outside the text or off a character's start is no link;
// - a reply begins with "@" and the handle of the post it answers (`parent`,
//   the item's "reply" "parent"; a mention of its author);
// - a quote ends with " QT @handle: " and the quoted post's text;
// - an empty text shows the placeholders of its embedded media.
LinkedText PostCardText(const JSONObject* post, const JSONObject* parent,
                        const service::CardTexts& texts);

// "https://bsky.app/profile/<actor>" and ".../post/<rkey>" of a post's URI
// ("at://<did>/app.bsky.feed.post/<rkey>"); empty when the URI is not one.
std::u16string ProfileAddress(std::u16string_view actor);
std::u16string PostAddress(std::u16string_view actor, std::u16string_view postUri);

}  // namespace bluesky
