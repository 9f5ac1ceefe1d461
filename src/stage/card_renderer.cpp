#include "stage/card_renderer.h"

#include "core/stage/stage_plan.h"

#include <QGlyphRun>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr int kCardImageHeight = 100;

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
// Control characters, and the bidirectional formatting characters (the
// layout gives them no room; each character is drawn at its own place, so
// they would only show as a font's visible stand-in).
bool IsControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

// A character of a line resolved to what is drawn for it.
struct PlacedGlyph {
    quint32 glyph;
    int x;         // pen position from the line's start, logical pixels
    int baseline;  // logical pixels
    bool linked;   // drawn in the link colour
};
struct PlacedFallback {
    QString text;  // drawn with font fallback: the card font has no glyph
    int x;
    int baseline;
    bool linked;
};
// A link's underline on one line, logical pixels.
struct Underline {
    int left;
    int right;  // one past
    int y;
};

QColor InkOf(bool linked) {
    return linked ? QColor::fromRgb(kCardLinkColour) : QColor(Qt::black);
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
int OwnWidth(char16_t c, int advance) {
    return std::min(advance, c < 0x100 ? 9 : 17);
}

// Where one line's characters go, and what it draws with them.
struct LinePlacement {
    std::vector<PlacedGlyph>& glyphs;
    std::vector<PlacedFallback>& fallbacks;
    std::vector<Underline>& underlines;
};

// Resolves one line: every character at the sum of the advances before it.
// A surrogate pair is one character at its first unit's place; control and
// bidirectional formatting characters draw nothing. `first` is the text
// index of the line's first character; a run of linked characters gets an
// underline at `underlineY` from its first character's place to the end of
// its last one's glyph.
void PlaceLine(std::u16string_view chars, int32_t first, const int32_t* advance, int baseline,
               int underlineY, const QRawFont& font, LinkCursor& links, LinePlacement out) {
    int x = kCardTextX;
    std::optional<Underline> underline;
    for (size_t j = 0; j < chars.size(); ++j) {
        const char16_t c = chars[j];
        const int at = x;
        const bool linked = links.Covers(first + static_cast<int32_t>(j));
        int units = 1;
        if (IsHighSurrogate(c) && j + 1 < chars.size() && IsLowSurrogate(chars[j + 1])) {
            units = 2;
        }
        x += advance[j];
        if (units == 2) {
            ++j;
            x += advance[j];
        }
        if (linked && !IsControl(c)) {
            const int right = units == 2 ? x : at + OwnWidth(c, advance[j]);
            if (!underline) {
                underline = Underline{at, right, underlineY};
            }
            underline->right = right;
        } else if (!linked && underline) {
            out.underlines.push_back(*underline);
            underline.reset();
        }
        if (IsControl(c)) {
            continue;
        }
        const auto* qchars = reinterpret_cast<const QChar*>(chars.data() + j + 1 - units);
        quint32 glyph = 0;
        int count = 1;
        if (font.glyphIndexesForChars(qchars, units, &glyph, &count) && count == 1 && glyph != 0) {
            out.glyphs.push_back({glyph, at, baseline, linked});
        } else {
            out.fallbacks.push_back({QString(qchars, units), at, baseline, linked});
        }
    }
    if (underline) {
        out.underlines.push_back(*underline);
    }
}

// Qt's own positioned glyph runs, one per line and ink: for ratios that
// are not whole numbers, where glyph masks would land between device pixels.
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
        while (end < glyphs.size() && glyphs[end].baseline == glyphs[start].baseline &&
               glyphs[end].linked == glyphs[start].linked) {
            indexes.push_back(glyphs[end].glyph);
            positions.push_back(QPointF(glyphs[end].x - kCardTextX, 0));
            ++end;
        }
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        painter.setPen(InkOf(glyphs[start].linked));
        painter.drawGlyphRun(QPointF(kCardTextX, glyphs[start].baseline), run);
        start = end;
    }
}

}  // namespace

QImage RenderCard(std::u16string_view text, const CardLayout& layout, std::u16string_view name,
                  const CardFont& font, qreal dpr, std::span<const TextLink> links) {
    QImage card(static_cast<int>(std::lround(kCardWidth * dpr)),
                static_cast<int>(std::lround(kCardImageHeight * dpr)), QImage::Format_RGB32);
    card.setDevicePixelRatio(dpr);
    card.fill(Qt::white);

    std::vector<PlacedGlyph> glyphs;
    std::vector<PlacedFallback> fallbacks;
    std::vector<Underline> underlines;
    glyphs.reserve(text.size());
    LinkCursor linkCursor(links);
    // One pixel below the baseline's glyphs, within the character cell.
    const int underlineOffset = std::min(font.Ascent() + 1, font.CellHeight() - 1);

    QPainter painter(&card);
    // The white area is x 1 to 592, y 1 to 97; row 0, rows 98 and 99 and
    // column 0 are black and separate stacked cards.
    painter.fillRect(QRect(0, 0, kCardWidth, 1), Qt::black);
    painter.fillRect(QRect(0, 98, kCardWidth, 2), Qt::black);
    painter.fillRect(QRect(0, 0, 1, kCardImageHeight), Qt::black);
    painter.setPen(Qt::black);
    painter.setFont(font.Font());
    painter.drawText(QPointF(kCardNameX, kCardNameY + font.Ascent()),
                     QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size())));

    const int lines = std::clamp(layout.m_lineCount, 0, kCardLines);
    for (int k = 0; k < lines; ++k) {
        const int32_t start = layout.LineStart(k);
        const int32_t end =
            std::min<int32_t>(layout.m_lineEnd[k], static_cast<int32_t>(text.size()));
        if (start < 0 || end <= start) {
            continue;
        }
        const int count = std::min(end - start, kCardLineSlots);
        const int top = 2 + kCardLinePitch * k;
        int width = 0;
        for (int j = 0; j < count; ++j) {
            width += layout.m_advance[k][j];
        }
        // Character cells are filled white before the glyphs go on, so text
        // always stands on white (it shows only where a fifth line's cells
        // reach over the black bottom rows).
        painter.fillRect(QRect(kCardTextX, top, width, font.CellHeight()), Qt::white);
        PlaceLine(text.substr(static_cast<size_t>(start), static_cast<size_t>(count)), start,
                  layout.m_advance[k], top + font.Ascent(), top + underlineOffset,
                  font.RawFont(), linkCursor, {glyphs, fallbacks, underlines});
    }
    for (const Underline& underline : underlines) {
        painter.fillRect(QRect(underline.left, underline.y, underline.right - underline.left, 1),
                         InkOf(true));
    }

    const int scale = static_cast<int>(std::lround(dpr));
    if (scale >= 1 && std::abs(dpr - scale) < 1e-9) {
        painter.end();
        font.WithMasks(scale, [&](GlyphMasks& masks) {
            for (const PlacedGlyph& placed : glyphs) {
                const QRgb ink = placed.linked ? kCardLinkColour : 0;
                GlyphMasks::Blit(card, masks.Get(placed.glyph, ink), placed.x * scale,
                                 placed.baseline * scale);
            }
        });
        if (!fallbacks.empty()) {
            painter.begin(&card);
            painter.setPen(Qt::black);
            painter.setFont(font.Font());
        }
    } else {
        DrawRuns(painter, font.RawFont(), glyphs);
    }
    for (const PlacedFallback& fallback : fallbacks) {
        painter.setPen(InkOf(fallback.linked));
        painter.drawText(QPointF(fallback.x, fallback.baseline), fallback.text);
    }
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
