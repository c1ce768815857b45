/*
 * Wraps a touch frame in a posted event, taking the frame over by move.
 */
#include "canvas/QCustomTouchEvent.h"

#include <utility>

QCustomTouchEvent::QCustomTouchEvent(TouchFrame frame)
    : QEvent(CustomTouchEventType)
    , frame(std::move(frame))
{
}
