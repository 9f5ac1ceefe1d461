// The stage on the offscreen platform: cards drawn by RenderCard, real
// paints of both columns with their icons, the eased slide, the wheel,
// arrow keys and double-click, the reload command and the card caches.
#include "core/stage/draw_ahead.h"
#include "core/stage/scroll.h"
#include "core/text/utf8.h"
#include "player/commands.h"
#include "stage/card_renderer.h"
#include "stage/default_icon.h"
#include "support/stage_fixture.h"
#include "support/stage_input.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPalette>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace {

constexpr QRgb kBlack = 0x000000;
constexpr QRgb kWhite = 0xFFFFFF;
constexpr QRgb kRed = 0xDC1E1E;
constexpr QRgb kGreen = 0x1EA03C;
constexpr QRgb kBlue = 0x1E3CC8;

// The icon area of a card and of a preview card, in the card's coordinates.
const QRect kIconArea(2, 2, 73, 73);
const QRect kPreviewIconArea(2, 2, 53, 53);

bool IsDark(QRgb rgb) {
    return qGray(rgb) < 128;
}

// Centres of the dark runs in row band [top, top + height) from x `from`,
// found column by column (a column is dark when any pixel of the band is).
std::vector<double> DarkColumnCentres(const QImage& image, int from, int top, int height) {
    std::vector<double> centres;
    int runStart = -1;
    for (int x = from; x <= image.width(); ++x) {
        bool dark = false;
        for (int y = top; x < image.width() && y < top + height; ++y) {
            dark = dark || IsDark(image.pixel(x, y));
        }
        if (dark && runStart < 0) {
            runStart = x;
        } else if (!dark && runStart >= 0) {
            centres.push_back((runStart + x - 1) / 2.0);
            runStart = -1;
        }
    }
    return centres;
}

// Rows [top, bottom) of `image` in which column band [left, right) has a dark pixel.
std::pair<int, int> DarkRowExtent(const QImage& image, int left, int right, int top, int bottom) {
    int first = -1;
    int last = -1;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (IsDark(image.pixel(x, y))) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

// --- cards -----------------------------------------------------------------

TEST(RenderCard, FramesAWhiteAreaAndPlacesNameAndLines) {
    const CardFont font(DefaultCardFontDescription());
    const std::u16string text =
        u"一行目の文章がここにあって、次の行まで続いていくように長く書いてあります。";
    const CardLayout layout = LayoutCard(text);
    ASSERT_EQ(layout.m_lineCount, 2);
    const QImage card = RenderCard(text, layout, u"Author", font);
    ASSERT_EQ(card.size(), QSize(593, 100));

    for (int x = 0; x < 593; x += 7) {
        EXPECT_EQ(StageFixture::Rgb(card, x, 0), kBlack) << x;
        EXPECT_EQ(StageFixture::Rgb(card, x, 98), kBlack) << x;
        EXPECT_EQ(StageFixture::Rgb(card, x, 99), kBlack) << x;
    }
    for (int y = 0; y < 100; y += 7) {
        EXPECT_EQ(StageFixture::Rgb(card, 0, y), kBlack) << y;
    }
    for (const QPoint corner : {QPoint(1, 1), QPoint(592, 1), QPoint(1, 97), QPoint(592, 97)}) {
        EXPECT_EQ(StageFixture::Rgb(card, corner.x(), corner.y()), kWhite) << corner.x();
    }
    // The icon area stays white for the stage to draw on.
    EXPECT_EQ(DarkRowExtent(card, 2, 75, 2, 75).first, -1);
    // Lines at (75, 2 + 20 k), the name at (5, 78), each within its cells.
    const auto line0 = DarkRowExtent(card, 75, 593, 2, 22);
    const auto line1 = DarkRowExtent(card, 75, 593, 22, 42);
    EXPECT_GE(line0.first, 2);
    EXPECT_LE(line0.second, 19);
    EXPECT_GE(line1.first, 22);
    EXPECT_LE(line1.second, 39);
    EXPECT_EQ(DarkRowExtent(card, 75, 593, 42, 98).first, -1);
    const auto name = DarkRowExtent(card, 1, 75, 76, 98);
    EXPECT_GE(name.first, 78);
    EXPECT_LE(name.second, 95);
    int nameLeft = -1;
    for (int x = 1; x < 75 && nameLeft < 0; ++x) {
        nameLeft = DarkRowExtent(card, x, x + 1, 78, 98).first >= 0 ? x : -1;
    }
    EXPECT_GE(nameLeft, 5);
    EXPECT_LE(nameLeft, 7);
}

TEST(RenderCard, EmptyTextDrawsOnlyTheName) {
    const CardFont font(DefaultCardFontDescription());
    const QImage card = RenderCard(u"", LayoutCard(u""), u"Author", font);
    EXPECT_EQ(DarkRowExtent(card, 75, 593, 1, 78).first, -1);
    EXPECT_NE(DarkRowExtent(card, 1, 75, 78, 98).first, -1);
}

// Bidirectional controls (overrides, embeddings, isolates, marks) in a
// status take no room and draw nothing: the card shows the same ink at the
// same places as the text without them. A line keeps 80 units, so a run
// longer than that moves the text down a line per 80, still drawn whole.
TEST(RenderCard, BidirectionalControlsNeitherBlankNorMoveTheText) {
    const CardFont font(DefaultCardFontDescription());
    const std::u16string text = u"舞台の幕が上がる Show starts";
    const QImage plain = RenderCard(text, LayoutCard(text), u"Author", font);
    const std::vector<double> plainInk = DarkColumnCentres(plain, 75, 2, 18);
    ASSERT_GT(plainInk.size(), 10u);
    const struct {
        std::u16string lead;
        int line;  // where the text lands
    } cases[] = {{u"\u202E\u202E\u202E", 0},
                 {std::u16string(60, u'\u202E'), 0},
                 {u"\u202B\u202D\u202A", 0},
                 {u"\u2067\u2066\u2068", 0},
                 {u"\u200F\u061C\u200E", 0},
                 {std::u16string(200, u'\u202E'), 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lead.size()) + " controls from U+" +
                     QString::number(c.lead[0], 16).toStdString());
        const std::u16string marked = c.lead + text + u"\u2069\u202C";
        const QImage card = RenderCard(marked, LayoutCard(marked), u"Author", font);
        EXPECT_EQ(DarkColumnCentres(card, 75, 2 + 20 * c.line, 18), plainInk);
        if (c.line == 0) {
            EXPECT_EQ(card, plain);
        }
    }
}

