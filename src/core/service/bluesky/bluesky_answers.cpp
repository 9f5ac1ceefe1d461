/*
 * Parses the AppView's JSON bodies into the plain structs the service works with. A reader first
 * gets the body's tree from ParseObject, then picks strings out of it with TextOf. A body without
 * the expected top-level array gives nullopt, while a single element that fails its checks is
 * skipped and the rest of the page is kept. For feed posts, ReadTimeMs and StatusKey turn the two
 * timestamps into one sortable key, which then orders the page. The views from TextOf point into
 * the tree, so a reader holds `top` until what it needs has been copied out.
 */
#include "core/service/bluesky/bluesky_answers.h"

#include "core/json/json.h"
#include "core/service/bluesky/list_address.h"
#include "core/service/bluesky/post_text.h"
#include "core/text/utf8.h"

#include <algorithm>
#include <memory>

namespace bluesky {
namespace {

// A value that is not a string reads as empty text, so callers check the content and not the type.
std::u16string_view TextOf(const JSONObject* value) {
    const JSONString* text = AsString(value);
    return text ? text->Text() : std::u16string_view();
}

// Only a body whose first character after white space is '{' reaches the parser. An empty body, an
// HTML page or a top-level array gives null, which the readers turn into their own "no answer".
std::unique_ptr<JSONHash> ParseObject(std::string_view body) {
    const size_t first = body.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || body[first] != '{') {
        return nullptr;
    }
    const char* cursor = body.data() + first;
    return std::make_unique<JSONHash>(cursor, body.data() + body.size());
}

// Empty text counts as blank too, since all_of holds for an empty range; the display name
// fallbacks rely on that. U+200B is listed because a name made of it would show as nothing.
bool IsBlank(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) {
        return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\u200B';
    });
}

// A cursor goes back into a query: printable ASCII only, and bounded.
std::string CursorOf(const JSONObject* value) {
    const std::u16string_view text = TextOf(value);
    if (text.size() > 1024 ||
        !std::all_of(text.begin(), text.end(), [](char16_t c) { return c > 0x20 && c < 0x7F; })) {
        // An unusable cursor reads the same as a missing one, so the caller takes this page for
        // the last and never sends the text back.
        return {};
    }
    return Utf16ToUtf8(text);
}

bool IsDidText(std::u16string_view text) {
    return IsDid(Utf16ToUtf8(text));
}

bool IsHandleText(std::u16string_view text) {
    return IsHandle(Utf16ToUtf8(text));
}

// Days from 1970-01-01 to a Gregorian date, negative before it. January and February count as
// months of the year before, which puts the leap day at the end of the counted year. For
// 1970-01-01 the year becomes 1969, era 4, year of era 369, day of year 306 and day of era 135080;
// 4 * 146097 + 135080 - 719468 = 0.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2 ? 1 : 0;
    // Division truncates towards zero, so negative years are shifted first to round down: January
    // of year 0 is counted as year -1, era -1, year of era 399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // Months run from March = 0, and (153 * m + 2) / 5 gives the days before month m: 0 for March,
    // 31 for April, 61 for May.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace

