#pragma once

#include "analysis/TrackerAnalysis.h"
#include "canvas/CanvasOverlay.h"

#include <QRect>

#include <deque>

// Marks on the canvas where the tracker analysis saw a ghost touch (a red ring) or a broken stroke (an orange
// square where the finger was found again). Set by the inspector while it is shown; empty otherwise.
class TouchMarksOverlay : public CanvasOverlay
{
public:
    static constexpr int markRadiusPx = 7;

    // Marks in surface units; drawn on a canvas of the size last painted.
    void setMarks(std::deque<TrackerAnalysis::Mark> marks);
    const std::deque<TrackerAnalysis::Mark> &marks() const { return m_marks; }

    QRect strip(const QSize &canvasSize) const override;
    QRect paint(QPainter &painter, const QSize &canvasSize) const override;

private:
    static QPoint toCanvas(const TrackerAnalysis::Mark &mark, const QSize &canvasSize);

    std::deque<TrackerAnalysis::Mark> m_marks;
};
