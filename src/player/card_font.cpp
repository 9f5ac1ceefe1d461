#include "player/card_font.h"

#include <QFontMetricsF>

#include <cmath>
#include <mutex>

CardFont::CardFont(const QFont& font) : m_font(font), m_rawFont(QRawFont::fromFont(font)) {
    const QFontMetricsF metrics(font);
    m_ascent = static_cast<int>(std::lround(metrics.ascent()));
    m_cellHeight = static_cast<int>(std::lround(metrics.ascent() + metrics.descent()));
}

QFont DefaultCardFontDescription() {
    static std::once_flag substituted;
    std::call_once(substituted, [] {
        QFont::insertSubstitution(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"));
    });
    QFont font(QStringLiteral("ＭＳ ゴシック"));
    font.setPixelSize(18);
    font.setWeight(QFont::Normal);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}
