#include "pictures.h"

#include <QImage>
#include <QImageReader>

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

} // namespace

namespace Pictures {

QPixmap load(const QString &name, qreal devicePixelRatio)
{
    if (devicePixelRatio > 1.0) {
        QImage picture = readPng(u":/slatewick/pictures/%1@2x.png"_s.arg(name));
        if (!picture.isNull()) {
            picture.setDevicePixelRatio(2.0);
            return QPixmap::fromImage(std::move(picture));
        }
    }
    // Moved, the pixels become the pixmap's own, converted in place where they need it.
    return QPixmap::fromImage(readPng(u":/slatewick/pictures/%1.png"_s.arg(name)));
}

QIcon windowIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64})
        icon.addPixmap(
            QPixmap::fromImage(readPng(u":/slatewick/icons/slatewick-%1.png"_s.arg(size))));
    return icon;
}

} // namespace Pictures
