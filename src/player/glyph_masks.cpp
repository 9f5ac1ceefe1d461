/*
 * Draws glyphs once through Qt into small pixel masks, then places them on cards by combining mask
 * rows with the target's own pixels. Get looks in a cache and calls Draw on a miss; the coloured
 * Get derives its mask from the black one without drawing again. Both Blit overloads go through
 * ForEachRow, which places and clips, and differ only in how a row is combined. A reference from
 * Get holds until a later Get finds its cache full and empties it, so it should be used at once.
 */
#include "player/glyph_masks.h"

#include <QGlyphRun>
#include <QPainter>

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kMargin = 2;  // room for antialiasing past the outline's box
// The bound applies to the black and the tinted cache separately.
constexpr size_t kMaxMasks = 4096;

// dst = the darker of dst and src, channel by channel, for n pixels.
void DarkenRow(uint32_t* dst, const uint32_t* src, int n) {
    int i = 0;
#if defined(__SSE2__)
    // Four pixels at a time, with unaligned loads because a clipped row can start at any pixel.
    // The counter i carries on into the loop below, which finishes the last zero to three pixels.
    for (; i + 4 <= n; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_min_epu8(a, b));
    }
#endif
    for (; i < n; ++i) {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            out |= std::min((dst[i] >> shift) & 0xFFu, (src[i] >> shift) & 0xFFu) << shift;
        }
        dst[i] = out;
    }
}

}  // namespace

MaskInk::MaskInk(QRgb text, QRgb background) {
    for (int channel = 0; channel < 3; ++channel) {
        const int shift = 8 * channel;
        const int ink = static_cast<int>((text >> shift) & 0xFFu);
        const int paper = static_cast<int>((background >> shift) & 0xFFu);
        // A channel equal in both colours counts as not lighter, so Mix takes the minimum there.
        m_lighter[static_cast<size_t>(channel)] = ink > paper;
        for (int level = 0; level < 256; ++level) {
            // level 255: no coverage (the background); 0: full (the text).
            const int value = paper + ((ink - paper) * (255 - level) + 127) / 255;
            m_levels[static_cast<size_t>(channel)][static_cast<size_t>(level)] =
                static_cast<uint8_t>(value);
        }
    }
}

// The top byte is kept from the target; only the three colour channels are mixed, each by a table
// lookup instead of a division per pixel.
uint32_t MaskInk::Mix(uint32_t target, uint32_t mask) const {
    uint32_t out = target & 0xFF000000u;
    for (size_t channel = 0; channel < 3; ++channel) {
        const auto shift = static_cast<uint32_t>(8 * channel);
        const uint32_t have = (target >> shift) & 0xFFu;
        const uint32_t level = m_levels[channel][(mask >> shift) & 0xFFu];
        // With lighter text, a channel already at 180 from a neighbouring glyph stays 180 when
        // this mask asks for 150, so overlapping edges do not cut into each other.
        out |= (m_lighter[channel] ? std::max(have, level) : std::min(have, level)) << shift;
    }
    return out;
}

GlyphMasks::GlyphMasks(const QRawFont& font, int scale) : m_font(font), m_scale(scale) {}

// Masks of glyphs that draw nothing are cached too, so a space is not drawn again each time it is
// met.
const GlyphMasks::Mask& GlyphMasks::Get(quint32 glyph) {
    auto found = m_masks.find(glyph);
    if (found != m_masks.end()) {
        return found->second;
    }
    if (m_masks.size() >= kMaxMasks) {
        m_masks.clear();  // a bound for fonts with huge repertoires
    }
    return m_masks.emplace(glyph, Draw(glyph)).first->second;
}

const GlyphMasks::Mask& GlyphMasks::Get(quint32 glyph, QRgb colour) {
    // The alpha byte is dropped first, so every form of black shares the untinted masks and one
    // colour never gets two keys.
    colour &= 0xFFFFFFu;
    if (colour == 0) {
        return Get(glyph);
    }
    // The glyph fills the low 32 bits and the colour sits above them, so no two pairs collide:
    // colour 0x0000FF with glyph 5 gives 0x000000FF00000005.
    const uint64_t key = (uint64_t{colour} << 32) | glyph;
    auto found = m_tinted.find(key);
    if (found != m_tinted.end()) {
        return found->second;
    }
    Mask tinted = Get(glyph);  // a copy, before the cache may change
    if (m_tinted.size() >= kMaxMasks) {
        m_tinted.clear();
    }
    // The mask's lightness l (255 - coverage) becomes 255 - coverage * (255
    // - c) / 255 per channel: white stays white, full coverage gives c.
    for (uint32_t& pixel : tinted.pixels) {
        // A mask channel of 55 is coverage 200; with a colour channel of 155 the room is 100, and
        // (200 * 100 + 127) / 255 = 78 gives 177.
        uint32_t out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t coverage = 255 - ((pixel >> shift) & 0xFFu);
            const uint32_t room = 255 - ((colour >> shift) & 0xFFu);
            out |= (255 - (coverage * room + 127) / 255) << shift;
        }
        pixel = out;
    }
    return m_tinted.emplace(key, std::move(tinted)).first->second;
}

