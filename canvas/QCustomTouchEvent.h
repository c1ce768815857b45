#pragma once

#include "gestures/GestureTypes.h"

#include <QEvent>

#include <vector>

// The touch changes of one frame on their way to the canvas, in the order they were reported. Built on
// whichever thread reports the touches and posted to the canvas, which reads it on the GUI thread; the posting
// thread never touches it after posting. One event per frame, not per touch: each posted event costs a
// wake-up of the GUI thread and a pass through its event loop.
class QCustomTouchEvent : public QEvent
{
public:
    // In Qt's range for user event types.
    static constexpr QEvent::Type CustomTouchEventType = static_cast<QEvent::Type>(1100);

    // Where a touch comes from. Each source numbers its own touches; the canvas keeps them apart.
    enum class Source {
        Tuio,   // a TUIO tracker, through the TUIO client: touchId is the cursor's finger id
        Screen, // the system's own touch screen, through Qt's touch events
    };

    struct Touch
    {
        TouchInputKind touchState = TouchInputKind::TouchDown;
        int touchId = 0;
        int pixelX = 0;           // canvas pixels; 0 for a release
        int pixelY = 0;
        double normalizedX = 0.0; // 0 to 1 across the touch surface, as delivered; 0 for a release
        double normalizedY = 0.0;
        Source source = Source::Tuio;
    };

    QCustomTouchEvent();

    std::vector<Touch> touches;
};
