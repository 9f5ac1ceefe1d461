// The card text of HTML: a table of the rule's cases, and the rule on the
// content of recorded statuses.
#include "core/text/html_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row pairs markup with the exact text wanted from it, in UTF-16 units: `&#128512;` is nine
// units of markup and becomes the two units of one surrogate pair. The name only labels a failing
// row.
struct HtmlCase {
    const char* name;
    std::u16string html;
    std::u16string text;
};

TEST(HtmlToTextTest, TheRuleCaseByCase) {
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
    // In the shortened link row the two invisible spans give nothing and the ellipsis span gives
    // its own text plus one added character, so `example.com/lo` ends in U+2026 although the
    // markup holds no such character.
    for (const HtmlCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string text = HtmlToText(c.html);
        EXPECT_EQ(text, c.text);
        // Text may never outgrow its markup, even where the rule adds characters: two paragraphs
        // of 20 units give `one`, two line feeds and `two`, 8 units. Plain text such as `1 < 2 <3
        // a<` reaches the limit exactly.
        EXPECT_LE(text.size(), c.html.size());
    }
}

// Spans nested far deeper than the span stack keeps: still linear, and an
// invisible span outside them still hides everything inside.
TEST(HtmlToTextTest, DeepNestingStaysBounded) {
    std::u16string html = u"<span class=\"invisible\">";
    for (int i = 0; i < 2000; ++i) {
        html += u"<span>x";
    }
    // These closings match only the inner spans, so the invisible one is still open afterwards.
    // Levels beyond the stack's depth must still be counted, or a closing here would end the
    // hiding too early.
    for (int i = 0; i < 2000; ++i) {
        html += u"</span>";
    }
    // The last closing ends the invisible span, so `shown` is the first text outside it. A lost or
    // surplus level would hide this word or let some `x` through.
    html += u"</span>shown";
    EXPECT_EQ(HtmlToText(html), u"shown");
}

}  // namespace
