#pragma once

#include "canvas/TouchDetailsOverlay.h"
#include "pipeline/TouchPipeline.h"

#include <QSizeF>
#include <QString>

#include "touch/TrackerStatus.h"

#include <cstdint>
#include <vector>

class TouchFrameMaker;
class TrackerReport;

namespace TUIO {
class TuioClient;
}

// The window's measuring of its trackers: the pipeline tuio-inspect builds too, fed by the window's
// touch-frame maker on the client's receiving thread with every frame (also those that change nothing, which
// the canvas is never sent, and those the canvas's queue thins out under a flood); read on the GUI thread by
// the inspector, the report key and --report at the end.
class TrackerMeasuring
{
public:
    // Adds the maker to the client, which must not be running yet; both outlive this.
    TrackerMeasuring(TUIO::TuioClient &client, TouchFrameMaker &maker, QSizeF surfaceSizeMm);
    TrackerMeasuring(const TrackerMeasuring &) = delete;
    TrackerMeasuring &operator=(const TrackerMeasuring &) = delete;

    TouchPipeline &pipeline() { return m_pipeline; }

    // GUI thread. malformedDatagrams: the client's count so far, which no frame carries. The snapshot's
    // touches and marks are where the canvas draws the strokes (flips and correction applied).
    TouchDetailsOverlay::Snapshot snapshot(std::uint64_t malformedDatagrams);
    TrackerReport report(std::uint64_t malformedDatagrams);
    // The trackers active now, for the status box: each one's rate, sender and source name.
    std::vector<TrackerStatus::Tracker> activeTrackers();
    // The JSON of the figures into path; false with error.
    bool writeJson(const QString &path, std::uint64_t malformedDatagrams, QString &error);

    // The measured positions of a snapshot moved to where they are drawn.
    static void place(TouchDetailsOverlay::Snapshot &snapshot, const TouchPlacement &placement);

private:
    // Brings the analysis up to now: touches of sources silent since count as left down.
    static void catchUp(TrackerAnalysis &analysis, std::uint64_t malformedDatagrams);

    TouchPipeline m_pipeline;
};
