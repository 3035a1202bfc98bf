/*
 * Loads pictures and the window icon from the program's Qt resources, by paths built from a name
 * or size.
 */
#include "pictures.h"

using namespace Qt::Literals::StringLiterals;

namespace Pictures {

QPixmap load(const QString &name, qreal devicePixelRatio)
{
    QPixmap picture;
    if (devicePixelRatio > 1.0 && picture.load(u":/slatewick/pictures/%1@2x.png"_s.arg(name))) {
        // Also at a ratio of 1.5: a drawing 200 pixels wide covers 100 logical pixels.
        picture.setDevicePixelRatio(2.0);
        return picture;
    }
    picture.load(u":/slatewick/pictures/%1.png"_s.arg(name));
    picture.setDevicePixelRatio(1.0);
    return picture;
}

QIcon windowIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64})
        icon.addFile(u":/slatewick/icons/slatewick-%1.png"_s.arg(size), QSize(size, size));
    return icon;
}

} // namespace Pictures
