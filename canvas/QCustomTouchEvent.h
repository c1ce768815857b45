#pragma once

#include "touch/TouchFrame.h"

#include <QEvent>

// One touch frame on its way to the canvas. Built on whichever thread reports the touches and posted to the
// canvas, which reads it on the GUI thread; the posting thread never touches it after posting. One event per
// frame, not per touch: each posted event costs a wake-up of the GUI thread and a pass through its event loop.
class QCustomTouchEvent : public QEvent
{
public:
    // In Qt's range for user event types.
    static constexpr QEvent::Type CustomTouchEventType = static_cast<QEvent::Type>(1100);

    explicit QCustomTouchEvent(TouchFrame frame = {});

    TouchFrame frame;
};
