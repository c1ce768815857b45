#pragma once

#include "datagram/DatagramSource.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tuioplay {

// Sends the datagrams of a source (a recording, a capture) again, as they came: the bytes unchanged, each at
// its arrival time counted from the first datagram and divided by speed. `sleepUntilMs` waits until that many milliseconds after the
// start; a datagram already late is sent at once. A wait longer than maxGapMs (a tracker switched off over
// lunch, or a time far in the future) is shortened to it: the first with one line to `note`, and when there
// were more, one line at the end that counts them.
class RecordingReplay : private datagram::DatagramSink
{
public:
    static constexpr double defaultMaxGapMs = 10'000.0;

    using Send = std::function<void(const datagram::Datagram &datagram)>;
    using SleepUntil = std::function<void(double ms)>;
    using Note = std::function<void(const std::string &line)>;

    RecordingReplay(double speed, double maxGapMs, Send send, SleepUntil sleepUntil, Note note);

    // Reads and sends one datagram at a time until the source ends; returns the datagrams sent. How the
    // reading ended (the whole file, a cut last record, damage) is the source's to say.
    std::size_t play(datagram::DatagramSource &source);

private:
    void datagram(const datagram::Datagram &datagram) override;

    double m_speed;
    double m_maxGapMs;
    Send m_send;
    SleepUntil m_sleepUntil;
    Note m_note;

    std::size_t m_sent = 0;
    std::int64_t m_previousUs = 0;
    double m_dueMs = 0.0;
    std::size_t m_shortened = 0; // the first gets a line, the rest a count at the end: --max-gap 0 shortens all
};

} // namespace tuioplay
