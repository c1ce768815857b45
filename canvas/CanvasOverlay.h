#pragma once

#include <QRect>
#include <QSize>

#include <functional>
#include <utility>

class QPainter;

// Something the canvas shows over its drawing without putting it into the image, such as the gesture readout.
// The canvas paints it after the image and the touch labels, in the order the overlays were added, and keeps
// track of where it was drawn so that a change leaves nothing behind.
class CanvasOverlay
{
public:
    virtual ~CanvasOverlay() = default;

    // The part of a canvas of canvasSize that the overlay may draw in. A paint whose region misses it, and
    // misses what the overlay drew last, leaves the overlay as it stands.
    virtual QRect strip(const QSize &canvasSize) const = 0;
    // Draws the overlay and returns the rectangle drawn over, or an empty one when nothing is shown.
    virtual QRect paint(QPainter &painter, const QSize &canvasSize) const = 0;

    // Set by the canvas that shows the overlay.
    void setRepaintRequest(std::function<void()> request) { m_repaintRequest = std::move(request); }

protected:
    // The overlay changed: its strip is painted again.
    void requestRepaint() const
    {
        if (m_repaintRequest)
            m_repaintRequest();
    }

private:
    std::function<void()> m_repaintRequest;
};