// Full-width vertical bars show where every character goes: the distance
// between neighbours is the character's stored advance, the justified 18
// included. At ratio 2 the same layout lands on twice the pixels.
TEST(RenderCard, PlacesEveryCharacterAtTheStoredAdvancesAtAnyPixelRatio) {
    const CardFont font(DefaultCardFontDescription());
    const std::u16string text(31, u'\uFF5C');  // ｜
    const CardLayout layout = LayoutCard(text);
    ASSERT_EQ(layout.m_advance[0][15], 18);
    for (const int ratio : {1, 2}) {
        const QImage card = RenderCard(text, layout, u"", font, ratio);
        ASSERT_EQ(card.size(), QSize(593 * ratio, 100 * ratio));
        EXPECT_EQ(card.deviceIndependentSize(), QSizeF(593, 100));
        EXPECT_EQ(StageFixture::Rgb(card, 5, 99 * ratio), kBlack);
        EXPECT_EQ(StageFixture::Rgb(card, 5, 98 * ratio), kBlack);
        EXPECT_EQ(StageFixture::Rgb(card, 5, 97 * ratio + ratio - 1), kWhite);

        const std::vector<double> bars = DarkColumnCentres(card, 75 * ratio, 2 * ratio, 18 * ratio);
        ASSERT_EQ(bars.size(), 30u) << "ratio " << ratio;
        for (int j = 0; j + 1 < 30; ++j) {
            EXPECT_NEAR((bars[j + 1] - bars[j]) / ratio, layout.m_advance[0][j], 0.51)
                << "ratio " << ratio << " character " << j;
        }
        const std::vector<double> second =
            DarkColumnCentres(card, 75 * ratio, 22 * ratio, 18 * ratio);
        ASSERT_EQ(second.size(), 1u);
        EXPECT_NEAR(second[0] / ratio - 75, bars[0] / ratio - 75, 0.51);
    }
}

// The card copies each glyph from a mask drawn once: the result matches
// Qt's own positioned glyph runs drawn on the same card.
TEST(RenderCard, GlyphsMatchQtsOwnGlyphRuns) {
    const CardFont font(DefaultCardFontDescription());
    const std::u16string text =
        u"Mixed テキスト with ASCII, 漢字とかな、「括弧」（全角）！？ and more words "
        u"to fill a second line ここまで。";
    const CardLayout layout = LayoutCard(text);
    ASSERT_EQ(layout.m_lineCount, 2);
    for (const int ratio : {1, 2}) {
        QImage expected = RenderCard(u"", LayoutCard(u""), u"Name", font, ratio);
        {
            QPainter painter(&expected);
            painter.setPen(Qt::black);
            for (int line = 0; line < layout.m_lineCount; ++line) {
                const int start = layout.LineStart(line);
                const int count = layout.m_lineEnd[line] - start;
                const QString chars =
                    QString::fromUtf16(text.data() + start, static_cast<qsizetype>(count));
                QGlyphRun run;
                run.setRawFont(font.RawFont());
                run.setGlyphIndexes(font.RawFont().glyphIndexesForString(chars));
                QList<QPointF> positions;
                int x = 0;
                for (int j = 0; j < count; ++j) {
                    positions.push_back(QPointF(x, 0));
                    x += layout.m_advance[line][j];
                }
                run.setPositions(positions);
                painter.drawGlyphRun(QPointF(75, 2 + 20 * line + font.Ascent()), run);
            }
        }
        const QImage card = RenderCard(text, layout, u"Name", font, ratio);
        int worst = 0;
        for (int y = 0; y < card.height(); ++y) {
            for (int x = 0; x < card.width(); ++x) {
                worst = std::max(worst,
                                 std::abs(qGray(card.pixel(x, y)) - qGray(expected.pixel(x, y))));
            }
        }
        // No two glyphs of this text touch, so every pixel is the same.
        EXPECT_EQ(worst, 0) << "ratio " << ratio;
    }
}

