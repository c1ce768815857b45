#pragma once

#include "tuio/TimeStamp.h"

namespace TUIO {

// A position in normalized TUIO coordinates (nominally 0..1, y downwards) with the time it was taken and the
// time its owner was created. The element type of an entity's path, and the base of every entity.
class TuioPoint
{
public:
    // Stamped with the session time now, as both time and start time.
    TuioPoint(float x, float y);
    // time serves as both time and start time.
    TuioPoint(float x, float y, TimeStamp time);

    float x() const { return m_x; }
    float y() const { return m_y; }
    TimeStamp time() const { return m_time; }
    TimeStamp startTime() const { return m_startTime; }

protected:
    float m_x = 0.0F;
    float m_y = 0.0F;
    TimeStamp m_time;
    TimeStamp m_startTime;
};

} // namespace TUIO
