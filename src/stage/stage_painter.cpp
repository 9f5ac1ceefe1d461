#include "stage/stage_painter.h"

#include "core/stage/draw_ahead.h"
#include "core/stage/scroll.h"
#include "stage/card_renderer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kIconCapacity = 64;

int DevicePixels(int logical, qreal dpr) {
    return static_cast<int>(std::lround(logical * dpr));
}

}  // namespace

StagePainter::StagePainter() : m_cards(0), m_icons(kIconCapacity), m_previewIcons(kIconCapacity) {
    Configure(0, 1.0);
}

void StagePainter::Configure(int height, qreal dpr, const CardColours& colours) {
    if (dpr != m_dpr) {
        m_dpr = dpr;
        m_cards.Clear();
        m_icons.Clear();
        m_previewIcons.Clear();
        m_shownSize = QSize();
        m_shown.clear();
    }
    if (colours != m_colours) {
        // Icons keep their pixels whatever the card's colours.
        m_colours = colours;
        m_cards.Clear();
        m_shownSize = QSize();
        m_shown.clear();
    }
    // Every record a frame shows and every record drawn ahead fit, so a
    // slide, which moves the shown records one way only, draws each record
    // once: only records it has left behind are dropped.
    m_cards.SetCapacity(StageCacheCapacity(height));
}

bool StagePainter::IsDrawn(uint64_t key, bool preview) const {
    const CardImages* images = m_cards.Peek(key);
    return images != nullptr && (!preview || !images->preview.isNull());
}

void StagePainter::DrawAhead(const std::vector<StageEntry>& entries) {
    for (const StageEntry& entry : entries) {
        m_cards.Find(entry.status->m_cardKey);
    }
    for (const StageEntry& entry : entries) {
        Images(entry, entry.placement.preview);
    }
}

QImage StagePainter::DrawCard(const StageEntry& entry) const {
    const StatusRecord& status = *entry.status;
    return RenderCard(status.m_text, status.m_layout, entry.name, *entry.font, m_dpr,
                      status.m_links.textLinks, m_colours);
}

const CardImages& StagePainter::Images(const StageEntry& entry, bool preview) {
    const uint64_t key = entry.status->m_cardKey;
    CardImages* images = m_cards.Find(key);
    if (images == nullptr) {
        images = &m_cards.Insert(key, {DrawCard(entry), QImage()});
        ++m_cardsRendered;
    }
    // The face is kept with its preview: during a slide toward newer cards
    // the previews move into the first column, toward older ones the cards
    // leave it for the preview column, and neither is drawn twice.
    if (preview && images->preview.isNull()) {
        images->preview = ScaleToPreview(images->card);
        ++m_previewsScaled;
    }
    return *images;
}

