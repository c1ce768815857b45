#pragma once

#include "analysis/TrackerAnalysis.h"
#include "pipeline/TouchPlacement.h"
#include "touch/TouchFrameHub.h"
#include "touch/TouchFrameObserver.h"

#include <QSizeF>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class TouchFrameMaker;

namespace TUIO {
class TuioClient;
}

// The road from the TUIO client to the figures, built the same by the window and by tuio-inspect: the client
// reports to the touch-frame maker, whose measured frames (every committed cursor frame, the tracker's own
// positions) and late frames go to the tracker analysis and then to every observer added here. So every rule
// and every clock the figures depend on is the same live and from a file.
//
// Fed on the client's receiving thread, read on any: one lock around the analysis, held for a few
// microseconds a frame.
class TouchPipeline
{
public:
    // Adds the maker to the client and takes the maker's measured frames; both must outlive the pipeline, and
    // the client must not be running yet.
    TouchPipeline(TUIO::TuioClient &client, TouchFrameMaker &maker, QSizeF surfaceSizeMm = {});
    TouchPipeline(const TouchPipeline &) = delete;
    TouchPipeline &operator=(const TouchPipeline &) = delete;

    // Runs f with the analysis, under the lock; f must not keep references into it.
    template<typename Function>
    auto withAnalysis(Function &&f)
    {
        std::lock_guard lock(m_mutex);
        return f(m_analysis);
    }
    // Without the lock: for an owner that feeds the client on its own thread (tuio-inspect).
    const TrackerAnalysis &analysis() const { return m_analysis; }

    // One more observer of the measured frames, after the analysis and those the pipeline makes itself; not
    // owned. Add before the client runs.
    void addObserver(TouchFrameObserver *observer) { m_observers.addObserver(observer); }

    // A datagram came in (sound or not): the run lasts at least until then.
    void noteArrival(std::int64_t arrivalUs);

    // Where the maker draws what the analysis measured.
    const TouchPlacement &placement() const { return m_placement; }

private:
    // The measured frames, in order: the analysis, then the observers.
    class Measuring : public TouchFrameObserver
    {
    public:
        explicit Measuring(TouchPipeline &pipeline)
            : m_pipeline(pipeline)
        {
        }
        void touchFrame(const TouchFrame &frame) override;
        void trackerMessage(const TrackerMessage &message) override;

    private:
        TouchPipeline &m_pipeline;
    };

    std::mutex m_mutex;
    TrackerAnalysis m_analysis;
    std::vector<std::unique_ptr<TouchFrameObserver>> m_ownObservers; // what every road measures with
    TouchFrameHub m_observers;
    Measuring m_measuring{*this};
    TouchPlacement m_placement;
};