// The preview is the whole card at three quarters of its size, at the
// card's pixel ratio, and looks like Qt's area-averaging scale of it: the
// text stays readable, not a nearest-pixel pick that drops strokes.
TEST(RenderCard, PreviewIsTheWholeCardAtThreeQuartersCloseToAnAreaAverage) {
    const CardFont font(DefaultCardFontDescription());
    const std::u16string text = u"プレビューの文字も読める。Preview text stays readable, 1234567890.";
    for (const qreal ratio : {1.0, 2.0}) {
        const QImage card = RenderCard(text, LayoutCard(text), u"Name", font, ratio);
        const QImage preview = ScaleToPreview(card);
        ASSERT_EQ(preview.size(), QSize(448, 75) * ratio);
        EXPECT_EQ(preview.devicePixelRatio(), ratio);
        const QImage average =
            card.scaled(preview.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        double sum = 0;
        int worst = 0;
        for (int y = 0; y < preview.height(); ++y) {
            for (int x = 0; x < preview.width(); ++x) {
                const int difference =
                    std::abs(qGray(preview.pixel(x, y)) - qGray(average.pixel(x, y)));
                sum += difference;
                worst = std::max(worst, difference);
            }
        }
        const double mean = sum / (preview.width() * preview.height());
        RecordProperty(ratio == 1.0 ? "mean_difference_1x" : "mean_difference_2x",
                       QString::number(mean).toStdString());
        EXPECT_LT(mean, 2.0) << "ratio " << ratio << ", worst pixel " << worst;
        // The frame's black bottom rows stay black across the preview.
        EXPECT_LT(qGray(preview.pixel(preview.width() / 2, preview.height() - 1)), 64);
    }
}

// Whether a pixel is coloured: its channels far apart (grey, black and
// white are not).
bool IsColoured(QRgb rgb) {
    const int high = std::max({qRed(rgb), qGreen(rgb), qBlue(rgb)});
    const int low = std::min({qRed(rgb), qGreen(rgb), qBlue(rgb)});
    return high - low > 80;
}

// The columns of `area` holding a pixel `pick` takes: first and last, or -1.
template <class Pick>
std::pair<int, int> ColumnsWith(const QImage& image, QRect area, Pick pick) {
    int first = -1;
    int last = -1;
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (pick(image.pixel(x, y))) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

std::pair<int, int> ColouredColumns(const QImage& image, QRect area) {
    return ColumnsWith(image, area, IsColoured);
}

// An emoji is drawn in colour, whole, in its one full-width cell (a ZWJ
// sequence and a skin-toned hand as one picture, not one per code point),
// and the text around it stays at its advances. (The face draws families
// as grey figures: for them only the one cell is checked.)
TEST(RenderCard, EmojiClustersDrawInColourInOneCell) {
    const CardFont font(DefaultCardFontDescription());
    ASSERT_EQ(QFontInfo(font.EmojiFont()).family(), QStringLiteral("Noto Color Emoji"))
        << "fonts-noto-color-emoji is not installed";
    const std::u16string plain = u"絵文字あです";
    const QImage plainCard = RenderCard(plain, LayoutCard(plain), u"Author", font);
    const struct {
        std::u16string emoji;
        bool coloured;
    } cases[] = {{u"\U0001F600", true},
                 {u"\U0001F468\u200D\U0001F469\u200D\U0001F467", false},  // family
                 {u"\U0001F469\u200D\U0001F680", true},                     // astronaut
                 {u"\U0001F3F3\uFE0F\u200D\U0001F308", true},               // rainbow flag
                 {u"\U0001F44D\U0001F3FD", true},                            // skin tone
                 {u"\U0001F1EF\U0001F1F5", true},                            // flag
                 {u"\u2764\uFE0F", true},                                    // selector
                 {u"1\uFE0F\u20E3", false}};  // keycap: a grey key
    for (const auto& [emoji, coloured] : cases) {
        SCOPED_TRACE(Utf16ToUtf8(emoji));
        const std::u16string text = u"絵文字" + emoji + u"です";
        const QImage card = RenderCard(text, LayoutCard(text), u"Author", font);
        // The emoji's cell: after three ideographs, 17 px wide.
        const QRect cell(75 + 3 * 17, 2, 17, 18);
        // The picture lies in its cell: the card left and right of it is
        // the card with あ in its place, the cell holds ink over 8 columns
        // or more, in colour but for the family.
        const QRect before(1, 1, cell.left() - 1, 97);
        const QRect after(cell.right() + 1, 1, 592 - cell.right(), 97);
        EXPECT_EQ(card.copy(before), plainCard.copy(before));
        EXPECT_EQ(card.copy(after), plainCard.copy(after));
        const auto [first, last] =
            ColumnsWith(card, cell, [](QRgb rgb) { return qGray(rgb) < 240; });
        EXPECT_GE(last - first, 8);
        if (coloured) {
            EXPECT_GE(ColouredColumns(card, cell).first, cell.left());
        }
    }
    // A character with a text presentation stays a black glyph of the card font.
    const std::u16string text = u"\u2764";
    const QImage heart = RenderCard(text, LayoutCard(text), u"", font);
    EXPECT_EQ(ColouredColumns(heart, QRect(75, 2, 40, 18)).first, -1);
    EXPECT_NE(DarkRowExtent(heart, 75, 93, 2, 20).first, -1);
}

// A text longer than five lines ends in "…" within the card, and the name
// keeps every pixel it has on a card with a short text: the fifth line moves
// right of a long name rather than over it.
TEST(RenderCard, ACutTextEndsInAnEllipsisAndLeavesTheNameAlone) {
    const CardFont font(DefaultCardFontDescription());
    const std::u16string longText(200, u'漢');
    for (const std::u16string& name : {std::u16string(u"Author"),
                                       std::u16string(u"山田 太郎 (Taro Yamada) 🎻")}) {
        SCOPED_TRACE(Utf16ToUtf8(name));
        const QImage shortCard = RenderCard(u"短い", LayoutCard(u"短い"), name, font);
        const QImage card = RenderCard(longText, LayoutCard(longText), name, font);
        const int nameRight = DarkColumnCentres(shortCard, 1, 78, 20).back() + 9;
        const QRect nameArea(1, 78, nameRight, 20);  // the name's cells
        EXPECT_EQ(card.copy(nameArea), shortCard.copy(nameArea));

        // The fifth line: full-width ink, then the three dots of the
        // ellipsis as its last 17 px, nothing after.
        const std::vector<double> fifth = DarkColumnCentres(card, nameRight, 84, 14);
        ASSERT_GE(fifth.size(), 3u);
        const double lastInk = fifth.back();
        EXPECT_LE(lastInk, 75 + 512);
        const QImage ellipsisCell = card.copy(QRect(static_cast<int>(lastInk) - 14, 82, 17, 16));
        EXPECT_EQ(DarkColumnCentres(ellipsisCell, 0, 0, 16).size(), 3u);
        EXPECT_GE(fifth.front(), nameRight);
        // The frame's bottom rows stay black left of the fifth line.
        EXPECT_EQ(StageFixture::Rgb(card, 3, 98), kBlack);
    }
}

// A line break in a status ends the line: the next words begin the next
// line at its start.
TEST(RenderCard, ALineBreakEndsTheLine) {
    const CardFont font(DefaultCardFontDescription());
    const std::u16string text = u"一行目\n二行目です";
    const QImage card = RenderCard(text, LayoutCard(text), u"Author", font);
    const std::vector<double> first = DarkColumnCentres(card, 75, 2, 18);
    ASSERT_FALSE(first.empty());
    EXPECT_LT(first.back(), 75 + 3 * 17);
    const std::vector<double> second = DarkColumnCentres(card, 75, 22, 18);
    ASSERT_FALSE(second.empty());
    EXPECT_LT(second.front(), 75 + 17);
    EXPECT_GT(second.back(), 75 + 4 * 17);
}

// In a dark palette a card is dark with light text; its frame stays black
// and an emoji keeps its colours. A light palette gives black on white.
TEST(RenderCard, ADarkPaletteGivesADarkCard) {
    const CardFont font(DefaultCardFontDescription());
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));
    EXPECT_EQ(CardColoursFor(light), CardColours{});
    const CardColours colours = CardColoursFor(dark);
    ASSERT_NE(colours, CardColours{});

    const std::u16string text = u"暗い画面でも読める Dark mode \U0001F600";
    const QImage card = RenderCard(text, LayoutCard(text), u"Author", font, 1.0, {}, colours);
    EXPECT_LT(qGray(card.pixel(300, 50)), 64);  // the area
    EXPECT_LT(qGray(card.pixel(30, 30)), 64);   // the icon area
    EXPECT_EQ(StageFixture::Rgb(card, 5, 0), kBlack);
    EXPECT_EQ(StageFixture::Rgb(card, 5, 99), kBlack);
    int lightText = 0;
    int lightName = 0;
    for (int x = 75; x < 300; ++x) {
        for (int y = 2; y < 20; ++y) {
            lightText += qGray(card.pixel(x, y)) > 160 ? 1 : 0;
        }
    }
    for (int x = 5; x < 60; ++x) {
        for (int y = 78; y < 97; ++y) {
            lightName += qGray(card.pixel(x, y)) > 160 ? 1 : 0;
        }
    }
    EXPECT_GT(lightText, 100);
    EXPECT_GT(lightName, 20);
    EXPECT_NE(ColouredColumns(card, QRect(75, 2, 512, 18)).first, -1);
    // The same text at ratio 2 (Qt's glyph runs) is dark too.
    const QImage twice = RenderCard(text, LayoutCard(text), u"Author", font, 2.0, {}, colours);
    EXPECT_LT(qGray(twice.pixel(600, 100)), 64);
}

