#pragma once

#include <QColor>
#include <QLine>
#include <QRect>

#include <vector>

class QImage;

// Stroke segments waiting to be drawn into the canvas's image: every segment of a batch of frames is drawn by
// one painter, opened once, in the order added, so that a later stroke still lies over an earlier one. Each is
// a solid line of its colour and the pen width, square cap and bevel join, without antialiasing.
class StrokeBatch
{
public:
    explicit StrokeBatch(int penWidth)
        : m_penWidth(penWidth)
    {
    }

    // Returns the area the segment may change: its bounding box grown by the pen width.
    QRect add(const QLine &line, const QColor &colour);
    void drawInto(QImage &image);
    void clear() { m_segments.clear(); }

private:
    struct Segment
    {
        QLine line;
        QColor colour;
    };

    int m_penWidth;
    std::vector<Segment> m_segments;
};
