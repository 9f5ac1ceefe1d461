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

Bitmap Read(QImageReader& reader, int largestSide) {
    reader.setDecideFormatFromContent(true);
    QImage decoded = reader.read();
    if (largestSide > 0 && !decoded.isNull() &&
        (decoded.width() > largestSide || decoded.height() > largestSide)) {
        decoded = decoded.scaled(largestSide, largestSide, Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
    }
    return OverWhite(decoded);
}

}  // namespace

Bitmap LoadBitmapFile(const std::filesystem::path& file, int largestSide) {
    QImageReader reader(QString::fromStdString(file.string()));
    return Read(reader, largestSide);
}

Bitmap LoadBitmapBytes(std::string_view bytes, int largestSide) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    return Read(reader, largestSide);
}

}  // namespace platform
