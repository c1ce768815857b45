#pragma once

struct TouchFrame;
struct TrackerMessage;

// Takes each touch frame as it is handed on. Observers know nothing of each other; the frame is valid only
// during the call.
class TouchFrameObserver
{
public:
    virtual ~TouchFrameObserver() = default;
    virtual void touchFrame(const TouchFrame &frame) = 0;
    // What the tracker sent, before the frame was made of it; only those who measure trackers take it.
    virtual void trackerMessage(const TrackerMessage &message) { (void)message; }
};
