#include "pictures.h"

#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Reads one of the program's own PNG files. The format is named rather than guessed: guessing
// loads every image plugin installed before Qt's own PNG reader is asked.
QImage readPng(const QString &path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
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
        QImage picture = readPng(u":/slatewick/pictures/%1@2x.png"_s.arg(name));
        if (!picture.isNull()) {
            picture.setDevicePixelRatio(2.0);
            return toPixmap(std::move(picture), kept);
        }
    }
    return toPixmap(readPng(u":/slatewick/pictures/%1.png"_s.arg(name)), kept);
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
        icon.addPixmap(toPixmap(readPng(u":/slatewick/icons/slatewick-%1.png"_s.arg(size))));
    return icon;
}

} // namespace Pictures
