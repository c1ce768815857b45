#pragma once

#include "canvas/ShownPlace.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>

class QPainter;
struct TouchChange;

// A finger's contact outline, where its source measures the contact's size (none while width or height is 0):
// an ellipse of the contact's width, height and turn around the touch's newest point, in the touch's colour,
// drawn on the widget only, like the labels. Each change returns what the next paint must redraw.
class ContactOutline
{
public:
    // The contact as the change gives it, at the touch's pixel at on a canvas of canvasSize: where it stood
    // and where it goes.
    QRegion moveTo(const TouchChange &change, const QPoint &at, const QSize &canvasSize);
    QRegion erase() { return m_shown.erase(); }
    // Drawn unless it stands whole outside the painted region.
    QRegion paint(QPainter &painter, const QPoint &at, const QSize &canvasSize, const QColor &colour,
                  const QRegion &painted);

private:
    QRect area(const QPoint &at, const QSize &canvasSize) const;

    double m_width = 0.0; // surface units
    double m_height = 0.0;
    double m_angle = 0.0; // radians
    ShownPlace m_shown;
};