// Reads the fields at their fixed positions, then an optional fraction, then the zone, which must
// end the text. Anything left over makes the whole time unreadable.
std::optional<int64_t> ReadTimeMs(std::u16string_view text) {
    // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)
    if (text.size() < 20 || text.size() > 64) {
        return std::nullopt;
    }
    // Accepts decimal digits alone, so a sign or a space inside a field fails, and it checks the
    // bounds itself.
    auto digits = [&](size_t at, size_t count) -> std::optional<int64_t> {
        int64_t value = 0;
        for (size_t i = at; i < at + count; ++i) {
            if (i >= text.size() || text[i] < u'0' || text[i] > u'9') {
                return std::nullopt;
            }
            value = value * 10 + (text[i] - u'0');
        }
        return value;
    };
    const auto year = digits(0, 4);
    const auto month = digits(5, 2);
    const auto day = digits(8, 2);
    const auto hour = digits(11, 2);
    const auto minute = digits(14, 2);
    const auto second = digits(17, 2);
    // The length check above keeps these direct indexes, and text[19] below, inside the text.
    // Second 60 is let through for leap seconds and counts as the first second of the next minute.
    if (!year || !month || !day || !hour || !minute || !second || text[4] != u'-' ||
        text[7] != u'-' || (text[10] != u'T' && text[10] != u't') || text[13] != u':' ||
        text[16] != u':' || *month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 ||
        *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    size_t at = 19;
    int64_t fractionMs = 0;
    if (text[at] == u'.') {
        ++at;
        const size_t first = at;
        while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
            // Digits after the third are read past but not used, so ".4899" is cut to 489 and not
            // rounded.
            if (at - first < 3) {
                fractionMs = fractionMs * 10 + (text[at] - u'0');
            }
            ++at;
        }
        if (at == first) {
            return std::nullopt;
        }
        // Scales a short fraction up to milliseconds: ".5" is read as 5 and becomes 50, then 500.
        for (size_t kept = at - first; kept < 3; ++kept) {
            fractionMs *= 10;
        }
    }
    int64_t offsetMinutes = 0;
    if (at < text.size() && (text[at] == u'Z' || text[at] == u'z') && at + 1 == text.size()) {
        offsetMinutes = 0;
    } else if (at + 6 == text.size() && (text[at] == u'+' || text[at] == u'-') &&
               text[at + 3] == u':') {
        const auto offsetHours = digits(at + 1, 2);
        const auto offsetMins = digits(at + 4, 2);
        if (!offsetHours || !offsetMins || *offsetHours > 23 || *offsetMins > 59) {
            return std::nullopt;
        }
        offsetMinutes = (*offsetHours * 60 + *offsetMins) * (text[at] == u'-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    // The offset says how far local time is ahead of UTC, so it is subtracted:
    // 1970-01-01T09:00:00+09:00 gives 32400 - 540 * 60 = 0.
    const int64_t seconds = DaysFromCivil(*year, *month, *day) * 86400 + *hour * 3600 +
                            *minute * 60 + *second - offsetMinutes * 60;
    return seconds * 1000 + fractionMs;
}

std::u16string StatusKey(int64_t sortMs, std::u16string_view uri) {
    // The clamp keeps the number within 15 digits, so the padding count below cannot go under zero
    // and keys compare as text in time order. 1500 becomes "000000000001500"; a time before 1970
    // becomes fifteen zeros.
    std::string digits = std::to_string(std::clamp<int64_t>(sortMs, 0, 999'999'999'999'999));
    digits.insert(0, 15 - digits.size(), '0');
    return Utf8ToUtf16(digits) + u" " + std::u16string(uri);
}

std::optional<MembersPage> ReadMembersPage(std::string_view body) {
    const std::unique_ptr<JSONHash> top = ParseObject(body);
    const JSONArray* items = top ? AsArray(top->Find("items")) : nullptr;
    if (items == nullptr) {
        return std::nullopt;
    }
    MembersPage page;
    page.cursor = CursorOf(top->Find("cursor"));
    for (int32_t i = 0; i < items->m_count; ++i) {
        const JSONObject* subject = FindMember(items->At(i), "subject");
        Member member;
        member.did = TextOf(FindMember(subject, "did"));
        member.handle = TextOf(FindMember(subject, "handle"));
        // These two identify the member, so an entry without a valid DID and handle is left out,
        // and the page goes on with the next one.
        if (!IsDidText(member.did) || !IsHandleText(member.handle)) {
            continue;
        }
        const std::u16string_view displayName = TextOf(FindMember(subject, "displayName"));
        member.name = IsBlank(displayName) ? member.handle : std::u16string(displayName);
        member.description = TextOf(FindMember(subject, "description"));
        member.avatar = TextOf(FindMember(subject, "avatar"));
        member.clockMember = BeginsWith(member.description, u"Clock");
        page.members.push_back(std::move(member));
    }
    return page;
}

std::optional<FeedPage> ReadFeedPage(std::string_view body, const service::CardTexts& texts) {
    const std::unique_ptr<JSONHash> top = ParseObject(body);
    const JSONArray* feed = top ? AsArray(top->Find("feed")) : nullptr;
    if (feed == nullptr) {
        return std::nullopt;
    }
    FeedPage page;
    page.elementCount = feed->m_count;
    page.cursor = CursorOf(top->Find("cursor"));
    for (int32_t i = 0; i < feed->m_count; ++i) {
        const JSONObject* item = feed->At(i);
        const JSONObject* post = FindMember(item, "post");
        const JSONObject* author = FindMember(post, "author");
        const JSONObject* record = FindMember(post, "record");
        const std::u16string_view uri = TextOf(FindMember(post, "uri"));
        const std::u16string_view did = TextOf(FindMember(author, "did"));
        const std::u16string_view handle = TextOf(FindMember(author, "handle"));
        if (uri.substr(0, 5) != u"at://" || uri.size() > 1024 || !IsDidText(did) ||
            !IsHandleText(handle) || AsHash(record) == nullptr ||
            AsString(FindMember(record, "text")) == nullptr) {
            continue;
        }
        const std::optional<int64_t> created = ReadTimeMs(TextOf(FindMember(record, "createdAt")));
        const std::optional<int64_t> indexed = ReadTimeMs(TextOf(FindMember(post, "indexedAt")));
        // One readable time is enough to place the post; without either there is no key to build.
        if (!created && !indexed) {
            continue;
        }
        // Taking the earlier time means a "createdAt" set in the future cannot lift a post above
        // its "indexedAt", while a backdated post sorts at its older time.
        const int64_t sortMs = created && indexed ? std::min(*created, *indexed)
                               : created          ? *created
                                                  : *indexed;
        Post read;
        read.authorDid = did;
        const std::u16string_view displayName = TextOf(FindMember(author, "displayName"));
        read.page.authorName =
            IsBlank(displayName) ? std::u16string(handle) : std::u16string(displayName);
        LinkedText card =
            PostCardText(post, FindMember(FindMember(item, "reply"), "parent"), texts);
        read.page.text = std::move(card.text);
        read.page.links.textLinks = std::move(card.links);
        read.page.links.authorUrl = ProfileAddress(handle);
        read.page.links.statusUrl = PostAddress(handle, uri);
        read.page.id = StatusKey(sortMs, uri);
        page.posts.push_back(std::move(read));
    }
    // Newest first, as the feed gives them; a server that does not keep its
    // order is read in key order all the same.
    std::stable_sort(page.posts.begin(), page.posts.end(),
                     [](const Post& a, const Post& b) { return a.page.id > b.page.id; });
    return page;
}

std::optional<std::string> ReadResolvedDid(std::string_view body) {
    const std::unique_ptr<JSONHash> top = ParseObject(body);
    if (!top) {
        return std::nullopt;
    }
    std::string did = Utf16ToUtf8(TextOf(top->Find("did")));
    // The DID goes on into the list's AT URI, so text that fails the check counts as no answer.
    return IsDid(did) ? std::optional<std::string>(std::move(did)) : std::nullopt;
}

ErrorAnswer ReadErrorAnswer(std::string_view body) {
    const std::unique_ptr<JSONHash> top = ParseObject(body);
    if (!top) {
        // Both fields stay empty when the body is not a JSON object; XrpcResult::RefusalText then
        // falls back to the status line.
        return {};
    }
    return {Utf16ToUtf8(TextOf(top->Find("error"))), Utf16ToUtf8(TextOf(top->Find("message")))};
}

}  // namespace bluesky
