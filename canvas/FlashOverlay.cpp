/*
 * Lights the corner square while the latest frame holds a touch going down; touchFrame asks for a
 * repaint only when that changes.
 */
#include "canvas/FlashOverlay.h"

#include "touch/TouchFrame.h"

#include <QPainter>

#include <algorithm>

void FlashOverlay::touchFrame(const TouchFrame &frame)
{
    const bool down = std::any_of(frame.changes.begin(), frame.changes.end(),
                                  [](const TouchChange &c) { return c.phase == TouchInputKind::TouchDown; });
    if (down == m_lit)
        return;
    m_lit = down;
    requestRepaint();
}

QRect FlashOverlay::strip(const QSize &canvasSize) const
{
    // On an 800 pixel wide canvas, the square (752, 0, 48, 48).
    return {canvasSize.width() - squarePx, 0, squarePx, squarePx};
}

QRect FlashOverlay::paint(QPainter &painter, const QSize &canvasSize) const
{
    // Black while dark: the canvas is white, and a light sensor needs the change.
    const QRect square = strip(canvasSize);
    painter.fillRect(square, m_lit ? Qt::white : Qt::black);
    return square;
}
