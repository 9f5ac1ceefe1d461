#include "stage/card_renderer.h"

#include "core/stage/stage_plan.h"
#include "core/text/complex_script.h"
#include "core/text/emoji_cluster.h"
#include "core/text/grapheme_breaks.h"

#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr int kCardImageHeight = 100;
constexpr int kCardAreaBottom = 98;  // rows 98 and 99 are the frame
constexpr QRgb kFrameColour = qRgb(0, 0, 0);

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
// Control characters and line breaks, and the bidirectional formatting
// characters (the layout gives them no room; each character is drawn at its
// own place, so they would only show as a font's visible stand-in).
bool IsControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C ||
           c == 0x2028 || c == 0x2029;
}

// A character of a line resolved to what is drawn for it.
struct PlacedGlyph {
    quint32 glyph;
    int x;         // pen position from the card's left, logical pixels
    int baseline;  // logical pixels
};
// A cluster drawn whole by Qt: an emoji, or characters the card font has no
// single glyph for (a base with marks, another script).
struct PlacedCluster {
    QString text;
    int x;
    int top;   // of the line's cells
    int cell;  // the advances the cluster takes
    bool emoji;
};

// Resolves one line: every cluster at the sum of the advances before it.
// The card font's glyph for a character it has; the cluster whole for the
// rest; control and bidirectional formatting characters draw nothing.
void PlaceLine(std::u16string_view text, const GraphemeBreaks& breaks, size_t start, int count,
               const int32_t* advance, int lineX, int top, const CardFont& font,
               std::vector<PlacedGlyph>& glyphs, std::vector<PlacedCluster>& clusters) {
    const size_t end = start + static_cast<size_t>(count);
    int x = lineX;
    size_t at = start;
    while (at < end) {
        const size_t next = std::min(breaks.NextClusterStart(at), end);
        int cell = 0;
        for (size_t unit = at; unit < next; ++unit) {
            cell += advance[unit - start];
        }
        const std::u16string_view cluster = text.substr(at, next - at);
        const int pen = x;
        x += cell;
        at = next;
        if (IsControl(cluster[0])) {
            continue;
        }
        const bool emoji = MayBeEmojiCluster(cluster) && IsEmojiCluster(cluster);
        const auto* chars = reinterpret_cast<const QChar*>(cluster.data());
        const auto units = static_cast<int>(cluster.size());
        const bool single =
            units == 1 || (units == 2 && IsHighSurrogate(cluster[0]) && IsLowSurrogate(cluster[1]));
        if (!emoji && single) {
            quint32 glyph = 0;
            int glyphCount = 1;
            if (font.RawFont().glyphIndexesForChars(chars, units, &glyph, &glyphCount) &&
                glyphCount == 1 && glyph != 0) {
                glyphs.push_back({glyph, pen, top + font.Ascent()});
                continue;
            }
        }
        clusters.push_back({QString(chars, units), pen, top, cell, emoji});
    }
}

// Places the "…" that ends a cut text at `x` on the line at `top`.
void PlaceEllipsis(int x, int top, const CardFont& font, std::vector<PlacedGlyph>& glyphs,
                   std::vector<PlacedCluster>& clusters) {
    const QChar ellipsis(0x2026);
    quint32 glyph = 0;
    int glyphCount = 1;
    if (font.RawFont().glyphIndexesForChars(&ellipsis, 1, &glyph, &glyphCount) &&
        glyphCount == 1 && glyph != 0) {
        glyphs.push_back({glyph, x, top + font.Ascent()});
    } else {
        clusters.push_back({QString(ellipsis), x, top, kCardEllipsisAdvance, false});
    }
}

// Qt's own positioned glyph runs, one per line: for ratios that are not
// whole numbers, where glyph masks would land between device pixels.
void DrawRuns(QPainter& painter, const QRawFont& font, const std::vector<PlacedGlyph>& glyphs) {
    QGlyphRun run;
    run.setRawFont(font);
    QList<quint32> indexes;
    QList<QPointF> positions;
    size_t start = 0;
    while (start < glyphs.size()) {
        size_t end = start;
        indexes.clear();
        positions.clear();
        while (end < glyphs.size() && glyphs[end].baseline == glyphs[start].baseline) {
            indexes.push_back(glyphs[end].glyph);
            positions.push_back(QPointF(glyphs[end].x - kCardTextX, 0));
            ++end;
        }
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        painter.drawGlyphRun(QPointF(kCardTextX, glyphs[start].baseline), run);
        start = end;
    }
}

// Clusters drawn by Qt: an emoji as its picture in the emoji face (centred
// in a full-width cell); the rest with the card font (and Qt's fallback for
// what it lacks).
void DrawClusters(QPainter& painter, const std::vector<PlacedCluster>& clusters,
                  const CardFont& font) {
    for (const PlacedCluster& cluster : clusters) {
        if (cluster.emoji) {
            const int margin = CardFont::kEmojiPictureMargin;
            painter.drawImage(QPointF(cluster.x - margin, cluster.top - margin),
                              font.EmojiPicture(cluster.text, painter.device()->devicePixelRatioF()));
        } else {
            painter.setFont(font.Font());
            painter.drawText(QPointF(cluster.x, cluster.top + font.Ascent()), cluster.text);
        }
    }
}

