#pragma once

#include "pipeline/TouchFrameMaker.h"

class QPaintWidget;

// The bridge from the TUIO client to the canvas: the program's touch-frame maker (flips, correction, contact
// sizes, objects and blobs; see TouchFrameMaker) whose drawn frames are posted to the canvas. Runs on the
// client's receiving thread; it only makes and posts, so nothing of the GUI is touched from there. One event,
// and one wake-up of the GUI thread, per frame: the cursor changes of a frame go together, with the frame's
// source, number and times, and with the scene of the other contacts when the frame changed it.
class MyTuioListener : public TouchFrameMaker
{
public:
    // Not owned; set by the window before the listener is added to a client.
    QPaintWidget *canvas = nullptr;

protected:
    void handOver(TouchFrame frame) override;
    bool drawsFrames() const override { return true; }
};
