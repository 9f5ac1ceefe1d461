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
    bool linked;   // drawn in the link colour
};
// A cluster drawn whole by Qt: an emoji, or characters the card font has no
// single glyph for (a base with marks, another script).
struct PlacedCluster {
    QString text;
    int x;
    int top;   // of the line's cells
    int cell;  // the advances the cluster takes
    bool emoji;
    bool linked;
};
// A link's underline on one line, logical pixels.
struct Underline {
    int left;
    int right;  // one past
    int y;
};

QColor InkOf(const CardColours& colours, bool linked) {
    return QColor::fromRgb(linked ? colours.link : colours.text);
}

// Tells, for text indexes that never decrease, whether a link covers one.
class LinkCursor {
  public:
    explicit LinkCursor(std::span<const TextLink> links) : m_links(links) {}

    bool Covers(int32_t index) {
        while (m_next < m_links.size() && m_links[m_next].end <= index) {
            ++m_next;
        }
        return m_next < m_links.size() && m_links[m_next].start <= index;
    }

  private:
    std::span<const TextLink> m_links;
    size_t m_next = 0;
};

// The width a character's own glyph takes at most: its advance may hold a
// gap after it (a script change, justification), which no underline spans.
int OwnWidth(char16_t first, bool emoji, int advance) {
    return std::min(advance, first < 0x100 && !emoji ? 9 : 17);
}

// Where one line's characters go, and what it draws with them.
struct LinePlacement {
    std::vector<PlacedGlyph>& glyphs;
    std::vector<PlacedCluster>& clusters;
    std::vector<Underline>& underlines;
};

// Resolves one line: every cluster at the sum of the advances before it.
// The card font's glyph for a character it has; the cluster whole for the
// rest; control and bidirectional formatting characters draw nothing. A run
// of linked characters gets an underline at `underlineY` from its first
// character's place to the end of its last one's glyph.
void PlaceLine(std::u16string_view text, const GraphemeBreaks& breaks, size_t start, int count,
               const int32_t* advance, int lineX, int top, int underlineY, const CardFont& font,
               LinkCursor& links, LinePlacement out) {
    const size_t end = start + static_cast<size_t>(count);
    int x = lineX;
    size_t at = start;
    std::optional<Underline> underline;
    while (at < end) {
        const size_t next = std::min(breaks.NextClusterStart(at), end);
        int cell = 0;
        for (size_t unit = at; unit < next; ++unit) {
            cell += advance[unit - start];
        }
        const std::u16string_view cluster = text.substr(at, next - at);
        const int pen = x;
        const bool linked = links.Covers(static_cast<int32_t>(at));
        x += cell;
        at = next;
        const bool control = IsControl(cluster[0]);
        const bool emoji = !control && MayBeEmojiCluster(cluster) && IsEmojiCluster(cluster);
        if (linked && !control) {
            const int right = pen + OwnWidth(cluster[0], emoji, cell);
            if (!underline) {
                underline = Underline{pen, right, underlineY};
            }
            underline->right = right;
        } else if (!linked && underline) {
            out.underlines.push_back(*underline);
            underline.reset();
        }
        if (control) {
            continue;
        }
        const auto* chars = reinterpret_cast<const QChar*>(cluster.data());
        const auto units = static_cast<int>(cluster.size());
        const bool single =
            units == 1 || (units == 2 && IsHighSurrogate(cluster[0]) && IsLowSurrogate(cluster[1]));
        if (!emoji && single) {
            quint32 glyph = 0;
            int glyphCount = 1;
            if (font.RawFont().glyphIndexesForChars(chars, units, &glyph, &glyphCount) &&
                glyphCount == 1 && glyph != 0) {
                out.glyphs.push_back({glyph, pen, top + font.Ascent(), linked});
                continue;
            }
        }
        out.clusters.push_back({QString(chars, units), pen, top, cell, emoji, linked});
    }
    if (underline) {
        out.underlines.push_back(*underline);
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
        glyphs.push_back({glyph, x, top + font.Ascent(), false});
    } else {
        clusters.push_back({QString(ellipsis), x, top, kCardEllipsisAdvance, false, false});
    }
}

// Qt's own positioned glyph runs, one per line and ink: for ratios that
// are not whole numbers, where glyph masks would land between device pixels.
void DrawRuns(QPainter& painter, const QRawFont& font, const std::vector<PlacedGlyph>& glyphs,
              const CardColours& colours) {
    QGlyphRun run;
    run.setRawFont(font);
    QList<quint32> indexes;
    QList<QPointF> positions;
    size_t start = 0;
    while (start < glyphs.size()) {
        size_t end = start;
        indexes.clear();
        positions.clear();
        while (end < glyphs.size() && glyphs[end].baseline == glyphs[start].baseline &&
               glyphs[end].linked == glyphs[start].linked) {
            indexes.push_back(glyphs[end].glyph);
            positions.push_back(QPointF(glyphs[end].x - kCardTextX, 0));
            ++end;
        }
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        painter.setPen(InkOf(colours, glyphs[start].linked));
        painter.drawGlyphRun(QPointF(kCardTextX, glyphs[start].baseline), run);
        start = end;
    }
}

