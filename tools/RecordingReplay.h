#pragma once

#include "tuio/TuioRecording.h"

#include <functional>
#include <vector>

namespace tuioplay {

// Sends recorded datagrams again, as they came: the bytes unchanged, each at its arrival time counted from
// the first datagram and divided by speed. `sleepUntilMs` waits until that many milliseconds after the
// start; a datagram already late is sent at once.
class RecordingReplay
{
public:
    using Send = std::function<void(const std::vector<char> &datagram)>;
    using SleepUntil = std::function<void(double ms)>;

    RecordingReplay(double speed, Send send, SleepUntil sleepUntil);

    // Returns the datagrams sent.
    std::size_t play(const std::vector<TUIO::TuioRecording::Datagram> &datagrams);

private:
    double m_speed;
    Send m_send;
    SleepUntil m_sleepUntil;
};

} // namespace tuioplay
