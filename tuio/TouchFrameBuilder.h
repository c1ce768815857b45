#pragma once

#include "touch/TouchFrame.h"
#include "tuio/TuioListener.h"

#include <cstdint>
#include <functional>
#include <string>

class TouchFrameObserver;

namespace TUIO {

// Turns what a TuioClient reports of its cursors into touch frames: the cursor changes of a frame, with the
// frame's source, number and times, handed to one observer when the frame is committed. Every committed cursor
// frame is handed on, also one without changes, so that an observer can count frames. Object frames are not
// touches and are left out. Lives on the client's receiving thread, like any listener; without a GUI.
class TouchFrameBuilder : public TuioListener
{
public:
    // A frame the client dropped as late, as a frame without changes: its source, number and arrival.
    using LateFrameHandler = std::function<void(const TouchFrame &late)>;

    explicit TouchFrameBuilder(TouchFrameObserver &observer);

    void setLateFrameHandler(LateFrameHandler handler) { m_lateFrame = std::move(handler); }
    // For trackers mounted mirrored: x becomes 1 - x, y becomes 1 - y, as the window shows them.
    void setFlip(bool flipX, bool flipY)
    {
        m_flipX = flipX;
        m_flipY = flipY;
    }

    void objectAdded(TuioObject *) override {}
    void objectUpdated(TuioObject *) override {}
    void objectRemoved(TuioObject *) override {}
    void cursorAdded(TuioCursor *cursor) override;
    void cursorUpdated(TuioCursor *cursor) override;
    void cursorRemoved(TuioCursor *cursor) override;
    void frameCommitted(TimeStamp frameTime) override;
    void frameInfo(const TuioFrameInfo &info) override;
    void frameDropped(const TuioFrameInfo &info) override;

private:
    void addChange(TouchInputKind phase, const TuioCursor &cursor);

    TouchFrameObserver &m_observer;
    TouchFrame m_frame;
    bool m_cursorFrame = true;
    bool m_flipX = false;
    bool m_flipY = false;
    LateFrameHandler m_lateFrame;
};

} // namespace TUIO
