#pragma once

#include "tools/GestureScript.h"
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

// Encodes one TUIO 1.1 /tuio/2Dcur frame as a single OSC bundle: alive, one set per cursor, fseq; the bundle
// carries timeTag (an OSC time tag; 1 is "immediately").
std::vector<char> encodeCursorFrame(const std::vector<CursorSample> &cursors, int32_t frameNumber,
                                    std::uint64_t timeTag = TUIO::TuioFrameWriter::immediately);

// Turns gesture scripts into timed frames. Each frame goes to `send`; `sleepUntilMs` paces them. With a
// `timeTag` clock each bundle is stamped with its time once the wait before it is over, as a tracker stamps
// a frame when it sends it; without one, "immediately".
class TuioFramePlayer
{
public:
    using Send = std::function<void(const std::vector<char> &datagram)>;
    using SleepUntil = std::function<void(double ms)>;
    using TimeTagClock = std::function<std::uint64_t()>; // the OSC time tag of now

    TuioFramePlayer(double framesPerSecond, int32_t firstFrameNumber, Send send, SleepUntil sleepUntil,
                    TimeTagClock timeTag = {});

    // Plays the gesture from its first touch to the frame after its last lift; returns the frames sent.
    int play(const GestureScript &gesture);
    // Empty frames, as a tracker sends while nothing touches it.
    void idle(double durationMs);

private:
    void sendFrame(const std::vector<CursorSample> &cursors);

    double m_framePeriodMs;
    int32_t m_frameNumber;
    int32_t m_nextSessionId = 1;
    double m_clockMs = 0.0;
    Send m_send;
    SleepUntil m_sleepUntil;
    TimeTagClock m_timeTag;
};

} // namespace tuioplay