// Draws the text of a card laid out with fixed advances by `layout`.
// Ends with the painter active on `card` again.
void DrawFixedText(QImage& card, QPainter& painter, std::u16string_view text,
                   const CardLayout& layout, const CardFont& font, const CardColours& colours) {
    const qreal dpr = card.devicePixelRatio();
    const QColor background(colours.background);
    std::vector<PlacedGlyph> glyphs;
    std::vector<PlacedCluster> clusters;
    glyphs.reserve(text.size() + 1);
    const GraphemeBreaks breaks(text);

    const int lines = std::clamp(layout.m_lineCount, 0, kCardLines);
    const int lastLineX = kCardTextX + layout.m_lastLineIndent;
    for (int k = 0; k < lines; ++k) {
        const int32_t start = layout.LineStart(k);
        const int32_t end =
            std::min<int32_t>(layout.m_lineEnd[k], static_cast<int32_t>(text.size()));
        const bool last = k == kCardLines - 1;
        const bool ellipsis = last && layout.m_cut;
        if (start < 0 || (end <= start && !ellipsis)) {
            continue;
        }
        const int count = std::clamp(end - start, 0, kCardLineSlots);
        const int top = 2 + kCardLinePitch * k;
        const int lineX = last ? lastLineX : kCardTextX;
        int width = 0;
        for (int j = 0; j < count; ++j) {
            width += layout.m_advance[k][j];
        }
        // Character cells are filled with the background before the glyphs
        // go on, so text always stands on it (it shows only where a fifth
        // line's cells reach over the black bottom rows).
        painter.fillRect(
            QRect(lineX, top, width + (ellipsis ? kCardEllipsisAdvance : 0), font.CellHeight()),
            background);
        PlaceLine(text, breaks, static_cast<size_t>(start), count, layout.m_advance[k], lineX,
                  top, font, glyphs, clusters);
        if (ellipsis) {
            PlaceEllipsis(lineX + width, top, font, glyphs, clusters);
        }
    }

    const bool blackOnWhite = colours == CardColours{};
    const int scale = static_cast<int>(std::lround(dpr));
    if (scale >= 1 && std::abs(dpr - scale) < 1e-9) {
        painter.end();
        std::optional<MaskInk> ink;
        if (!blackOnWhite) {
            ink.emplace(colours.text, colours.background);
        }
        font.WithMasks(scale, [&](GlyphMasks& masks) {
            for (const PlacedGlyph& placed : glyphs) {
                const GlyphMasks::Mask& mask = masks.Get(placed.glyph);
                if (ink) {
                    GlyphMasks::Blit(card, mask, placed.x * scale, placed.baseline * scale, *ink);
                } else {
                    GlyphMasks::Blit(card, mask, placed.x * scale, placed.baseline * scale);
                }
            }
        });
        painter.begin(&card);
    } else {
        painter.setPen(QColor(colours.text));
        DrawRuns(painter, font.RawFont(), glyphs);
    }
    painter.setPen(QColor(colours.text));
    DrawClusters(painter, clusters, font);
}

// The text with its line breaks as Qt's line separator (CR LF as one).
QString WithLineSeparators(std::u16string_view text) {
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            continue;  // the LF that follows stands for both
        }
        const bool lineBreak = c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' ||
                               c == 0x85 || c == 0x2029;
        out.append(lineBreak ? QChar(QChar::LineSeparator) : QChar(c));
    }
    return out;
}

// Lays out `text` by Qt's shaping in the card's five lines (512 px, the
// fifth `lastLineIndent` shorter and further right), leading edge by the
// paragraph's direction, and draws it; a text longer than five lines ends
// in "…" at the fifth line's trailing end. Returns the lines it used.
int DrawShapedText(QPainter& painter, std::u16string_view text, const CardFont& font,
                   int lastLineIndent) {
    // A slightly dearer path than the fixed advances, taken only for texts
    // that need it; the card is still drawn once.
    const QString string = WithLineSeparators(text);
    const bool rightToLeft = string.isRightToLeft();
    QTextOption option(rightToLeft ? Qt::AlignRight | Qt::AlignAbsolute
                                   : Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(string, font.Font());
    layout.setTextOption(option);
    const int lastMeasure = kCardMeasure - lastLineIndent;
    // Lays out with the fifth line `room` px wide into `lineCount` lines;
    // true when text is left over.
    auto lay = [&](int room, int& lineCount) {
        layout.beginLayout();
        int count = 0;
        int end = 0;
        while (count < kCardLines) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            const bool last = count == kCardLines - 1;
            line.setLineWidth(last ? room : kCardMeasure);
            // The fifth line keeps the room it gives up at its trailing end.
            const int x = !last ? 0 : rightToLeft ? kCardMeasure - room : lastLineIndent;
            line.setPosition(QPointF(x, kCardLinePitch * count));
            end = line.textStart() + line.textLength();
            ++count;
        }
        layout.endLayout();
        lineCount = count;
        return string.mid(end).trimmed().size() > 0;
    };
    int lines = 0;
    const bool cut = lay(lastMeasure, lines) && lay(lastMeasure - kCardEllipsisAdvance, lines);
    layout.draw(&painter, QPointF(kCardTextX, 2));
    if (cut) {
        const QTextLine fifth = layout.lineAt(kCardLines - 1);
        const int room = lastMeasure - kCardEllipsisAdvance;
        const double textWidth = fifth.naturalTextWidth();
        const double x = rightToLeft
                             ? kCardMeasure - room + (room - textWidth) - kCardEllipsisAdvance
                             : lastLineIndent + textWidth;
        painter.setFont(font.Font());
        painter.drawText(QPointF(kCardTextX + x, 2 + kCardLinePitch * (kCardLines - 1) +
                                                     font.Ascent()),
                         QString(QChar(0x2026)));
    }
    return lines;
}

}  // namespace