// Texts in scripts that join, reorder or run right to left are laid out and
// drawn by Qt's shaping in the same five lines: a right-to-left paragraph
// from the measure's right end, Arabic letters joined into one stroke, an
// Indic or Thai text from the left at its shaped widths, line breaks kept,
// and a long text cut in the fifth line beside the name, which keeps its
// pixels.
TEST(RenderCard, ComplexScriptsAreShapedInTheFiveLines) {
    const CardFont font(DefaultCardFontDescription());
    const std::u16string name = u"山田 太郎 (Taro Yamada)";
    const auto lineInk = [](const QImage& card, int line) {
        return DarkColumnCentres(card, 75, 2 + 20 * line, 18);
    };
    for (const std::u16string& text :
         {std::u16string(u"مرحبا بالعالم"), std::u16string(u"שלום עולם")}) {
        SCOPED_TRACE(Utf16ToUtf8(text));
        const QImage card = RenderCard(text, LayoutCard(text), name, font);
        const std::vector<double> ink = lineInk(card, 0);
        ASSERT_FALSE(ink.empty());
        EXPECT_GT(ink.back(), 75 + 512 - 12);  // from the right end
        EXPECT_GT(ink.front(), 75 + 300);
    }
    // Five behs joined: one stroke, where letters drawn one by one in cells
    // would leave five.
    const std::u16string joined = u"\u0628\u0628\u0628\u0628\u0628";
    EXPECT_EQ(lineInk(RenderCard(joined, LayoutCard(joined), u"", font), 0).size(), 1u);
    // Devanagari (a conjunct and vowel signs) and Thai: left to right, far
    // narrower than 17 px per code unit.
    for (const std::u16string& text :
         {std::u16string(u"नमस्ते दुनिया"), std::u16string(u"สวัสดีครับ")}) {
        SCOPED_TRACE(Utf16ToUtf8(text));
        const QImage card = RenderCard(text, LayoutCard(text), name, font);
        const auto [first, last] =
            ColumnsWith(card, QRect(75, 2, 512, 18), [](QRgb rgb) { return IsDark(rgb); });
        ASSERT_GE(first, 75);
        EXPECT_LT(first, 75 + 9);
        EXPECT_LT(last, 75 + 17 * 0.7 * static_cast<double>(text.size()));
    }
    // A line break ends the line; each line starts at the right end.
    const std::u16string lines = u"שלום\nעולם";
    const QImage broken = RenderCard(lines, LayoutCard(lines), name, font);
    ASSERT_FALSE(lineInk(broken, 1).empty());
    EXPECT_GT(lineInk(broken, 0).back(), 75 + 512 - 12);
    EXPECT_GT(lineInk(broken, 1).back(), 75 + 512 - 12);
    EXPECT_GT(lineInk(broken, 1).front(), 75 + 400);

    // A long Arabic text: five lines, the fifth ending (at its left) in the
    // ellipsis right of the name; the name's cells as on a short card.
    std::u16string longText;
    for (int i = 0; i < 20; ++i) {
        longText += u"هذا نص عربي طويل جدا ";
    }
    const QImage shortCard = RenderCard(u"مرحبا", LayoutCard(u"مرحبا"), name, font);
    const QImage card = RenderCard(longText, LayoutCard(longText), name, font);
    const int nameRight = static_cast<int>(DarkColumnCentres(shortCard, 1, 78, 20).back()) + 9;
    const QRect nameArea(1, 78, nameRight, 20);
    EXPECT_EQ(card.copy(nameArea), shortCard.copy(nameArea));
    const std::vector<double> fifth = DarkColumnCentres(card, nameRight, 84, 12);
    ASSERT_GE(fifth.size(), 4u);
    EXPECT_GE(fifth.front(), nameRight);
    EXPECT_GT(fifth.back(), 75 + 512 - 12);
    // The leftmost 17 px of ink on the fifth line are the ellipsis' dots.
    const QImage dots = card.copy(QRect(static_cast<int>(fifth.front()) - 3, 84, 17, 12));
    EXPECT_EQ(DarkColumnCentres(dots, 0, 0, 12).size(), 3u);
}

// Links keep their colour on every path: a dark card's link colour (light
// on dark), and in a shaped right-to-left text.
TEST(RenderCard, LinksTakeTheLinkColourOnDarkAndShapedCards) {
    const CardFont font(DefaultCardFontDescription());
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    const CardColours colours = CardColoursFor(dark);
    ASSERT_NE(colours.link, CardColours{}.link);
    const auto linkPixels = [](const QImage& card, QRgb link) {
        int count = 0;
        for (int y = 2; y < 20; ++y) {
            for (int x = 75; x < 592; ++x) {
                count += (card.pixel(x, y) & 0xFFFFFF) == (link & 0xFFFFFF) ? 1 : 0;
            }
        }
        return count;
    };
    const std::u16string text = u"見て https://example.com/a です";
    const std::vector<TextLink> links = {{3, 24, LinkKind::kAddress, u"https://example.com/a"}};
    const QImage card = RenderCard(text, LayoutCard(text), u"Author", font, 1.0, links, colours);
    EXPECT_GT(linkPixels(card, colours.link), 20);
    EXPECT_EQ(linkPixels(card, CardColours{}.link), 0);

    const std::u16string hebrew = u"ראו https://example.com/a עכשיו";
    const std::vector<TextLink> hebrewLinks = {{4, 25, LinkKind::kAddress, u"https://example.com/a"}};
    const QImage shaped = RenderCard(hebrew, LayoutCard(hebrew), u"Author", font, 1.0, hebrewLinks);
    EXPECT_GT(linkPixels(shaped, kCardLinkColour), 20);
}

// --- painting ---------------------------------------------------------------

TEST(StagePaint, DrawsBothColumnsWithTheirIconsAndLeavesTheRestBlack) {
    StageFixture stage(1100, 500);
    stage.AddStatuses(7);  // members cycle red, green, framed, plain
    const QImage shot = stage.Paint();

    // First column: cards 0..4 copied 1:1 at y = 100 x row.
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(
            StageFixture::Mismatches(shot, {0, 100 * row}, stage.ExpectedCard(row), kIconArea), 0)
            << "card " << row;
    }
    EXPECT_EQ(StageFixture::Rgb(shot, 2 + 36, 2 + 36), kRed);
    EXPECT_EQ(StageFixture::Rgb(shot, 2, 102), kGreen);
    EXPECT_EQ(StageFixture::Rgb(shot, 74, 174), kGreen);
    // Only the top-left 73 x 73 of a bigger icon shows.
    EXPECT_EQ(StageFixture::Rgb(shot, 2 + 72, 202 + 72), kBlue);
    EXPECT_EQ(StageFixture::Rgb(shot, 2 + 73, 202 + 50), kWhite);
    EXPECT_EQ(StageFixture::Rgb(shot, 2 + 10, 202 + 73), kWhite);
    // A member without an icon shows the default icon, 1:1.
    const QImage& fallback = MakeDefaultIcon();
    for (const QPoint p : {QPoint(0, 0), QPoint(24, 12), QPoint(24, 40), QPoint(47, 47)}) {
        EXPECT_EQ(StageFixture::Rgb(shot, 2 + p.x(), 302 + p.y()),
                  StageFixture::Rgb(fallback, p.x(), p.y()));
    }

    // Second column: starts again with card 4, the one reaching the bottom,
    // scaled to 448 x 75 at x 600, y = 75 x row.
    for (int row = 0; row < 3; ++row) {
        const QImage expected = ScaleToPreview(stage.ExpectedCard(4 + row));
        EXPECT_EQ(StageFixture::Mismatches(shot, {600, 75 * row}, expected, kPreviewIconArea), 0)
            << "preview " << row;
    }
    EXPECT_EQ(StageFixture::Rgb(shot, 602 + 26, 2 + 26), kRed);     // card 4: red
    EXPECT_EQ(StageFixture::Rgb(shot, 602, 77), kGreen);            // card 5 at (602, 77)
    EXPECT_EQ(StageFixture::Rgb(shot, 602 + 52, 77 + 52), kGreen);  // 53 x 53
    EXPECT_EQ(StageFixture::Rgb(shot, 602 + 54, 77 + 20), kWhite);
    EXPECT_EQ(StageFixture::Rgb(shot, 602 + 30, 152 + 30), kBlue);  // card 6: framed

    // Uncovered: between the columns, below the preview cards, right of them.
    for (const QPoint p : {QPoint(593, 10), QPoint(599, 450), QPoint(700, 225), QPoint(1000, 499),
                           QPoint(1048, 10), QPoint(1099, 499)}) {
        EXPECT_EQ(StageFixture::Rgb(shot, p.x(), p.y()), kBlack) << p.x() << "," << p.y();
    }
}

