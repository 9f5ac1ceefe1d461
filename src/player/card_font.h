// The font cards are drawn with, prepared for positioned glyph runs when the
// first card needs it: making it reads the face's file and its metrics,
// which a window that shows no card yet need not wait for.
#pragma once

#include "player/glyph_masks.h"

#include <QFont>
#include <QImage>
#include <QRawFont>

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

class CardFont {
  public:
    explicit CardFont(const QFont& font);

    const QFont& Font() const { return m_font; }
    // The font's glyphs for positioned runs (the primary face of Font()).
    const QRawFont& RawFont() const { return Face().rawFont; }
    // Distance from the top of a character cell to the baseline, whole px:
    // text is placed by the top-left corner of its cells.
    int Ascent() const { return Face().ascent; }
    // Height of a character cell, whole px.
    int CellHeight() const { return Face().cellHeight; }
    // The colour emoji face (Noto Color Emoji, fonts-noto-color-emoji), at
    // the largest pixel size whose emoji fits a full-width cell of 17 px.
    const QFont& EmojiFont() const { return Face().emoji; }
    // The advance of an emoji in EmojiFont(), whole px.
    int EmojiAdvance() const { return Face().emojiAdvance; }
    // Distance from the top of a character cell to the baseline of an emoji
    // centred in the cell's height, whole px.
    int EmojiAscent() const { return Face().emojiAscent; }

    // The picture of the emoji cluster `cluster`, drawn whole by Qt in
    // EmojiFont() centred in a full-width cell, at device pixel ratio `dpr`:
    // kEmojiPictureMargin logical px of room around the cell (17 px wide,
    // CellHeight() high). Drawn on first use and kept (a colour face's
    // pictures are scaled from large bitmaps: far dearer than a mask).
    const QImage& EmojiPicture(const QString& cluster, qreal dpr) const;
    static constexpr int kEmojiPictureMargin = 2;

    // The width of `text` drawn with Font() at natural spacing, whole px
    // rounded up; remembered for the names it is asked about (UI thread
    // only, like the masks).
    int TextWidth(const QString& text) const;

    // Runs f(GlyphMasks&) with the glyph masks of this font at the
    // whole-number device pixel ratio `scale`, made on first use. Cards are
    // drawn on the UI thread only, so the masks need no lock.
    template <class F>
    void WithMasks(int scale, F&& f) const {
        auto found = m_masks.find(scale);
        if (found == m_masks.end()) {
            found = m_masks.emplace(scale, GlyphMasks(RawFont(), scale)).first;
        }
        f(found->second);
    }

  private:
    struct PreparedFace {
        QRawFont rawFont;
        int ascent = 0;
        int cellHeight = 0;
        QFont emoji;
        int emojiAdvance = 0;
        int emojiAscent = 0;
    };
    // The glyphs and metrics, made on first use (UI thread only).
    const PreparedFace& Face() const;

    QFont m_font;
    mutable std::optional<PreparedFace> m_prepared;
    mutable std::map<int, GlyphMasks> m_masks;  // by scale
    mutable std::unordered_map<QString, int> m_widths;
    mutable std::map<std::pair<qreal, QString>, QImage> m_emoji;
};

// Shared by the statuses drawn with it; immutable once made but for the
// glyphs, metrics and glyph masks it makes on first use (UI thread only).
using CardFontHandle = std::shared_ptr<const CardFont>;

// The standard card font: "ＭＳ ゴシック" at 18 px, fixed pitch. That face is
// mapped to IPAGothic (fonts-ipafont-gothic) on this system.
QFont DefaultCardFontDescription();
