#include "tuio/StatusCounters.h"

#include "tuio/SourceTable.h"
#include "tuio/TimeStamp.h"

#include <algorithm>

namespace TUIO {

namespace {

// Frames per second are counted over this window, from at most this many of the newest frames' times (a
// flood beyond it shows as that many a second).
constexpr std::int64_t frameRateWindowMs = 1000;
constexpr std::size_t frameRateSamples = 8192;
constexpr std::int64_t millisecondsPerSecond = 1000;
constexpr std::int64_t microsecondsPerMillisecond = 1000;

// The TimeStamp clock in 64-bit milliseconds: a 32-bit count would wrap after 24.8 days of uptime.
std::int64_t systemMilliseconds()
{
    const TimeStamp now = TimeStamp::systemNow();
    return std::int64_t{now.seconds()} * millisecondsPerSecond + now.microseconds() / microsecondsPerMillisecond;
}

} // namespace

void StatusCounters::noteSender(const Endpoint &sender)
{
    m_lastSender.store(SourceTable::endpointKey(sender) + 1, std::memory_order_relaxed);
}

void StatusCounters::noteDatagram(std::uint64_t sourceSerial, const std::string &sourceName, bool committedFrame)
{
    const bool sourceChanged = sourceSerial != m_sourceSerial;
    if (!committedFrame && !sourceChanged)
        return;
    // Once per datagram with a frame, and never for the rest: the lock is not taken per message.
    std::lock_guard lock(m_mutex);
    if (sourceChanged) {
        m_sourceSerial = sourceSerial;
        m_sourceName = sourceName;
    }
    if (committedFrame) {
        if (m_frameTimesMs.empty())
            m_frameTimesMs.resize(frameRateSamples);
        m_newestFrame = (m_newestFrame + 1) % frameRateSamples;
        m_frameTimesMs[m_newestFrame] = systemMilliseconds();
        m_frameTimeCount = std::min(m_frameTimeCount + 1, frameRateSamples);
    }
}

TrackerStatus StatusCounters::snapshot() const
{
    const std::int64_t now = systemMilliseconds();
    std::lock_guard lock(m_mutex);
    TrackerStatus status = m_counts;
    if (const std::uint64_t sender = m_lastSender.load(std::memory_order_relaxed); sender != 0)
        status.sender = SourceTable::endpointOf(sender - 1).toString();
    status.source = m_sourceName;
    if (m_frameTimeCount > 0) {
        status.msSinceLastFrame = now - m_frameTimesMs[m_newestFrame];
        // Newest first, until one is older than the window.
        std::int64_t recent = 0;
        for (std::size_t i = 0; i < m_frameTimeCount; ++i) {
            const std::size_t at = (m_newestFrame + frameRateSamples - i) % frameRateSamples;
            if (now - m_frameTimesMs[at] >= frameRateWindowMs)
                break;
            ++recent;
        }
        status.framesPerSecond = static_cast<double>(recent * millisecondsPerSecond) / static_cast<double>(frameRateWindowMs);
    }
    return status;
}

} // namespace TUIO
