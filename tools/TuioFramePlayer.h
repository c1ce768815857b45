#pragma once

#include "tools/GestureScript.h"
#include "tools/ObjectScript.h"
#include "tuio/TuioFrameWriter.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tuioplay {

// State of one cursor as sent in a "set" message.
struct CursorSample
{
    int32_t sessionId = 0;
    Point position;
    Point speed;         // normalized units per second
    double accel = 0.0;  // change of the speed's magnitude per second
};

// The contact of a cursor as a tracker that measures it sends it beside the cursor, with the same session id.
struct BlobSample
{
    CursorSample cursor;
    double angle = 0.0;  // radians
    double width = 0.0;  // normalized units
    double height = 0.0;
};

// State of one tagged object as sent in a "set" message.
struct ObjectSample
{
    int32_t sessionId = 0;
    int32_t classId = 0;
    ObjectPose pose;
    Point speed;               // normalized units per second
    double rotationSpeed = 0.0; // radians per second
    double accel = 0.0;
    double rotationAccel = 0.0;
};

// Encodes one TUIO 1.1 /tuio/2Dcur frame as a single OSC bundle: alive, one set per cursor, fseq; the bundle
// carries timeTag (an OSC time tag; 1 is "immediately").
std::vector<char> encodeCursorFrame(const std::vector<CursorSample> &cursors, int32_t frameNumber,
                                    std::uint64_t timeTag = TUIO::TuioFrameWriter::immediately);
// The same with a /tuio/2Dblb frame of the same number first, so that a receiver has the contacts' sizes
// by the time it reads the cursors.
std::vector<char> encodeCursorFrame(const std::vector<CursorSample> &cursors, const std::vector<BlobSample> &blobs,
                                    int32_t frameNumber, std::uint64_t timeTag = TUIO::TuioFrameWriter::immediately);
// One /tuio/2Dobj frame as a single OSC bundle: alive, one set per object, fseq.
std::vector<char> encodeObjectFrame(const std::vector<ObjectSample> &objects, int32_t frameNumber,
                                    std::uint64_t timeTag = TUIO::TuioFrameWriter::immediately);

// Turns gesture and object scripts into timed frames. Each frame goes to `send`; `sleepUntilMs` paces them. With
// a `timeTag` clock each bundle is stamped with its time once the wait before it is over, as a tracker stamps
// a frame when it sends it; without one, "immediately".
class TuioFramePlayer
{
public:
    using Send = std::function<void(const std::vector<char> &datagram)>;
    using SleepUntil = std::function<void(double ms)>;
    using TimeTagClock = std::function<std::uint64_t()>; // the OSC time tag of now

    // A fingertip on a table-sized surface, in normalized units.
    static constexpr double blobWidth = 0.02;
    static constexpr double blobHeight = 0.03;

    TuioFramePlayer(double framesPerSecond, int32_t firstFrameNumber, Send send, SleepUntil sleepUntil,
                    TimeTagClock timeTag = {});

    // Sends a blob beside each finger from now on: blobWidth across, blobHeight along the direction the
    // finger last moved in.
    void setBlobs(bool on) { m_blobs = on; }

    // Plays the gesture from its first touch to the frame after its last lift; returns the frames sent.
    int play(const GestureScript &gesture);
    // Plays the objects from the first one put down to the frame after the last one is taken away.
    int play(const ObjectScript &script);
    // Empty frames, as a tracker sends while nothing touches it.
    void idle(double durationMs);

private:
    using Encode = std::function<std::vector<char>(int32_t frameNumber, std::uint64_t timeTag)>;
    void sendFrame(const Encode &encode);

    double m_framePeriodMs;
    int32_t m_frameNumber;
    int32_t m_nextSessionId = 1;
    double m_clockMs = 0.0;
    bool m_blobs = false;
    Send m_send;
    SleepUntil m_sleepUntil;
    TimeTagClock m_timeTag;
};

} // namespace tuioplay
