// Card text layout: advances, gaps, line breaking, hanging, justification,
// the fallback pass and the five-line cut.
#include "core/json/json.h"
#include "core/service/mastodon/card_text.h"
#include "core/stage/card_layout.h"
#include "core/text/utf8.h"
#include "core/timeline/timeline_page.h"


#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace {

std::u16string Repeat(std::u16string_view unit, int times) {
    std::u16string out;
    for (int i = 0; i < times; ++i) {
        out += unit;
    }
    return out;
}

// The advances of the characters on line `line`.
std::vector<int> Advances(const CardLayout& layout, int line) {
    const int count = layout.m_lineEnd[line] - layout.LineStart(line);
    return std::vector<int>(layout.m_advance[line], layout.m_advance[line] + count);
}

int LineWidth(const CardLayout& layout, int line) {
    const std::vector<int> advances = Advances(layout, line);
    return std::accumulate(advances.begin(), advances.end(), 0);
}

struct AdvanceCase {
    const char16_t* text;
    std::vector<int> advances;
};

void PrintTo(const AdvanceCase& c, std::ostream* os) {
    *os << Utf16ToUtf8(c.text);
}

class ShortTextAdvances : public testing::TestWithParam<AdvanceCase> {};

TEST_P(ShortTextAdvances, FollowTheGapRules) {
    const CardLayout layout = LayoutCard(GetParam().text);
    ASSERT_EQ(layout.m_lineCount, 1);
    EXPECT_EQ(Advances(layout, 0), GetParam().advances);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, ShortTextAdvances,
    testing::Values(AdvanceCase{u"あ a", {20, 3, 9}},  // space between scripts shrinks
                    AdvanceCase{u"a あ", {9, 3, 17}},
                    AdvanceCase{u"aあ", {12, 17}},  // script change widens the first
                    AdvanceCase{u"あa", {20, 9}},
                    AdvanceCase{u"！あ", {26, 17}},  // room after a full-width ！
                    AdvanceCase{u"！！", {17, 17}},
                    AdvanceCase{u"！a", {26, 9}},    // no script gap on top of it
                    AdvanceCase{u"!あ", {9, 17}},    // none after half-width closing punctuation
                    AdvanceCase{u"a b", {9, 9, 9}},  // spaces inside a script stay
                    AdvanceCase{u"あ　あ", {17, 17, 17}},
                    // Bidirectional controls take no room, and the gap rules
                    // see through them.
                    AdvanceCase{u"あ\u202Ea", {20, 0, 9}},
                    AdvanceCase{u"\u202E\u2066a\u200Fあ\u2069", {0, 0, 12, 0, 17, 0}},
                    // A grapheme cluster is one character: its first unit
                    // takes the advance; an emoji is full-width whatever its
                    // first unit.
                    AdvanceCase{u"\U0001F468\u200D\U0001F469\u200D\U0001F467",  // family
                                {17, 0, 0, 0, 0, 0, 0, 0}},
                    AdvanceCase{u"a\U0001F44D\U0001F3FD", {12, 17, 0, 0, 0}},  // skin tone
                    AdvanceCase{u"\U0001F1EF\U0001F1F5", {17, 0, 0, 0}},       // flag
                    AdvanceCase{u"1\uFE0F\u20E3a", {20, 0, 0, 9}},             // keycap
                    AdvanceCase{u"\u00A9\uFE0F", {17, 0}},  // emoji by its selector
                    AdvanceCase{u"\u00A9a", {9, 9}},         // text without it
                    AdvanceCase{u"e\u0301a", {9, 0, 9}}));   // a base and its mark

TEST(CardLayout, ThirtyOneIdeographsJustifyTheFirstLineAndLeaveTheLastAlone) {
    const CardLayout layout = LayoutCard(Repeat(u"漢", 31));
    ASSERT_EQ(layout.m_lineCount, 2);
    EXPECT_EQ(layout.m_lineEnd[0], 30);
    EXPECT_EQ(layout.m_lineEnd[1], 31);
    std::vector<int> expected(30, 17);
    expected[15] = 18;  // the 16th character takes the first whole pixel
    EXPECT_EQ(Advances(layout, 0), expected);
    EXPECT_EQ(LineWidth(layout, 0), 511);
    EXPECT_EQ(Advances(layout, 1), std::vector<int>{17});
}

