#include "tools/RecordingReplay.h"

#include <algorithm>
#include <sstream>

namespace tuioplay {

namespace {

constexpr double usPerMs = 1000.0;
constexpr double msPerSecond = 1000.0;

} // namespace

RecordingReplay::RecordingReplay(double speed, double maxGapMs, Send send, SleepUntil sleepUntil, Note note)
    : m_speed(speed)
    , m_maxGapMs(maxGapMs)
    , m_send(std::move(send))
    , m_sleepUntil(std::move(sleepUntil))
    , m_note(std::move(note))
{
}

std::size_t RecordingReplay::play(TUIO::TuioRecordingReader &reader)
{
    TUIO::TuioRecording::Datagram datagram; // one buffer for the whole replay
    std::size_t sent = 0;
    std::int64_t previousUs = 0;
    double dueMs = 0.0;
    std::size_t shortened = 0; // the first gets a line, the rest a count at the end: --max-gap 0 shortens all
    while (reader.next(datagram) == TUIO::TuioRecordingReader::Status::Ok) {
        // The wait before the first datagram is when nothing happened yet: the replay starts with it. Times
        // are within 0 and 2^63 - 1, so the difference cannot overflow; one going back in time is no wait.
        if (sent > 0 && datagram.arrivalUs > previousUs) {
            const double waitMs = static_cast<double>(datagram.arrivalUs - previousUs) / usPerMs / m_speed;
            if (waitMs > m_maxGapMs && ++shortened == 1) {
                std::ostringstream line;
                line << "the wait of " << waitMs / msPerSecond << " s before datagram " << sent + 1
                     << " is shortened to " << m_maxGapMs / msPerSecond << " s (--max-gap)";
                m_note(line.str());
            }
            dueMs += std::min(waitMs, m_maxGapMs);
        }
        previousUs = datagram.arrivalUs;
        m_sleepUntil(dueMs);
        m_send(datagram);
        ++sent;
    }
    if (shortened > 1) {
        std::ostringstream line;
        line << shortened << " waits in all were shortened to " << m_maxGapMs / msPerSecond << " s (--max-gap)";
        m_note(line.str());
    }
    return sent;
}

} // namespace tuioplay
