/*
 * Paints the readout's line in the canvas's bottom strip and repaints whenever the readout's text
 * changes.
 */
#include "canvas/GestureReadoutOverlay.h"

#include "recognition/GestureReadout.h"

#include <QPainter>

namespace {

constexpr int lineLeftPx = 15;
constexpr int lineTopFromBottomPx = 30;
constexpr int lineBoxWidthPx = 500;
constexpr int lineBoxHeightPx = 16;
constexpr int stripHeightPx = 40;

} // namespace

GestureReadoutOverlay::GestureReadoutOverlay(const GestureReadout &readout, QObject *parent)
    : QObject(parent)
    , m_readout(readout)
{
    // The connection is tied to this object, so it ends when the overlay is destroyed.
    connect(&readout, &GestureReadout::textChanged, this, [this] { requestRepaint(); });
}

QRect GestureReadoutOverlay::strip(const QSize &canvasSize) const
{
    return {0, canvasSize.height() - stripHeightPx, canvasSize.width(), stripHeightPx};
}

QRect GestureReadoutOverlay::paint(QPainter &painter, const QSize &canvasSize) const
{
    const QString text = m_readout.text();
    if (text.isEmpty())
        return {};
    QRect drawn;
    // drawText fills drawn with the rectangle the text really covered, and that is returned so a
    // change repaints only it.
    painter.drawText(QRect(lineLeftPx, canvasSize.height() - lineTopFromBottomPx, lineBoxWidthPx, lineBoxHeightPx),
                     Qt::AlignLeft | Qt::AlignVCenter, text, &drawn);
    return drawn;
}
