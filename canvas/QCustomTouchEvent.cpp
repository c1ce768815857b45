#include "canvas/QCustomTouchEvent.h"

#include <algorithm>

QCustomTouchEvent::QCustomTouchEvent()
    : QEvent(CustomTouchEventType)
{
}

bool QCustomTouchEvent::hasMovesOnly() const
{
    return std::all_of(touches.begin(), touches.end(),
                       [](const Touch &touch) { return touch.touchState == TouchInputKind::TouchMove; });
}
