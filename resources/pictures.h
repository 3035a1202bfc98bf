#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The pictures and the icon compiled into the program.
namespace Pictures {

// A picture by its name ("form1", "frmabout", "image1"). Above a device pixel ratio of 1 it is the
// double-size drawing, with its device pixel ratio set, so that it covers the same area sharply.
QPixmap load(const QString &name, qreal devicePixelRatio);

// The window icon, 16 to 64 pixels: what window managers and task bars show. The larger sizes
// and the scalable drawing are installed in the icon theme for desktops.
QIcon windowIcon();

} // namespace Pictures
