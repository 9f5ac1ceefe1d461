// Coverage masks of one font's glyphs at one whole-number pixel scale.
// Each glyph is drawn once by Qt, black on white at a whole-pixel origin,
// and kept as its lightness; cards then place glyphs by copying masks,
// which gives the same pixels as drawing them on white at that origin, at a
// fraction of the cost. Not thread-safe: the owner serialises access.
#pragma once

#include <QImage>
#include <QRawFont>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

// How the pixels of a mask (drawn black on white) become pixels of a text
// colour on a background colour: each channel of a mask pixel is a coverage
// (255 none, 0 full) mapped onto the range from the background's channel to
// the text's. Where glyphs overlap, the channel nearer the text colour wins,
// as the darker one does for black on white.
class MaskInk {
  public:
    MaskInk(QRgb text, QRgb background);
    // The channel values of the pixel for mask pixel `mask` over `target`.
    uint32_t Mix(uint32_t target, uint32_t mask) const;

  private:
    std::array<std::array<uint8_t, 256>, 3> m_levels{};  // blue, green, red
    std::array<bool, 3> m_lighter{};                       // text lighter than background
};

class GlyphMasks {
  public:
    GlyphMasks(const QRawFont& font, int scale);

    struct Mask {
        // Row-major RGB32 pixels of the glyph drawn black on white, trimmed
        // to the pixels it darkens; empty for a glyph that draws nothing.
        std::vector<uint32_t> pixels;
        int width = 0;
        int height = 0;
        int dx = 0;  // offset of its top-left from the pen position, device pixels
        int dy = 0;
    };

    // The mask of `glyph`, drawn on first use.
    const Mask& Get(quint32 glyph);
    // The mask of `glyph` in `colour` (RGB) in place of black, made from
    // the black one on first use: each channel of the coverage takes the
    // colour's share, so on white Blit shows the glyph as it shows the black
    // one, tinted. Black gives Get(glyph).
    const Mask& Get(quint32 glyph, QRgb colour);

    // Darkens `target` (Format_RGB32) with `mask` placed with its pen
    // position at device pixel (penX, penY), channel by channel; clipped to
    // the target. On white this gives exactly the pixels Qt draws.
    static void Blit(QImage& target, const Mask& mask, int penX, int penY);
    // The same for a text colour on a background (the target holds the
    // background where no glyph is).
    static void Blit(QImage& target, const Mask& mask, int penX, int penY, const MaskInk& ink);

  private:
    Mask Draw(quint32 glyph) const;

    QRawFont m_font;
    int m_scale;
    std::unordered_map<quint32, Mask> m_masks;
    std::unordered_map<uint64_t, Mask> m_tinted;  // by colour << 32 | glyph
};
