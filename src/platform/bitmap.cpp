/*
 * Decodes images from a file or from memory and paints both over white through OverWhite, so a
 * caller gets an opaque picture, or a null one when decoding fails.
 */
#include "platform/bitmap.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace platform {

namespace {

Bitmap OverWhite(const QImage& decoded) {
    if (decoded.isNull()) {
        return {};
    }
    QImage composed(decoded.size(), QImage::Format_RGB32);
    composed.fill(Qt::white);
    QPainter painter(&composed);
    painter.drawImage(0, 0, decoded);
    return composed;
}

}  // namespace

Bitmap LoadBitmapFile(const std::filesystem::path& file) {
    QImageReader reader(QString::fromStdString(file.string()));
    // The content decides the format, so a misleading file suffix does no harm.
    reader.setDecideFormatFromContent(true);
    return OverWhite(reader.read());
}

Bitmap LoadBitmapBytes(std::string_view bytes) {
    // Not a copy: `bytes` must stay valid until the read below is done.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return OverWhite(reader.read());
}

}  // namespace platform
