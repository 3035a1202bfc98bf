#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

// The windows are laid out in twips (1/1440 inch). At 96 dots per inch 15 twips make one pixel, and
// every coordinate of the layouts is a multiple of 15, so the conversion to Qt's device-independent
// pixels is exact; Qt scales those for high-DPI screens.
namespace Twips {

inline constexpr int perPixel = 15;

constexpr int toPixels(int twips)
{
    return twips / perPixel;
}

constexpr QSize size(int width, int height)
{
    return {toPixels(width), toPixels(height)};
}

constexpr QRect rect(int left, int top, int width, int height)
{
    return {toPixels(left), toPixels(top), toPixels(width), toPixels(height)};
}

// The font of the buttons, labels and text boxes of the layouts. Its size is in pixels, like the
// layouts, so that a caption fits its 17 px high button whatever font size the desktop is set to:
// 11 px leaves room for descenders inside the button's frame, and the condensed face fits a few
// more letters on a slot button and lets "Name:" end before the editor's text box begins.
inline QFont font()
{
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

} // namespace Twips
