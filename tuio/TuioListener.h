#pragma once

#include "tuio/TimeStamp.h"

namespace TUIO {

class TuioCursor;
class TuioObject;

// Receives what a TuioClient decoded, on the client's receiving thread. The records passed in belong to the
// client and are valid only during the call.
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
