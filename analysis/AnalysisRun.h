#pragma once

#include "analysis/TrackerFigures.h"

#include <QSizeF>

#include <cstdint>
#include <deque>
#include <string>

// What the sources of a run share: when the run began (the timeline's and the contacts' zero), the surface's
// shape (distances are in its widths) and the marks where something went wrong.
struct AnalysisRun
{
    static constexpr std::size_t recentMarks = 256;

    std::int64_t firstUs = 0;
    QSizeF surfaceMm; // invalid when unknown
    std::deque<TrackerFigures::Mark> marks; // the newest, oldest first
    std::uint64_t markCount = 0;            // every mark ever made

    void addMark(TrackerFigures::Mark::Kind kind, const std::string &source, double x, double y, std::int64_t atUs);
    double distance(double x0, double y0, double x1, double y1) const;
    // The surface's height over its width: a height unit in widths.
    double aspect() const;
    double secondsSinceStart(std::int64_t us) const;
};
