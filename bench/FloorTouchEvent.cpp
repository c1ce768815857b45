/*
 * Wraps one cursor's session id and position in a floor-type QEvent.
 */
#include "bench/FloorTouchEvent.h"

FloorTouchEvent::FloorTouchEvent(std::int32_t sessionIdValue, float xValue, float yValue)
    : QEvent(floorTouchEventType)
    , sessionId(sessionIdValue)
    , x(xValue)
    , y(yValue)
{
}
