#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

#include <functional>
#include <utility>

class QPainter;

// Something the canvas shows over its drawing without putting it into the image, such as the gesture readout.
// Made and placed by the window; the canvas paints it after the image and the touch labels, in the order the
// overlays were added, and keeps track of where it was drawn so that a change leaves nothing behind. An
// overlay knows nothing of the canvas: it is told the canvas's size and font, and says when it changed.
class CanvasOverlay
{
public:
    // What an overlay that lays itself out between paints needs to know of the canvas it is shown on.
    struct Canvas
    {
        QSize size;
        QFont font;
        qreal devicePixelRatio = 1.0;
    };

    virtual ~CanvasOverlay() = default;

    // The part of a canvas of canvasSize that the overlay may draw in. A paint whose region misses it, and
    // misses what the overlay drew last, leaves the overlay as it stands.
    virtual QRect strip(const QSize &canvasSize) const = 0;
    // Draws the overlay and returns the rectangle drawn over, or an empty one when nothing is shown.
    virtual QRect paint(QPainter &painter, const QSize &canvasSize) const = 0;

    // Set by the canvas that shows the overlay, as it is added and whenever the canvas changes.
    void setCanvas(const Canvas &canvas) { m_canvas = canvas; }
    void setRepaintRequest(std::function<void()> request) { m_repaintRequest = std::move(request); }

protected:
    const Canvas &canvas() const { return m_canvas; }

    // The overlay changed: its strip, and wherever it was drawn last, are painted again.
    void requestRepaint() const
    {
        if (m_repaintRequest)
            m_repaintRequest();
    }

private:
    Canvas m_canvas;
    std::function<void()> m_repaintRequest;
};
