#include "player/card_font.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace {

constexpr int kEmojiCell = 17;  // the card layout's full-width advance

// The emoji face at the largest pixel size (from the card's 18 px down)
// whose emoji fits the cell.
QFont FittedEmojiFont(int& advance) {
    QFont emoji(QStringLiteral("Noto Color Emoji"));  // a font name, not UI text
    // The whole cluster in this face: merged with others, Qt gives the
    // selectors and joiners to a text face and the sequence falls apart.
    emoji.setStyleStrategy(QFont::NoFontMerging);
    const QString probe = QString::fromUcs4(U"\U0001F600", 1);
    for (int size = 18; size >= 8; --size) {
        emoji.setPixelSize(size);
        advance = static_cast<int>(std::ceil(QFontMetricsF(emoji).horizontalAdvance(probe)));
        if (advance <= kEmojiCell) {
            break;
        }
    }
    return emoji;
}

}  // namespace

CardFont::CardFont(const QFont& font) : m_font(font) {}

const CardFont::PreparedFace& CardFont::Face() const {
    if (!m_prepared) {
        const QFontMetricsF metrics(m_font);
        int emojiAdvance = 0;
        QFont emoji = FittedEmojiFont(emojiAdvance);
        const QFontMetricsF emojiMetrics(emoji);
        const double cellHeight = metrics.ascent() + metrics.descent();
        const double emojiHeight = emojiMetrics.ascent() + emojiMetrics.descent();
        const int emojiAscent =
            static_cast<int>(std::lround((cellHeight - emojiHeight) / 2 + emojiMetrics.ascent()));
        m_prepared = PreparedFace{
            QRawFont::fromFont(m_font),
            static_cast<int>(std::lround(metrics.ascent())),
            static_cast<int>(std::lround(metrics.ascent() + metrics.descent())),
            std::move(emoji),
            emojiAdvance,
            emojiAscent,
        };
    }
    return *m_prepared;
}

const QImage& CardFont::EmojiPicture(const QString& cluster, qreal dpr) const {
    constexpr size_t kMaxPictures = 1024;
    const auto key = std::make_pair(dpr, cluster);
    auto found = m_emoji.find(key);
    if (found != m_emoji.end()) {
        return found->second;
    }
    if (m_emoji.size() >= kMaxPictures) {
        m_emoji.clear();
    }
    const int margin = kEmojiPictureMargin;
    const QSize logical(kEmojiCell + 2 * margin, CellHeight() + 2 * margin);
    QImage picture(static_cast<int>(std::lround(logical.width() * dpr)),
                   static_cast<int>(std::lround(logical.height() * dpr)),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setFont(EmojiFont());
        const int inset = std::max(0, (kEmojiCell - EmojiAdvance()) / 2);
        painter.drawText(QPointF(margin + inset, margin + EmojiAscent()), cluster);
    }
    return m_emoji.emplace(key, std::move(picture)).first->second;
}

int CardFont::TextWidth(const QString& text) const {
    constexpr size_t kMaxWidths = 4096;  // a bound: names come and go
    auto found = m_widths.find(text);
    if (found != m_widths.end()) {
        return found->second;
    }
    if (m_widths.size() >= kMaxWidths) {
        m_widths.clear();
    }
    const int width =
        static_cast<int>(std::ceil(QFontMetricsF(m_font).horizontalAdvance(text)));
    return m_widths.emplace(text, width).first->second;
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
