#include "tools/RecordingReplay.h"

namespace tuioplay {

namespace {

constexpr double usPerMs = 1000.0;

} // namespace

RecordingReplay::RecordingReplay(double speed, Send send, SleepUntil sleepUntil)
    : m_speed(speed)
    , m_send(std::move(send))
    , m_sleepUntil(std::move(sleepUntil))
{
}

std::size_t RecordingReplay::play(const std::vector<TUIO::TuioRecording::Datagram> &datagrams)
{
    if (datagrams.empty())
        return 0;
    // The wait before the first datagram is when nothing happened yet: the replay starts with it.
    const std::int64_t firstUs = datagrams.front().arrivalUs;
    for (const TUIO::TuioRecording::Datagram &d : datagrams) {
        m_sleepUntil(static_cast<double>(d.arrivalUs - firstUs) / usPerMs / m_speed);
        m_send(d.bytes);
    }
    return datagrams.size();
}

} // namespace tuioplay
