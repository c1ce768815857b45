/*
 * Turns each touch change into stroke segments in the shared batch, and keeps each touch's last
 * point, label and outline by origin and id. A press starts a stroke. A move extends it and
 * carries the label and outline along. A lift hands the touch's pending area, label and outline to
 * gone before dropping it. Each touch gathers the rectangles its changes touched until
 * takeUnpainted moves them out.
 */
#include "canvas/TouchStrokes.h"

#include "canvas/StrokeLook.h"

#include <QLine>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcTouch, "scrivana.touch", QtInfoMsg)

} // namespace

TouchStrokes::TouchStrokes(StrokeBatch &batch, const QList<QColor> &colours)
    : m_batch(batch)
    , m_colours(colours)
{
}

void TouchStrokes::draw(const TouchChange &change, TouchOrigin origin, const QSize &canvasSize, QRegion &gone)
{
    const Key key{origin, change.id};

    switch (change.phase) {
    case TouchInputKind::TouchDown: {
        const QPoint at = StrokeLook::pixelAt(change.x, change.y, canvasSize);
        qCDebug(lcTouch).nospace() << "pressed " << change.id << ' ' << at.x() << ' ' << at.y();
        // Creates the record, or reuses it for a repeated press of the same id, which then
        // restarts its stroke.
        Touch &touch = m_touches[key];
        touch.unpainted |= beginTouchStroke(touch.stroke, at.x(), at.y(), change.id);
        touch.unpainted |= touch.outline.moveTo(change, at, canvasSize);
        m_unpainted = true;
        break;
    }
    case TouchInputKind::TouchMove: {
        const QPoint at = StrokeLook::pixelAt(change.x, change.y, canvasSize);
        qCDebug(lcTouch).nospace() << "moved " << change.id << ' ' << at.x() << ' ' << at.y();
        const auto found = m_touches.find(key);
        // A move whose press never arrived starts its stroke here; continuing a zero record would draw a
        // line from the canvas corner in touch 0's colour.
        m_unpainted = true;
        if (found == m_touches.end()) {
            Touch &touch = m_touches[key];
            touch.unpainted |= beginTouchStroke(touch.stroke, at.x(), at.y(), change.id);
            break;
        }
        found->unpainted |= continueTouchStroke(found->stroke, at.x(), at.y());
        // Empty while the label is not shown or its point has not moved, so it adds nothing then.
        found->unpainted |= found->label.followedTo(at);
        found->unpainted |= found->outline.moveTo(change, at, canvasSize);
        break;
    }
    case TouchInputKind::TouchUp: {
        qCDebug(lcTouch).nospace() << "released " << change.id;
        const auto found = m_touches.find(key);
        // A lift of a touch not known changes nothing.
        if (found == m_touches.end())
            break;
        // The label and the outline go with their touch.
        gone += found->unpainted;
        gone += found->label.area();
        gone += found->outline.erase();
        m_touches.erase(found);
        break;
    }
    }
}

void TouchStrokes::takeUnpainted(QRegion &into)
{
    // The flag spares walking every touch on a paint when no change came.
    if (!m_unpainted)
        return;
    for (Touch &touch : m_touches) {
        into += touch.unpainted;
        touch.unpainted = {};
    }
    m_unpainted = false;
}

QRect TouchStrokes::beginTouchStroke(TouchStroke &record, int x, int y, int touchId)
{
    // A press draws a one-point segment, so a tap still leaves a dot.
    record = {x, y, touchId};
    return m_batch.add(QLine(x, y, x, y), StrokeLook::colourAt(m_colours, touchId));
}

QRect TouchStrokes::continueTouchStroke(TouchStroke &record, int x, int y)
{
    const QRect changed = m_batch.add(QLine(record.x, record.y, x, y), StrokeLook::colourAt(m_colours, record.id));
    record.x = x;
    record.y = y;
    return changed;
}
