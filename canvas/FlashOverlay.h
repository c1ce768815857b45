#pragma once

#include "canvas/CanvasOverlay.h"
#include "touch/TouchFrameObserver.h"

#include <QObject>

// For measuring touch-to-light latency with a light sensor (--flash): a square in the canvas's top right
// corner that turns white with the frame in which a touch goes down and black again with the next frame (black
// otherwise, since the canvas is white). A sensor on the square and one at the finger (or a contact switch):
// the time between them is the whole chain's latency, tracker to light.
class FlashOverlay : public QObject, public CanvasOverlay, public TouchFrameObserver
{
public:
    // A child of parent (the canvas it is shown on), so it lives as long as the canvas that paints it.
    explicit FlashOverlay(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    static constexpr int squarePx = 48;

    void touchFrame(const TouchFrame &frame) override;
    bool isLit() const { return m_lit; }

    QRect strip(const QSize &canvasSize) const override;
    QRect paint(QPainter &painter, const QSize &canvasSize) const override;

private:
    bool m_lit = false;
};
