#include "player/card_font.h"

#include <QFontMetricsF>

#include <cmath>
#include <mutex>

CardFont::CardFont(const QFont& font) : m_font(font) {}

const CardFont::PreparedFace& CardFont::Face() const {
    if (!m_prepared) {
        const QFontMetricsF metrics(m_font);
        m_prepared = PreparedFace{
            QRawFont::fromFont(m_font),
            static_cast<int>(std::lround(metrics.ascent())),
            static_cast<int>(std::lround(metrics.ascent() + metrics.descent())),
        };
    }
    return *m_prepared;
}

namespace {

// The face the cards ask for, mapped to a Japanese gothic below.
QString CardFaceName() {
    return QStringLiteral("ＭＳ ゴシック");  // a font name, not UI text
}

}  // namespace

QFont DefaultCardFontDescription() {
    static std::once_flag substituted;
    std::call_once(substituted,
                   [] { QFont::insertSubstitution(CardFaceName(), QStringLiteral("IPAGothic")); });
    QFont font(CardFaceName());
    font.setPixelSize(18);
    font.setWeight(QFont::Normal);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}
