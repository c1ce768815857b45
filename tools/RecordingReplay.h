#pragma once

#include "tuio/TuioRecording.h"

#include <cstddef>
#include <functional>
#include <string>

namespace tuioplay {

// Sends recorded datagrams again, as they came: the bytes unchanged, each at its arrival time counted from
// the first datagram and divided by speed. `sleepUntilMs` waits until that many milliseconds after the
// start; a datagram already late is sent at once. A wait longer than maxGapMs (a tracker switched off over
// lunch, or a time far in the future) is shortened to it: the first with one line to `note`, and when there
// were more, one line at the end that counts them.
class RecordingReplay
{
public:
    static constexpr double defaultMaxGapMs = 10'000.0;

    using Send = std::function<void(const TUIO::TuioRecording::Datagram &datagram)>;
    using SleepUntil = std::function<void(double ms)>;
    using Note = std::function<void(const std::string &line)>;

    RecordingReplay(double speed, double maxGapMs, Send send, SleepUntil sleepUntil, Note note);

    // Reads and sends one datagram at a time until the reader ends; returns the datagrams sent. How the
    // reading ended (the whole file, a cut last record, damage) is the reader's to say.
    std::size_t play(TUIO::TuioRecordingReader &reader);

private:
    double m_speed;
    double m_maxGapMs;
    Send m_send;
    SleepUntil m_sleepUntil;
    Note m_note;
};

} // namespace tuioplay
