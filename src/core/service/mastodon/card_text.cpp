#include "core/service/mastodon/card_text.h"

#include "core/json/json.h"
#include "core/text/html_text.h"
#include "core/text/utf8.h"

#include <vector>

namespace mastodon {
namespace {

std::u16string_view TextOf(const JSONObject* value) {
    const JSONString* text = AsString(value);
    return text ? text->Text() : std::u16string_view();
}

// Plain text with each run of white space made one space, trimmed.
std::u16string CollapsedText(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    bool space = false;
    for (const char16_t c : text) {
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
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

std::u16string MediaPlaceholders(const JSONObject* status, const CardTexts& texts) {
    const JSONArray* media = AsArray(FindMember(status, "media_attachments"));
    if (media == nullptr) {
        return {};
    }
    std::vector<const std::u16string*> shown;
    for (int32_t i = 0; i < media->m_count; ++i) {
        const std::u16string_view type = TextOf(FindMember(media->At(i), "type"));
        const std::u16string* placeholder = type == u"image"                      ? &texts.image
                                            : type == u"video" || type == u"gifv" ? &texts.video
                                            : type == u"audio"                    ? &texts.audio
                                                               : &texts.attachment;
        bool seen = false;
        for (const std::u16string* earlier : shown) {
            seen = seen || earlier == placeholder;
        }
        if (!seen) {
            shown.push_back(placeholder);
        }
    }
    std::u16string out;
    for (const std::u16string* placeholder : shown) {
        if (!out.empty()) {
            out.push_back(u' ');
        }
        out += *placeholder;
    }
    return out;
}

std::u16string OwnCardText(const JSONObject* status, const CardTexts& texts) {
    const std::u16string warning = CollapsedText(TextOf(FindMember(status, "spoiler_text")));
    if (!warning.empty()) {
        return texts.contentWarning + u" " + warning;
    }
    std::u16string text = HtmlToText(TextOf(FindMember(status, "content")));
    if (text.empty()) {
        text = MediaPlaceholders(status, texts);
    }
    return text;
}

}  // namespace


std::u16string StatusCardText(const JSONObject* status, const CardTexts& texts) {
    const JSONObject* reblog = FindMember(status, "reblog");
    if (AsHash(reblog) != nullptr) {
        const std::u16string_view acct = TextOf(FindMember(FindMember(reblog, "account"), "acct"));
        return u"RT @" + std::u16string(acct) + u": " + OwnCardText(reblog, texts);
    }
    return OwnCardText(status, texts);
}

}  // namespace mastodon

namespace service {

CardTexts CardTexts::Source() {
    return {Utf8ToUtf16(kImagePlaceholder), Utf8ToUtf16(kVideoPlaceholder),
            Utf8ToUtf16(kAudioPlaceholder), Utf8ToUtf16(kAttachmentPlaceholder),
            Utf8ToUtf16(kContentWarningMark)};
}

}  // namespace service
