#include "stage/card_renderer.h"

#include "core/stage/stage_plan.h"

#include <QGlyphRun>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kCardImageHeight = 100;
// The white area: x 1 to 592, y 1 to 97.
const QRect kWhiteArea(1, 1, kCardWidth - 1, 97);

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
bool IsControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// Draws one line: every character at the sum of the advances before it.
// Characters the card font has no glyph for are drawn one by one with font
// fallback at their place, so that they show as something readable.
class LineDrawer {
  public:
    LineDrawer(QPainter& painter, const CardFont& font) : m_painter(painter), m_font(font) {
        m_run.setRawFont(font.RawFont());
    }

    void Draw(std::u16string_view chars, const int32_t* advance, int top) {
        m_glyphs.clear();
        m_positions.clear();
        const QRawFont& raw = m_font.RawFont();
        const qreal baseline = top + m_font.Ascent();
        int x = 0;
        for (size_t j = 0; j < chars.size(); ++j) {
            const char16_t c = chars[j];
            const int width = advance[j];
            int units = 1;
            if (IsHighSurrogate(c) && j + 1 < chars.size() && IsLowSurrogate(chars[j + 1])) {
                units = 2;
            }
            if (!IsControl(c)) {
                quint32 glyph = 0;
                int count = 1;
                const auto* qchars = reinterpret_cast<const QChar*>(chars.data() + j);
                if (raw.glyphIndexesForChars(qchars, units, &glyph, &count) && count == 1 &&
                    glyph != 0) {
                    m_glyphs.push_back(glyph);
                    m_positions.push_back(QPointF(x, 0));
                } else {
                    m_fallbacks.push_back({QString(qchars, units), x});
                }
            }
            x += width;
            if (units == 2) {
                ++j;
                x += advance[j];
            }
        }
        if (!m_glyphs.empty()) {
            m_run.setGlyphIndexes(m_glyphs);
            m_run.setPositions(m_positions);
            m_painter.drawGlyphRun(QPointF(kCardTextX, baseline), m_run);
        }
        for (const Fallback& fallback : m_fallbacks) {
            m_painter.drawText(QPointF(kCardTextX + fallback.x, baseline), fallback.text);
        }
        m_fallbacks.clear();
    }

  private:
    struct Fallback {
        QString text;
        int x;
    };
    QPainter& m_painter;
    const CardFont& m_font;
    QGlyphRun m_run;
    QList<quint32> m_glyphs;
    QList<QPointF> m_positions;
    std::vector<Fallback> m_fallbacks;
};

}  // namespace

QImage RenderCard(std::u16string_view text, const CardLayout& layout, std::u16string_view name,
                  const CardFont& font, qreal dpr) {
    QImage card(static_cast<int>(std::lround(kCardWidth * dpr)),
                static_cast<int>(std::lround(kCardImageHeight * dpr)), QImage::Format_RGB32);
    card.setDevicePixelRatio(dpr);
    card.fill(Qt::black);

    QPainter painter(&card);
    painter.fillRect(kWhiteArea, Qt::white);
    painter.setPen(Qt::black);
    painter.setFont(font.Font());
    painter.drawText(QPointF(kCardNameX, kCardNameY + font.Ascent()),
                     QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size())));

    LineDrawer drawer(painter, font);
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
        // Character cells are filled white before the glyphs go on, as the
        // text output of the cards always did (it shows only where a fifth
        // line's cells reach over the black bottom rows).
        painter.fillRect(QRect(kCardTextX, top, width, font.CellHeight()), Qt::white);
        drawer.Draw(text.substr(static_cast<size_t>(start), static_cast<size_t>(count)),
                    layout.m_advance[k], top);
    }
    return card;
}
