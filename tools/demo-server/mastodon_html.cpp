/*
 * Turns plain status text into the HTML, mention array and tag array of a Mastodon or GoToSocial
 * answer, and writes Unix times as UTC text. FormatStatusHtml walks the text once from left to
 * right, taking a line break, link, mention or hashtag whole and escaping whatever is left byte by
 * byte. Finished pieces collect in a paragraph buffer that is moved to the content when a
 * paragraph ends. The functions keep no state between calls; accounts are looked up through the
 * function the caller passes in.
 */
#include "mastodon_html.h"

#include <algorithm>
#include <ctime>
#include <set>
#include <vector>

#include "json_text.h"

namespace demo {

namespace {

// Mastodon shows this much of a link's address after its scheme; the rest is
// hidden and the shown part marked "ellipsis".
constexpr size_t kShownUrlCharacters = 30;

// Only ASCII counts. The bytes of an accented letter in UTF-8 are not word characters, so "#café"
// gives the tag "caf" and the é follows as plain text.
bool IsWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The fraction is appended as it stands and has to bring the closing "Z" with it. Times are whole
// seconds, so its digits are zeros.
std::string IsoTime(int64_t unixSeconds, const char* fraction) {
    const std::time_t time = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    // Writes into the caller's own struct, whereas gmtime shares one between threads.
    gmtime_r(&time, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    return std::string(text) + fraction;
}

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

// Splits the address into a hidden prefix, a shown part and a hidden rest; joined again, the three
// spans give the full address. A rest of 40 characters shows 30 and hides 10. One of 30 or fewer
// is shown whole, leaving the last span empty and the class "ellipsis" unset.
std::string LinkHtml(std::string_view url) {
    const std::string_view scheme = url.substr(0, url.rfind("https://", 0) == 0  ? 8
                                                  : url.rfind("http://", 0) == 0 ? 7
                                                                                 : 0);
    std::string_view rest = url.substr(scheme.size());
    std::string_view prefix = scheme;
    if (rest.rfind("www.", 0) == 0) {
        prefix = url.substr(0, scheme.size() + 4);
        rest = url.substr(prefix.size());
    }
    const bool cut = rest.size() > kShownUrlCharacters;
    const std::string_view shown = rest.substr(0, kShownUrlCharacters);
    const std::string_view hidden = cut ? rest.substr(kShownUrlCharacters) : std::string_view();
    return "<a href=\"" + MastodonHtmlEscape(url) +
           "\" target=\"_blank\" rel=\"nofollow noopener\" translate=\"no\"><span "
           "class=\"invisible\">" +
           MastodonHtmlEscape(prefix) + "</span><span class=\"" + (cut ? "ellipsis" : "") + "\">" +
           MastodonHtmlEscape(shown) + "</span><span class=\"invisible\">" +
           MastodonHtmlEscape(hidden) + "</span></a>";
}

}  // namespace

std::string GoToSocialHtmlEscape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        out += c == '<' ? std::string("&lt;") : std::string(1, c);
    }
    return out;
}

// Looks at each input character once, so the "&" of an entity it has just written is not escaped
// again. Bytes outside the five special characters, UTF-8 included, pass through unchanged.
std::string MastodonHtmlEscape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

