// The card text of HTML: a table of the rule's cases, the links it keeps as
// ranges of the text, and the addresses a browser may be given.
#include "core/text/html_text.h"
#include "core/text/text_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the conversion table. Both strings are UTF-16, so sizes count char16_t units: the
// emoji of the numeric entity row takes two units in the result.
struct HtmlCase {
    const char* name;
    std::u16string html;
    std::u16string text;
};

TEST(HtmlToTextTest, TheRuleCaseByCase) {
    // Several rows pin down limits. Three breaks give two newlines, since a run never makes more
    // than one empty line. The numeric entity 1114112 is 0x110000, one past the last Unicode code
    // point, and becomes U+FFFD just like zero and a lone surrogate. An entity without its
    // semicolon stays as written. A "<" starts a tag only when what follows can be one, so "2 <3"
    // stays text.
    const HtmlCase cases[] = {
        {"paragraph", u"<p>nice</p>", u"nice"},
        {"paragraphs", u"<p>one</p><p>two</p>", u"one\n\ntwo"},
        {"line breaks", u"<p>a<br>b<br />c<BR/>d</p>", u"a\nb\nc\nd"},
        {"two breaks make one empty line", u"a<br><br><br>b", u"a\n\nb"},
        {"named entities", u"&lt;b&gt; &amp; &quot;x&quot; &apos;y&apos;&nbsp;z&hellip;",
         u"<b> & \"x\" 'y'\u00A0z\u2026"},
        {"numeric entities", u"you can&#39;t &#x27;&#X263a;&#128512;",
         u"you can't '\u263A\U0001F600"},
        {"entities that are not characters", u"&#0;&#xD800;&#1114112;&#99999999;",
         u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"unknown or cut entities stay", u"&bogus; &amp &#; &#x; AT&T",
         u"&bogus; &amp &#; &#x; AT&T"},
        {"mention",
         u"<span class=\"h-card\"><a href=\"https://x/@halcy\" class=\"u-url "
         u"mention\">@<span>halcy</span></a></span> hi",
         u"@halcy hi"},
        {"hashtag",
         u"<a href=\"https://x/tags/T\" class=\"mention hashtag\" rel=\"tag\">#<span>T</span></a>",
         u"#T"},
        {"shortened link",
         u"<a href=\"https://example.com/long/path\"><span class=\"invisible\">https://</span>"
         u"<span class=\"ellipsis\">example.com/lo</span><span "
         u"class=\"invisible\">ng/path</span></a>",
         u"example.com/lo\u2026"},
        {"invisible holding tags and entities",
         u"a<span class='x invisible'>b<span>c</span>&amp;<br>d</span>e", u"ae"},
        {"white space collapses", u"<p>  a \n\t b  </p>\n<p>\nc </p>", u"a b\n\nc"},
        {"attributes never shown", u"<a href=\"x>y\" title='a>b'>link</a>", u"link"},
        {"script and style bodies dropped",
         u"a<script>alert('<p>x</p>')</script>b<STYLE>p{}</Style>c", u"abc"},
        {"unclosed script drops the rest", u"a<script>b", u"a"},
        {"comments dropped", u"a<!-- <p>x</p> -->b", u"ab"},
        {"other tags dropped", u"<strong>a</strong> <em>b</em><ul><li>c</li></ul>", u"a bc"},
        {"lone less-than is text", u"1 < 2 <3 a<", u"1 < 2 <3 a<"},
        {"unterminated tag drops the rest", u"a<span class=\"x", u"a"},
        {"stray closing spans", u"</span></span>a<span>b", u"ab"},
        {"custom emoji stay", u"<p>hi :trans_heart:</p>", u"hi :trans_heart:"},
        {"empty", u"", u""},
    };
    for (const HtmlCase& c : cases) {
        // The table shares one test body, so the trace puts the row's name into a failure message.
        SCOPED_TRACE(c.name);
        const std::u16string text = HtmlToText(c.html);
        EXPECT_EQ(text, c.text);
        // The text is never longer than its HTML in any row, even where characters are added: the
        // ellipsis and the paragraph newlines are shorter than the tags that cause them, and
        // "&#128512;" shrinks from nine units to two.
        EXPECT_LE(text.size(), c.html.size());
    }
}