GlyphMasks::Mask GlyphMasks::Draw(quint32 glyph) const {
    Mask mask;
    const QRectF box = m_font.boundingRect(glyph);
    if (box.isEmpty()) {
        return mask;
    }
    const int s = m_scale;
    // Floor and ceil widen the box outwards also for negative coordinates, where a plain cast
    // would cut towards zero: a left edge of -0.3 at scale 2 is -0.6, floors to -1, and gives -3
    // with the margin.
    const int left = static_cast<int>(std::floor(box.left() * s)) - kMargin;
    const int top = static_cast<int>(std::floor(box.top() * s)) - kMargin;
    const int right = static_cast<int>(std::ceil(box.right() * s)) + kMargin;
    const int bottom = static_cast<int>(std::ceil(box.bottom() * s)) + kMargin;

    // Drawn exactly as a card draws it: logical coordinates at ratio s, the
    // pen on a whole device pixel.
    QImage cell(right - left, bottom - top, QImage::Format_RGB32);
    cell.setDevicePixelRatio(s);
    cell.fill(Qt::white);
    {
        QPainter painter(&cell);
        painter.setPen(Qt::black);
        QGlyphRun run;
        run.setRawFont(m_font);
        run.setGlyphIndexes({glyph});
        run.setPositions({QPointF(0, 0)});
        // Dividing by s cancels the image's pixel ratio: with left -3 and s 2 the pen is at 1.5
        // logical, which is device pixel 3.
        painter.drawGlyphRun(QPointF(double(-left) / s, double(-top) / s), run);
    }

    // Keep only the rows and columns the glyph darkens.
    int minX = cell.width();
    int minY = cell.height();
    int maxX = -1;
    int maxY = -1;
    for (int y = 0; y < cell.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(cell.constScanLine(y));
        for (int x = 0; x < cell.width(); ++x) {
            if (qBlue(row[x]) != 255) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    if (maxX < 0) {
        return mask;
    }
    mask.width = maxX - minX + 1;
    mask.height = maxY - minY + 1;
    mask.pixels.reserve(static_cast<size_t>(mask.width) * static_cast<size_t>(mask.height));
    for (int y = minY; y <= maxY; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(cell.constScanLine(y));
        mask.pixels.insert(mask.pixels.end(), row + minX, row + maxX + 1);
    }
    // The trimmed columns are added back so that the offset still counts from the pen: left -3
    // with two empty columns gives dx -1.
    mask.dx = left + minX;
    mask.dy = top + minY;
    return mask;
}

namespace {

// Calls row(dst, src, n) for each row of `mask` placed with its pen position
// at device pixel (penX, penY) in `target` (Format_RGB32), clipped to it.
template <class Row>
void ForEachRow(QImage& target, const GlyphMasks::Mask& mask, int penX, int penY, Row&& row) {
    if (mask.pixels.empty() || target.format() != QImage::Format_RGB32) {
        return;
    }
    const int x0 = penX + mask.dx;
    const int y0 = penY + mask.dy;
    // Clipping is done in mask coordinates: a mask 10 wide placed at x0 = -3 in a wide target runs
    // from column 3 to 10, so 7 pixels per row.
    const int fromX = std::max(0, -x0);
    const int toX = std::min(mask.width, target.width() - x0);
    const int fromY = std::max(0, -y0);
    const int toY = std::min(mask.height, target.height() - y0);
    // Only the columns need this check, since an empty range of rows simply ends the loop below at
    // once.
    if (fromX >= toX) {
        return;
    }
    uchar* bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    for (int y = fromY; y < toY; ++y) {
        // The stride is in bytes and is applied before the cast; x0 and fromX count whole pixels
        // after it.
        auto* dst = reinterpret_cast<uint32_t*>(bits + (y0 + y) * stride) + x0 + fromX;
        const uint32_t* src = mask.pixels.data() + static_cast<size_t>(y) * mask.width + fromX;
        row(dst, src, toX - fromX);
    }
}

}  // namespace

void GlyphMasks::Blit(QImage& target, const Mask& mask, int penX, int penY) {
    ForEachRow(target, mask, penX, penY, DarkenRow);
}

void GlyphMasks::Blit(QImage& target, const Mask& mask, int penX, int penY, const MaskInk& ink) {
    ForEachRow(target, mask, penX, penY, [&ink](uint32_t* dst, const uint32_t* src, int n) {
        for (int i = 0; i < n; ++i) {
            dst[i] = ink.Mix(dst[i], src[i]);
        }
    });
}
