#include "app/MyTuioListener.h"

#include "canvas/QPaintWidget.h"
#include "tuio/TuioCursor.h"

namespace {

double flipped(double normalized, bool flip)
{
    return flip ? 1.0 - normalized : normalized;
}

} // namespace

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
    canvas->touchPressed(cursor->fingerId(), flipped(cursor->x(), flipX), flipped(cursor->y(), flipY));
}

void MyTuioListener::cursorUpdated(TUIO::TuioCursor *cursor)
{
    canvas->touchMoved(cursor->fingerId(), flipped(cursor->x(), flipX), flipped(cursor->y(), flipY));
}

void MyTuioListener::cursorRemoved(TUIO::TuioCursor *cursor)
{
    canvas->touchReleased(cursor->fingerId());
}

void MyTuioListener::frameCommitted(TUIO::TimeStamp)
{
}
