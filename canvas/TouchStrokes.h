#pragma once

#include "canvas/ContactOutline.h"
#include "canvas/ShownPlace.h"
#include "canvas/StrokeBatch.h"
#include "canvas/TouchStroke.h"
#include "touch/TouchFrame.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QRegion>
#include <QSize>

#include <compare>

// The strokes of the touches that are down, and what each change of a frame does to them: a segment into the
// batch for the image, the label and the outline carried along with the point, and what the next paint must
// redraw for it. GUI thread only.
class TouchStrokes
{
public:
    // A touch as the canvas knows it: numbers are per origin, so a screen touch and a TUIO cursor never meet.
    struct Key
    {
        TouchOrigin origin = TouchOrigin::Tuio;
        int id = 0;

        friend auto operator<=>(const Key &, const Key &) = default;
    };

    // A touch that is down: its stroke, its label as the last paint left it, and its contact's outline.
    struct Touch
    {
        TouchStroke stroke;
        ShownPlace label;
        ContactOutline outline;
    };

    // Segments go into batch, in colours by touch id.
    TouchStrokes(StrokeBatch &batch, const QList<QColor> &colours);

    // Pixel positions are worked out at the canvas's size as the change is drawn.
    void draw(const TouchChange &change, TouchOrigin origin, const QSize &canvasSize, QRegion &dirty);

    QMap<Key, Touch> &touches() { return m_touches; }

private:
    void beginTouchStroke(TouchStroke &record, int x, int y, int touchId, QRegion &dirty);
    void continueTouchStroke(TouchStroke &record, int x, int y, QRegion &dirty);

    StrokeBatch &m_batch;
    const QList<QColor> &m_colours;
    QMap<Key, Touch> m_touches;
};
