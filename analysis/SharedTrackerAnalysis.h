#pragma once

#include "analysis/TrackerAnalysis.h"

#include <mutex>

// A TrackerAnalysis fed on one thread (the TUIO client's receiving thread, which sees every frame, also those
// without changes that the GUI is never sent) and read on another (the GUI's, a few times a second, and at the
// end). One lock around both; a frame's measuring holds it for a few microseconds.
class SharedTrackerAnalysis : public TouchFrameObserver
{
public:
    void touchFrame(const TouchFrame &frame) override
    {
        std::lock_guard lock(m_mutex);
        m_analysis.touchFrame(frame);
    }

    void trackerMessage(const TrackerMessage &message) override
    {
        std::lock_guard lock(m_mutex);
        m_analysis.trackerMessage(message);
    }

    // Runs f with the analysis, under the lock; f must not keep references into it.
    template<typename Function>
    auto with(Function &&f)
    {
        std::lock_guard lock(m_mutex);
        return f(m_analysis);
    }

private:
    std::mutex m_mutex;
    TrackerAnalysis m_analysis;
};
