/*
 * Paints the fallback avatar in code, so showing it needs no image file.
 */
#include "stage/default_icon.h"

#include <QPainter>
#include <QPainterPath>

platform::Bitmap MakeDefaultIcon() {
    QImage icon(48, 48, QImage::Format_RGB32);
    icon.fill(QColor(0xC8, 0xCD, 0xD3));
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xF4, 0xF6, 0xF8));
    painter.drawEllipse(QRectF(15, 8, 18, 18));  // head
    // The outline starts and ends on the bottom edge (y 48) and peaks at y 29, 3 pixels below the
    // head.
    QPainterPath shoulders;
    shoulders.moveTo(6, 48);
    shoulders.cubicTo(8, 34, 16, 29, 24, 29);
    shoulders.cubicTo(32, 29, 40, 34, 42, 48);
    shoulders.closeSubpath();
    painter.drawPath(shoulders);
    return icon;
}
