/*
 * Collects the cursor changes of one TUIO frame into a TouchFrame and hands it to the observer
 * when the frame is committed. frameInfo stamps the frame's source, number and times and records
 * whether it is a cursor frame; the three cursor callbacks each append a change; frameCommitted
 * hands the frame on only if it was a cursor frame, then empties it for the next. A frame the
 * client drops as late bypasses the observer and goes, without changes, to the late-frame handler
 * if one is set.
 */
#include "tuio/TouchFrameBuilder.h"

#include "touch/TouchFrameObserver.h"
#include "tuio/TuioCursor.h"

namespace TUIO {

TouchFrameBuilder::TouchFrameBuilder(TouchFrameObserver &observer)
    : m_observer(observer)
{
    m_frame.origin = TouchOrigin::Tuio;
}

void TouchFrameBuilder::addChange(TouchInputKind phase, const TuioCursor &cursor)
{
    TouchChange change;
    change.phase = phase;
    change.id = cursor.fingerId();
    // Read from the record: position() would also read the clock for a point that is thrown away.
    change.x = m_flipX ? 1.0 - cursor.x() : cursor.x();
    change.y = m_flipY ? 1.0 - cursor.y() : cursor.y();
    m_frame.changes.push_back(change);
}

void TouchFrameBuilder::cursorAdded(TuioCursor *cursor)
{
    addChange(TouchInputKind::TouchDown, *cursor);
}

void TouchFrameBuilder::cursorUpdated(TuioCursor *cursor)
{
    addChange(TouchInputKind::TouchMove, *cursor);
}

void TouchFrameBuilder::cursorRemoved(TuioCursor *cursor)
{
    addChange(TouchInputKind::TouchUp, *cursor);
}

void TouchFrameBuilder::frameInfo(const TuioFrameInfo &info)
{
    // False for another profile's frame, so the next commit hands nothing on; frameCommitted sets
    // it back to true.
    m_cursorFrame = info.cursorProfile;
    m_frame.source = info.source;
    m_frame.sourceSlot = info.sourceSlot;
    m_frame.sourceSerial = info.sourceSerial;
    m_frame.senderAddress = info.senderAddress;
    m_frame.senderPort = info.senderPort;
    m_frame.frameNumber = info.frameNumber;
    m_frame.trackerTimeUs = info.timeTagUs;
    m_frame.arrivalUs = info.arrivalUs;
    m_frame.arrivalWallUs = info.arrivalWallUs;
}

void TouchFrameBuilder::frameCommitted(TimeStamp)
{
    if (m_cursorFrame)
        m_observer.touchFrame(m_frame);
    // Cleared whether or not the frame was handed on, so every frame starts empty; a commit that
    // no frameInfo preceded counts as a cursor frame.
    m_frame.changes.clear();
    m_cursorFrame = true;
}

void TouchFrameBuilder::frameDropped(const TuioFrameInfo &info)
{
    // Only late cursor frames, and only when a handler was set.
    if (!info.cursorProfile || !m_lateFrame)
        return;
    // A separate frame, so the changes already collected in m_frame stay untouched.
    TouchFrame late;
    late.source = info.source;
    late.sourceSlot = info.sourceSlot;
    late.sourceSerial = info.sourceSerial;
    late.senderAddress = info.senderAddress;
    late.senderPort = info.senderPort;
    late.frameNumber = info.frameNumber;
    late.trackerTimeUs = info.timeTagUs;
    late.arrivalUs = info.arrivalUs;
    late.arrivalWallUs = info.arrivalWallUs;
    m_lateFrame(late);
}

} // namespace TUIO