// Spans nested far deeper than the span stack keeps: still linear, and an
// invisible span outside them still hides everything inside.
TEST(HtmlToTextTest, DeepNestingStaysBounded) {
    // The outermost span is the invisible one, so its state has to survive while 2000 plain spans
    // open inside it, each with an "x" that must stay hidden.
    std::u16string html = u"<span class=\"invisible\">";
    for (int i = 0; i < 2000; ++i) {
        html += u"<span>x";
    }
    // These closing tags match the inner spans only. If the converter forgot the levels it does
    // not store, one of these would end the invisible span too early.
    for (int i = 0; i < 2000; ++i) {
        html += u"</span>";
    }
    // The last closing tag belongs to the invisible span. Text after it shows again only if the
    // count of open spans is back to zero here; a miscount in the other direction would hide
    // "shown" as well.
    html += u"</span>shown";
    EXPECT_EQ(HtmlToText(html), u"shown");
}

// The text each link's range shows, with its kind and address.
struct ShownLink {
    std::u16string text;
    LinkKind kind;
    std::u16string href;

    // Comparing all three members lets EXPECT_EQ compare whole vectors of links, so a missing,
    // extra or reordered link fails as well as a wrong one.
    bool operator==(const ShownLink&) const = default;
};

// Turns ranges into the strings they cover, so that the tables can state expected links as
// readable text instead of offsets. In "@halcy see #T" the ranges 0 to 6 and 11 to 13 come back as
// "@halcy" and "#T".
std::vector<ShownLink> Shown(const LinkedText& linked) {
    std::vector<ShownLink> shown;
    for (const TextLink& link : linked.links) {
        // A range is half open and lies inside the text. The strict comparison in the middle also
        // rules out empty ranges, which is why a link with nothing visible in it must be dropped
        // and not reported with equal ends.
        EXPECT_LE(0, link.start);
        EXPECT_LT(link.start, link.end);
        EXPECT_LE(link.end, static_cast<int32_t>(linked.text.size()));
        shown.push_back({linked.text.substr(static_cast<size_t>(link.start),
                                            static_cast<size_t>(link.end - link.start)),
                         link.kind, link.href});
    }
    return shown;
}

// One row of the link table. The expected links stand in the order in which they appear in the
// text.
struct LinkCase {
    const char* name;
    std::u16string html;
    std::u16string text;
    std::vector<ShownLink> links;
};

TEST(HtmlToLinkedTextTest, LinksAreRangesOfTheTextWithTheirAddress) {
    constexpr LinkKind kAddress = LinkKind::kAddress;
    constexpr LinkKind kMention = LinkKind::kMention;
    constexpr LinkKind kHashtag = LinkKind::kHashtag;
    // Ranges refer to the finished text, after white space has collapsed. In "one\n\ntwo" the link
    // covers 5 to 8, although its source starts with a space, and "one " followed by a nested link
    // gives the range "one" without the space. Addresses are decoded before their scheme is
    // judged: "jav&#x61;script:x" turns into a javascript address and is refused, while its text
    // stays.
    const LinkCase cases[] = {
        {"mention, hashtag and a shortened link in one paragraph",
         u"<p><span class=\"h-card\"><a href=\"https://x.example/@halcy\" class=\"u-url "
         u"mention\">@<span>halcy</span></a></span> see <a href=\"https://x.example/tags/T\" "
         u"class=\"mention hashtag\" rel=\"tag\">#<span>T</span></a> "
         u"<a href=\"https://example.com/long/path\"><span class=\"invisible\">https://</span>"
         u"<span class=\"ellipsis\">example.com/lo</span><span class=\"invisible\">ng/path"
         u"</span></a>!</p>",
         u"@halcy see #T example.com/lo\u2026!",
         {{u"@halcy", kMention, u"https://x.example/@halcy"},
          {u"#T", kHashtag, u"https://x.example/tags/T"},
          {u"example.com/lo\u2026", kAddress, u"https://example.com/long/path"}}},
        {"a link after a paragraph break starts at its first character",
         u"<p>one</p><p> <a href='http://a.example/'> two</a></p>", u"one\n\ntwo",
         {{u"two", kAddress, u"http://a.example/"}}},
        {"entities in the address are decoded, white space around it trimmed",
         u"<a href=\" https://a.example/?q=1&amp;r=&#50; \">q</a>", u"q",
         {{u"q", kAddress, u"https://a.example/?q=1&r=2"}}},
        {"an address scheme in upper case",
         u"<a href=\"HTTPS://A.example\">A</a>", u"A", {{u"A", kAddress, u"HTTPS://A.example"}}},
        {"javascript:, file:, data: and relative hrefs leave plain text",
         u"<a href=\"javascript:alert(1)\">j</a> <a href=\"file:///etc/passwd\">f</a> "
         u"<a href=\"data:text/html,x\">d</a> <a href=\"/local\">r</a> "
         u"<a href=\"jav&#x61;script:x\">e</a> <a>n</a>",
         u"j f d r e n", {}},
        {"an address with no host, or a control inside, is none",
         u"<a href=\"http:///x\">h</a><a href=\"https://a.example/\u0007x\">c</a>", u"hc", {}},
        {"an empty link gives no range",
         u"a<a href=\"https://a.example/\"></a><a href=\"https://b.example/\"><span "
         u"class=\"invisible\">hidden</span></a>b",
         u"ab", {}},
        {"a link opened inside another ends the first",
         u"<a href=\"https://a.example/\">one <a href=\"https://b.example/\">two</a> three",
         u"one two three",
         {{u"one", kAddress, u"https://a.example/"}, {u"two", kAddress, u"https://b.example/"}}},
        {"a link that never ends ends with the input",
         u"<p>x <a href=\"https://a.example/\">tail", u"x tail",
         {{u"tail", kAddress, u"https://a.example/"}}},
        {"a link inside an invisible span is hidden with it",
         u"<span class=\"invisible\"><a href=\"https://a.example/\">x</a></span>y", u"y", {}},
        {"line breaks inside a link belong to it",
         u"<a href=\"https://a.example/\">a<br>b</a>", u"a\nb",
         {{u"a\nb", kAddress, u"https://a.example/"}}},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LinkedText linked = HtmlToLinkedText(c.html);
        EXPECT_EQ(linked.text, c.text);
        // Both conversions must produce the same text for the same HTML; otherwise the ranges
        // would not fit a text taken from HtmlToText.
        EXPECT_EQ(linked.text, HtmlToText(c.html));
        EXPECT_EQ(Shown(linked), c.links);
    }
}

