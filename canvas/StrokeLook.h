#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QSize>

struct TouchChange;

// How the canvas draws: the stroke colours of the mouse buttons and the touches, and where a touch's position
// falls in canvas pixels.
namespace StrokeLook {

// By button index: left, right, middle, first and second extra button.
const QList<QColor> &mouseColours();
// By touch id.
const QList<QColor> &touchColours();
// The list's entry, or opaque black for an index outside it.
QColor colourAt(const QList<QColor> &colours, int index);
// The number of the highest set bit, 0 when none is: the button index of a mouse button's value.
int highestSetBit(unsigned value);
// A position 0 to 1 across the canvas stretched over canvasSize and truncated toward zero.
QPoint pixelAt(double x, double y, const QSize &canvasSize);

} // namespace StrokeLook
