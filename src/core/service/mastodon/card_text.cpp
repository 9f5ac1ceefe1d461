/*
 * Turns the parsed JSON of a status into the content of a card. ReadStatusCard picks the status to
 * show, the boosted one if there is one, takes body and links from its HTML, and appends the lines
 * that MediaOf and PollOf build. The small readers at the top turn absent or wrongly typed members
 * into empty values, so a missing field costs only its own part of the card. The wording comes
 * from the CardTexts passed in; CardTexts::Source makes the built-in set. Nothing is kept between
 * calls.
 */
#include "core/service/mastodon/card_text.h"

#include "core/json/json.h"
#include "core/service/mastodon/rate_limit.h"
#include "core/text/html_text.h"
#include "core/text/utf8.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

namespace mastodon {
namespace {

using service::Filled;
using service::MediaWords;

// The view points into the JSON value, so it must not outlive the parsed answer. Callers cannot
// tell an absent member from an empty string.
std::u16string_view TextOf(const JSONObject* value) {
    const JSONString* text = AsString(value);
    return text ? text->Text() : std::u16string_view();
}

bool IsTrue(const JSONObject* value) {
    return value != nullptr && value->m_type == JSONObject::kTrue;
}

// Accepts 0 to 2^52 inclusive. A double holds every integer of that range exactly, so the share
// computed in PollOf starts from exact counts. A negative count is treated like a missing one.
std::optional<int64_t> NumberOf(const JSONObject* value) {
    const std::optional<int64_t> read = NumberValue(AsNumber(value));
    if (!read.has_value() || *read < 0 || *read > (int64_t{1} << 52)) {
        return std::nullopt;
    }
    return read;
}

// Plain text with each run of white space made one space, trimmed.
std::u16string CollapsedText(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    bool space = false;
    for (const char16_t c : text) {
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
            // White space is only remembered here and written before the next visible character,
            // so a run at the end is never written. While `out` is empty nothing is remembered,
            // which trims the start: " a \n b " becomes "a b".
            space = !out.empty();
            continue;
        }
        if (space) {
            out.push_back(u' ');
            space = false;
        }
        out.push_back(c);
    }
    return out;
}

std::u16string Decimal(int64_t value) {
    return Utf8ToUtf16(std::to_string(value));
}

// Unix seconds as UTC "YYYY-MM-DD HH:MM".
std::u16string UtcText(int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    // gmtime_r fills the local `parts`, where gmtime would share one buffer between worker
    // threads. It gives null when the year does not fit, and the text is then empty.
    if (gmtime_r(&time, &parts) == nullptr) {
        return {};
    }
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02d %02d:%02d", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min);
    return Utf8ToUtf16(text.data());
}

// The formatter in `texts` wins when it is set; UTC is the fallback.
std::u16string TimeText(int64_t seconds, const CardTexts& texts) {
    return texts.timeText ? texts.timeText(seconds) : UtcText(seconds);
}

std::optional<int64_t> IsoSeconds(const JSONObject* value) {
    const std::u16string_view text = TextOf(value);
    if (text.empty()) {
        return std::nullopt;
    }
    const std::optional<int64_t> ms = ParseIsoTimeMs(Utf16ToUtf8(text));
    if (!ms.has_value()) {
        return std::nullopt;
    }
    // Whole seconds, the rest cut off: 1999 ms gives 1.
    return *ms / 1000;
}

// Returns a reference into `texts`, not a copy: MediaOf tells the kinds apart by this address. A
// missing or unknown type gets the general attachment words.
const MediaWords& WordsOf(std::u16string_view type, const CardTexts& texts) {
    return type == u"image"   ? texts.image
           : type == u"video" ? texts.video
           : type == u"gifv"  ? texts.gifv
           : type == u"audio" ? texts.audio
                              : texts.attachment;
}

// The media line of the card and the descriptions of the details.
struct MediaText {
    std::u16string line;
    std::u16string details;
};

// Builds both texts in one pass over the attachments and the line's markers after it, when the
// counts are known. With the words the header shows, two images, the second described as "cat",
// and a video give the line "[画像 2] [動画] cat" and the details "[画像] cat".
MediaText MediaOf(const JSONObject* status, const CardTexts& texts) {
    const JSONArray* media = AsArray(FindMember(status, "media_attachments"));
    MediaText out;
    if (media == nullptr) {
        return out;
    }
    struct Kind {
        const MediaWords* words;
        int count;
    };
    std::vector<Kind> kinds;
    std::u16string firstDescription;
    for (int32_t i = 0; i < media->m_count; ++i) {
        const JSONObject* attachment = media->At(i);
        const MediaWords* words = &WordsOf(TextOf(FindMember(attachment, "type")), texts);
        bool seen = false;
        for (Kind& kind : kinds) {
            // Comparing addresses is enough, since WordsOf returns the same object for the same
            // kind. A new kind goes to the end of `kinds`, which keeps the order of first
            // appearance.
            if (kind.words == words) {
                ++kind.count;
                seen = true;
            }
        }
        if (!seen) {
            kinds.push_back({words, 1});
        }
        const std::u16string description =
            CollapsedText(TextOf(FindMember(attachment, "description")));
        if (!description.empty()) {
            // The line takes only the first description that is not blank, whichever attachment
            // has it; the details take each of them.
            if (firstDescription.empty()) {
                firstDescription = description;
            }
            if (!out.details.empty()) {
                out.details.push_back(u'\n');
            }
            out.details += words->one + u" " + description;
        }
    }
    for (const Kind& kind : kinds) {
        if (!out.line.empty()) {
            out.line.push_back(u' ');
        }
        out.line +=
            kind.count == 1 ? kind.words->one : Filled(kind.words->many, Decimal(kind.count));
    }
    if (!firstDescription.empty()) {
        out.line += u" " + firstDescription;
    }
    return out;
}

// The poll's line on the card and its options in the details.
MediaText PollOf(const JSONObject* status, const CardTexts& texts) {
    const JSONObject* poll = FindMember(status, "poll");
    const JSONArray* options = AsArray(FindMember(poll, "options"));
    MediaText out;
    // Tested before anything is written: a status without a poll gives two empty texts, for which
    // AppendLine adds no line.
    if (AsHash(poll) == nullptr || options == nullptr) {
        return out;
    }
    // A poll of several choices counts its shares by voter where it can.
    const bool multiple = IsTrue(FindMember(poll, "multiple"));
    std::optional<int64_t> total = NumberOf(FindMember(poll, "votes_count"));
    if (multiple) {
        // Without a usable voter count the total stays the number of votes. With 3 voters, of whom
        // 2 chose a and 2 chose b, both options show 67%, so these shares need not add up to 100.
        if (const std::optional<int64_t> voters = NumberOf(FindMember(poll, "voters_count"))) {
            total = voters;
        }
    }
    out.line = texts.poll;
    out.details = texts.poll;
    for (int32_t i = 0; i < options->m_count; ++i) {
        const JSONObject* option = options->At(i);
        std::u16string title = CollapsedText(TextOf(FindMember(option, "title")));
        const std::optional<int64_t> votes = NumberOf(FindMember(option, "votes_count"));
        std::u16string share;
        // A share needs both counts; without them the option shows its title alone. A total of 0
        // gives 0% and avoids the division. lround rounds halves up here: 1 of 8 votes is 12.5 and
        // shows as 13%.
        if (votes.has_value() && total.has_value()) {
            const int64_t percent =
                *total > 0 ? static_cast<int64_t>(std::lround(100.0 * static_cast<double>(*votes) /
                                                              static_cast<double>(*total)))
                           : 0;
            share = Decimal(percent) + u"%";
        }
        out.line += (i == 0 ? u" " : u" / ") + title;
        out.details += u"\n" + title;
        if (!share.empty()) {
            out.line += u" " + share;
            out.details += u" " + share + u" (" + Decimal(*votes) + u")";
        }
    }
    const bool expired = IsTrue(FindMember(poll, "expired"));
    std::u16string end;
    // An expired poll shows the closed text whatever its end time says. One that is still open and
    // has no readable end shows nothing about it.
    if (expired) {
        end = texts.pollClosed;
    } else if (const std::optional<int64_t> ends = IsoSeconds(FindMember(poll, "expires_at"))) {
        end = Filled(texts.pollEnds, TimeText(*ends, texts));
    }
    if (!end.empty()) {
        out.line += u" (" + end + u")";
        out.details += u"\n" + end;
    }
    return out;
}

// Whether a filter result of `status` for the home context says `action`;
// the first such filter's title.
std::optional<std::u16string> FilterSays(const JSONObject* status, std::u16string_view action) {
    const JSONArray* results = AsArray(FindMember(status, "filtered"));
    if (results == nullptr) {
        return std::nullopt;
    }
    for (int32_t i = 0; i < results->m_count; ++i) {
        const JSONObject* filter = FindMember(results->At(i), "filter");
        if (TextOf(FindMember(filter, "filter_action")) != action) {
            continue;
        }
        const JSONArray* contexts = AsArray(FindMember(filter, "context"));
        for (int32_t c = 0; contexts != nullptr && c < contexts->m_count; ++c) {
            const std::u16string_view context = TextOf(contexts->At(c));
            // A filter set only for other contexts, such as "public", is passed over and the
            // search goes on with the next result.
            if (context == u"home" || context == u"list") {
                // The title may be empty and the optional still holds a value, so callers must
                // test has_value() and not the text.
                return CollapsedText(TextOf(FindMember(filter, "title")));
            }
        }
    }
    return std::nullopt;
}

// Puts the line break between lines only, so a status with media and no text starts with its media
// line. Text is added at the end alone, which leaves positions in the earlier text unchanged.
void AppendLine(std::u16string& text, const std::u16string& line) {
    if (line.empty()) {
        return;
    }
    if (!text.empty()) {
        text.push_back(u'\n');
    }
    text += line;
}

// The name a card gives an account: its display name, its acct when that
// is blank.
std::u16string NameOf(const JSONObject* account) {
    const std::u16string name = CollapsedText(TextOf(FindMember(account, "display_name")));
    return name.empty() ? std::u16string(TextOf(FindMember(account, "acct"))) : name;
}

// The acct a reply answers: the mention of its "in_reply_to_account_id",
// or the author's own for a thread of one's own.
std::u16string ReplyAcct(const JSONObject* status) {
    const std::u16string_view to = TextOf(FindMember(status, "in_reply_to_account_id"));
    if (to.empty()) {
        return {};
    }
    const JSONObject* account = FindMember(status, "account");
    // Asked before the mentions, because a thread of one's own need not mention its author.
    if (TextOf(FindMember(account, "id")) == to) {
        return std::u16string(TextOf(FindMember(account, "acct")));
    }
    const JSONArray* mentions = AsArray(FindMember(status, "mentions"));
    for (int32_t i = 0; mentions != nullptr && i < mentions->m_count; ++i) {
        if (TextOf(FindMember(mentions->At(i), "id")) == to) {
            return std::u16string(TextOf(FindMember(mentions->At(i), "acct")));
        }
    }
    // The answered account is neither the author nor mentioned, so its acct is unknown and the
    // card names nobody.
    return {};
}

// The value of `name` when it is a web address, else empty.
std::u16string WebAddressOf(const JSONObject* object, const char* name) {
    const std::u16string_view address = TextOf(FindMember(object, name));
    return IsWebAddress(address) ? std::u16string(address) : std::u16string();
}

}  // namespace

