#pragma once

#include "gestures/GestureVector.h"

#include <algorithm>
#include <array>
#include <cstddef>

// One touch's newest points with the times they were stored, oldest first, in a ring of fixed size. Motion
// extraction reads only the newest point, the motion reference and the rest point, so a finger that stays down
// for hours holds no more memory than one that just landed, and an append never allocates.
//
// Motion is measured in steps of at least stepMs rather than from one report to the next, so that it is the
// same for a tracker that reports 30 times a second and one that reports 1000 times: the motion reference is
// the newest point at least stepMs older than the newest one (the oldest kept point while none is that old),
// and append tells when a touch has completed a step since its last one. The reference is found as points
// arrive, so reading it costs the same at any rate.
//
// The points that began each step are kept apart, further back than the newest points reach at a high rate, so a
// slow touch's travel over the last fraction of a second can be followed at the same cost at any rate.
//
// The rest point is where the touch lay when its history last began, averaged over the reports while it rests;
// the engine notes when the touch has left it, so that the jitter of a resting finger is not taken for motion.
class PointHistory
{
public:
    // A 60-per-second tracker's report interval (16.7 ms) less its arrival jitter on a whole-millisecond clock,
    // so that at 60 reports a second and below every report is a step from the previous point, as when motion
    // was measured per report; at 200 reports a second a step is three reports, at 1000 twelve.
    static constexpr double stepMs = 12.0;
    // Well over the reports in one step at 1000 a second; the oldest point makes room for a new one.
    static constexpr std::size_t capacity = 64;
    static constexpr int restSamples = 256;
    // Steps last stepMs or longer, so this many cover 768 ms or more of a touch's way.
    static constexpr std::size_t stepCapacity = 64;

    bool empty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }

    // Inline: every touch event appends one point and reads the newest points of every touch. True when the
    // point completes a step: stepMs or more after the point that began the step.
    bool append(const GestureVector &point, double timeMs)
    {
        m_newest = (m_newest + 1) % capacity;
        m_points[m_newest] = {point, timeMs};
        if (m_size < capacity)
            ++m_size;
        if (m_size == 1) {
            restart();
            return false;
        }
        // The reference only ever moves towards newer points, so finding it is amortised constant work.
        m_referenceBack = std::min(m_referenceBack + 1, m_size - 1);
        while (m_referenceBack > 1 && timeMs - at(m_referenceBack - 1).timeMs >= stepMs)
            --m_referenceBack;
        if (timeMs - stepAt(0).timeMs < stepMs)
            return false;
        pushStepPoint();
        return true;
    }

    // stepsBack 0 is the newest point; it must be below size().
    const GestureVector &fromNewest(std::size_t stepsBack) const { return at(stepsBack).point; }
    double timeFromNewest(std::size_t stepsBack) const { return at(stepsBack).timeMs; }
    const GestureVector &newest() const { return fromNewest(0); }
    // The point motion is measured from; the newest point itself while it is the only one.
    const GestureVector &reference() const { return fromNewest(m_referenceBack); }
    double referenceTime() const { return timeFromNewest(m_referenceBack); }

    // The points that began the touch's steps since its history last began, stepsBack 0 the newest; the first
    // point of the history begins the first step. stepsBack must be below stepCount().
    std::size_t stepCount() const { return m_stepSize; }
    const GestureVector &stepPoint(std::size_t stepsBack) const { return stepAt(stepsBack).point; }
    double stepTime(std::size_t stepsBack) const { return stepAt(stepsBack).timeMs; }

    GestureVector restPoint() const { return m_restSum.scaled(1.0 / m_restCount); }
    bool hasLeftRest() const { return m_leftRest; }
    // The newest point is still at rest, and tells a little more about where the touch lies. The mean of the
    // first restSamples reports is as good as it gets; stopping there keeps a finger resting for days from
    // running the count over.
    void stayAtRest()
    {
        if (m_restCount >= restSamples)
            return;
        m_restSum = m_restSum.plus(newest());
        ++m_restCount;
    }
    void leaveRest() { m_leftRest = true; }

    // Forgets every point.
    void clear()
    {
        m_size = 0;
        m_stepSize = 0;
    }
    // Forgets every point but the newest, which becomes the rest point.
    void keepNewestOnly()
    {
        if (m_size == 0)
            return;
        m_size = 1;
        restart();
    }

private:
    void restart()
    {
        m_referenceBack = 0;
        m_stepSize = 0;
        pushStepPoint();
        m_restSum = newest();
        m_restCount = 1;
        m_leftRest = false;
    }

    struct TimedPoint
    {
        GestureVector point;
        double timeMs = 0.0;
    };

    void pushStepPoint()
    {
        m_stepNewest = (m_stepNewest + 1) % stepCapacity;
        m_steps[m_stepNewest] = at(0);
        if (m_stepSize < stepCapacity)
            ++m_stepSize;
    }

    const TimedPoint &at(std::size_t stepsBack) const { return m_points[(m_newest + capacity - stepsBack) % capacity]; }
    const TimedPoint &stepAt(std::size_t stepsBack) const
    {
        return m_steps[(m_stepNewest + stepCapacity - stepsBack) % stepCapacity];
    }

    std::array<TimedPoint, capacity> m_points{};
    std::size_t m_size = 0;
    std::size_t m_newest = capacity - 1; // the first append goes to slot 0
    std::size_t m_referenceBack = 0;
    std::array<TimedPoint, stepCapacity> m_steps{};
    std::size_t m_stepSize = 0;
    std::size_t m_stepNewest = stepCapacity - 1;
    GestureVector m_restSum;
    int m_restCount = 1;
    bool m_leftRest = false;
};
