/*
 * Draws the analysis marks on the canvas. setMarks stores a new list and asks for a repaint only
 * when it differs. strip bounds every mark's drawing in canvas pixels. paint draws a ring for a
 * ghost and a square for a broken stroke, and returns that same bound.
 */
#include "canvas/TouchMarksOverlay.h"

#include <QPainter>

#include <cmath>

namespace {

const QColor ghostColour(220, 40, 40);
const QColor brokenColour(240, 150, 0);
constexpr qreal markPenPx = 2.0;

} // namespace

void TouchMarksOverlay::setMarks(std::deque<TrackerAnalysis::Mark> marks)
{
    // Compared field by field, so a refresh that brings the same marks causes no repaint.
    const bool same = marks.size() == m_marks.size() &&
                      std::equal(marks.begin(), marks.end(), m_marks.begin(), [](const auto &a, const auto &b) {
                          return a.atUs == b.atUs && a.x == b.x && a.y == b.y && a.kind == b.kind;
                      });
    if (same)
        return;
    m_marks = std::move(marks);
    requestRepaint();
}

QPoint TouchMarksOverlay::toCanvas(const TrackerAnalysis::Mark &mark, const QSize &canvasSize)
{
    return {static_cast<int>(std::lround(mark.x * canvasSize.width())),
            static_cast<int>(std::lround(mark.y * canvasSize.height()))};
}

QRect TouchMarksOverlay::strip(const QSize &canvasSize) const
{
    QRect bounds;
    // Two pixels beyond the radius hold the 2-pixel antialiased pen; with radius 7, each mark
    // claims a 19-pixel square.
    const int reach = markRadiusPx + 2;
    for (const auto &mark : m_marks)
        bounds |= QRect(toCanvas(mark, canvasSize) - QPoint(reach, reach), QSize(2 * reach + 1, 2 * reach + 1));
    return bounds;
}

QRect TouchMarksOverlay::paint(QPainter &painter, const QSize &canvasSize) const
{
    if (m_marks.empty())
        return {};
    // Saved and restored so that the pen, brush and antialiasing do not carry over into what the
    // caller paints next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (const auto &mark : m_marks) {
        const QPoint at = toCanvas(mark, canvasSize);
        switch (mark.kind) {
        case TrackerAnalysis::Mark::Kind::Ghost:
            painter.setPen(QPen(ghostColour, markPenPx));
            painter.drawEllipse(at, markRadiusPx, markRadiusPx);
            break;
        case TrackerAnalysis::Mark::Kind::BrokenStroke:
            painter.setPen(QPen(brokenColour, markPenPx));
            painter.drawRect(QRect(at - QPoint(markRadiusPx, markRadiusPx), QSize(2 * markRadiusPx, 2 * markRadiusPx)));
            break;
        }
    }
    painter.restore();
    return strip(canvasSize);
}
