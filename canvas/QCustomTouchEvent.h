#pragma once

#include "gestures/GestureTypes.h"

#include <QEvent>

// One touch report on its way to the canvas. Built on whichever thread reports the touch and posted to the
// canvas, which reads it on the GUI thread; the posting thread never touches it after posting.
class QCustomTouchEvent : public QEvent
{
public:
    // In Qt's range for user event types.
    static constexpr QEvent::Type CustomTouchEventType = static_cast<QEvent::Type>(1100);

    QCustomTouchEvent();

    TouchInputKind touchState = TouchInputKind::TouchDown;
    int touchId = 0;
    int pixelX = 0;          // canvas pixels; 0 for a release
    int pixelY = 0;
    double normalizedX = 0.0; // 0 to 1 across the touch surface, as delivered; 0 for a release
    double normalizedY = 0.0;
};
