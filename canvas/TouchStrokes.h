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
// redraw for it. What a touch that is down changes is kept as one rectangle per touch until it is painted:
// a paint comes once per refresh of the display, after several frames that each move every touch a little,
// and joining their every segment and label into a region was more work than drawing them. GUI thread only.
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
        QRect unpainted; // what its changes since the last paint of them touched
    };

    // Segments go into batch, in colours by touch id.
    TouchStrokes(StrokeBatch &batch, const QList<QColor> &colours);

    // Pixel positions are worked out at the canvas's size as the change is drawn. What a lift changes goes
    // into gone, as its touch does.
    void draw(const TouchChange &change, TouchOrigin origin, const QSize &canvasSize, QRegion &gone);
    bool hasUnpainted() const { return m_unpainted; }
    // What the touches down changed since this was last called.
    void takeUnpainted(QRegion &into);

    QMap<Key, Touch> &touches() { return m_touches; }

private:
    QRect beginTouchStroke(TouchStroke &record, int x, int y, int touchId);
    QRect continueTouchStroke(TouchStroke &record, int x, int y);

    StrokeBatch &m_batch;
    const QList<QColor> &m_colours;
    QMap<Key, Touch> m_touches;
    bool m_unpainted = false;
};
