// The font cards are drawn with, prepared once for positioned glyph runs.
#pragma once

#include <QFont>
#include <QRawFont>

#include <memory>

class CardFont {
  public:
    explicit CardFont(const QFont& font);

    const QFont& Font() const { return m_font; }
    // The font's glyphs for positioned runs (the primary face of Font()).
    const QRawFont& RawFont() const { return m_rawFont; }
    // Distance from the top of a character cell to the baseline, whole px:
    // text is placed by the top-left corner of its cells.
    int Ascent() const { return m_ascent; }
    // Height of a character cell, whole px.
    int CellHeight() const { return m_cellHeight; }

  private:
    QFont m_font;
    QRawFont m_rawFont;
    int m_ascent = 0;
    int m_cellHeight = 0;
};

// Shared by the statuses drawn with it; immutable once made.
using CardFontHandle = std::shared_ptr<const CardFont>;

// The standard card font: "ＭＳ ゴシック" at 18 px, fixed pitch. That face is
// mapped to IPAGothic (fonts-ipafont-gothic) on this system.
QFont DefaultCardFontDescription();
