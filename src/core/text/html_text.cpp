/*
 * Turns HTML into plain text with the ranges of its links, in one pass from left to right.
 * HtmlToLinkedText tells entities, comments, tags and characters apart and hands what is visible
 * to a TextBuilder, which holds back white space and breaks until another character follows. Open
 * spans are kept on a stack so that an end tag undoes what its own start tag did; while an
 * invisible one is open, no text is put out and links and breaks are ignored. Link ranges are
 * offsets into the text built so far, which holds because that text is only ever appended to.
 */
#include "core/text/html_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

constexpr size_t kMaxEntityLength = 12;  // "&hellip;" and "&#x10FFFF;" fit
constexpr size_t kMaxSpanDepth = 256;    // deeper spans are plain ones

bool IsAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsHtmlSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f';
}

char16_t LowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Only `text` is folded, so `lower` must be given in lower case already.
bool EqualsLower(std::u16string_view text, std::u16string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (LowerAscii(text[i]) != lower[i]) {
            return false;
        }
    }
    return true;
}

// A name without its "&" and ";", and the one UTF-16 unit it stands for; a character that needs a
// surrogate pair does not fit here.
struct NamedEntity {
    std::u16string_view name;
    char16_t unit;
};

constexpr std::array<NamedEntity, 14> kNamedEntities{{
    {u"amp", u'&'},
    {u"lt", u'<'},
    {u"gt", u'>'},
    {u"quot", u'"'},
    {u"apos", u'\''},
    {u"nbsp", u'\u00A0'},
    {u"hellip", u'\u2026'},
    {u"mdash", u'\u2014'},
    {u"ndash", u'\u2013'},
    {u"lsquo", u'\u2018'},
    {u"rsquo", u'\u2019'},
    {u"ldquo", u'\u201C'},
    {u"rdquo", u'\u201D'},
    {u"copy", u'\u00A9'},
}};

void AppendCodePoint(std::u16string& out, uint32_t point) {
    if (point == 0 || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        point = 0xFFFD;
    }
    if (point < 0x10000) {
        out.push_back(static_cast<char16_t>(point));
        return;
    }
    // U+1F600 less 0x10000 is 0xF600: its upper bits, 0x3D, give 0xD83D and its low ten, 0x200,
    // give 0xDE00.
    point -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
}

// The entity at `at` (on its "&"): appends its character and returns the
// length it covers, or 0 when it is none (the "&" is then text).
size_t DecodeEntity(std::u16string_view html, size_t at, std::u16string& out) {
    const std::u16string_view window = html.substr(at, kMaxEntityLength);
    const size_t semicolon = window.find(u';');
    // In "&;" the semicolon is at 1 and the name would be empty, so name[0] below relies on this
    // test. The short window also keeps a lone "&" from searching the whole text.
    if (semicolon == std::u16string_view::npos || semicolon < 2) {
        return 0;
    }
    const std::u16string_view name = window.substr(1, semicolon - 1);
    if (name[0] == u'#') {
        // For "&#x41;" the name is "#x41": hex, with the digits "41", which give 4 * 16 + 1 = 65,
        // the letter "A".
        const bool hex = name.size() > 1 && LowerAscii(name[1]) == u'x';
        const std::u16string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) {
            return 0;
        }
        uint32_t point = 0;
        for (const char16_t c : digits) {
            uint32_t digit = 0;
            if (c >= u'0' && c <= u'9') {
                digit = c - u'0';
            } else if (hex && LowerAscii(c) >= u'a' && LowerAscii(c) <= u'f') {
                digit = LowerAscii(c) - u'a' + 10;
            } else {
                return 0;
            }
            point = point * (hex ? 16 : 10) + digit;
            // From 0x110000 one more digit gives at most 0x110000 * 16 + 15, which fits 32 bits
            // and is set back here; AppendCodePoint then puts out U+FFFD.
            if (point > 0x10FFFF) {
                point = 0x110000;  // stays out of range, cannot overflow
            }
        }
        AppendCodePoint(out, point);
        return semicolon + 1;
    }
    // Names are matched with their case: "&AMP;" is not found, and its "&" stays as text.
    for (const NamedEntity& entity : kNamedEntities) {
        if (name == entity.name) {
            out.push_back(entity.unit);
            return semicolon + 1;
        }
    }
    return 0;
}

// One tag as far as the rule needs it.
struct Tag {
    std::u16string_view name;  // lower case is not guaranteed; compare with EqualsLower
    bool closing = false;
    bool invisible = false;  // class list holds "invisible"
    bool ellipsis = false;   // class list holds "ellipsis"
    bool mention = false;    // class list holds "mention"
    bool hashtag = false;    // class list holds "hashtag"
    // Like `name`, a view into the HTML and valid only as long as that is; DecodedAttribute makes
    // the copy that a link keeps.
    std::u16string_view href;  // the "href" value as written (entities not decoded)
};