TEST(CardLayout, ClosingMarkThatDoesNotFitHangsAndTheLineStaysUnjustified) {
    const CardLayout layout = LayoutCard(Repeat(u"漢", 30) + u"。次");
    ASSERT_EQ(layout.m_lineCount, 2);
    EXPECT_EQ(layout.m_lineEnd[0], 31);
    EXPECT_EQ(Advances(layout, 0), std::vector<int>(31, 17));
    EXPECT_EQ(LineWidth(layout, 0), 527);
    EXPECT_EQ(layout.m_lineEnd[1], 32);
}

TEST(CardLayout, TwoClosingMarksMoveToTheNextLineWithTheCharacterBeforeThem) {
    const std::u16string text = Repeat(u"漢", 29) + u"字」。続";
    const CardLayout layout = LayoutCard(text);
    ASSERT_EQ(layout.m_lineCount, 2);
    EXPECT_EQ(layout.m_lineEnd[0], 29);
    EXPECT_EQ(text.substr(29), u"字」。続");
    EXPECT_EQ(layout.m_lineEnd[1], 33);
    EXPECT_GE(LineWidth(layout, 0), 511);  // 29 x 17 = 493, justified
    EXPECT_LE(LineWidth(layout, 0), 512);
}

struct BreakCase {
    const char* what;
    std::u16string text;
    std::vector<int> lineEnds;
};

void PrintTo(const BreakCase& c, std::ostream* os) {
    *os << c.what;
}

class LineBreaks : public testing::TestWithParam<BreakCase> {};

TEST_P(LineBreaks, EndWhereExpected) {
    const CardLayout layout = LayoutCard(GetParam().text);
    const std::vector<int> ends(layout.m_lineEnd, layout.m_lineEnd + layout.m_lineCount);
    EXPECT_EQ(ends, GetParam().lineEnds) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LineBreaks,
    testing::Values(
        BreakCase{"empty text has no line", u"", {}},
        // A half-width run has no break point: 56 characters of 9 px per
        // line, broken inside words.
        BreakCase{"half-width overflow falls back", Repeat(u"a", 120), {56, 112, 120}},
        // The fallback keeps words whole: it breaks after the last space on
        // the line (breaking anywhere cut "wo / rd" here, at 56 and 112).
        BreakCase{"fallback breaks English at spaces", Repeat(u"word ", 24), {55, 110, 120}},
        BreakCase{"a word longer than a line is still cut", Repeat(u"a", 60) + u" word", {56, 65}},
        BreakCase{"a space past the measure ends the line", Repeat(u"a", 56) + u" bc", {57, 59}},
        // A line break ends its line; CR LF is one; a break at the end adds
        // no line; two make an empty line.
        BreakCase{"line break", u"あい\nう", {3, 4}},
        BreakCase{"CR LF and a break at the end", u"ab\r\ncd\n", {4, 7}},
        BreakCase{"empty line between paragraphs", u"ab\n\ncd", {3, 4, 6}},
        BreakCase{"line break in the fallback pass", Repeat(u"a", 60) + u"\nb", {56, 61, 62}},
        // Half-width closing punctuation hangs instead, and the main pass
        // goes on with the next line.
        BreakCase{"half-width period hangs", Repeat(u"a", 56) + u".xy", {57, 59}},
        BreakCase{"half-width bracket hangs", Repeat(u"a", 56) + u")xy", {57, 59}},
        // Followed by another closing mark it cannot hang: fallback again.
        BreakCase{"two periods cannot hang", Repeat(u"a", 56) + u"..", {56, 58}},
        // Texts longer than a status are laid out whole when they fit.
        BreakCase{"200 characters in four lines", Repeat(u"a", 200), {56, 112, 168, 200}},
        // More than five lines: cut in the fifth, leaving room for the
        // ellipsis (17 px) within the measure.
        BreakCase{
            "full-width text cut after five lines", Repeat(u"漢", 200), {30, 60, 90, 120, 149}},
        BreakCase{
            "fallback text cut after five lines", Repeat(u"a", 600), {56, 112, 168, 224, 279}},
        // The hanging 。 and one ideograph make room for the ellipsis.
        BreakCase{"hanging fifth line ends the cut",
                  Repeat(Repeat(u"漢", 30) + u"。", 6),
                  {31, 62, 93, 124, 153}},
        // A mark hanging at the very end of the fifth line ends the text
        // there: no cut.
        BreakCase{"hanging mark ends the text in the fifth line",
                  Repeat(Repeat(u"漢", 30) + u"。", 5),
                  {31, 62, 93, 124, 155}},
        BreakCase{"space past the measure ends the text in the fifth line",
                  Repeat(Repeat(u"a", 55) + u" ", 4) + Repeat(u"a", 56) + u" ",
                  {56, 112, 168, 224, 281}},
        BreakCase{"sixth line after breaks", u"a\nb\nc\nd\ne\nf", {2, 4, 6, 8, 9}}));

