#include "app/MyTuioListener.h"

#include "canvas/QPaintWidget.h"

#include <utility>

// Each drawn frame is posted to the canvas, or dropped when no canvas is set.
void MyTuioListener::handOver(TouchFrame frame)
{
    if (canvas)
        canvas->postTouchFrame(std::move(frame));
}
