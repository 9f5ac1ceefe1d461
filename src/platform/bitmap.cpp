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

// Qt's smooth scaling splits a source of more than twice 65536 pixels
// across its global thread pool; an avatar is scaled on the worker that
// fetched it, so larger sources are first thinned to this side (a cheap
// nearest-pixel step), and the smooth step then runs on the worker alone.
constexpr int kSmoothSourceSide = 256;

QImage ScaledDown(const QImage& image, int largestSide) {
    QImage source = image;
    if (source.width() > kSmoothSourceSide || source.height() > kSmoothSourceSide) {
        source = source.scaled(kSmoothSourceSide, kSmoothSourceSide, Qt::KeepAspectRatio,
                               Qt::FastTransformation);
    }
    return source.scaled(largestSide, largestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

Bitmap Read(QImageReader& reader, int largestSide) {
    reader.setDecideFormatFromContent(true);
    QImage decoded = reader.read();
    if (largestSide > 0 && !decoded.isNull() &&
        (decoded.width() > largestSide || decoded.height() > largestSide)) {
        decoded = ScaledDown(decoded, largestSide);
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
