#pragma once

struct TouchFrame;

// Takes each touch frame as it is handed on. Observers know nothing of each other; the frame is valid only
// during the call.
class TouchFrameObserver
{
public:
    virtual ~TouchFrameObserver() = default;
    virtual void touchFrame(const TouchFrame &frame) = 0;
};
