// Composes the stage into a back buffer: full-size cards in the first
// column, scaled previews in the second, each with its author's icon. Card
// faces, scaled previews and prepared icons come from bounded caches, so a
// paint of cards already seen only copies; a paint of an unchanged stage
// does not compose at all. UI thread only.
#pragma once

#include "core/stage/stage_plan.h"
#include "stage/card_cache.h"
#include "player/status_record.h"

#include <QImage>
#include <QSize>

#include <cstddef>
#include <string>
#include <vector>

// One card to show, resolved by the view while it holds its lock.
struct StageEntry {
    CardPlacement placement;
    const StatusRecord* status = nullptr;  // m_cardKey and m_font are set
    const std::u16string* name = nullptr;  // the card's name line
    QImage icon;                           // the author's icon or the default; may be null
};

class StagePainter {
  public:
    StagePainter();

    // Sizes the caches for a stage `height` logical pixels high whose cards
    // are drawn at device pixel ratio `dpr`. A new ratio drops every cached
    // image.
    void Configure(int height, qreal dpr);
    // How many cards around the shown ones are kept drawn ahead, per column.
    static constexpr int kMargin = 3;

    // Whether the image for `placement`'s column of the record with card
    // key `key` is cached.
    bool IsDrawn(uint64_t key, bool preview) const;
    // Draws the images of `entries` that are not cached yet.
    void DrawAhead(const std::vector<StageEntry>& entries);

    // The stage of `size` logical pixels showing `entries`: areas no card
    // covers are black. Returns the back buffer, composed again only when
    // the size or something shown has changed since the last call.
    const QImage& Compose(QSize size, const std::vector<StageEntry>& entries);

    // Bytes of pixel data held by the caches (the back buffer not counted).
    size_t CachedBytes() const;
    size_t BackBufferBytes() const { return static_cast<size_t>(m_backBuffer.sizeInBytes()); }
    size_t CachedCards() const { return m_cards.Size(); }
    size_t CachedPreviews() const { return m_previews.Size(); }
    size_t CardCapacity() const { return m_cards.Capacity(); }
    size_t PreviewCapacity() const { return m_previews.Capacity(); }

  private:
    struct Shown {
        uint64_t cardKey;
        qint64 iconKey;
        CardPlacement placement;
        bool operator==(const Shown&) const = default;
    };

    QImage CardImage(const StageEntry& entry);
    QImage PreviewImage(const StageEntry& entry);
    QImage IconImage(const QImage& icon, bool preview);
    QImage DrawCard(const StageEntry& entry) const;
    void FillUncovered(class QPainter& painter, QSize size,
                       const std::vector<StageEntry>& entries) const;

    qreal m_dpr = 1.0;
    CardCache m_cards;
    CardCache m_previews;
    CardCache m_icons;
    CardCache m_previewIcons;
    QImage m_backBuffer;
    std::vector<Shown> m_shown;  // what the back buffer shows
    std::vector<Shown> m_scratch;
};