StatusCard ReadStatusCard(const JSONObject* status, const CardTexts& texts) {
    const JSONObject* reblog = FindMember(status, "reblog");
    // Mastodon sends "reblog" as a JSON null for a status that is no boost, so the member must be
    // a hash, not merely present.
    const bool boost = AsHash(reblog) != nullptr;
    const JSONObject* shown = boost ? reblog : status;
    StatusCard card;
    CardContent& content = card.content;
    card.hidden = FilterSays(status, u"hide").has_value() ||
                  (boost && FilterSays(reblog, u"hide").has_value());

    LinkedText body = HtmlToLinkedText(TextOf(FindMember(shown, "content")));
    content.body = std::move(body.text);
    content.bodyLinks = std::move(body.links);
    const MediaText media = MediaOf(shown, texts);
    const MediaText poll = PollOf(shown, texts);
    // Media and poll lines join after the HTML conversion, so descriptions and option titles are
    // taken as plain text and never read as markup.
    AppendLine(content.body, media.line);
    AppendLine(content.body, poll.line);
    AppendLine(content.details, media.details);
    AppendLine(content.details, poll.details);

    std::u16string warning;
    // A spoiler of white space alone collapses to nothing and gives no warning.
    if (const std::u16string spoiler = CollapsedText(TextOf(FindMember(shown, "spoiler_text")));
        !spoiler.empty()) {
        warning = texts.contentWarning + u" " + spoiler;
    }
    // The status's own filter goes before that of the boosted status; only one title is shown.
    std::optional<std::u16string> filter = FilterSays(status, u"warn");
    if (!filter.has_value() && boost) {
        filter = FilterSays(reblog, u"warn");
    }
    if (filter.has_value()) {
        const std::u16string filterWarning = Filled(texts.filterWarning, *filter);
        // With both, the filter's warning stands in front of the spoiler's.
        warning = warning.empty() ? filterWarning : filterWarning + u" " + warning;
    }
    content.warning = std::move(warning);

    if (boost) {
        content.boostedAuthor = NameOf(FindMember(reblog, "account"));
        card.authorUrl = WebAddressOf(FindMember(reblog, "account"), "url");
    } else {
        card.authorUrl = WebAddressOf(FindMember(status, "account"), "url");
    }
    // These parts come from the shown status: a boosted reply names whom it answers, and a boost
    // carries the time of the original. A `createdAt` of 0 means that no time could be read.
    content.replyTo = ReplyAcct(shown);
    content.edited = !TextOf(FindMember(shown, "edited_at")).empty();
    content.createdAt = IsoSeconds(FindMember(shown, "created_at")).value_or(0);
    return card;
}

