/*
 * Collects stroke segments and draws them into an image in one pass: add queues a segment and
 * returns the area it may change, and drawInto paints the queue in order, then empties it.
 */
#include "canvas/StrokeBatch.h"

#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>

QRect StrokeBatch::add(const QLine &line, const QColor &colour)
{
    m_segments.push_back({line, colour});
    // With pen width 3, a dot at (10,10) gives (7,7) to (13,13), seven pixels a side.
    return QRect(QPoint(std::min(line.x1(), line.x2()) - m_penWidth, std::min(line.y1(), line.y2()) - m_penWidth),
                 QPoint(std::max(line.x1(), line.x2()) + m_penWidth, std::max(line.y1(), line.y2()) + m_penWidth));
}

void StrokeBatch::drawInto(QImage &image)
{
    if (m_segments.empty())
        return;
    QPainter painter(&image);
    QColor colour;
    for (const Segment &segment : m_segments) {
        // A pen is set when the colour changes: most batches hold few strokes of many segments each.
        if (!colour.isValid() || segment.colour != colour) {
            colour = segment.colour;
            painter.setPen(QPen(colour, m_penWidth));
        }
        painter.drawLine(segment.line);
    }
    m_segments.clear();
}