// The class list's words and the "href" of a tag's attribute text.
void ReadAttributes(std::u16string_view attributes, Tag& tag) {
    size_t at = 0;
    while (at < attributes.size()) {
        // A "/" separates attributes here, so the one in "<br/>" does not become a name.
        while (at < attributes.size() && (IsHtmlSpace(attributes[at]) || attributes[at] == u'/')) {
            ++at;
        }
        const size_t nameStart = at;
        while (at < attributes.size() && !IsHtmlSpace(attributes[at]) && attributes[at] != u'=' &&
               attributes[at] != u'/') {
            ++at;
        }
        const std::u16string_view name = attributes.substr(nameStart, at - nameStart);
        while (at < attributes.size() && IsHtmlSpace(attributes[at])) {
            ++at;
        }
        std::u16string_view value;
        if (at < attributes.size() && attributes[at] == u'=') {
            ++at;
            while (at < attributes.size() && IsHtmlSpace(attributes[at])) {
                ++at;
            }
            if (at < attributes.size() && (attributes[at] == u'"' || attributes[at] == u'\'')) {
                const char16_t quote = attributes[at++];
                const size_t end = attributes.find(quote, at);
                const size_t valueEnd = end == std::u16string_view::npos ? attributes.size() : end;
                value = attributes.substr(at, valueEnd - at);
                // Without a closing quote this lands one past the end, which stops the outer loop
                // just as the end itself does.
                at = valueEnd + 1;
            } else {
                const size_t valueStart = at;
                // Only white space ends an unquoted value, so the slashes in href=/a/b belong to
                // it.
                while (at < attributes.size() && !IsHtmlSpace(attributes[at])) {
                    ++at;
                }
                value = attributes.substr(valueStart, at - valueStart);
            }
        }
        if (name.empty() && at == nameStart) {
            ++at;  // a stray character: step over it
        }
        if (EqualsLower(name, u"href")) {
            tag.href = value;
            continue;
        }
        if (!EqualsLower(name, u"class")) {
            continue;
        }
        size_t word = 0;
        while (word < value.size()) {
            while (word < value.size() && IsHtmlSpace(value[word])) {
                ++word;
            }
            const size_t start = word;
            while (word < value.size() && !IsHtmlSpace(value[word])) {
                ++word;
            }
            // Whole words are compared, case included: neither "u-mention" nor "Mention" sets a
            // flag.
            const std::u16string_view cls = value.substr(start, word - start);
            tag.invisible = tag.invisible || cls == u"invisible";
            tag.ellipsis = tag.ellipsis || cls == u"ellipsis";
            tag.mention = tag.mention || cls == u"mention";
            tag.hashtag = tag.hashtag || cls == u"hashtag";
        }
    }
}

// The end of a tag starting at `at` (on its "<"): the index of its ">",
// quotes in attributes respected; npos when it never ends.
size_t TagEnd(std::u16string_view html, size_t at) {
    // The quote that is open, or 0. In <a title="a > b"> it hides the first ">", while the
    // apostrophe in <p it's> follows no "=" and opens nothing. The loop starts behind the "<", so
    // looking one unit back stays in range.
    char16_t quote = 0;
    for (size_t i = at + 1; i < html.size(); ++i) {
        const char16_t c = html[i];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == u'"' || c == u'\'') {
            // Only a quote that opens an attribute value counts.
            if (html[i - 1] == u'=') {
                quote = c;
            }
        } else if (c == u'>') {
            return i;
        }
    }
    return std::u16string_view::npos;
}

// Builds the text, collapsing white space and placing breaks only between
// pieces of text.
class TextBuilder {
  public:
    explicit TextBuilder(size_t reserve) { m_out.reserve(reserve); }

