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

    // Datagrams this machine's socket dropped, as of the newest frame: all of them, and those no source's gap
    // has been put down to yet, with when the newest of those was dropped.
    std::uint64_t droppedHere = 0;
    std::uint64_t unplacedDrops = 0;
    std::int64_t lastDropUs = 0;
    // A drop that no gap follows within this long was some other sender's datagram.
    static constexpr std::int64_t dropPlacingUs = 1'000'000;

    void addMark(TrackerFigures::Mark::Kind kind, const std::string &source, double x, double y, std::int64_t atUs);
    // The count of dropped datagrams a frame arriving at atUs came with.
    void noteDroppedHere(std::uint64_t total, std::int64_t atUs);
    // How many of the skipped frame numbers of a gap seen at atUs were dropped here rather than lost; only
    // drops after the first droppedSince of the run can be the source's.
    std::uint64_t placeDrops(std::uint64_t skipped, std::int64_t atUs, std::uint64_t droppedSince);
    double distance(double x0, double y0, double x1, double y1) const;
    // The surface's height over its width: a height unit in widths.
    double aspect() const;
    double secondsSinceStart(std::int64_t us) const;
};
