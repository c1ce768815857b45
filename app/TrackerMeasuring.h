#pragma once

#include "analysis/SharedTrackerAnalysis.h"
#include "canvas/TouchDetailsOverlay.h"
#include "tuio/TouchFrameBuilder.h"

#include <QSizeF>
#include <QString>

#include <cstdint>

class TrackerReport;

// The window's measuring of its trackers: touch frames made from the TUIO client's callbacks on its receiving
// thread, every frame (also those that change nothing, which the canvas is never sent, and those the canvas's
// queue thins out under a flood), measured there by a shared analysis; read on the GUI thread by the inspector,
// the report key and --report at the end.
class TrackerMeasuring
{
public:
    TrackerMeasuring(QSizeF surfaceSizeMm, bool flipX, bool flipY);
    TrackerMeasuring(const TrackerMeasuring &) = delete;
    TrackerMeasuring &operator=(const TrackerMeasuring &) = delete;

    // Add to the client before it starts.
    TUIO::TuioListener &listener() { return m_builder; }

    // GUI thread. malformedDatagrams: the client's count so far, which no frame carries.
    TouchDetailsOverlay::Snapshot snapshot(std::uint64_t malformedDatagrams);
    TrackerReport report(std::uint64_t malformedDatagrams);
    // The JSON of the figures into path; false with error.
    bool writeJson(const QString &path, std::uint64_t malformedDatagrams, QString &error);

private:
    // Brings the analysis up to now: touches of sources silent since count as left down.
    static void catchUp(TrackerAnalysis &analysis, std::uint64_t malformedDatagrams);

    SharedTrackerAnalysis m_analysis;
    TUIO::TouchFrameBuilder m_builder{m_analysis};
};
