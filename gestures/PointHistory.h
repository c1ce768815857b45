#pragma once

#include "gestures/GestureVector.h"

#include <array>
#include <cstddef>

// One touch's newest points, oldest first, in a ring of fixed size. Motion extraction reads only the newest
// few points, so a finger that stays down for hours holds no more memory than one that just landed, and an
// append never allocates.
class PointHistory
{
public:
    // More than motion extraction ever walks back; the oldest point is dropped to make room for a new one.
    static constexpr std::size_t capacity = 64;

    bool empty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }

    // Inline: every touch event appends one point and reads the newest points of every touch.
    void append(const GestureVector &point)
    {
        m_newest = (m_newest + 1) % capacity;
        m_points[m_newest] = point;
        if (m_size < capacity)
            ++m_size;
    }

    // stepsBack 0 is the newest point; it must be below size().
    const GestureVector &fromNewest(std::size_t stepsBack) const
    {
        return m_points[(m_newest + capacity - stepsBack) % capacity];
    }
    const GestureVector &newest() const { return fromNewest(0); }

    // Forgets every point.
    void clear() { m_size = 0; }
    // Forgets every point but the newest.
    void keepNewestOnly()
    {
        if (m_size > 1)
            m_size = 1;
    }

private:
    std::array<GestureVector, capacity> m_points{};
    std::size_t m_size = 0;
    std::size_t m_newest = capacity - 1; // the first append goes to slot 0
};
