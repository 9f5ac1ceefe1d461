#include "stage/stage_painter.h"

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

// Rows of a column of `pitch` that a stage `height` high can show at once.
size_t RowsShown(int height, int pitch) {
    return static_cast<size_t>(std::max(height, 0) / pitch + 2);
}

}  // namespace

StagePainter::StagePainter()
    : m_cards(0), m_previews(0), m_icons(kIconCapacity), m_previewIcons(kIconCapacity) {
    Configure(0, 1.0);
}

void StagePainter::Configure(int height, qreal dpr) {
    if (dpr != m_dpr) {
        m_dpr = dpr;
        m_cards.Clear();
        m_previews.Clear();
        m_icons.Clear();
        m_previewIcons.Clear();
        m_backBuffer = QImage();
        m_shown.clear();
    }
    // The cards shown, the ones drawn ahead on both sides, and room for a
    // slide between two positions.
    const size_t slack = 2 * kMargin + 4;
    m_cards.SetCapacity(RowsShown(height, kCardHeight) + slack);
    m_previews.SetCapacity(RowsShown(height, kPreviewHeight) + slack);
}

bool StagePainter::IsDrawn(uint64_t key, bool preview) const {
    return preview ? m_previews.Contains(key) : m_cards.Contains(key);
}

void StagePainter::DrawAhead(const std::vector<StageEntry>& entries) {
    for (const StageEntry& entry : entries) {
        if (entry.placement.preview) {
            PreviewImage(entry);
        } else {
            CardImage(entry);
        }
    }
}

QImage StagePainter::DrawCard(const StageEntry& entry) const {
    const StatusRecord& status = *entry.status;
    static const std::u16string kNoName;
    return RenderCard(status.m_text, status.m_layout, entry.name ? *entry.name : kNoName,
                      *status.m_font, m_dpr);
}

QImage StagePainter::CardImage(const StageEntry& entry) {
    const uint64_t key = entry.status->m_cardKey;
    if (const QImage* card = m_cards.Find(key)) {
        return *card;
    }
    return m_cards.Insert(key, DrawCard(entry));
}

QImage StagePainter::PreviewImage(const StageEntry& entry) {
    const uint64_t key = entry.status->m_cardKey;
    if (const QImage* preview = m_previews.Find(key)) {
        return *preview;
    }
    // Scale the full card; a card drawn only for its preview is not kept, so
    // that previews never push first-column cards out of their cache.
    const QImage* cached = m_cards.Find(key);
    const QImage card = cached ? *cached : DrawCard(entry);
    QImage preview =
        card.scaled(DevicePixels(kPreviewWidth, m_dpr), DevicePixels(kPreviewHeight, m_dpr),
                    Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    preview.setDevicePixelRatio(m_dpr);
    return m_previews.Insert(key, std::move(preview));
}

QImage StagePainter::IconImage(const QImage& icon, bool preview) {
    if (icon.isNull()) {
        return {};
    }
    CardCache& cache = preview ? m_previewIcons : m_icons;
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

const QImage& StagePainter::Compose(QSize size, const std::vector<StageEntry>& entries) {
    const QSize device(DevicePixels(size.width(), m_dpr), DevicePixels(size.height(), m_dpr));
    bool fresh = false;
    if (m_backBuffer.size() != device || m_backBuffer.devicePixelRatio() != m_dpr) {
        m_backBuffer = QImage(device, QImage::Format_RGB32);
        m_backBuffer.setDevicePixelRatio(m_dpr);
        fresh = true;
    }
    m_scratch.clear();
    for (const StageEntry& entry : entries) {
        m_scratch.push_back({entry.status->m_cardKey, entry.icon.cacheKey(), entry.placement});
    }
    if (!fresh && m_scratch == m_shown) {
        return m_backBuffer;  // the stage shows exactly this already
    }
    m_shown.swap(m_scratch);
    if (m_backBuffer.isNull()) {
        return m_backBuffer;
    }

    QPainter painter(&m_backBuffer);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    FillUncovered(painter, size, entries);
    for (const StageEntry& entry : entries) {
        const int y = entry.placement.y;
        if (entry.placement.preview) {
            painter.drawImage(QPoint(kPreviewX, y), PreviewImage(entry));
            const QImage icon = IconImage(entry.icon, true);
            if (!icon.isNull()) {
                painter.drawImage(QPoint(kPreviewX + kIconInset, y + kIconInset), icon);
            }
        } else {
            painter.drawImage(QPoint(0, y), CardImage(entry));
            const QImage icon = IconImage(entry.icon, false);
            if (!icon.isNull()) {
                painter.drawImage(QPoint(kIconInset, y + kIconInset), icon);
            }
        }
    }
    return m_backBuffer;
}

// Every area that no card covers is black: above and below the first
// column, the strip between the columns, below the preview column and right
// of it.
void StagePainter::FillUncovered(QPainter& painter, QSize size,
                                 const std::vector<StageEntry>& entries) const {
    const int height = size.height();
    int firstTop = height;
    int firstBottom = height;
    int previewBottom = 0;
    bool anyFirst = false;
    for (const StageEntry& entry : entries) {
        const int y = entry.placement.y;
        if (entry.placement.preview) {
            previewBottom = std::max(previewBottom, y + kPreviewHeight);
        } else {
            firstTop = anyFirst ? std::min(firstTop, y) : y;
            firstBottom = anyFirst ? std::max(firstBottom, y + kCardHeight) : y + kCardHeight;
            anyFirst = true;
        }
    }
    const QColor black(Qt::black);
    if (!anyFirst) {
        painter.fillRect(QRect(0, 0, kCardWidth, height), black);
    } else {
        if (firstTop > 0) {
            painter.fillRect(QRect(0, 0, kCardWidth, firstTop), black);
        }
        if (firstBottom < height) {
            painter.fillRect(QRect(0, firstBottom, kCardWidth, height - firstBottom), black);
        }
    }
    painter.fillRect(QRect(kCardWidth, 0, kPreviewX - kCardWidth, height), black);
    if (previewBottom < height) {
        painter.fillRect(QRect(kPreviewX, previewBottom, kPreviewWidth, height - previewBottom),
                         black);
    }
    const int right = kPreviewX + kPreviewWidth;
    if (size.width() > right) {
        painter.fillRect(QRect(right, 0, size.width() - right, height), black);
    }
}

size_t StagePainter::CachedBytes() const {
    return m_cards.Bytes() + m_previews.Bytes() + m_icons.Bytes() + m_previewIcons.Bytes();
}
