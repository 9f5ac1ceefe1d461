// Draws one status card: 593 x 100 logical pixels, a light or dark area
// inside a black frame (row 0, rows 98 and 99, column 0), the author's name
// at (5, 78) and the text lines at (75, 2 + 20 k) with the laid-out
// advances; a cut text ends in "…". The characters of links, mentions and
// hashtags are drawn in the link colour and underlined, at the same places.
#pragma once

#include "core/stage/card_layout.h"
#include "core/text/text_links.h"
#include "player/card_font.h"

#include <QImage>
#include <QPalette>

#include <span>
#include <string_view>

inline constexpr int kCardTextX = 75;
inline constexpr int kCardLinePitch = 20;
inline constexpr int kCardNameX = 5;
inline constexpr int kCardNameY = 78;
// Room kept between a long name and the fifth line beside it.
inline constexpr int kCardNameGap = 9;
// The colour of a link's characters and underline: a blue that keeps a
// contrast of 6:1 on the card's white.
inline constexpr QRgb kCardLinkColour = 0x1A5FB4;

// The colours of a card's area, text and links (the frame stays black). The
// default is the classic card: black on white, links in kCardLinkColour.
struct CardColours {
    QRgb background = qRgb(255, 255, 255);
    QRgb text = qRgb(0, 0, 0);
    QRgb link = kCardLinkColour;
    friend bool operator==(const CardColours&, const CardColours&) = default;
};
// Light cards in a light palette, dark ones (light grey on near black, links
// in a light blue) in a dark palette: by the lightness of the palette's
// window colour.
CardColours CardColoursFor(const QPalette& palette);

// Renders a card at device pixel ratio `dpr` (the image is 593 x 100 times
// dpr device pixels; every figure of the card is in logical pixels). Text
// positions come from `layout` only: each character at the stored advances,
// whatever the font's own widths. Characters of the card font are copied
// from its glyph masks; an emoji cluster is its picture drawn whole by Qt in
// the colour emoji face (CardFont::EmojiPicture), centred in its cell; other
// clusters (marks, characters the card font lacks) by Qt with the card font
// and its fallback. The characters that `links` cover (ranges of `text` in
// order, not overlapping) take the link colour in place of the text colour
// and a one-pixel underline below the glyphs; no character moves. The name
// is drawn last, on its own area: when it reaches within kCardNameGap of a
// fifth line, the text is laid out again with the fifth line starting right
// of the name, so no line is drawn over it. A text in a script that joins,
// reorders or runs right to left (HasComplexScript) is laid out and drawn by
// Qt's shaping instead, in the same five lines (`layout` unused), links in
// their colour and underlined. The icon area (73 x 73 at (2, 2)) is left in
// the background colour for the stage to draw the icon on.
QImage RenderCard(std::u16string_view text, const CardLayout& layout, std::u16string_view name,
                  const CardFont& font, qreal dpr = 1.0, std::span<const TextLink> links = {},
                  const CardColours& colours = {});

// A card scaled to the preview column: 448 x 75 logical pixels at the
// card's own pixel ratio. Bilinear filtering: at three quarters of the size
// every source pixel still counts, and it costs a fourteenth of Qt's
// area-averaging scale, which a slide would pay for every card it passes.
QImage ScaleToPreview(const QImage& card);
