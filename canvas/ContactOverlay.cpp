/*
 * Draws the scene's blobs and, while shown, its objects over the canvas, and tells the canvas
 * where they lie. area and paint walk the same lists through the same helpers, outlineArea,
 * markerSquare, markerBounds and labelRect, so the strip given for repaints holds what paint
 * draws. setScene and setObjectsShown ask for a repaint only on a real change. The static outline
 * helpers also draw a finger's cached ellipse.
 */
#include "canvas/ContactOverlay.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QTransform>

#include <cmath>
#include <numbers>

namespace {

constexpr double degreesPerRadian = 180.0 / std::numbers::pi;
constexpr double labelGapPx = 6.0;
constexpr int repaintMarginPx = 3; // the pen's reach beyond the shapes, and antialiasing

QTransform contactTransform(const QSize &canvasSize, QPointF centre, double angle)
{
    // Surface units to pixels the way touches are stretched over the canvas, then the contact's own turn:
    // a round contact on a wide canvas stays the shape it is on the surface.
    QTransform t;
    // Qt applies these to a point last to first: rotate, scale by the canvas, move to the centre's
    // pixel. On 800 by 600 with centre (0.5, 0.5) and no turn, local (0.1, 0) lands at (480, 300).
    t.translate(centre.x() * canvasSize.width(), centre.y() * canvasSize.height());
    t.scale(canvasSize.width(), canvasSize.height());
    t.rotateRadians(angle);
    return t;
}

QPointF pixelsOf(const QSize &canvasSize, double x, double y)
{
    return {x * canvasSize.width(), y * canvasSize.height()};
}

// A centre at (100, 100) gives the square (83, 83, 34, 34).
QRectF markerSquare(QPointF centre)
{
    const double half = ContactOverlay::markerSidePx / 2.0;
    return {centre.x() - half, centre.y() - half, ContactOverlay::markerSidePx, ContactOverlay::markerSidePx};
}

// Where a label starts: right of what it names, centred on it vertically.
QRectF labelRect(const QFontMetrics &metrics, const QRectF &beside, const QString &text)
{
    // Only the text's size is used: with beside's right edge at 120, its centre at y 50 and text
    // 60 by 14, the label is (126, 43, 62, 14).
    const QRectF text0 = metrics.boundingRect(text);
    return {beside.right() + labelGapPx, beside.center().y() - text0.height() / 2.0, text0.width() + 2.0,
            text0.height()};
}

QRectF markerBounds(const QRectF &square)
{
    // A turned square reaches out to its diagonal.
    const double reach = square.width() * std::numbers::sqrt2 / 2.0;
    return {square.center().x() - reach, square.center().y() - reach, 2.0 * reach, 2.0 * reach};
}

} // namespace

ContactOverlay::ContactOverlay(QObject *parent)
    : QObject(parent)
{
}

void ContactOverlay::setScene(ContactScene scene)
{
    if (scene == m_scene)
        return;
    // The old scene's area is erased through what the canvas remembers it drew; the new one is asked for here.
    m_scene = std::move(scene);
    requestRepaint();
}

void ContactOverlay::setObjectsShown(bool shown)
{
    if (shown == m_objectsShown)
        return;
    m_objectsShown = shown;
    requestRepaint();
}

QString ContactOverlay::objectLabel(const ObjectMarker &object)
{
    // The remainder keeps the sign: -90 becomes 270 below, and 360 shows as 0.
    const int degrees = int(std::lround(object.angle * degreesPerRadian)) % 360;
    return QStringLiteral("class %1  %2\u00b0").arg(object.classId).arg(degrees < 0 ? degrees + 360 : degrees);
}

QRectF ContactOverlay::outlineArea(const QSize &canvasSize, QPointF centre, double width, double height,
                                   double angle)
{
    // mapRect gives the upright bounding box of the turned rectangle, which holds the ellipse.
    return contactTransform(canvasSize, centre, angle)
        .mapRect(QRectF(-width / 2.0, -height / 2.0, width, height));
}

