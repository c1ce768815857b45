#include "app/MyTuioListener.h"

#include "canvas/QPaintWidget.h"
#include "touch/TouchClock.h"
#include "tuio/TuioCursor.h"

#include <algorithm>
#include <utility>

namespace {

// Room for the changes of a frame of this many cursors, at least, before the list grows.
constexpr std::size_t expectedCursorsPerFrame = 16;

double flipped(double normalized, bool flip)
{
    return flip ? 1.0 - normalized : normalized;
}

} // namespace

MyTuioListener::MyTuioListener() = default;

MyTuioListener::~MyTuioListener() = default;

void MyTuioListener::objectAdded(TUIO::TuioObject *)
{
}

void MyTuioListener::objectUpdated(TUIO::TuioObject *)
{
}

void MyTuioListener::objectRemoved(TUIO::TuioObject *)
{
}

void MyTuioListener::cursorAdded(TUIO::TuioCursor *cursor)
{
    addChange(TouchInputKind::TouchDown, *cursor);
}

void MyTuioListener::cursorUpdated(TUIO::TuioCursor *cursor)
{
    addChange(TouchInputKind::TouchMove, *cursor);
}

void MyTuioListener::cursorRemoved(TUIO::TuioCursor *cursor)
{
    addChange(TouchInputKind::TouchUp, *cursor);
}

void MyTuioListener::frameInfo(const TUIO::TuioFrameInfo &info)
{
    m_frame.source = info.source;
    m_frame.frameNumber = info.frameNumber;
    m_frame.trackerTimeUs = info.timeTagUs;
    m_frame.arrivalUs = info.arrivalUs;
    m_frame.arrivalWallUs = info.arrivalWallUs;
    m_frameInfoGiven = true;
}

// Called at the end of every accepted frame; a frame without cursor changes posts nothing.
void MyTuioListener::frameCommitted(TUIO::TimeStamp)
{
    if (!m_frame.changes.empty()) {
        if (!m_frameInfoGiven) {
            m_frame.arrivalUs = TouchClock::steadyNowUs();
            m_frame.arrivalWallUs = TouchClock::wallNowUs();
        }
        m_lastFrameSize = m_frame.changes.size();
        canvas->postTouchFrame(std::move(m_frame));
    }
    m_frame = {};
    m_frameInfoGiven = false;
}

// The cursor's current position, read straight from the record: position() would also read the clock to
// stamp a point that is thrown away, once per cursor event on the receiving thread. A lift keeps the last one.
void MyTuioListener::addChange(TouchInputKind phase, const TUIO::TuioCursor &cursor)
{
    if (m_frame.changes.empty())
        m_frame.changes.reserve(std::max(expectedCursorsPerFrame, m_lastFrameSize));
    m_frame.changes.push_back({phase, cursor.fingerId(), flipped(cursor.x(), flipX), flipped(cursor.y(), flipY)});
}