StatusHtml FormatStatusHtml(
    std::string_view text,
    const std::function<std::optional<MentionTarget>(std::string_view)>& findAccount,
    std::string_view baseUrl, Dialect dialect) {
    const bool goToSocial = dialect == Dialect::kGoToSocial;
    // Picks the escaping for the visible text once for the whole call.
    const auto escape = goToSocial ? &GoToSocialHtmlEscape : &MastodonHtmlEscape;
    StatusHtml html;
    std::string mentions = "[", tags = "[";
    std::set<std::string> seenMentions, seenTags;
    std::string paragraph;
    // Does nothing while the buffer is empty, so blank lines at the start or end of the text leave
    // no empty paragraphs.
    const auto endParagraph = [&] {
        if (!paragraph.empty()) {
            html.content += "<p>" + paragraph + "</p>";
            paragraph.clear();
        }
    };
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Links, mentions and hashtags begin only where no word character stands before them; the
        // "@" in "a@b" stays plain text.
        const bool wordStart = i == 0 || !IsWordCharacter(text[i - 1]);
        if (c == '\n' && goToSocial) {
            // One paragraph; every line break is a <br>.
            paragraph += "<br>";
            ++i;
            continue;
        }
        if (c == '\r' && goToSocial) {
            // Dropping the carriage return makes "\r\n" count as one line break.
            ++i;
            continue;
        }
        if (c == '\n') {
            size_t end = i;
            while (end < text.size() && (text[end] == '\n' || text[end] == '\r')) {
                ++end;
            }
            // Takes the whole run of breaks at once but counts only "\n", so "\n\r\n" is two
            // breaks and ends the paragraph just as "\n\n" does. A single break at the start of a
            // paragraph is dropped.
            const auto breaks =
                static_cast<size_t>(std::count(text.begin() + i, text.begin() + end, '\n'));
            if (breaks >= 2) {
                endParagraph();
            } else if (!paragraph.empty()) {
                paragraph += "<br />";
            }
            i = end;
            continue;
        }
        // Tested before mentions and hashtags, so a "#" or "@" inside an address stays part of the
        // link, which runs up to the next white space.
        if ((text.substr(i, 7) == "http://" || text.substr(i, 8) == "https://") && wordStart) {
            size_t end = i;
            while (end < text.size() && !IsSpace(text[end])) {
                ++end;
            }
            const std::string_view url = text.substr(i, end - i);
            paragraph += goToSocial ? "<a href=\"" + escape(url) +
                                          "\" rel=\"nofollow noreferrer noopener\" "
                                          "target=\"_blank\">" +
                                          escape(url) + "</a>"
                                    : LinkHtml(url);
            i = end;
            continue;
        }
        if ((c == '@' || c == '#') && wordStart && i + 1 < text.size() &&
            IsWordCharacter(text[i + 1])) {
            size_t end = i + 1;
            while (end < text.size() && IsWordCharacter(text[end])) {
                ++end;
            }
            const std::string_view name = text.substr(i + 1, end - i - 1);
            if (c == '@') {
                // When the name is unknown, control falls through to the end of the loop, which
                // writes the "@" alone; the name then follows as ordinary text.
                if (const std::optional<MentionTarget> target = findAccount(name)) {
                    paragraph += "<span class=\"h-card\" translate=\"no\"><a href=\"" +
                                 MastodonHtmlEscape(target->url) +
                                 "\" class=\"u-url mention\">@<span>" + escape(target->username) +
                                 "</span></a></span>";
                    // Each mention gets its link in the text, but an account enters the array
                    // once. A size above 1 means there is an entry behind the opening bracket, so
                    // a comma is due.
                    if (seenMentions.insert(target->id).second) {
                        mentions += (mentions.size() > 1 ? "," : "") +
                                    JsonObject(JsonStyle::kUtf8)
                                        .String("id", target->id)
                                        .String("username", target->username)
                                        .String("url", target->url)
                                        .String("acct", target->username)
                                        .Text();
                    }
                    i = end;
                    continue;
                }
            } else {
                // The address and the array use the lower-case name while the link shows it as
                // typed: "#Cats" and "#cats" give two links but a single entry, "cats".
                const std::string tagUrl = std::string(baseUrl) + "/tags/" + LowerAscii(name);
                paragraph += "<a href=\"" + MastodonHtmlEscape(tagUrl) +
                             "\" class=\"mention hashtag\" rel=\"tag\">#<span>" + escape(name) +
                             "</span></a>";
                if (seenTags.insert(LowerAscii(name)).second) {
                    tags += (tags.size() > 1 ? "," : "") + JsonObject(JsonStyle::kUtf8)
                                                               .String("name", LowerAscii(name))
                                                               .String("url", tagUrl)
                                                               .Text();
                }
                i = end;
                continue;
            }
        }
        paragraph += escape(text.substr(i, 1));
        ++i;
    }
    // Writes out the last paragraph. In the GoToSocial dialect this is the only call that does,
    // which is why the whole text becomes one paragraph.
    endParagraph();
    html.mentions = mentions + "]";
    html.tags = tags + "]";
    return html;
}

std::string NoteHtml(std::string_view text, Dialect dialect) {
    const std::string escaped =
        dialect == Dialect::kGoToSocial ? GoToSocialHtmlEscape(text) : MastodonHtmlEscape(text);
    // An empty note gives an empty string and not an empty paragraph.
    return text.empty() ? std::string() : "<p>" + escaped + "</p>";
}

std::string IsoTimeMillis(int64_t unixSeconds) {
    return IsoTime(unixSeconds, ".000Z");
}

std::string IsoTimeSeconds(int64_t unixSeconds) {
    return IsoTime(unixSeconds, "Z");
}

std::string IsoTimeMicros(int64_t unixSeconds) {
    return IsoTime(unixSeconds, ".000000Z");
}

}  // namespace demo