// At device pixel ratio 2 the same stage is composed on twice the pixels:
// cards drawn at that ratio, icons and previews scaled to it.
TEST(StagePaint, PaintsAtTwiceThePixelsForRatioTwo) {
    const CardFontHandle font = std::make_shared<const CardFont>(DefaultCardFontDescription());
    std::vector<std::unique_ptr<StatusRecord>> statuses;
    for (int i = 0; i < 4; ++i) {
        auto status = std::make_unique<StatusRecord>();
        status->m_text = u"高解像度のカード " + QString::number(i).toStdU16String();
        status->m_layout = LayoutCard(status->m_text);
        status->m_authorName = u"Red";
        status->m_cardKey = static_cast<uint64_t>(i) + 1;
        statuses.push_back(std::move(status));
    }
    const QImage icon =
        platform::LoadBitmapFile(std::filesystem::path(KALVEX_TEST_DATA_DIR) / "stage" / "red.png");
    std::vector<CardPlacement> plan;
    PlanStage(0, 0, statuses.size(), 250, plan);
    std::vector<StageEntry> entries;
    for (const CardPlacement& placement : plan) {
        const StatusRecord& status = *statuses[static_cast<size_t>(placement.index)];
        entries.push_back({placement, &status, status.m_authorName, icon, font.get()});
    }

    StagePainter painter;
    painter.Configure(250, 2.0);
    const QSize size(1100, 250);
    EXPECT_EQ(painter.Show(size, entries), QRegion(0, 0, 1100, 250));
    QImage back(size * 2, QImage::Format_RGB32);
    back.setDevicePixelRatio(2.0);
    {
        QPainter onto(&back);
        painter.Paint(onto, QRegion(0, 0, 1100, 250));
    }
    ASSERT_EQ(back.size(), QSize(2200, 500));
    EXPECT_EQ(back.devicePixelRatio(), 2.0);
    for (int row = 0; row < 3; ++row) {
        const QImage card =
            RenderCard(statuses[row]->m_text, statuses[row]->m_layout, u"Red", *font, 2.0);
        EXPECT_EQ(StageFixture::Mismatches(back, {0, 200 * row}, card, QRect(4, 4, 146, 146)), 0)
            << "card " << row;
        if (row < 2) {  // the third card is cut by the bottom
            EXPECT_EQ(StageFixture::Rgb(back, 4, 200 * row + 4), kRed);
            EXPECT_EQ(StageFixture::Rgb(back, 149, 200 * row + 149), kRed);
            EXPECT_EQ(StageFixture::Rgb(back, 150, 200 * row + 100), kWhite);
        }
    }
    // Previews of cards 2 and 3: 896 x 150 device pixels each at x 1200.
    EXPECT_EQ(StageFixture::Rgb(back, 1204 + 50, 4 + 50), kRed);
    EXPECT_EQ(StageFixture::Rgb(back, 1200 + 895, 149), kBlack);  // the card's bottom rows
    EXPECT_EQ(StageFixture::Rgb(back, 1200 + 800, 140), kWhite);
    EXPECT_EQ(StageFixture::Rgb(back, 1190, 100), kBlack);        // between the columns
    EXPECT_EQ(StageFixture::Rgb(back, 1200 + 800, 310), kBlack);  // below the two previews
}

// The stage's cards follow the view's palette: a dark palette draws them
// again dark, with the icons as they were, and a light one light again.
TEST(StagePaint, APaletteChangeDrawsTheCardsAgainInItsColours) {
    StageFixture stage(1100, 300);
    stage.AddStatuses(3);
    const QImage light = stage.Paint();
    EXPECT_EQ(StageFixture::Rgb(light, 400, 50), kWhite);

    const QPalette original = stage.View().palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    stage.View().setPalette(dark);
    const QImage shot = stage.Paint();
    for (const int row : {0, 1, 2}) {
        EXPECT_LT(qGray(shot.pixel(400, 100 * row + 50)), 64) << "card " << row;
        EXPECT_EQ(StageFixture::Rgb(shot, 5, 100 * row + 98), kBlack) << "card " << row;
    }
    EXPECT_LT(qGray(shot.pixel(602 + 300, 40)), 64);             // a preview
    EXPECT_EQ(StageFixture::Rgb(shot, 2 + 36, 2 + 36), kRed);    // icons unchanged
    EXPECT_EQ(StageFixture::Rgb(shot, 2, 102), kGreen);

    stage.View().setPalette(original);
    EXPECT_EQ(stage.Paint(), light);
}

// A status cut on its card keeps its whole text: the card's accessible
// item reads all of it.
TEST(StagePaint, ACutCardKeepsItsWholeText) {
    StageFixture stage(1100, 300);
    std::u16string text;
    for (int i = 0; i < 12; ++i) {
        text += u"とても長いお知らせの本文がここに続きます。";
    }
    const int index = stage.AddStatus(text, StageFixture::kRed);
    stage.Paint();
    ASSERT_TRUE(stage.GetPlayer().StatusList()[static_cast<size_t>(index)]->m_layout.m_cut);
    EXPECT_EQ(stage.View().CardText(index), QString::fromStdU16String(text));
}

TEST(StagePaint, ListEndingInsideTheFirstColumnLeavesTheSecondEmpty) {
    StageFixture stage(1100, 500);
    stage.AddStatuses(3);
    const QImage shot = stage.Paint();
    EXPECT_EQ(StageFixture::Mismatches(shot, {0, 200}, stage.ExpectedCard(2), kIconArea), 0);
    for (const QPoint p : {QPoint(300, 300), QPoint(590, 499), QPoint(700, 10), QPoint(1000, 70)}) {
        EXPECT_EQ(StageFixture::Rgb(shot, p.x(), p.y()), kBlack) << p.x() << "," << p.y();
    }
}

TEST(StagePaint, AuthorOutsideTheListShowsTheGivenNameAndTheDefaultIcon) {
    StageFixture stage(1100, 300);
    stage.AddStatus(u"誰かの発言です。", std::nullopt, u"Stranger");
    stage.AddStatus(u"番号が表の外です。", 99, u"Far Away");
    const QImage shot = stage.Paint();
    const QImage& fallback = MakeDefaultIcon();
    for (int row = 0; row < 2; ++row) {
        const QImage expected =
            RenderCard(stage.GetPlayer().StatusList()[row]->m_text,
                       stage.GetPlayer().StatusList()[row]->m_layout,
                       row == 0 ? u"Stranger" : u"Far Away",
                       stage.GetPlayer().FontOf(*stage.GetPlayer().StatusList()[row]));
        EXPECT_EQ(StageFixture::Mismatches(shot, {0, 100 * row}, expected, kIconArea), 0);
        EXPECT_EQ(StageFixture::Rgb(shot, 2 + 24, 100 * row + 2 + 40),
                  StageFixture::Rgb(fallback, 24, 40));
    }
}