// Only the content reaches the face. `hidden` is not looked at, so a status that a filter hides
// still gives its text here.
LinkedText StatusCardText(const JSONObject* status, const CardTexts& texts) {
    CardFace face = FaceOf(ReadStatusCard(status, texts).content);
    return {std::move(face.text), std::move(face.links)};
}

std::u16string StatusPageAddress(const JSONObject* status) {
    const JSONObject* reblog = FindMember(status, "reblog");
    const JSONObject* shown = AsHash(reblog) != nullptr ? reblog : status;
    std::u16string address = WebAddressOf(shown, "url");
    // "uri" passes the same web address test as "url", so the result is either a web address or
    // empty.
    return address.empty() ? WebAddressOf(shown, "uri") : address;
}

}  // namespace mastodon

namespace service {

// Replaces the first "%1" only, and does not search the inserted value, so a filter title
// containing "%1" stays as it is. "[画像 %1]" with "2" gives "[画像 2]"; a pattern without the mark
// comes back unchanged.
std::u16string Filled(const std::u16string& pattern, const std::u16string& value) {
    std::u16string out = pattern;
    const size_t at = out.find(u"%1");
    if (at != std::u16string::npos) {
        out.replace(at, 2, value);
    }
    return out;
}

CardTexts CardTexts::Source() {
    // The order matters, as both arguments have the same type: `one` is shown as it stands for a
    // single attachment, `many` is a pattern that Filled gives the count.
    const auto words = [](const char* one, const char* many) {
        return MediaWords{Utf8ToUtf16(one), Utf8ToUtf16(many)};
    };
    CardTexts texts;
    texts.image = words(kImagePlaceholder, kImagesPlaceholder);
    texts.video = words(kVideoPlaceholder, kVideosPlaceholder);
    texts.gifv = words(kGifvPlaceholder, kGifvsPlaceholder);
    texts.audio = words(kAudioPlaceholder, kAudiosPlaceholder);
    texts.attachment = words(kAttachmentPlaceholder, kAttachmentsPlaceholder);
    texts.contentWarning = Utf8ToUtf16(kContentWarningMark);
    texts.filterWarning = Utf8ToUtf16(kFilterWarning);
    texts.poll = Utf8ToUtf16(kPollMark);
    texts.pollEnds = Utf8ToUtf16(kPollEnds);
    texts.pollClosed = Utf8ToUtf16(kPollClosed);
    return texts;
}

}  // namespace service
