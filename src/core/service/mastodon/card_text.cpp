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

LinkedText OwnCardText(const JSONObject* status, const CardTexts& texts) {
    const std::u16string warning = CollapsedText(TextOf(FindMember(status, "spoiler_text")));
    if (!warning.empty()) {
        return {texts.contentWarning + u" " + warning, {}};
    }
    LinkedText card = HtmlToLinkedText(TextOf(FindMember(status, "content")));
    if (card.text.empty()) {
        card.text = MediaPlaceholders(status, texts);
        card.links.clear();
    }
    return card;
}

// The value of `name` when it is a web address, else empty.
std::u16string WebAddressOf(const JSONObject* object, const char* name) {
    const std::u16string_view address = TextOf(FindMember(object, name));
    return IsWebAddress(address) ? std::u16string(address) : std::u16string();
}

}  // namespace

LinkedText StatusCardText(const JSONObject* status, const CardTexts& texts) {
    const JSONObject* reblog = FindMember(status, "reblog");
    if (AsHash(reblog) == nullptr) {
        return OwnCardText(status, texts);
    }
    const JSONObject* boosted = FindMember(reblog, "account");
    const std::u16string_view acct = TextOf(FindMember(boosted, "acct"));
    const std::u16string prefix = u"RT @" + std::u16string(acct) + u": ";
    LinkedText own = OwnCardText(reblog, texts);
    LinkedText card{prefix + own.text, {}};
    card.links.reserve(own.links.size() + 1);
    std::u16string profile = WebAddressOf(boosted, "url");
    if (!acct.empty() && !profile.empty()) {
        // "@acct", after "RT ".
        card.links.push_back({3, static_cast<int32_t>(4 + acct.size()), LinkKind::kMention,
                              std::move(profile)});
    }
    const auto shift = static_cast<int32_t>(prefix.size());
    for (TextLink& link : own.links) {
        link.start += shift;
        link.end += shift;
        card.links.push_back(std::move(link));
    }
    return card;
}

std::u16string StatusPageAddress(const JSONObject* status) {
    const JSONObject* reblog = FindMember(status, "reblog");
    const JSONObject* shown = AsHash(reblog) != nullptr ? reblog : status;
    std::u16string address = WebAddressOf(shown, "url");
    return address.empty() ? WebAddressOf(shown, "uri") : address;
}

}  // namespace mastodon

namespace service {

CardTexts CardTexts::Source() {
    return {Utf8ToUtf16(kImagePlaceholder), Utf8ToUtf16(kVideoPlaceholder),
            Utf8ToUtf16(kAudioPlaceholder), Utf8ToUtf16(kAttachmentPlaceholder),
            Utf8ToUtf16(kContentWarningMark)};
}

}  // namespace service
