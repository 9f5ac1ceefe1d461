// Draws one status card: 593 x 100 logical pixels, a white area inside a
// black frame (row 0, rows 98 and 99, column 0), the author's name at
// (5, 78) and the text lines at (75, 2 + 20 k) with the laid-out advances.
// The characters of links, mentions and hashtags are drawn in the link
// colour and underlined, at the same places.
#pragma once

#include "core/stage/card_layout.h"
#include "core/text/text_links.h"
#include "player/card_font.h"

#include <QImage>

#include <span>
#include <string_view>

inline constexpr int kCardTextX = 75;
inline constexpr int kCardLinePitch = 20;
inline constexpr int kCardNameX = 5;
inline constexpr int kCardNameY = 78;
// The colour of a link's characters and underline: a blue that keeps a
// contrast of 6:1 on the card's white.
inline constexpr QRgb kCardLinkColour = 0x1A5FB4;

// Renders a card at device pixel ratio `dpr` (the image is 593 x 100 times
// dpr device pixels; every figure of the card is in logical pixels). Text
// positions come from `layout` only: each line is one run of glyphs placed
// at the stored advances, whatever the font's own widths. The icon area
// (73 x 73 at (2, 2)) is left white for the stage to draw the icon on.
// The characters that `links` cover (ranges of `text` in order, not
// overlapping) take the link colour in place of black and a one-pixel
// underline below the glyphs; no character moves.
QImage RenderCard(std::u16string_view text, const CardLayout& layout, std::u16string_view name,
                  const CardFont& font, qreal dpr = 1.0, std::span<const TextLink> links = {});

// A card scaled to the preview column: 448 x 75 logical pixels at the
// card's own pixel ratio. Bilinear filtering: at three quarters of the size
// every source pixel still counts, and it costs a fourteenth of Qt's
// area-averaging scale, which a slide would pay for every card it passes.
QImage ScaleToPreview(const QImage& card);
