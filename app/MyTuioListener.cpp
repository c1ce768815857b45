#include "app/MyTuioListener.h"

#include "canvas/QCustomTouchEvent.h"
#include "canvas/QPaintWidget.h"
#include "tuio/TuioCursor.h"

#include <algorithm>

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

// The cursor's current position, read straight from the record: position() would also read the clock to
// stamp a point that is thrown away, once per cursor event on the receiving thread.
void MyTuioListener::cursorAdded(TUIO::TuioCursor *cursor)
{
    frame().touches.push_back({TouchInputKind::TouchDown, cursor->fingerId(), 0, 0, flipped(cursor->x(), flipX),
                               flipped(cursor->y(), flipY)});
}

void MyTuioListener::cursorUpdated(TUIO::TuioCursor *cursor)
{
    frame().touches.push_back({TouchInputKind::TouchMove, cursor->fingerId(), 0, 0, flipped(cursor->x(), flipX),
                               flipped(cursor->y(), flipY)});
}

void MyTuioListener::cursorRemoved(TUIO::TuioCursor *cursor)
{
    frame().touches.push_back({TouchInputKind::TouchUp, cursor->fingerId(), 0, 0, 0.0, 0.0});
}

// Called at the end of every accepted frame; a frame without cursor changes posts nothing.
void MyTuioListener::frameCommitted(TUIO::TimeStamp)
{
    if (!m_frame)
        return;
    m_lastFrameSize = m_frame->touches.size();
    canvas->postTouchFrame(std::move(m_frame));
}

QCustomTouchEvent &MyTuioListener::frame()
{
    if (!m_frame) {
        m_frame = std::make_unique<QCustomTouchEvent>();
        m_frame->touches.reserve(std::max(expectedCursorsPerFrame, m_lastFrameSize));
    }
    return *m_frame;
}