TEST(StagePaint, RepaintAtRestStillShowsNewRecordsAndNewIcons) {
    StageFixture stage(1100, 300);
    stage.AddStatuses(3);
    const QImage before = stage.Paint();
    EXPECT_EQ(stage.Paint(), before);  // nothing new: the same picture

    stage.AddStatus(u"新しいカード", StageFixture::kGreen);  // lands in the preview column
    QImage shot = stage.Paint();
    const QImage expected = ScaleToPreview(stage.ExpectedCard(3));
    EXPECT_EQ(StageFixture::Mismatches(shot, {600, 75}, expected, kPreviewIconArea), 0);
    EXPECT_EQ(StageFixture::Rgb(shot, 610, 85), kGreen);

    // The icon fetcher swaps a member's icon: the stage shows it at once.
    QImage fresh(73, 73, QImage::Format_RGB32);
    fresh.fill(QColor(kBlue));
    stage.GetPlayer().SetMemberIcon(0, fresh);
    shot = stage.Paint();
    EXPECT_EQ(StageFixture::Rgb(shot, 40, 40), kBlue);
}

// --- scrolling ----------------------------------------------------------------

// The first column's cards start at `y`: a card's top row is black and the
// row below it white (x 590 lies right of any text of these cards).
bool FirstColumnAt(const QImage& shot, int y) {
    for (int top = y; top < shot.height() - 1; top += 100) {
        if (top >= 0 && (StageFixture::Rgb(shot, 590, top) != kBlack ||
                         StageFixture::Rgb(shot, 590, top + 1) != kWhite)) {
            return false;
        }
    }
    return true;
}

struct SlideCase {
    Qt::Key key;
    int startTop;
    int firstOffset;
    std::vector<int> offsets;  // after each paint
};

void PrintTo(const SlideCase& c, std::ostream* os) {
    *os << (c.key == Qt::Key_Down ? "down" : "up") << " from " << c.startTop;
}

class StageSlide : public testing::TestWithParam<SlideCase> {};

