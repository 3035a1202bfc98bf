#include "pictures.h"

#include <QImage>
#include <QImageReader>
#include <QResource>
#include <QtEndian>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// A palette picture kept as it is drawn from (draw_pictures.py writes them): width, height and the
// number of colours as little-endian 32-bit words, the colours as 0xAARRGGBB words, then the rows
// of indices, each padded to four bytes. The image stands on the program's own read-only data:
// nothing is read, unpacked or copied. Null where there is none under the name.
QImage keptPalette(const QString &path)
{
    const QResource resource(path);
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        return {};
    const uchar *data = resource.data();
    constexpr qint64 headerBytes = 3 * 4;
    if (!data || resource.size() < headerBytes)
        return {};
    const quint32 width = qFromLittleEndian<quint32>(data);
    const quint32 height = qFromLittleEndian<quint32>(data + 4);
    const quint32 colours = qFromLittleEndian<quint32>(data + 8);
    const qint64 bytesPerLine = (qint64(width) + 3) / 4 * 4;
    if (colours == 0 || colours > 256 || width > 4096 || height > 4096 ||
        resource.size() != headerBytes + 4 * qint64(colours) + bytesPerLine * height)
        return {};
    QList<QRgb> table(colours);
    for (quint32 i = 0; i < colours; ++i)
        table[i] = qFromLittleEndian<quint32>(data + headerBytes + 4 * i);
    QImage picture(data + headerBytes + 4 * qint64(colours), int(width), int(height), bytesPerLine,
                   QImage::Format_Indexed8);
    picture.setColorTable(table);
    return picture;
}

// Reads one of the program's own PNG files. The format is named rather than guessed: guessing
// loads every image plugin installed before Qt's own PNG reader is asked.
QImage readPng(const QString &path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// A picture of the program's: its kept palette where it has one (path without the suffix), else
// its PNG file.
QImage readPicture(const QString &path)
{
    QImage picture = keptPalette(path + u".palette"_s);
    return picture.isNull() ? readPng(path + u".png"_s) : picture;
}

// Moved, the pixels become the pixmap's own as they were read: a palette picture stays one byte a
// pixel, where a conversion to the screen's format would take four and a second copy meanwhile.
QPixmap toPixmap(QImage &&picture, Pictures::Kept kept = Pictures::Kept::AsStored)
{
    return QPixmap::fromImage(std::move(picture), kept == Pictures::Kept::AsStored
                                                      ? Qt::NoFormatConversion
                                                      : Qt::AutoColor);
}

} // namespace

namespace Pictures {

QPixmap load(const QString &name, qreal devicePixelRatio, Kept kept)
{
    if (devicePixelRatio > 1.0) {
        QImage picture = readPicture(u":/slatewick/pictures/%1@2x"_s.arg(name));
        if (!picture.isNull()) {
            picture.setDevicePixelRatio(2.0);
            return toPixmap(std::move(picture), kept);
        }
    }
    return toPixmap(readPicture(u":/slatewick/pictures/%1"_s.arg(name)), kept);
}

void draw(QPainter &painter, QPoint at, const QPixmap &picture)
{
    // Device rows a strip. Qt 6.4 draws 32 rows on this thread, where it hands 119 to its pool.
    constexpr int stripRows = 32;
    const qreal ratio = picture.devicePixelRatio();
    for (int top = 0; top < picture.height(); top += stripRows) {
        const QRectF source(0, top, picture.width(), std::min(stripRows, picture.height() - top));
        const QRectF target(QPointF(at) + source.topLeft() / ratio, source.size() / ratio);
        painter.drawPixmap(target, picture, source);
    }
}

QIcon windowIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64})
        icon.addPixmap(toPixmap(readPicture(u":/slatewick/icons/slatewick-%1"_s.arg(size))));
    return icon;
}

} // namespace Pictures
