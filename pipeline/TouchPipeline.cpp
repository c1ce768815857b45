/*
 * Connects a TUIO client to a frame maker and to the analysis. Every analysis call, whether a
 * measured frame, a tracker message, a late frame or an arrival, takes one mutex.
 */
#include "pipeline/TouchPipeline.h"

#include "pipeline/TouchFrameMaker.h"
#include "tuio/TuioClient.h"

TouchPipeline::TouchPipeline(TUIO::TuioClient &client, TouchFrameMaker &maker, QSizeF surfaceSizeMm)
    : m_placement(maker.placement())
{
    m_analysis.setSurfaceSizeMm(surfaceSizeMm);
    // An observer that the window and tuio-inspect both measure with is made here:
    // m_ownObservers.push_back(std::make_unique<...>()), then added to m_observers.
    for (const auto &observer : m_ownObservers)
        m_observers.addObserver(observer.get());
    // The late-frame handler takes the same mutex as the other analysis calls.
    maker.setMeasuring(&m_measuring, [this](const TouchFrame &late) {
        std::lock_guard lock(m_mutex);
        m_analysis.noteLateFrame(late);
    });
    // The listener is added last, once measuring is set, as the maker requires.
    client.addListener(&maker);
}

void TouchPipeline::noteArrival(std::int64_t arrivalUs)
{
    std::lock_guard lock(m_mutex);
    m_analysis.noteArrival(arrivalUs);
}

void TouchPipeline::Measuring::touchFrame(const TouchFrame &frame)
{
    {
        std::lock_guard lock(m_pipeline.m_mutex);
        m_pipeline.m_analysis.touchFrame(frame);
    }
    // The observers are called after the lock is released, so they do not hold up other analysis
    // calls.
    m_pipeline.m_observers.touchFrame(frame);
}

void TouchPipeline::Measuring::trackerMessage(const TrackerMessage &message)
{
    std::lock_guard lock(m_pipeline.m_mutex);
    m_pipeline.m_analysis.trackerMessage(message);
}
