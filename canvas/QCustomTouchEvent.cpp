#include "canvas/QCustomTouchEvent.h"

QCustomTouchEvent::QCustomTouchEvent()
    : QEvent(CustomTouchEventType)
{
}