    void Text(char16_t c) {
        // White space is only noted, so a run of it gives at most one space, and none at the start
        // or end of the text.
        if (IsHtmlSpace(c)) {
            m_pendingSpace = true;
            return;
        }
        // Flush has to run before the link's start is taken: with "a" put out and a space pending,
        // the link's first character lands at 2, not at 1.
        Flush();
        if (m_linkOpen && m_linkStart == std::u16string::npos) {
            m_linkStart = m_out.size();  // where the link's first character lands
        }
        m_out.push_back(c);
    }
    // Decoded white space such as "&#10;" collapses like any other, while the U+00A0 of "&nbsp;"
    // is not HTML white space and is kept.
    void Decoded(std::u16string_view text) {
        for (const char16_t c : text) {
            Text(c);
        }
    }
    // A line break (<br>): two in a row make an empty line, more add nothing.
    void LineBreak() {
        m_pendingBreak = std::min(m_pendingBreak + 1, 2);
        m_pendingSpace = false;
    }
    // A paragraph break: an empty line, however many paragraphs end or begin.
    void ParagraphBreak() {
        m_pendingBreak = 2;
        m_pendingSpace = false;
    }
    // A link opens: its range starts at the next character put out (white
    // space and breaks before it are not its own).
    void OpenLink(std::u16string href, LinkKind kind) {
        // Links do not nest: the one still open is stored before its fields are overwritten.
        CloseLink();
        m_linkOpen = true;
        m_linkStart = std::u16string::npos;
        m_linkHref = std::move(href);
        m_linkKind = kind;
    }
    // The open link ends: it is kept when it showed any text.
    void CloseLink() {
        // The start is still npos when the link showed nothing, and such a link is dropped. The
        // end is exclusive, and a space still pending is not in m_out, so white space before the
        // end tag stays out of the range.
        if (m_linkOpen && m_linkStart != std::u16string::npos && m_out.size() > m_linkStart) {
            m_links.push_back({static_cast<int32_t>(m_linkStart),
                               static_cast<int32_t>(m_out.size()), m_linkKind,
                               std::move(m_linkHref)});
        }
        m_linkOpen = false;
        m_linkHref.clear();
    }
    LinkedText Take() {
        // Ends a link the HTML left open, which must happen while m_out still holds the text that
        // gives its end.
        CloseLink();
        return {std::move(m_out), std::move(m_links)};
    }

  private:
    // Runs just before a character is put out, so what is pending at the end of the text is never
    // written. A break wins over a space, so "a<br> b" becomes "a", a line feed and "b"; with
    // nothing put out yet, both are dropped.
    void Flush() {
        if (!m_out.empty() && m_pendingBreak > 0) {
            m_out.append(static_cast<size_t>(m_pendingBreak), u'\n');
        } else if (!m_out.empty() && m_pendingSpace && m_out.back() != u'\n') {
            m_out.push_back(u' ');
        }
        m_pendingBreak = 0;
        m_pendingSpace = false;
    }

    std::u16string m_out;
    // Line feeds owed before the next character, 0 to 2.
    int m_pendingBreak = 0;
    bool m_pendingSpace = false;
    std::vector<TextLink> m_links;
    bool m_linkOpen = false;
    // npos until the open link has shown its first character.
    size_t m_linkStart = std::u16string::npos;
    std::u16string m_linkHref;
    LinkKind m_linkKind = LinkKind::kAddress;
};

// An attribute's value with its entities decoded and white space around it
// trimmed (as a browser reads an href).
std::u16string DecodedAttribute(std::u16string_view value) {
    std::u16string out;
    out.reserve(value.size());
    size_t at = 0;
    while (at < value.size()) {
        if (value[at] == u'&') {
            // A length of 0 means nothing was appended, so the "&" in "?a=1&b=2" is copied as it
            // stands.
            const size_t length = DecodeEntity(value, at, out);
            if (length > 0) {
                at += length;
                continue;
            }
        }
        out.push_back(value[at++]);
    }
    // Trimming follows decoding, so white space written as an entity at either end goes too.
    const size_t first = out.find_first_not_of(u" \t\r\n\f");
    if (first == std::u16string::npos) {
        return {};
    }
    const size_t last = out.find_last_not_of(u" \t\r\n\f");
    return out.substr(first, last - first + 1);
}

// What the end tag of a span has to do: kInvisible lowers the invisible depth, kEllipsis puts out
// U+2026, kPlain does nothing.
enum class SpanKind : uint8_t { kPlain, kInvisible, kEllipsis };

}  // namespace

std::u16string HtmlToText(std::u16string_view html) {
    return HtmlToLinkedText(html).text;
}