// Clusters drawn by Qt: an emoji as its picture in the emoji face (centred
// in a full-width cell); the rest with the card font (and Qt's fallback for
// what it lacks).
void DrawClusters(QPainter& painter, const std::vector<PlacedCluster>& clusters,
                  const CardFont& font, const CardColours& colours) {
    for (const PlacedCluster& cluster : clusters) {
        if (cluster.emoji) {
            const int margin = CardFont::kEmojiPictureMargin;
            painter.drawImage(QPointF(cluster.x - margin, cluster.top - margin),
                              font.EmojiPicture(cluster.text, painter.device()->devicePixelRatioF()));
        } else {
            painter.setFont(font.Font());
            painter.setPen(InkOf(colours, cluster.linked));
            painter.drawText(QPointF(cluster.x, cluster.top + font.Ascent()), cluster.text);
        }
    }
}

// Draws the text of a card laid out with fixed advances by `layout`.
// Ends with the painter active on `card` again.
void DrawFixedText(QImage& card, QPainter& painter, std::u16string_view text,
                   const CardLayout& layout, const CardFont& font, std::span<const TextLink> links,
                   const CardColours& colours) {
    const qreal dpr = card.devicePixelRatio();
    const QColor background(colours.background);
    std::vector<PlacedGlyph> glyphs;
    std::vector<PlacedCluster> clusters;
    std::vector<Underline> underlines;
    glyphs.reserve(text.size() + 1);
    const GraphemeBreaks breaks(text);
    LinkCursor linkCursor(links);
    // One pixel below the baseline's glyphs, within the character cell.
    const int underlineOffset = std::min(font.Ascent() + 1, font.CellHeight() - 1);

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
                  top, top + underlineOffset, font, linkCursor, {glyphs, clusters, underlines});
        if (ellipsis) {
            PlaceEllipsis(lineX + width, top, font, glyphs, clusters);
        }
    }
    for (const Underline& underline : underlines) {
        painter.fillRect(QRect(underline.left, underline.y, underline.right - underline.left, 1),
                         InkOf(colours, true));
    }

    const bool onWhite = (colours.background & 0xFFFFFFu) == 0xFFFFFFu;
    const int scale = static_cast<int>(std::lround(dpr));
    if (scale >= 1 && std::abs(dpr - scale) < 1e-9) {
        painter.end();
        // On white, black and link glyphs come from (tinted) masks as they
        // are; other colours mix each mask between background and ink.
        std::optional<MaskInk> textInk;
        std::optional<MaskInk> linkInk;
        if (!onWhite) {
            textInk.emplace(colours.text, colours.background);
            linkInk.emplace(colours.link, colours.background);
        }
        font.WithMasks(scale, [&](GlyphMasks& masks) {
            for (const PlacedGlyph& placed : glyphs) {
                const int penX = placed.x * scale;
                const int penY = placed.baseline * scale;
                if (onWhite) {
                    const QRgb ink = placed.linked ? colours.link : colours.text;
                    GlyphMasks::Blit(card, masks.Get(placed.glyph, ink), penX, penY);
                } else {
                    GlyphMasks::Blit(card, masks.Get(placed.glyph), penX, penY,
                                     placed.linked ? *linkInk : *textInk);
                }
            }
        });
        painter.begin(&card);
    } else {
        DrawRuns(painter, font.RawFont(), glyphs, colours);
    }
    DrawClusters(painter, clusters, font, colours);
}

// The text with its line breaks as Qt's line separator, unit for unit (the
// LF of CR LF becomes a zero-width space), so text indexes stay.
QString WithLineSeparators(std::u16string_view text) {
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\n' && i > 0 && text[i - 1] == u'\r') {
            out.append(QChar(0x200B));
            continue;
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
                   int lastLineIndent, std::span<const TextLink> links,
                   const CardColours& colours) {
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
    QList<QTextLayout::FormatRange> formats;
    for (const TextLink& link : links) {
        const int start = std::clamp<int32_t>(link.start, 0, static_cast<int32_t>(string.size()));
        const int end = std::clamp<int32_t>(link.end, start, static_cast<int32_t>(string.size()));
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = end - start;
        range.format.setForeground(QColor::fromRgb(colours.link));
        range.format.setFontUnderline(true);
        formats.push_back(range);
    }
    layout.setFormats(formats);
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
        painter.setPen(QColor(colours.text));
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
    return {qRgb(0x1E, 0x1E, 0x1E), qRgb(0xE6, 0xE6, 0xE6), qRgb(0x78, 0xAE, 0xED)};
}

QImage RenderCard(std::u16string_view text, const CardLayout& recordLayout,
                  std::u16string_view name, const CardFont& font, qreal dpr,
                  std::span<const TextLink> links, const CardColours& colours) {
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
        lines = DrawShapedText(painter, text, font, indent, links, colours);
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
        DrawFixedText(card, painter, text, *layout, font, links, colours);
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
    painter.setPen(QColor(colours.text));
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