TEST(CardLayout, FallbackAdvancesSplitAtAsciiNotAtHalfWidthClass) {
    // "é" is half-width for the main pass but 17 px for the fallback.
    const CardLayout layout = LayoutCard(Repeat(u"a", 60) + u"é");
    ASSERT_EQ(layout.m_lineCount, 2);
    EXPECT_EQ(Advances(layout, 1), (std::vector<int>{9, 9, 9, 9, 17}));
}

TEST(CardLayout, MixedLinesEndAtTheMeasureOrAPixelLess) {
    // Runs of English words inside Japanese: only characters followed by a
    // gap take a share of the room, so the line never overshoots the card.
    const std::u16string texts[] = {
        u"今日は good morning から始めよう、そして hello world と言った。その後で another "
        u"long English phrase here を書いてみると、どうなるだろうか。さらに more words "
        u"follow で終わる。",
        u"Qt 6 の QPainter で drawGlyphRun を使うと、1 行を 1 回で描けます。Release build "
        u"では card/render が 60 us ほどになりました。",
        u"新しい release notes: https://example.com/notes/2024/summer を読んでください。"
        u"詳しくは FAQ と user guide の chapter 3 にあります。",
    };
    for (const std::u16string& text : texts) {
        const CardLayout layout = LayoutCard(text);
        ASSERT_GE(layout.m_lineCount, 2);
        for (int line = 0; line + 1 < layout.m_lineCount; ++line) {
            const int width = LineWidth(layout, line);
            EXPECT_GE(width, 511) << "line " << line;
            EXPECT_LE(width, 512) << "line " << line;
        }
    }
}

// Whether a line end cuts the text at `end` inside a grapheme cluster the
// cases below spell out: a surrogate pair, or a unit that joins the one
// before it.
bool JoinsThePrevious(std::u16string_view text, size_t end) {
    if (end == 0 || end >= text.size()) {
        return false;
    }
    const char16_t before = text[end - 1];
    const char16_t at = text[end];
    const bool pair = before >= 0xD800 && before <= 0xDBFF && at >= 0xDC00 && at <= 0xDFFF;
    const bool mark = (at >= 0x0300 && at <= 0x036F) || at == 0x200D || at == 0xFE0F ||
                      at == 0x20E3 || (before == 0xD83C && at >= 0xDFFB && at <= 0xDFFF);
    const bool joinedByZwj = before == 0x200D;
    // The second regional indicator of the one flag the cases hold.
    const bool flag = end >= 2 && text[end - 2] == 0xD83C && before >= 0xDDE6 && before <= 0xDDFF &&
                      at == 0xD83C && end + 1 < text.size() && text[end + 1] >= 0xDDE6 &&
                      text[end + 1] <= 0xDDFF;
    return pair || mark || joinedByZwj || flag;
}

struct ClusterCase {
    const char* what;
    std::u16string cluster;  // one user-perceived character
};

void PrintTo(const ClusterCase& c, std::ostream* os) {
    *os << c.what;
}

class ClusterAtTheMeasure : public testing::TestWithParam<ClusterCase> {};

