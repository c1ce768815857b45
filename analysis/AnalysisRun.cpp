/*
 * Holds the state a run's sources share and the arithmetic on it: the newest marks, the socket's
 * drop total with the part no gap has claimed yet, and conversions to widths and seconds. A
 * frame's total goes to noteDroppedHere before its source's gap calls placeDrops.
 */
#include "analysis/AnalysisRun.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double usPerS = 1e6;

} // namespace

void AnalysisRun::addMark(TrackerFigures::Mark::Kind kind, const std::string &source, double x, double y,
                          std::int64_t atUs)
{
    // The deque never grows past recentMarks; markCount keeps counting past it.
    if (marks.size() >= recentMarks)
        marks.pop_front();
    marks.push_back(TrackerFigures::Mark{kind, source, x, y, atUs});
    ++markCount;
}

void AnalysisRun::noteDroppedHere(std::uint64_t total, std::int64_t atUs)
{
    if (total <= droppedHere)
        return;
    unplacedDrops += total - droppedHere;
    droppedHere = total;
    lastDropUs = atUs;
}

std::uint64_t AnalysisRun::placeDrops(std::uint64_t skipped, std::int64_t atUs, std::uint64_t droppedSince)
{
    if (unplacedDrops > 0 && atUs - lastDropUs > dropPlacingUs)
        unplacedDrops = 0;
    // With droppedHere 10, droppedSince 8, unplacedDrops 3 and skipped 5, min(5, 3, 2) places 2.
    const std::uint64_t placed = std::min({skipped, unplacedDrops, droppedHere - std::min(droppedSince, droppedHere)});
    unplacedDrops -= placed;
    return placed;
}

double AnalysisRun::aspect() const
{
    // In widths of the surface: a height unit is height / width of a width unit; square when unknown.
    return surfaceMm.isValid() ? surfaceMm.height() / surfaceMm.width() : 1.0;
}

double AnalysisRun::distance(double x0, double y0, double x1, double y1) const
{
    return std::hypot(x1 - x0, (y1 - y0) * aspect());
}

double AnalysisRun::secondsSinceStart(std::int64_t us) const
{
    return static_cast<double>(us - firstUs) / usPerS;
}
