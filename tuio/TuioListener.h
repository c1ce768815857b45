#pragma once

#include "tuio/TimeStamp.h"

namespace TUIO {

class TuioCursor;
class TuioObject;

// Receives what a TuioClient decoded, on the client's receiving thread. The records passed in belong to the
// client and are valid only during the call. An entity's path() holds only its newest
// TuioContainer::maxPathPoints positions (1,000: five seconds at 200 frames a second); a listener that needs a
// longer stroke keeps it itself. Positions, speeds and accelerations are always finite: the client refuses a
// "set" with a NaN or an infinity.
class TuioListener
{
public:
    virtual ~TuioListener() = default;

    virtual void objectAdded(TuioObject *object) = 0;
    virtual void objectUpdated(TuioObject *object) = 0;
    virtual void objectRemoved(TuioObject *object) = 0;
    virtual void cursorAdded(TuioCursor *cursor) = 0;
    virtual void cursorUpdated(TuioCursor *cursor) = 0;
    virtual void cursorRemoved(TuioCursor *cursor) = 0;
    virtual void frameCommitted(TimeStamp frameTime) = 0;
};

} // namespace TUIO
