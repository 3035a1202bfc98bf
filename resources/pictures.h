#pragma once

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPoint>
#include <QString>

// The pictures and the icon compiled into the program.
namespace Pictures {

// How a picture is kept once read: as stored (a palette picture one byte a pixel, for draw()), or
// in the screen's format, for a widget that draws it with QPainter::drawPixmap() itself.
enum class Kept
{
    AsStored,
    ForScreen
};

// A picture by its name ("form1", "form1-mark", "frmabout", "image1"). Above a device pixel ratio
// of 1 it is the double-size drawing, with its device pixel ratio set, so that it covers the same
// area sharply.
QPixmap load(const QString &name, qreal devicePixelRatio, Kept kept = Kept::AsStored);

// Draws a picture of load() with its top left corner at a place, as QPainter::drawPixmap() does.
// A palette picture is drawn in strips of a few rows: given more at once, Qt's raster engine
// starts threads of a pool of its own for it, which would cost more memory than the palette saves.
void draw(QPainter &painter, QPoint at, const QPixmap &picture);

// Where the board's mark ("form1-mark") is drawn over its background ("form1"), in logical pixels.
// Apart, each holds few enough colours to be kept as a palette, one byte a pixel.
inline constexpr QPoint boardMarkPlace{14, 12};

// The window icon, 16 to 64 pixels: what window managers and task bars show. The larger sizes
// and the scalable drawing are installed in the icon theme for desktops.
QIcon windowIcon();

} // namespace Pictures
