#pragma once

#include "canvas/CanvasOverlay.h"

#include <QObject>

class GestureReadout;

// Shows the readout's line near the canvas's bottom edge: "Current gesture: " and the gesture's name, at
// (15, height - 30) in a box of 500 by 16 pixels, aligned left and centred vertically, in the painter's pen and
// font. Follows the readout's changes; the readout must outlive it.
class GestureReadoutOverlay : public QObject, public CanvasOverlay
{
    Q_OBJECT

public:
    explicit GestureReadoutOverlay(const GestureReadout &readout, QObject *parent = nullptr);

    // The bottom 40 pixel rows, full width: repainted whenever the line changes.
    QRect strip(const QSize &canvasSize) const override;
    QRect paint(QPainter &painter, const QSize &canvasSize) const override;

private:
    const GestureReadout &m_readout;
};
