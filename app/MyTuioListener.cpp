#include "app/MyTuioListener.h"

#include "canvas/QPaintWidget.h"
#include "tuio/TuioCursor.h"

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
    const TUIO::TuioPoint p = cursor->position();
    canvas->touchPressed(cursor->fingerId(), p.x(), p.y());
}

void MyTuioListener::cursorUpdated(TUIO::TuioCursor *cursor)
{
    const TUIO::TuioPoint p = cursor->position();
    canvas->touchMoved(cursor->fingerId(), p.x(), p.y());
}

void MyTuioListener::cursorRemoved(TUIO::TuioCursor *cursor)
{
    canvas->touchReleased(cursor->fingerId());
}

void MyTuioListener::frameCommitted(TUIO::TimeStamp)
{
}