TEST_P(StageSlide, EasesOneStepPerPaintAndDrawsTheColumnThere) {
    StageFixture stage(1100, 500);
    stage.AddStatuses(8);
    CChildView& view = stage.View();
    Player& player = stage.GetPlayer();
    player.ScrollTo({GetParam().startTop, 0});
    stage.Slide();  // at rest: the anchor follows the top

    SendKey(view, GetParam().key);
    EXPECT_EQ(player.Scroll().scrollOffset, GetParam().firstOffset);
    for (const int expected : GetParam().offsets) {
        const QImage shot = stage.Slide();
        ASSERT_EQ(player.Scroll().scrollOffset, expected);
        EXPECT_TRUE(FirstColumnAt(shot, expected)) << "offset " << expected;
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, StageSlide,
                         testing::Values(SlideCase{Qt::Key_Down, 0, 100, {65, 30, 18, 6, 3, 0}},
                                         SlideCase{
                                             Qt::Key_Up, 1, -100, {-70, -40, -10, -7, -4, -1, 0}}));

TEST(StageScroll, WheelMovesOneCardPerEventAndStepsAddUp) {
    StageFixture stage(1100, 500);
    stage.AddStatuses(8);
    CChildView& view = stage.View();
    Player& player = stage.GetPlayer();
    SendWheel(view, -120);  // toward the user: newer cards
    SendWheel(view, -1);    // the size of the turn does not count
    EXPECT_EQ(player.Scroll().topIndex, 2);
    EXPECT_EQ(player.Scroll().scrollOffset, 200);
    int paints = 0;
    while (player.Scroll().scrollOffset != 0 && paints < 50) {
        stage.Slide();
        ++paints;
    }
    EXPECT_EQ(paints, 10);
    SendWheel(view, 120);  // away from the user: older cards
    EXPECT_EQ(player.Scroll().topIndex, 1);
    EXPECT_EQ(player.Scroll().scrollOffset, -100);
}

TEST(StageScroll, StepsStopAtBothEndsOfTheList) {
    StageFixture stage(1100, 500);
    CChildView& view = stage.View();
    Player& player = stage.GetPlayer();
    SendKey(view, Qt::Key_Down);  // empty stage
    EXPECT_EQ(player.Scroll().topIndex, 0);
    EXPECT_EQ(player.Scroll().scrollOffset, 0);
    const QImage empty = stage.Slide();
    // The list's first page is out: the notice card says so in the first
    // card's place, and the rest is black.
    EXPECT_NE(StageFixture::Rgb(empty, 300, 50), kBlack);
    EXPECT_EQ(StageFixture::Rgb(empty, 300, 250), kBlack);
    EXPECT_EQ(view.NoticeShown(), QStringLiteral("読み込み中…"));
    EXPECT_EQ(player.Scroll().scrollOffset, 0);

    stage.AddStatuses(3);
    SendKey(view, Qt::Key_Up);  // already at the oldest
    EXPECT_EQ(player.Scroll().topIndex, 0);
    EXPECT_EQ(player.Scroll().scrollOffset, 0);
    player.ScrollTo({2, 0});
    SendWheel(view, -120);  // already at the newest
    EXPECT_EQ(player.Scroll().topIndex, 2);
    EXPECT_EQ(player.Scroll().scrollOffset, 0);
}

TEST(StageScroll, ReversingMidSlideStillComesToRest) {
    StageFixture stage(1100, 500);
    stage.AddStatuses(8);
    CChildView& view = stage.View();
    Player& player = stage.GetPlayer();
    stage.Slide();

    // Down then up before the slide ends: top and anchor are equal again
    // with an offset left.
    SendKey(view, Qt::Key_Down);
    stage.Slide();
    SendKey(view, Qt::Key_Up);
    EXPECT_EQ(player.Scroll().topIndex, player.Motion().AnchorIndex());
    EXPECT_EQ(player.Scroll().scrollOffset, -35);
    std::vector<int> offsets;
    while (player.Scroll().scrollOffset != 0 && offsets.size() < 20) {
        stage.Slide();
        offsets.push_back(player.Scroll().scrollOffset);
    }
    EXPECT_EQ(offsets, (std::vector<int>{-5, -2, -1, 0}));

    // Two down, most of the way eased, then one up: the top is past the
    // anchor while the offset is negative.
    stage.Slide();
    SendKey(view, Qt::Key_Down);
    SendKey(view, Qt::Key_Down);
    for (int i = 0; i < 5; ++i) {
        stage.Slide();  // 200 -> 125 -> 90 -> 55 -> 43 -> 31
    }
    SendKey(view, Qt::Key_Up);
    EXPECT_GT(player.Scroll().topIndex, player.Motion().AnchorIndex());
    EXPECT_EQ(player.Scroll().scrollOffset, -69);
    int paints = 0;
    int previous = player.Scroll().scrollOffset;
    while (player.Scroll().scrollOffset != 0 && paints < 20) {
        stage.Slide();
        EXPECT_GT(player.Scroll().scrollOffset, previous);
        previous = player.Scroll().scrollOffset;
        ++paints;
    }
    EXPECT_EQ(player.Scroll().scrollOffset, 0);
    EXPECT_TRUE(FirstColumnAt(stage.Slide(), 0));
}

TEST(StageScroll, DoubleClickJumpsToTheClickedCard) {
    StageFixture stage(1100, 500);
    stage.AddStatuses(8);
    CChildView& view = stage.View();
    Player& player = stage.GetPlayer();
    player.ScrollTo({1, 0});
    SendDoubleClick(view, {100, 250});
    EXPECT_EQ(player.Scroll().topIndex, 3);
    EXPECT_EQ(player.Scroll().scrollOffset, 200);
    // The clicked card stays where it was at first, then slides up.
    QImage shot = stage.Slide();
    EXPECT_EQ(player.Scroll().scrollOffset, 125);
    EXPECT_EQ(StageFixture::Mismatches(shot, {0, 125}, stage.ExpectedCard(3), kIconArea), 0);

    SendDoubleClick(view, {100, 50});  // during the slide: ignored
    EXPECT_EQ(player.Scroll().topIndex, 3);
    while (player.Scroll().scrollOffset != 0) {
        stage.Slide();
    }
    SendDoubleClick(view, {600, 50});  // right of the first column: ignored
    EXPECT_EQ(player.Scroll().topIndex, 3);
    SendDoubleClick(view, {595, 450});  // the column's last pixels still count
    EXPECT_EQ(player.Scroll().topIndex, 7);
    while (player.Scroll().scrollOffset != 0) {
        stage.Slide();
    }
    SendDoubleClick(view, {100, 150});  // below the last card: no card there
    EXPECT_EQ(player.Scroll().topIndex, 7);
    EXPECT_EQ(player.Scroll().scrollOffset, 0);
}

TEST(StageScroll, ReloadRemovesTheCardsFromTheTopCardOn) {
    StageFixture stage(1100, 500);
    stage.AddStatuses(5);
    Player& player = stage.GetPlayer();
    const std::u16string firstId = player.StatusList()[0]->m_id;
    const std::u16string secondId = player.StatusList()[1]->m_id;

    player.ScrollTo({4, 0});  // the newest: exactly that one goes
    player.Reload();
    ASSERT_EQ(player.StatusList().size(), 4u);

    player.ScrollTo({2, 0});
    player.Reload();
    ASSERT_EQ(player.StatusList().size(), 2u);
    EXPECT_EQ(player.StatusList()[0]->m_id, firstId);
    EXPECT_EQ(player.StatusList()[1]->m_id, secondId);
    EXPECT_EQ(player.Scroll().topIndex, 2);

    player.Reload();  // no record at the top index: nothing to do
    EXPECT_EQ(player.StatusList().size(), 2u);
    const QImage shot = stage.Slide();
    EXPECT_EQ(StageFixture::Rgb(shot, 300, 50), kBlack);
}

// --- caches and fonts ---------------------------------------------------------

TEST(StageCache, HoldsOnlyCardsNearTheStageWhileScrollingThroughMany) {
    StageFixture stage(1100, 800);
    stage.AddStatuses(300);
    CChildView& view = stage.View();
    Player& player = stage.GetPlayer();
    const StagePainter& painter = view.Stage();
    for (int step = 0; step < 299; ++step) {
        SendKey(view, Qt::Key_Down);
        stage.Slide();
        ASSERT_LE(painter.CachedCards(), painter.CardCapacity());
    }
    while (player.Scroll().scrollOffset != 0) {
        stage.Slide();
    }
    EXPECT_LT(painter.CardCapacity(), 40u);
    EXPECT_EQ(StageFixture::Mismatches(stage.Slide(), {0, 0}, stage.ExpectedCard(299), kIconArea),
              0);
}

TEST(StageCache, CardsOfTheNextStepAreDrawnBeforeItIsTaken) {
    StageFixture stage(1100, 500);
    stage.AddStatuses(20);
    CChildView& view = stage.View();
    Player& player = stage.GetPlayer();
    stage.Slide();
    SendKey(view, Qt::Key_Down);  // top 1; draws ahead around it
    const StagePainter& painter = view.Stage();
    // One more step either way shows first-column cards 0..6 and previews
    // 4..12 (at rest, a 500-pixel stage shows five cards and seven previews).
    for (int index = 0; index <= 6; ++index) {
        EXPECT_TRUE(painter.IsDrawn(player.StatusList()[index]->m_cardKey, false)) << index;
    }
    for (int index = 4; index <= 12; ++index) {
        EXPECT_TRUE(painter.IsDrawn(player.StatusList()[index]->m_cardKey, true)) << index;
    }
}

// Every record a frame shows and every record drawn ahead fit in the card
// cache, at any height and for any step of at most one card; a longer
// slide draws nothing ahead.
TEST(StageCache, DrawAheadAndEveryFrameFitTheCache) {
    std::vector<CardPlacement> frame;
    for (int32_t height = 0; height <= 1600; height += 7) {
        const size_t capacity = StageCacheCapacity(height);
        for (int32_t offset = -kCardHeight; offset <= kCardHeight; offset += 5) {
            for (const int32_t top : {0, 1, 6, 100}) {
                const DrawAheadPlan plan = PlanDrawAhead(top, offset, 300, height);
                ASSERT_LE(plan.Records().Size(), capacity) << height << " " << offset;
                PlanStage(top, offset, 300, height, frame);
                std::set<int32_t> records;
                for (const CardPlacement& placement : frame) {
                    records.insert(placement.index);
                    const RecordRange& range = placement.preview ? plan.previews : plan.cards;
                    ASSERT_TRUE(range.Contains(placement.index)) << height << " " << offset;
                }
                ASSERT_LE(records.size(), capacity);
            }
        }
    }
    EXPECT_TRUE(PlanDrawAhead(50, -kCardHeight - 1, 300, 800).Records().Empty());
    EXPECT_TRUE(PlanDrawAhead(50, 5000, 300, 800).Records().Empty());
    EXPECT_TRUE(PlanDrawAhead(0, 0, 0, 800).Records().Empty());
    // Near the ends the ranges stop at the first and the last record.
    EXPECT_EQ(PlanDrawAhead(0, 0, 4, 800).Records(), (RecordRange{0, 3}));
}

// The icon a stage shows for record `index`: the member's, else the default.
QImage ShownIcon(Player& player, int index) {
    const StatusRecord& status = *player.StatusList()[static_cast<size_t>(index)];
    if (player.MemberOf(status) != nullptr) {
        const QImage icon = player.IconOf(status.m_memberIndex);
        if (!icon.isNull()) {
            return icon;
        }
    }
    return MakeDefaultIcon();
}

// The stage as it should look at the scroll state's top index and offset, composed
// from cards rendered on their own (once per record, never dropped) and
// previews scaled from them: black first, then every planned card with the
// top-left 73 x 73 of its icon, 1:1 or scaled to 53 x 53.
class FreshStage {
  public:
    explicit FreshStage(StageFixture& stage) : m_stage(stage) {}

    QImage Compose(std::vector<CardPlacement>& plan) {
        CChildView& view = m_stage.View();
        Player& player = m_stage.GetPlayer();
        const ScrollState scroll = player.Scroll();
        PlanStage(scroll.topIndex, scroll.scrollOffset, player.StatusList().size(), view.height(),
                  plan);
        QImage image(view.size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        for (const CardPlacement& placement : plan) {
            const QImage& card = Card(placement.index);
            const QRect iconPart =
                QRect(0, 0, kIconSize, kIconSize) & ShownIcon(player, placement.index).rect();
            QImage icon = ShownIcon(player, placement.index)
                              .copy(iconPart)
                              .convertToFormat(QImage::Format_RGB32);
            if (placement.preview) {
                painter.drawImage(QPoint(kPreviewX, placement.y), ScaleToPreview(card));
                const QSize size(qRound(icon.width() * double(kPreviewIconSize) / kIconSize),
                                 qRound(icon.height() * double(kPreviewIconSize) / kIconSize));
                if (icon.size() != size) {
                    icon = icon.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                }
                painter.drawImage(QPoint(kPreviewX + kIconInset, placement.y + kIconInset), icon);
            } else {
                painter.drawImage(QPoint(0, placement.y), card);
                painter.drawImage(QPoint(kIconInset, placement.y + kIconInset), icon);
            }
        }
        return image;
    }

  private:
    const QImage& Card(int index) {
        auto found = m_cards.find(index);
        if (found == m_cards.end()) {
            found = m_cards.emplace(index, m_stage.ExpectedCard(index)).first;
        }
        return found->second;
    }

    StageFixture& m_stage;
    std::map<int, QImage> m_cards;
};

int DifferingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != QImage::Format_RGB32 ||
        b.format() != QImage::Format_RGB32) {
        return a.width() * a.height();
    }
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* lineA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lineB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            differing += ((lineA[x] ^ lineB[x]) & 0xFFFFFF) != 0 ? 1 : 0;
        }
    }
    return differing;
}

