/*
 * Builds finger records: each constructor passes the position and session id to TuioContainer and
 * stores the given fingerId unchanged.
 */
#include "tuio/TuioCursor.h"

namespace TUIO {

TuioCursor::TuioCursor(TimeStamp time, std::int32_t sessionId, float x, float y, std::int32_t fingerId)
    : TuioContainer(time, sessionId, x, y)
    , m_fingerId(fingerId)
{
}

TuioCursor::TuioCursor(std::int32_t sessionId, float x, float y, std::int32_t fingerId)
    : TuioContainer(sessionId, x, y)
    , m_fingerId(fingerId)
{
}

} // namespace TUIO
