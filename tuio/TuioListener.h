#pragma once

#include "tuio/TimeStamp.h"
#include "tuio/TuioFrame.h"
#include "tuio/TuioProfile.h"
#include "datagram/Datagram.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace TUIO {

class TuioBlob;
class TuioCursor;
class TuioObject;

// What a committed frame was, beyond its entities: whose it is and when it was made and received.
struct TuioFrameInfo
{
    const std::string &source;      // the source's name, or its sender's address:port
    std::int32_t frameNumber = -1;  // the frame's fseq
    bool cursorProfile = true;      // false: the frame of another profile (objects, ...)
    // The bundle's OSC time tag, microseconds since the Unix epoch; none for "immediately" or a bare message.
    std::optional<std::int64_t> timeTagUs;
    std::int64_t arrivalUs = 0;     // when the datagram arrived, on a monotonic clock (or a recording's times)
    std::int64_t arrivalWallUs = 0; // when the datagram arrived, microseconds since the Unix epoch; 0 unknown
    // Which of the client's sources it is: the same label can name two (a "source" name and an address:port),
    // and a slot given to a new source (a new serial) means the one it held before is forgotten.
    std::uint32_t sourceSlot = 0;
    std::uint64_t sourceSerial = 0;
    std::uint32_t senderAddress = 0; // the datagram's sender; 0 and 0 when it had none
    std::uint16_t senderPort = 0;
    // Datagrams of any sender that the receiving socket dropped before this frame's datagram since the input
    // began: this machine's losses, not the tracker's (Datagram::droppedHere).
    std::uint64_t droppedHere = 0;
};

// One command of a profile exactly as it was read, before any frame rule (an unchanged "set" dropped, a late
// frame's records unread): what a tracker sent, for those who measure the tracker rather than the touches.
struct TuioMessageInfo
{
    enum class Command { Set, Alive, Frame, Source };

    Command command = Command::Set;
    TuioProfile profile = TuioProfile::Cursor2D;
    const std::string &source;  // the source's label; for Source, the one now named
    const datagram::Endpoint &sender; // empty for a datagram given without one
    std::int32_t sessionId = 0; // Set: the record as read
    float x = 0.0F;
    float y = 0.0F;
    float xSpeed = 0.0F;
    float ySpeed = 0.0F;
    std::span<const std::int32_t> aliveIds{}; // Alive
    std::int32_t frameNumber = 0;           // Frame: the number read, also for a frame about to be dropped as late
    std::int64_t arrivalUs = 0;             // monotonic clock, as in TuioFrameInfo
    std::uint32_t sourceSlot = 0;           // as in TuioFrameInfo
    std::uint64_t sourceSerial = 0;
};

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
    // Called just before frameCommitted, for every committed frame; the info is valid only during the call.
    // Listeners that need no more than the entities leave it alone.
    virtual void frameInfo(const TuioFrameInfo &info) { (void)info; }
    // Called between frameInfo and frameCommitted, for every committed frame of every profile: the frame with
    // all its changes, valid only during the call. What is new (another profile, another observer) takes this.
    virtual void committedFrame(const TuioFrame &frame) { (void)frame; }
    // The blob profile ("/tuio/2Dblb"): contacts' outlines, for listeners that draw or measure them. A blob
    // whose fingerId() is not -1 is the outline of that finger of the same source, not another touch.
    virtual void blobAdded(TuioBlob *blob) { (void)blob; }
    virtual void blobUpdated(TuioBlob *blob) { (void)blob; }
    virtual void blobRemoved(TuioBlob *blob) { (void)blob; }
    // A frame dropped as late (its records went unread; no other callback tells of it), for those who count.
    virtual void frameDropped(const TuioFrameInfo &info) { (void)info; }
    // Every sound "set", "alive", "fseq" and "source" of every profile, as read; valid only during the call.
    virtual void messageRead(const TuioMessageInfo &info) { (void)info; }
};

} // namespace TUIO
