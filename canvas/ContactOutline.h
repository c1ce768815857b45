#pragma once

#include "canvas/ShownPlace.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>

class QPainter;
struct TouchChange;

// A finger's contact outline, where its source measures the contact's size (none while width or height is 0):
// an ellipse of the contact's width, height and turn around the touch's newest point, in the touch's colour,
// drawn on the widget only, like the labels. Each change returns what the next paint must redraw. The outline
// is rendered once per look into an image and blended wherever its point goes: stroking an antialiased
// ellipse cost four labels in every paint, for a look that changes only when the contact's size or turn does.
class ContactOutline
{
public:
    // The contact as the change gives it, at the touch's pixel at on a canvas of canvasSize: where it stood
    // and where it goes, in one rectangle (an outline moves a few pixels at a time).
    QRect moveTo(const TouchChange &change, const QPoint &at, const QSize &canvasSize);
    QRegion erase() { return m_shown.erase(); }
    // Drawn unless it stands whole outside the painted region.
    QRegion paint(QPainter &painter, const QPoint &at, const QSize &canvasSize, const QColor &colour,
                  const QRegion &painted);

private:
    QRect area(const QPoint &at, const QSize &canvasSize) const;
    void render(const QPoint &at, const QSize &canvasSize, const QColor &colour, qreal pixelRatio);

    // The look the image was rendered for.
    struct Look
    {
        double width = 0.0;
        double height = 0.0;
        double angle = 0.0;
        QSize canvasSize;
        QColor colour;
        qreal pixelRatio = 0.0;

        friend bool operator==(const Look &, const Look &) = default;
    };

    double m_width = 0.0; // surface units
    double m_height = 0.0;
    double m_angle = 0.0; // radians
    ShownPlace m_shown;
    Look m_rendered;
    QImage m_image;
    QPoint m_imageOffset; // of the image's top left from the touch's point
};