LinkedText HtmlToLinkedText(std::u16string_view html) {
    // The text cannot outgrow the HTML, since whatever is put out comes from at least as many
    // units of it, so one reservation is enough.
    TextBuilder text(html.size());
    std::vector<SpanKind> spans;  // the open spans, innermost last
    size_t deepSpans = 0;         // open spans beyond kMaxSpanDepth
    size_t invisibleDepth = 0;    // open invisible spans
    std::u16string entity;
    size_t at = 0;
    while (at < html.size()) {
        const char16_t c = html[at];
        if (c == u'&') {
            entity.clear();
            const size_t length = DecodeEntity(html, at, entity);
            if (length > 0) {
                if (invisibleDepth == 0) {
                    text.Decoded(entity);
                }
                at += length;
                continue;
            }
        }
        // Any other "<" is text, as in "a < b". An "&" that starts no entity also ends up here and
        // is put out as a character.
        const bool startsTag = c == u'<' && at + 1 < html.size() &&
                               (IsAsciiLetter(html[at + 1]) || html[at + 1] == u'/' ||
                                html[at + 1] == u'!' || html[at + 1] == u'?');
        if (!startsTag) {
            if (invisibleDepth == 0) {
                text.Text(c);
            }
            ++at;
            continue;
        }
        // Comments are taken before TagEnd sees them, because a ">" inside one does not end it.
        // One that is never closed swallows the rest.
        if (html.substr(at, 4) == u"<!--") {
            const size_t end = html.find(u"-->", at + 4);
            at = end == std::u16string_view::npos ? html.size() : end + 3;
            continue;
        }
        const size_t end = TagEnd(html, at);
        if (end == std::u16string_view::npos) {
            break;  // a tag that never ends: nothing after it is text
        }
        Tag tag;
        size_t nameStart = at + 1;
        if (html[nameStart] == u'/') {
            tag.closing = true;
            ++nameStart;
        }
        size_t nameEnd = nameStart;
        // Stopping at "/" makes "<br/>" a "br". A doctype gets the name "!DOCTYPE", which matches
        // no rule below and shows nothing.
        while (nameEnd < end && !IsHtmlSpace(html[nameEnd]) && html[nameEnd] != u'/') {
            ++nameEnd;
        }
        tag.name = html.substr(nameStart, nameEnd - nameStart);
        if (!tag.closing) {
            ReadAttributes(html.substr(nameEnd, end - nameEnd), tag);
        }
        at = end + 1;

        // Comes before the span rules, so a body inside an invisible span is skipped as a whole
        // too and its content is never read as tags. Six letters mean "script", five "style".
        if (!tag.closing && (EqualsLower(tag.name, u"script") || EqualsLower(tag.name, u"style"))) {
            // Skip the body up to the matching end tag, whatever it holds.
            const std::u16string close = tag.name.size() == 6 ? u"</script" : u"</style";
            size_t found = std::u16string_view::npos;
            for (size_t i = html.find(u"</", at); i != std::u16string_view::npos;
                 i = html.find(u"</", i + 2)) {
                // Near the end of the HTML the piece may be shorter than `close`; EqualsLower
                // compares the sizes first and gives false.
                if (EqualsLower(html.substr(i, close.size()), close)) {
                    found = i;
                    break;
                }
            }
            if (found == std::u16string_view::npos) {
                break;
            }
            const size_t closeEnd = html.find(u'>', found);
            at = closeEnd == std::u16string_view::npos ? html.size() : closeEnd + 1;
            continue;
        }
        if (EqualsLower(tag.name, u"span")) {
            if (!tag.closing) {
                // Spans past the limit are only counted. They are the innermost ones, so their end
                // tags come first: with 258 open, two end tags lower deepSpans before the stack is
                // popped.
                if (spans.size() >= kMaxSpanDepth) {
                    ++deepSpans;
                    continue;
                }
                // A span with both classes counts as invisible and adds no ellipsis.
                const SpanKind kind = tag.invisible  ? SpanKind::kInvisible
                                      : tag.ellipsis ? SpanKind::kEllipsis
                                                     : SpanKind::kPlain;
                spans.push_back(kind);
                invisibleDepth += kind == SpanKind::kInvisible ? 1 : 0;
            } else if (deepSpans > 0) {
                --deepSpans;
            } else if (!spans.empty()) {
                // The ellipsis is put out at the end tag so that it follows the span's own text:
                // "abc" in such a span becomes "abc…", and inside a link it belongs to the link.
                // An end tag with no span open is ignored.
                const SpanKind kind = spans.back();
                spans.pop_back();
                if (kind == SpanKind::kInvisible) {
                    --invisibleDepth;
                } else if (kind == SpanKind::kEllipsis && invisibleDepth == 0) {
                    text.Text(u'\u2026');
                }
            }
            continue;
        }
        // Must stay behind the span rules: skipped any earlier, the end tag of the invisible span
        // would not be seen and the rest of the text would stay hidden.
        if (invisibleDepth > 0) {
            continue;
        }
        if (EqualsLower(tag.name, u"a")) {
            if (tag.closing) {
                text.CloseLink();
                continue;
            }
            std::u16string href = DecodedAttribute(tag.href);
            if (IsWebAddress(href)) {
                // With class="mention hashtag" both flags are set, and the hashtag wins.
                const LinkKind kind = tag.hashtag   ? LinkKind::kHashtag
                                      : tag.mention ? LinkKind::kMention
                                                    : LinkKind::kAddress;
                text.OpenLink(std::move(href), kind);
            } else {
                // Also ends a link that is still open, whose range would otherwise take in this
                // text.
                text.CloseLink();  // what it shows is plain text
            }
        } else if (EqualsLower(tag.name, u"br")) {
            text.LineBreak();
        } else if (EqualsLower(tag.name, u"p")) {
            // Start and end tags both come here, so in "<p>a</p>b" the "b" is set apart as well.
            // Tags with no rule vanish and leave the text between them.
            text.ParagraphBreak();
        }
    }
    return text.Take();
}
