#pragma once

#include "tuio/TuioListener.h"

class QPaintWidget;

// Turns the TUIO client's cursor callbacks into touch events posted to the canvas. Runs on the client's
// receiving thread; it only posts, so nothing of the GUI is touched from there. Objects and frame ends are
// not shown.
class MyTuioListener : public TUIO::TuioListener
{
public:
    MyTuioListener() = default;

    void objectAdded(TUIO::TuioObject *object) override;
    void objectUpdated(TUIO::TuioObject *object) override;
    void objectRemoved(TUIO::TuioObject *object) override;
    void cursorAdded(TUIO::TuioCursor *cursor) override;
    void cursorUpdated(TUIO::TuioCursor *cursor) override;
    void cursorRemoved(TUIO::TuioCursor *cursor) override;
    void frameCommitted(TUIO::TimeStamp frameTime) override;

    // Not owned; set by the window before the listener is added to a client.
    QPaintWidget *canvas = nullptr;
    // For trackers mounted mirrored: x becomes 1 - x, y becomes 1 - y. Flipped here, before the canvas, so
    // drawing and gestures see the same touches. Set before the listener is added to a client.
    bool flipX = false;
    bool flipY = false;
};
