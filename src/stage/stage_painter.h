// Paints the stage: full-size cards in the first column, scaled previews
// in the second, each with its author's icon, straight into the window's
// painter (the window system's backing store is the only buffer). A
// record's card face and its preview are kept together in one bounded
// cache, and prepared icons in two more, so a paint of cards already seen
// only copies and a record is drawn once, and its preview scaled once, for
// as long as it stays near the stage. It remembers what the window shows,
// so that only a column that changed is painted again.
//
// Drawing happens when a frame is prepared (Show) or drawn ahead, on the
// timer's and the events' side; a paint only copies the prepared frame and
// changes nothing. UI thread only.
#pragma once

#include "core/stage/stage_plan.h"
#include "stage/card_cache.h"
#include "stage/card_renderer.h"
#include "player/card_font.h"
#include "player/status_record.h"
#include "stage/stage_notice_painter.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QSize>

#include <cstddef>
#include <string>
#include <vector>

// One card to show, resolved by the view from the player's records; used
// only while a frame is prepared or cards are drawn ahead.
struct StageEntry {
    CardPlacement placement;
    const StatusRecord* status = nullptr;  // with its card key
    std::u16string name;  // the card's name line
    QImage icon;                           // the author's icon or the default; may be null
    const CardFont* font = nullptr;        // the font the record's card is drawn with
};

// One card of a prepared frame: its place and its finished images.
struct FrameCard {
    CardPlacement placement;
    uint64_t cardKey = 0;
    qint64 iconKey = 0;
    QImage image;  // the card face, or its preview in the preview column
    QImage icon;   // the prepared icon; null when none
};

class StagePainter {
  public:
    StagePainter();

    // Sizes the card cache for a stage `height` logical pixels high
    // (StageCacheCapacity records) whose cards are drawn at device pixel
    // ratio `dpr` in `colours`. The cached faces are valid for one ratio and
    // one pair of colours: a new ratio drops every cached image, new colours
    // every card face (the next frame draws them again).
    void Configure(int height, qreal dpr, const CardColours& colours = {});

    // Whether the record with card key `key` is drawn, and with `preview`
    // also scaled to its preview.
    bool IsDrawn(uint64_t key, bool preview) const;
    // Keeps the images of `entries` (at most the cache's capacity, as
    // PlanDrawAhead asks): the ones cached are marked as used first, so that
    // drawing the others never drops one of them; then the missing cards are
    // drawn and, for entries placed in the preview column, scaled.
    void DrawAhead(const std::vector<StageEntry>& entries);

    // Prepares the frame showing `entries` on a stage of `size` logical
    // pixels (drawing the cards and previews it lacks) as what the window is
    // to show, and returns the area that differs from the frame prepared
    // before: the whole stage for a new size, else one or both columns
    // (their cards, icons or places changed), or nothing.
    // `overlay`: what the stage says over or in place of the cards (its
    // images drawn here when it changed).
    QRegion Show(QSize size, const std::vector<StageEntry>& entries,
                 const StageOverlay& overlay = {});
    // The band's place in the prepared frame; empty when none.
    QRect Band() const { return m_bandRect; }
    const StageOverlay& Overlay() const { return m_overlay; }
    // Paints the prepared frame within `area` (logical pixels) on `painter`:
    // cards and icons where they are, black where no card is. Only copies.
    void Paint(QPainter& painter, const QRegion& area) const;

    // Bytes of pixel data held by the caches.
    size_t CachedBytes() const;
    size_t CachedCards() const { return m_cards.Size(); }
    size_t CardCapacity() const { return m_cards.Capacity(); }

    // Cards drawn and previews scaled since the painter was made.
    uint64_t CardsRendered() const { return m_cardsRendered; }
    uint64_t PreviewsScaled() const { return m_previewsScaled; }

  private:
    // Paints the part of the stage within `area`, the painter's clip.
    void PaintPart(QPainter& painter, QRect area) const;
    // Prepares the overlay's images; returns the area they changed.
    QRegion PrepareOverlay(QSize size, const StageOverlay& overlay);
    // The record's images, drawn (and with `preview` scaled) if missing.
    const CardImages& Images(const StageEntry& entry, bool preview);
    QImage IconImage(const QImage& icon, bool preview);
    QImage DrawCard(const StageEntry& entry) const;
    static void FillBetweenAndRight(QPainter& painter, QSize size);
    static void FillAroundCards(QPainter& painter, int height,
                                const std::vector<FrameCard>& frame);
    static void FillBelowPreviews(QPainter& painter, int height,
                                  const std::vector<FrameCard>& frame);

    qreal m_dpr = 1.0;
    CardColours m_colours;
    CardCache m_cards;
    IconCache m_icons;
    IconCache m_previewIcons;
    uint64_t m_cardsRendered = 0;
    uint64_t m_previewsScaled = 0;
    QSize m_shownSize;
    std::vector<FrameCard> m_shown;  // the prepared frame: what the window shows
    std::vector<FrameCard> m_scratch;
    // The prepared overlay: the notice card at the first card's place and
    // the band at the bottom edge, with their images.
    StageOverlay m_overlay;
    QImage m_noticeCard;
    QRect m_noticeRect;
    QImage m_band;
    QRect m_bandRect;
};
