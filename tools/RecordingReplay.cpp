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

std::size_t RecordingReplay::play(datagram::DatagramSource &source)
{
    m_sent = 0;
    m_previousUs = 0;
    m_dueMs = 0.0;
    m_shortened = 0;
    source.run(*this);
    if (m_shortened > 1) {
        std::ostringstream line;
        line << m_shortened << " waits in all were shortened to " << m_maxGapMs / msPerSecond << " s (--max-gap)";
        m_note(line.str());
    }
    return m_sent;
}

void RecordingReplay::datagram(const datagram::Datagram &datagram)
{
    // The wait before the first datagram is when nothing happened yet: the replay starts with it. Times
    // are within 0 and 2^63 - 1, so the difference cannot overflow; one going back in time is no wait.
    if (m_sent > 0 && datagram.steadyUs > m_previousUs) {
        const double waitMs = static_cast<double>(datagram.steadyUs - m_previousUs) / usPerMs / m_speed;
        if (waitMs > m_maxGapMs && ++m_shortened == 1) {
            std::ostringstream line;
            line << "the wait of " << waitMs / msPerSecond << " s before datagram " << m_sent + 1
                 << " is shortened to " << m_maxGapMs / msPerSecond << " s (--max-gap)";
            m_note(line.str());
        }
        m_dueMs += std::min(waitMs, m_maxGapMs);
    }
    m_previousUs = datagram.steadyUs;
    m_sleepUntil(m_dueMs);
    m_send(datagram);
    ++m_sent;
}

} // namespace tuioplay