CardColours CardColoursFor(const QPalette& palette) {
    if (palette.color(QPalette::Window).lightness() >= 128) {
        return {};
    }
    return {qRgb(0x1E, 0x1E, 0x1E), qRgb(0xE6, 0xE6, 0xE6)};
}

QImage RenderCard(std::u16string_view text, const CardLayout& recordLayout,
                  std::u16string_view name, const CardFont& font, qreal dpr,
                  const CardColours& colours) {
    QImage card(static_cast<int>(std::lround(kCardWidth * dpr)),
                static_cast<int>(std::lround(kCardImageHeight * dpr)), QImage::Format_RGB32);
    card.setDevicePixelRatio(dpr);
    card.fill(QColor(colours.background));
    const QColor background(colours.background);
    const QString nameText = QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size()));

    QPainter painter(&card);
    // The card's area is x 1 to 592, y 1 to 97; row 0, rows 98 and 99 and
    // column 0 are black and separate stacked cards.
    painter.fillRect(QRect(0, 0, kCardWidth, 1), kFrameColour);
    painter.fillRect(QRect(0, kCardAreaBottom, kCardWidth, 2), kFrameColour);
    painter.fillRect(QRect(0, 0, 1, kCardImageHeight), kFrameColour);
    painter.setPen(QColor(colours.text));

    // Only lines from the fourth on reach the name's rows; only then is the
    // name measured. A fifth line starts right of a long name.
    int nameRight = 0;
    int lines = 0;
    int lastLineX = kCardTextX;
    if (HasComplexScript(text)) {
        if (!name.empty()) {
            nameRight = kCardNameX + font.TextWidth(nameText);
        }
        const int indent =
            std::clamp(nameRight + kCardNameGap - kCardTextX, 0, kCardMaxLastLineIndent);
        lines = DrawShapedText(painter, text, font, indent);
        lastLineX = kCardTextX + indent;
    } else {
        lines = std::clamp(recordLayout.m_lineCount, 0, kCardLines);
        CardLayout indented;
        const CardLayout* layout = &recordLayout;
        if (lines >= kCardLines - 1 && !name.empty()) {
            nameRight = kCardNameX + font.TextWidth(nameText);
            const int indent = nameRight + kCardNameGap - kCardTextX;
            if (lines == kCardLines && indent > recordLayout.m_lastLineIndent) {
                indented = IndentLastLine(text, recordLayout, indent);
                layout = &indented;
            }
        }
        lastLineX = kCardTextX + layout->m_lastLineIndent;
        DrawFixedText(card, painter, text, *layout, font, colours);
    }

    // The name last, on an area of its own: what a line beside it reached
    // into is cleared, and a name too long for the fifth line's indent
    // stops short of it.
    if (nameRight > 0) {
        const int clearedRight = lines == kCardLines
                                     ? std::min(nameRight + kCardNameGap, lastLineX)
                                     : nameRight + kCardNameGap;
        painter.fillRect(QRect(1, kCardNameY, clearedRight - 1, kCardAreaBottom - kCardNameY),
                         background);
        if (lines == kCardLines) {
            painter.setClipRect(QRect(0, 0, lastLineX - kCardNameGap, kCardAreaBottom));
        }
    }
    painter.setFont(font.Font());
    painter.drawText(QPointF(kCardNameX, kCardNameY + font.Ascent()), nameText);
    return card;
}

QImage ScaleToPreview(const QImage& card) {
    const qreal dpr = card.devicePixelRatio();
    QImage preview(static_cast<int>(std::lround(kPreviewWidth * dpr)),
                   static_cast<int>(std::lround(kPreviewHeight * dpr)), QImage::Format_RGB32);
    {
        QPainter painter(&preview);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Device pixels on both sides (the preview's ratio is set after):
        // the whole card onto the whole preview.
        painter.drawImage(QRectF(preview.rect()), card, QRectF(card.rect()));
    }
    preview.setDevicePixelRatio(dpr);
    return preview;
}