// The cluster is placed so that the measure falls inside it, at every offset
// its units allow, in a full-width text (main pass) and a half-width run
// (fallback pass); the line ends before it and the next line begins with it
// whole.
TEST_P(ClusterAtTheMeasure, MovesWholeToTheNextLine) {
    const ClusterCase& c = GetParam();
    for (const bool halfWidth : {false, true}) {
        for (int lead = 24; lead <= 60; ++lead) {
            const std::u16string text =
                Repeat(halfWidth ? u"a" : u"漢", lead) + c.cluster + Repeat(u"字", 40);
            const CardLayout layout = LayoutCard(text);
            ASSERT_GE(layout.m_lineCount, 2);
            for (int line = 0; line < layout.m_lineCount; ++line) {
                const int end = layout.m_lineEnd[line];
                EXPECT_FALSE(JoinsThePrevious(text, static_cast<size_t>(end)))
                    << (halfWidth ? "half-width" : "full-width") << " lead " << lead
                    << ", line " << line << " ends at " << end;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clusters, ClusterAtTheMeasure,
    testing::Values(ClusterCase{"emoji outside the BMP", u"\U0001F600"},
                    ClusterCase{"base and combining marks", u"e\u0301\u0323\u0302"},
                    ClusterCase{"emoji and variation selector", u"\u2764\uFE0F"},
                    ClusterCase{"emoji and skin tone", u"\U0001F44D\U0001F3FD"},
                    ClusterCase{"ZWJ family", u"\U0001F468\u200D\U0001F469\u200D\U0001F467"},
                    ClusterCase{"flag: two regional indicators", u"\U0001F1EF\U0001F1F5"},
                    ClusterCase{"keycap", u"1\uFE0F\u20E3"}));

TEST(CardLayout, AnEmojiOutsideTheBmpIsOneCharacterOfOneAdvance) {
    // 30 ideographs fill the line (510 px); the emoji passes the measure and
    // begins the next line whole, its second unit taking no room.
    const std::u16string text = Repeat(u"漢", 30) + u"\U0001F600" + u"次";
    const CardLayout layout = LayoutCard(text);
    ASSERT_EQ(layout.m_lineCount, 2);
    EXPECT_EQ(layout.m_lineEnd[0], 30);
    EXPECT_EQ(layout.m_lineEnd[1], 33);
    EXPECT_EQ(Advances(layout, 1), (std::vector<int>{17, 0, 17}));

    // The fifth line's cut keeps the pair whole too.
    const std::u16string long_text = Repeat(Repeat(u"漢", 29) + u"\U0001F600", 6);
    const CardLayout cut = LayoutCard(long_text);
    ASSERT_EQ(cut.m_lineCount, kCardLines);
    for (int line = 0; line < kCardLines; ++line) {
        EXPECT_FALSE(JoinsThePrevious(long_text, static_cast<size_t>(cut.m_lineEnd[line])))
            << "line " << line;
    }
}

TEST(CardLayout, AClusterLongerThanALinesSlotsIsCutBetweenCodePoints) {
    // A base with 100 combining marks (one character of 9 px) holds more
    // units than a line keeps: it is cut at the slots, the only cut inside a
    // cluster there is.
    const std::u16string text = u"a" + Repeat(u"\u0301", 100);
    const CardLayout layout = LayoutCard(text);
    ASSERT_EQ(layout.m_lineCount, 2);
    EXPECT_EQ(layout.m_lineEnd[0], kCardLineSlots);
    EXPECT_EQ(layout.m_lineEnd[1], 101);
    // Skin-tone modifiers (pairs) on one base: cut between pairs.
    const std::u16string emoji = u"a" + Repeat(u"\U0001F3FD", 50);
    const CardLayout pairs = LayoutCard(emoji);
    ASSERT_EQ(pairs.m_lineCount, 2);
    EXPECT_EQ(pairs.m_lineEnd[0] % 2, 1);  // after "a" and whole pairs
}

// A text that needs more than five lines is cut in the fifth with room for
// the ellipsis: within the fifth line's measure (shorter by its indent),
// without trailing spaces, and the text past the cut is not laid out.
TEST(CardLayout, ACutTextLeavesRoomForTheEllipsis) {
    const std::u16string texts[] = {
        Repeat(u"漢", 200),
        Repeat(u"word ", 120),
        Repeat(u"今日は good morning から始めよう、", 12),
        u"a\nb\nc\nd\ne \nf",
    };
    for (const int indent : {0, 100, kCardMaxLastLineIndent, 1000}) {
        for (const std::u16string& text : texts) {
            const CardLayout layout = LayoutCard(text, indent);
            ASSERT_EQ(layout.m_lineCount, kCardLines);
            EXPECT_TRUE(layout.m_cut);
            EXPECT_EQ(layout.m_lastLineIndent, std::min(indent, kCardMaxLastLineIndent));
            const int end = layout.m_lineEnd[kCardLines - 1];
            EXPECT_LT(end, static_cast<int>(text.size()));
            EXPECT_GT(end, layout.LineStart(kCardLines - 1));
            EXPECT_NE(text[static_cast<size_t>(end) - 1], u' ');
            EXPECT_NE(text[static_cast<size_t>(end) - 1], u'\n');
            EXPECT_LE(LineWidth(layout, kCardLines - 1) + kCardEllipsisAdvance,
                      kCardMeasure - layout.m_lastLineIndent);
        }
    }
    // A text that fits is not cut, with or without an indent.
    EXPECT_FALSE(LayoutCard(Repeat(u"漢", 150)).m_cut);
    EXPECT_FALSE(LayoutCard(u"a\nb\nc\nd\ne", 300).m_cut);
    EXPECT_TRUE(LayoutCard(Repeat(u"漢", 150), 300).m_cut);
}

// A line break in a status reaches the layout as one and ends the line: a
// version-1 text's "\n" and a Mastodon status's <br> and paragraphs.
TEST(CardLayout, LineBreaksOfBothServicesEndLines) {
    const std::string page =
        R"([{"text":"first line\nsecond","id_str":"1","user":{"name":"A","description":""}}])";
    const std::optional<TimelinePage> parsed = ParseTimelinePage(page);
    ASSERT_TRUE(parsed.has_value());
    ASSERT_EQ(parsed->statuses.size(), 1u);
    const std::u16string v1 = parsed->statuses[0].text;
    EXPECT_EQ(v1, u"first line\nsecond");
    const CardLayout v1Layout = LayoutCard(v1);
    EXPECT_EQ(v1Layout.m_lineCount, 2);
    EXPECT_EQ(v1Layout.m_lineEnd[0], 11);

    const std::string status =
        R"({"content":"<p>one<br>two</p><p>three</p>","spoiler_text":"","reblog":null})";
    const char* cursor = status.data();
    const JSONHash hash(cursor, status.data() + status.size());
    const std::u16string text = mastodon::StatusCardText(&hash, service::CardTexts::Source()).text;
    EXPECT_EQ(text, u"one\ntwo\n\nthree");
    const CardLayout layout = LayoutCard(text);
    const std::vector<int> ends(layout.m_lineEnd, layout.m_lineEnd + layout.m_lineCount);
    EXPECT_EQ(ends, (std::vector<int>{4, 8, 9, 14}));  // the empty line between paragraphs
}

bool SameLayout(const CardLayout& a, const CardLayout& b) {
    for (int line = 0; line < kCardLines; ++line) {
        if (!std::equal(a.m_advance[line], a.m_advance[line] + kCardLineSlots, b.m_advance[line]) ||
            a.m_lineEnd[line] != b.m_lineEnd[line]) {
            return false;
        }
    }
    return a.m_lineCount == b.m_lineCount && a.m_cut == b.m_cut &&
           a.m_lastLineIndent == b.m_lastLineIndent && a.m_fallback == b.m_fallback;
}

// Moving the fifth line right afterwards gives what laying out with the
// indent gives: by the rules, by the fallback, and a rules' fifth line that
// the shorter measure cannot break (the whole text then falls back).
TEST(CardLayout, IndentingTheFifthLineLaterMatchesLayingOutWithIt) {
    const std::u16string texts[] = {
        Repeat(u"漢", 200),
        Repeat(u"漢", 130),
        Repeat(u"word ", 120),
        Repeat(u"今日は good morning から始めよう、", 12),
        Repeat(u"漢", 120) + Repeat(u"a", 50) + u" end",
        Repeat(u"\U0001F600漢字", 60),
        u"a\nb\nc\nd\ne and more words\nf",
        u"short",
    };
    for (const std::u16string& text : texts) {
        const CardLayout plain = LayoutCard(text);
        for (const int indent : {0, 9, 100, 300, kCardMaxLastLineIndent}) {
            EXPECT_TRUE(SameLayout(IndentLastLine(text, plain, indent), LayoutCard(text, indent)))
                << Utf16ToUtf8(text) << " indent " << indent;
        }
    }
    // The fifth line of 50 a that fits at the full measure but not at 300 px
    // less: the indented layout is a fallback one.
    const std::u16string text = Repeat(u"漢", 120) + Repeat(u"a", 50) + u" end";
    EXPECT_FALSE(LayoutCard(text).m_fallback);
    EXPECT_TRUE(LayoutCard(text, 300).m_fallback);
}

// An English status of 200 characters reaches the fallback pass (runs of
// half-width characters have no break point) and breaks only at spaces.
TEST(CardLayout, EnglishBreaksOnlyAtSpaces) {
    const std::u16string text =
        u"The violin enters, soft and high, like moonlight on water. Then the cellos answer "
        u"from below, slow and warm, and the whole hall seems to lean in to listen as the "
        u"theme comes back once more. Bravo, all";
    ASSERT_EQ(text.size(), 200u);
    const CardLayout layout = LayoutCard(text);
    ASSERT_EQ(layout.m_lineCount, 4);
    EXPECT_FALSE(layout.m_cut);
    for (int line = 0; line + 1 < layout.m_lineCount; ++line) {
        EXPECT_EQ(text[static_cast<size_t>(layout.m_lineEnd[line]) - 1], u' ') << "line " << line;
        EXPECT_LE(LineWidth(layout, line), kCardMeasure);
    }
    EXPECT_EQ(layout.m_lineEnd[3], 200);
}

}  // namespace