QRectF ContactOverlay::drawOutline(QPainter &painter, const QSize &canvasSize, QPointF centre, double width,
                                   double height, double angle, const QColor &colour, Qt::PenStyle style)
{
    painter.save();
    QPen pen(colour, outlinePenPx, style);
    pen.setCosmetic(true); // the width in pixels, whatever the stretch
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.setRenderHint(QPainter::Antialiasing);
    // Combined with the painter's own transform, so a caller that translated first, as into an
    // image, still lands right.
    painter.setTransform(contactTransform(canvasSize, centre, angle), true);
    painter.drawEllipse(QPointF(0.0, 0.0), width / 2.0, height / 2.0);
    painter.restore();
    return outlineArea(canvasSize, centre, width, height, angle);
}

QRect ContactOverlay::area(const QSize &canvasSize) const
{
    // The same default font paint sets, so labels are measured the way they are drawn.
    const QFontMetrics metrics{QFont()};
    QRectF covered;
    for (const BlobOutline &b : m_scene.blobs) {
        const QRectF outline = outlineArea(canvasSize, {b.x, b.y}, b.width, b.height, b.angle);
        covered |= outline | labelRect(metrics, outline, QStringLiteral("Blob %1").arg(b.number));
    }
    if (m_objectsShown) {
        for (const ObjectMarker &o : m_scene.objects) {
            const QRectF marker = markerBounds(markerSquare(pixelsOf(canvasSize, o.x, o.y)));
            covered |= marker | labelRect(metrics, marker, objectLabel(o));
        }
    }
    // No blobs and no shown objects give an empty rectangle rather than a bare margin.
    if (covered.isEmpty())
        return {};
    // The margin takes in the pen's reach and antialiased edges.
    return covered.toAlignedRect().adjusted(-repaintMarginPx, -repaintMarginPx, repaintMarginPx, repaintMarginPx);
}

QRect ContactOverlay::strip(const QSize &canvasSize) const
{
    return area(canvasSize);
}

QRect ContactOverlay::paint(QPainter &painter, const QSize &canvasSize) const
{
    const QRect covered = area(canvasSize);
    if (covered.isEmpty())
        return {};
    painter.save();
    // Set after save, so the caller's font comes back at restore.
    painter.setFont(QFont());
    const QFontMetrics metrics = painter.fontMetrics();
    for (const BlobOutline &b : m_scene.blobs) {
        const QRectF outline =
            drawOutline(painter, canvasSize, {b.x, b.y}, b.width, b.height, b.angle, blobColour, Qt::DashLine);
        // drawOutline restored the pen it set, so the label needs its own.
        painter.setPen(blobColour);
        const QString label = QStringLiteral("Blob %1").arg(b.number);
        painter.drawText(labelRect(metrics, outline, label), Qt::AlignLeft | Qt::AlignVCenter, label);
    }
    if (m_objectsShown) {
        // Inside the outer save, so it ends with the restore below.
        painter.setRenderHint(QPainter::Antialiasing);
        for (const ObjectMarker &o : m_scene.objects) {
            const QPointF centre = pixelsOf(canvasSize, o.x, o.y);
            const QRectF square = markerSquare(centre);
            painter.save();
            painter.translate(centre);
            // Qt turns in degrees; the scene's angle is in radians.
            painter.rotate(o.angle * degreesPerRadian);
            painter.setPen(QPen(objectColour, outlinePenPx));
            painter.setBrush(objectFill);
            painter.drawRect(square.translated(-centre));
            // A line from the centre to the edge the object faces: its angle at a glance.
            painter.drawLine(QPointF(0.0, 0.0), QPointF(markerSidePx / 2.0, 0.0));
            painter.restore();
            painter.setPen(objectTextColour);
            const QString label = objectLabel(o);
            // Placed beside the turned square's bounds, as area measures it, so the label stays
            // clear at any angle.
            painter.drawText(labelRect(metrics, markerBounds(square), label), Qt::AlignLeft | Qt::AlignVCenter,
                             label);
        }
    }
    painter.restore();
    // The whole area with its margin, the same rectangle strip gives.
    return covered;
}
