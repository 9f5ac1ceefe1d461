/*
 * Draws the notice card and the band as opaque images, working in logical pixels on a canvas sized
 * for the device pixel ratio. BandRect gives both the band's place on the stage and the size
 * DrawBand draws at, so the two agree. Nothing is kept between calls.
 */
#include "stage/stage_notice_painter.h"

#include "core/stage/scroll.h"
#include "core/stage/stage_plan.h"

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QImage Canvas(QSize logical, qreal dpr, QColor fill) {
    QImage image(static_cast<int>(std::lround(logical.width() * dpr)),
                 static_cast<int>(std::lround(logical.height() * dpr)), QImage::Format_RGB32);
    // From here a painter on the image takes logical coordinates: at ratio 1.5 a 26 px line covers
    // 39 device pixels.
    image.setDevicePixelRatio(dpr);
    image.fill(fill);
    return image;
}

QFont NoticeFont(int pixelSize) {
    QFont font;
    font.setPixelSize(pixelSize);
    return font;
}

}  // namespace

QImage DrawNoticeCard(const QString& words, qreal dpr) {
    QImage image = Canvas(QSize(kCardWidth, kCardHeight), dpr, QColor(0xD9, 0xD9, 0xD9));
    QPainter painter(&image);
    // The cards' frame: row 0, rows 98 and 99, column 0.
    painter.fillRect(QRect(0, 0, kCardWidth, 1), Qt::black);
    painter.fillRect(QRect(0, kCardHeight - 2, kCardWidth, 2), Qt::black);
    painter.fillRect(QRect(0, 0, 1, kCardHeight), Qt::black);
    painter.setPen(QColor(0x30, 0x30, 0x30));
    painter.setFont(NoticeFont(17));
    painter.drawText(QRect(12, 1, kCardWidth - 24, kCardHeight - 3),
                     Qt::AlignCenter | Qt::TextWordWrap, words);
    return image;
}

QRect BandRect(int lineCount, int height) {
    if (lineCount <= 0) {
        return {};
    }
    const int bandHeight = lineCount * kBandLineHeight;
    // Three lines take 78 px, so on a 600 px stage the band starts at 522. On a stage lower than
    // the band it starts at 0 and the last lines are cut off.
    return QRect(0, std::max(height - bandHeight, 0), kCardWidth, bandHeight);
}

QImage DrawBand(const QStringList& lines, qreal dpr) {
    const QRect rect = BandRect(static_cast<int>(lines.size()), 0);
    // With no lines the rectangle is empty; the minimum height of 1 keeps the image from being
    // null.
    QImage image = Canvas(QSize(kCardWidth, std::max(rect.height(), 1)), dpr,
                          QColor(0x1F, 0x4E, 0x79));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.setFont(NoticeFont(15));
    const int width = kCardWidth - 20;
    for (int line = 0; line < lines.size(); ++line) {
        // A long failure keeps its start and its next try.
        const QString shown = painter.fontMetrics().elidedText(lines[line], Qt::ElideMiddle, width);
        painter.drawText(QRect(10, line * kBandLineHeight, width, kBandLineHeight),
                         Qt::AlignVCenter | Qt::AlignLeft, shown);
    }
    return image;
}
