#pragma once

#include "certify/CertifyRun.h"

#include <QPointF>
#include <QSizeF>

#include <optional>
#include <vector>

// What a line task measures of the stroke drawn along it, in the units of the scale given (millimetres when the
// surface's size is known): how straight it is and how far it went against its direction.
struct LineFigures
{
    // The largest and the rms distance of the reports from their least-squares line, over the middle 80 % of
    // the stroke: the ends are where a finger lands and lifts, not how the tracker follows it.
    double largestDeviation = 0.0;
    double rmsDeviation = 0.0;
    // The summed travel against the line's direction: a tracker that jitters or reorders shows it, a finger
    // moving steadily does not.
    double backwardTravel = 0.0;
    int reports = 0;

    // from and to are the task's line in surface units, scale the surface's size in the figures' units. None
    // with fewer than three reports or a line of no length.
    static std::optional<LineFigures> measure(const std::vector<CertifySample> &samples, QPointF from, QPointF to, QSizeF scale);
};
