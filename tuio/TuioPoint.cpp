/*
 * Builds points whose start time equals their time, by default the session time now.
 */
#include "tuio/TuioPoint.h"

namespace TUIO {

TuioPoint::TuioPoint(float x, float y)
    : TuioPoint(x, y, TimeStamp::sessionNow())
{
}

TuioPoint::TuioPoint(float x, float y, TimeStamp time)
    : m_x(x)
    , m_y(y)
    , m_time(time)
    , m_startTime(time)
{
}

} // namespace TUIO