TEST(WebAddressTest, OnlyHttpAndHttpsWithAHost) {
    const std::pair<std::u16string, bool> cases[] = {
        {u"https://a.example/p?q#f", true},
        {u"http://a.example", true},
        {u"HtTp://a.example:8080/", true},
        {u"https://user@a.example/", true},
        {u"https://日本.example/パス", true},
        {u"https://", false},
        {u"https:///path", false},
        {u"https://user@/path", false},
        {u"https://:80/", false},
        {u"javascript:alert(1)", false},
        {u"file:///etc/passwd", false},
        {u"ftp://a.example/", false},
        {u"//a.example/", false},
        {u"https://a.example/a b", false},
        {u"https://a.example/\n", false},
        {u"https://a.example/\u00A0", false},
        {u"https://a.example/\u3000", false},
        {u" https://a.example/", false},
        {u"", false},
        {u"https://a.example/" + std::u16string(kMaxWebAddressLength, u'x'), false},
    };
    for (const auto& [address, web] : cases) {
        // The address is narrowed to bytes only for the failure message; the check itself gets the
        // full UTF-16 string.
        EXPECT_EQ(IsWebAddress(address), web) << std::string(address.begin(), address.end());
    }
}

TEST(WebAddressTest, AddressesWrittenOutInPlainText) {
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<std::u16string> found;
    };
    const Case cases[] = {
        {"one in a sentence", u"see http://t.co/abc now", {u"http://t.co/abc"}},
        {"two, the second ending the text", u"http://a.example/1 and HTTPS://b.example/2",
         {u"http://a.example/1", u"HTTPS://b.example/2"}},
        {"Japanese text right after the address", u"これhttp://t.co/xyzを見て",
         {u"http://t.co/xyz"}},
        {"a sentence's closing marks are not the address",
         u"(see http://a.example/x). Or http://b.example/y?! \"http://c.example/\"",
         {u"http://a.example/x", u"http://b.example/y", u"http://c.example/"}},
        {"a bracket the address opens stays",
         u"http://a.example/wiki/X_(y)", {u"http://a.example/wiki/X_(y)"}},
        {"inside a word it is none", u"xhttp://a.example/ 1https://b.example/", {}},
        {"no host is none", u"http:// https:///x http://.", {}},
        {"other schemes are none", u"ftp://a.example/ javascript:alert(1)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::u16string> found;
        for (const TextLink& link : FindWebAddresses(c.text)) {
            EXPECT_EQ(link.kind, LinkKind::kAddress);
            const std::u16string shown = c.text.substr(static_cast<size_t>(link.start),
                                                       static_cast<size_t>(link.end - link.start));
            // For an address found in plain text, the target is exactly what is shown, with the
            // case of "HTTPS" left as typed.
            EXPECT_EQ(shown, link.href);
            found.push_back(shown);
        }
        // Comparing the whole list also catches surplus matches, which the rows with an empty list
        // depend on.
        EXPECT_EQ(found, c.found);
    }
}

}  // namespace
