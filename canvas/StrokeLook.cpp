#include "canvas/StrokeLook.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Positions arrive from the network: a wild value must not overflow the conversion to int, nor the pixel
// arithmetic after it. Far beyond any real canvas, so real positions are never changed.
constexpr double pixelCoordinateLimit = 1 << 20;

// A product this close to a whole pixel is taken as that pixel: a screen touch's pixel divided by the canvas's
// side and multiplied by it again may land a rounding step below where it was. Far closer than a position a
// tracker sends as a float can land next to a whole pixel.
constexpr double wholePixelUlps = 4.0;

int toPixel(double normalized, int extentPx)
{
    double px = normalized * extentPx;
    if (std::isnan(px))
        return 0;
    const double whole = std::round(px);
    if (std::abs(px - whole) <= std::abs(whole) * wholePixelUlps * DBL_EPSILON)
        px = whole;
    return static_cast<int>(std::clamp(px, -pixelCoordinateLimit, pixelCoordinateLimit));
}

} // namespace

namespace StrokeLook {

const QList<QColor> &mouseColours()
{
    static const QList<QColor> colours = {
        QColor(152, 0, 0), QColor(0, 0, 152), QColor(0, 128, 0), QColor(96, 48, 0), QColor(96, 0, 96),
    };
    return colours;
}

const QList<QColor> &touchColours()
{
    static const QList<QColor> colours = {
        QColor(255, 0, 0),   QColor(0, 0, 255),   QColor(0, 255, 0),
        QColor(255, 255, 0), QColor(255, 0, 255), QColor(0, 255, 255),
    };
    return colours;
}

QColor colourAt(const QList<QColor> &colours, int index)
{
    if (index < 0 || index >= colours.size())
        return QColor(0, 0, 0);
    return colours.at(index);
}

int highestSetBit(unsigned value)
{
    int bit = 0;
    while (value >>= 1)
        ++bit;
    return bit;
}

QPoint pixelAt(double x, double y, const QSize &canvasSize)
{
    return {toPixel(x, canvasSize.width()), toPixel(y, canvasSize.height())};
}

} // namespace StrokeLook
