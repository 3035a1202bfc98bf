#pragma once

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

} // namespace Twips