struct LongSlideCase {
    const char* name;
    Qt::Key key;
    int startTop;
    int pressesPerFrame;  // 50: every press before the first frame
};

void PrintTo(const LongSlideCase& c, std::ostream* os) {
    *os << c.name;
}

class StageLongSlide : public testing::TestWithParam<LongSlideCase> {};

// A slide of 50 presses, painted frame by frame until it rests: every frame
// equals the stage composed from freshly rendered cards, no record is drawn
// more often than the slide shows distinct records, and no preview is
// scaled more often than it shows distinct previews.
TEST_P(StageLongSlide, EveryFrameMatchesFreshCardsAndEachIsDrawnOnce) {
    const LongSlideCase& slide = GetParam();
    StageFixture stage(1100, 800);
    stage.AddStatuses(120);
    CChildView& view = stage.View();
    Player& player = stage.GetPlayer();
    player.ScrollTo({slide.startTop, 0});
    FreshStage fresh(stage);
    std::set<int32_t> shownRecords;
    std::set<int32_t> shownPreviews;
    std::vector<CardPlacement> plan;
    const auto checkFrame = [&](const QImage& shot, int frame) {
        const QImage expected = fresh.Compose(plan);
        for (const CardPlacement& placement : plan) {
            if (placement.y < view.height()) {  // a pushed-down first column can start below
                shownRecords.insert(placement.index);
                if (placement.preview) {
                    shownPreviews.insert(placement.index);
                }
            }
        }
        ASSERT_EQ(DifferingPixels(shot, expected), 0)
            << "frame " << frame << " top " << player.Scroll().topIndex << " offset "
            << player.Scroll().scrollOffset;
    };

    checkFrame(stage.Paint(), 0);  // at rest: the slide starts from this picture
    const StagePainter& painter = view.Stage();
    const uint64_t renderedBefore = painter.CardsRendered();
    const uint64_t scaledBefore = painter.PreviewsScaled();
    int presses = 0;
    int frame = 0;
    while ((presses < 50 || player.Scroll().scrollOffset != 0) && frame < 1000) {
        for (int i = 0; i < slide.pressesPerFrame && presses < 50; ++i, ++presses) {
            SendKey(view, slide.key);
        }
        ++frame;
        checkFrame(stage.Slide(), frame);
        if (HasFatalFailure()) {
            return;
        }
    }
    ASSERT_EQ(player.Scroll().scrollOffset, 0);
    EXPECT_EQ(player.Scroll().topIndex, slide.startTop + (slide.key == Qt::Key_Down ? 50 : -50));

    const uint64_t rendered = painter.CardsRendered() - renderedBefore;
    const uint64_t scaled = painter.PreviewsScaled() - scaledBefore;
    RecordProperty("frames", frame);
    RecordProperty("cards_rendered", static_cast<int>(rendered));
    RecordProperty("previews_scaled", static_cast<int>(scaled));
    EXPECT_LE(rendered, shownRecords.size());
    EXPECT_LE(scaled, shownPreviews.size());
    EXPECT_LE(painter.CachedCards(), painter.CardCapacity());
}

INSTANTIATE_TEST_SUITE_P(FiftyPresses, StageLongSlide,
                         testing::Values(LongSlideCase{"UpAllAtOnce", Qt::Key_Up, 80, 50},
                                         LongSlideCase{"DownAllAtOnce", Qt::Key_Down, 10, 50},
                                         LongSlideCase{"UpOnePerFrame", Qt::Key_Up, 80, 1},
                                         LongSlideCase{"DownOnePerFrame", Qt::Key_Down, 10, 1}),
                         [](const testing::TestParamInfo<LongSlideCase>& info) {
                             return info.param.name;
                         });

// The chosen face must be installed, else Qt falls back to another one: IPAPGothic, the
// proportional face of fonts-ipafont-gothic, which scripts/install-deps installs for the default
// card face (IPAGothic) anyway; it draws the Japanese text and differs from the default.
const QString kChosenFace = QStringLiteral("IPAPGothic");

TEST(CardFont, AChosenFontDrawsLaterCardsAndEarlierOnesKeepTheirs) {
    ASSERT_TRUE(QFontDatabase::families().contains(kChosenFace))
        << "install fonts-ipafont-gothic (scripts/install-deps)";
    StageFixture stage(1100, 300);
    Player& player = stage.GetPlayer();
    stage.AddStatus(u"前のカード", StageFixture::kRed);
    const CardFont* before = &player.FontOf(*player.StatusList()[0]);
    ASSERT_NE(before->Font().family(), kChosenFace);

    QFont chosen(kChosenFace);
    chosen.setPixelSize(24);
    player.SetCardFont(chosen);

    stage.AddStatus(u"後のカード", StageFixture::kRed);
    EXPECT_EQ(&player.FontOf(*player.StatusList()[0]), before);
    const CardFont* after = &player.FontOf(*player.StatusList()[1]);
    ASSERT_NE(after, before);
    EXPECT_EQ(after->Font().family(), kChosenFace);
    // The advances stay those of the layout whatever the font.
    EXPECT_EQ(player.StatusList()[1]->m_layout.m_advance[0][0], 17);
}

}  // namespace
