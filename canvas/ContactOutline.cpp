/*
 * Keeps one finger's contact ellipse as an image rendered once and blended at the touch's pixel.
 * moveTo takes the new size and turn and returns old and new places together. paint renders again
 * only when the look differs from the one the image was made for, then lets ShownPlace record
 * where it stands. area gives the rectangle that both drawing and repainting use.
 */
#include "canvas/ContactOutline.h"

#include "canvas/ContactOverlay.h"
#include "touch/TouchFrame.h"

#include <QPainter>

namespace {

// Pixels added on every side of the ellipse's bounding box, so the area reaches a little past it.
constexpr int repaintMarginPx = 4;

// Pixels to fractions of the canvas: on 800 by 600, pixel (400, 150) gives (0.5, 0.25); callers
// reach this only with a non-empty canvas.
QPointF surfacePoint(const QPoint &at, const QSize &canvasSize)
{
    return {double(at.x()) / canvasSize.width(), double(at.y()) / canvasSize.height()};
}

} // namespace

QRect ContactOutline::moveTo(const TouchChange &change, const QPoint &at, const QSize &canvasSize)
{
    // The outline goes with its point, and may change its size and turn.
    const QRect before = m_shown.isShown() ? m_shown.area() : QRect();
    m_width = change.width;
    m_height = change.height;
    m_angle = change.angle;
    // The union holds both places, since repainting only the new one would leave the old ellipse
    // standing.
    return before | area(at, canvasSize);
}

QRegion ContactOutline::paint(QPainter &painter, const QPoint &at, const QSize &canvasSize, const QColor &colour,
                              const QRegion &painted)
{
    const QRect now = area(at, canvasSize);
    // Zero size or an empty canvas: what was shown is erased and that region returned for
    // repainting.
    if (now.isEmpty())
        return m_shown.erase();
    if (m_shown.standsWhole(now, painted))
        return {};
    const qreal pixelRatio = painter.device()->devicePixelRatioF();
    // A move alone keeps the image, because its offset is taken from the touch's point.
    if (m_image.isNull() || !(m_rendered == Look{m_width, m_height, m_angle, canvasSize, colour, pixelRatio}))
        render(at, canvasSize, colour, pixelRatio);
    // The point is a whole pixel, so the ellipse lands on the same pixels wherever it goes.
    painter.drawImage(at + m_imageOffset, m_image);
    return m_shown.shownAt(now, painted, QRect(QPoint(0, 0), canvasSize));
}

void ContactOutline::render(const QPoint &at, const QSize &canvasSize, const QColor &colour, qreal pixelRatio)
{
    const QRect covered = area(at, canvasSize);
    // Sized in device pixels: a 40 by 30 area at ratio 2 gives 80 by 60, drawn back over 40 by 30.
    m_image = QImage(covered.size() * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(pixelRatio);
    m_image.fill(Qt::transparent);
    QPainter painter(&m_image);
    painter.translate(-covered.topLeft());
    ContactOverlay::drawOutline(painter, canvasSize, surfacePoint(at, canvasSize), m_width, m_height, m_angle, colour);
    painter.end();
    // Offset from the point, not the canvas: covered at (90, 40) for a point at (100, 50) gives
    // (-10, -10).
    m_imageOffset = covered.topLeft() - at;
    m_rendered = {m_width, m_height, m_angle, canvasSize, colour, pixelRatio};
}

QRect ContactOutline::area(const QPoint &at, const QSize &canvasSize) const
{
    // Also rejects NaN sizes, since every comparison with NaN is false.
    if (!(m_width > 0.0 && m_height > 0.0) || canvasSize.isEmpty())
        return {};
    return ContactOverlay::outlineArea(canvasSize, surfacePoint(at, canvasSize), m_width, m_height, m_angle)
        .toAlignedRect()
        .adjusted(-repaintMarginPx, -repaintMarginPx, repaintMarginPx, repaintMarginPx);
}