QImage StagePainter::IconImage(const QImage& icon, bool preview) {
    if (icon.isNull()) {
        return {};
    }
    IconCache& cache = preview ? m_previewIcons : m_icons;
    const uint64_t key = static_cast<uint64_t>(icon.cacheKey());
    if (const QImage* prepared = cache.Find(key)) {
        return *prepared;
    }
    // Only the icon's top-left 73 x 73 is shown: 1:1 in the first column,
    // scaled to 53 x 53 in the preview. A smaller icon shows whole, at the
    // same scale.
    const QRect source = QRect(0, 0, kIconSize, kIconSize) & icon.rect();
    const double scale = preview ? double(kPreviewIconSize) / kIconSize : 1.0;
    const int width = DevicePixels(static_cast<int>(std::lround(source.width() * scale)), m_dpr);
    const int height = DevicePixels(static_cast<int>(std::lround(source.height() * scale)), m_dpr);
    QImage part = icon.copy(source).convertToFormat(QImage::Format_RGB32);
    if (part.width() != width || part.height() != height) {
        part = part.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    part.setDevicePixelRatio(m_dpr);
    return cache.Insert(key, std::move(part));
}

namespace {

bool SameCard(const FrameCard& a, const FrameCard& b) {
    return a.cardKey == b.cardKey && a.iconKey == b.iconKey && a.placement == b.placement;
}

// Whether the cards of one column are the same in both frames.
bool SameColumn(const std::vector<FrameCard>& a, const std::vector<FrameCard>& b, bool preview) {
    const auto inColumn = [preview](const FrameCard& card) {
        return card.placement.preview == preview;
    };
    auto itA = std::find_if(a.begin(), a.end(), inColumn);
    auto itB = std::find_if(b.begin(), b.end(), inColumn);
    while (itA != a.end() && itB != b.end()) {
        if (!SameCard(*itA, *itB)) {
            return false;
        }
        itA = std::find_if(itA + 1, a.end(), inColumn);
        itB = std::find_if(itB + 1, b.end(), inColumn);
    }
    return itA == a.end() && itB == b.end();
}

}  // namespace

QRegion StagePainter::PrepareOverlay(QSize size, const StageOverlay& overlay) {
    const QRect bandRect = BandRect(static_cast<int>(overlay.band.size()), size.height());
    const QRect noticeRect = overlay.card.isEmpty() ? QRect() : QRect(0, 0, kCardWidth, kCardHeight);
    if (overlay == m_overlay && bandRect == m_bandRect && noticeRect == m_noticeRect &&
        (m_band.isNull() || m_band.devicePixelRatio() == m_dpr) &&
        (m_noticeCard.isNull() || m_noticeCard.devicePixelRatio() == m_dpr)) {
        return {};
    }
    QRegion changed = QRegion(m_bandRect) | m_noticeRect | bandRect | noticeRect;
    if (overlay.card != m_overlay.card || m_noticeCard.devicePixelRatio() != m_dpr) {
        m_noticeCard = overlay.card.isEmpty() ? QImage() : DrawNoticeCard(overlay.card, m_dpr);
    }
    if (overlay.band != m_overlay.band || m_band.devicePixelRatio() != m_dpr) {
        m_band = overlay.band.isEmpty() ? QImage() : DrawBand(overlay.band, m_dpr);
    }
    m_overlay = overlay;
    m_bandRect = bandRect;
    m_noticeRect = noticeRect;
    return changed;
}

QRegion StagePainter::Show(QSize size, const std::vector<StageEntry>& entries,
                           const StageOverlay& overlay) {
    const QRegion overlayChanged = PrepareOverlay(size, overlay);
    m_scratch.clear();
    for (const StageEntry& entry : entries) {
        const bool preview = entry.placement.preview;
        const CardImages& images = Images(entry, preview);
        m_scratch.push_back({entry.placement, entry.status->m_cardKey, entry.icon.cacheKey(),
                             preview ? images.preview : images.card,
                             IconImage(entry.icon, preview)});
    }
    const bool fresh = size != m_shownSize;
    // A column is painted again only when it shows something else: during a
    // slide the preview column changes only when another card reaches the
    // bottom of the first column.
    const bool cardsChanged = !SameColumn(m_scratch, m_shown, false);
    const bool previewsChanged = !SameColumn(m_scratch, m_shown, true);
    m_shown.swap(m_scratch);
    m_shownSize = size;
    if (fresh) {
        return QRegion(QRect(QPoint(0, 0), size));
    }
    QRegion changed = overlayChanged;
    if (cardsChanged) {
        changed += QRect(0, 0, kCardWidth, size.height());
    }
    if (previewsChanged) {
        changed += QRect(kPreviewX, 0, kPreviewWidth, size.height());
    }
    return changed;
}

void StagePainter::Paint(QPainter& painter, const QRegion& area) const {
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // One rectangle at a time: under a clip of one rectangle the raster
    // engine copies rows straight, under a clip of several it blends span
    // by span and hands tall images to its thread pool.
    for (const QRect& part : area) {
        painter.setClipRect(part);
        PaintPart(painter, part);
    }
    painter.setClipping(false);
}

void StagePainter::PaintPart(QPainter& painter, QRect area) const {
    const QSize size = m_shownSize;
    const bool cards = area.intersects(QRect(0, 0, kCardWidth, size.height()));
    const bool previews = area.intersects(QRect(kPreviewX, 0, kPreviewWidth, size.height()));
    if (area.intersects(QRect(kCardWidth, 0, kPreviewX - kCardWidth, size.height())) ||
        area.intersects(QRect(kPreviewX + kPreviewWidth, 0, size.width(), size.height()))) {
        FillBetweenAndRight(painter, size);
    }
    if (cards) {
        FillAroundCards(painter, size.height(), m_shown);
    }
    if (previews) {
        FillBelowPreviews(painter, size.height(), m_shown);
    }
    for (const FrameCard& card : m_shown) {
        const int y = card.placement.y;
        const int x = card.placement.preview ? kPreviewX : 0;
        const QSize extent = card.placement.preview ? QSize(kPreviewWidth, kPreviewHeight)
                                                    : QSize(kCardWidth, kCardHeight);
        if (!area.intersects(QRect(QPoint(x, y), extent))) {
            continue;
        }
        painter.drawImage(QPoint(x, y), card.image);
        if (!card.icon.isNull()) {
            painter.drawImage(QPoint(x + kIconInset, y + kIconInset), card.icon);
        }
    }
    // The overlay lies over the cards: the notice card where no card is,
    // the band over the bottom edge of the card column.
    if (!m_noticeCard.isNull() && area.intersects(m_noticeRect)) {
        painter.drawImage(m_noticeRect.topLeft(), m_noticeCard);
    }
    if (!m_band.isNull() && area.intersects(m_bandRect)) {
        painter.drawImage(m_bandRect.topLeft(), m_band);
    }
}

// Every area that no card covers is black: above and below the first
// column, the strip between the columns, below the preview column and right
// of it. The strip and the area right of the previews never show a card.
void StagePainter::FillBetweenAndRight(QPainter& painter, QSize size) {
    const QColor black(Qt::black);
    painter.fillRect(QRect(kCardWidth, 0, kPreviewX - kCardWidth, size.height()), black);
    const int right = kPreviewX + kPreviewWidth;
    if (size.width() > right) {
        painter.fillRect(QRect(right, 0, size.width() - right, size.height()), black);
    }
}

void StagePainter::FillAroundCards(QPainter& painter, int height,
                                   const std::vector<FrameCard>& entries) {
    int top = height;
    int bottom = height;
    bool any = false;
    for (const FrameCard& entry : entries) {
        if (!entry.placement.preview) {
            const int y = entry.placement.y;
            top = any ? std::min(top, y) : y;
            bottom = any ? std::max(bottom, y + kCardHeight) : y + kCardHeight;
            any = true;
        }
    }
    const QColor black(Qt::black);
    if (!any) {
        painter.fillRect(QRect(0, 0, kCardWidth, height), black);
        return;
    }
    if (top > 0) {
        painter.fillRect(QRect(0, 0, kCardWidth, top), black);
    }
    if (bottom < height) {
        painter.fillRect(QRect(0, bottom, kCardWidth, height - bottom), black);
    }
}

void StagePainter::FillBelowPreviews(QPainter& painter, int height,
                                     const std::vector<FrameCard>& entries) {
    int bottom = 0;
    for (const FrameCard& entry : entries) {
        if (entry.placement.preview) {
            bottom = std::max(bottom, entry.placement.y + kPreviewHeight);
        }
    }
    if (bottom < height) {
        painter.fillRect(QRect(kPreviewX, bottom, kPreviewWidth, height - bottom),
                         QColor(Qt::black));
    }
}

size_t StagePainter::CachedBytes() const {
    return m_cards.Bytes() + m_icons.Bytes() + m_previewIcons.Bytes();
}
