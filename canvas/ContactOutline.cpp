#include "canvas/ContactOutline.h"

#include "canvas/ContactOverlay.h"
#include "touch/TouchFrame.h"

namespace {

constexpr int repaintMarginPx = 4;

QPointF surfacePoint(const QPoint &at, const QSize &canvasSize)
{
    return {double(at.x()) / canvasSize.width(), double(at.y()) / canvasSize.height()};
}

} // namespace

QRegion ContactOutline::moveTo(const TouchChange &change, const QPoint &at, const QSize &canvasSize)
{
    // The outline goes with its point, and may change its size and turn.
    QRegion dirty = m_shown.isShown() ? QRegion(m_shown.area()) : QRegion();
    m_width = change.width;
    m_height = change.height;
    m_angle = change.angle;
    dirty += area(at, canvasSize);
    return dirty;
}

QRegion ContactOutline::paint(QPainter &painter, const QPoint &at, const QSize &canvasSize, const QColor &colour,
                              const QRegion &painted)
{
    const QRect now = area(at, canvasSize);
    if (now.isEmpty())
        return m_shown.erase();
    if (m_shown.standsWhole(now, painted))
        return {};
    ContactOverlay::drawOutline(painter, canvasSize, surfacePoint(at, canvasSize), m_width, m_height, m_angle, colour);
    return m_shown.shownAt(now, painted, QRect(QPoint(0, 0), canvasSize));
}

QRect ContactOutline::area(const QPoint &at, const QSize &canvasSize) const
{
    if (!(m_width > 0.0 && m_height > 0.0) || canvasSize.isEmpty())
        return {};
    return ContactOverlay::outlineArea(canvasSize, surfacePoint(at, canvasSize), m_width, m_height, m_angle)
        .toAlignedRect()
        .adjusted(-repaintMarginPx, -repaintMarginPx, repaintMarginPx, repaintMarginPx);
}
