#pragma once

#include "tuio/UdpReceiver.h"
#include "touch/TrackerStatus.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace TUIO {

// The client's figures for its TrackerStatus: the receiving thread counts, any thread reads a snapshot. Times
// come from the TimeStamp clock.
class StatusCounters
{
public:
    void countLateFrame() { m_lateFrames.fetch_add(1, std::memory_order_relaxed); }
    void countDroppedSenderDatagram() { m_droppedSenderDatagrams.fetch_add(1, std::memory_order_relaxed); }
    void noteSender(const Endpoint &sender);
    // After each datagram read: the source it was read for (serial tells a slot's sources apart), and
    // whether it committed a frame. Takes the lock only when either is news.
    void noteDatagram(std::uint64_t sourceSerial, const std::string &sourceName, bool committedFrame);

    // The figures kept here; the caller adds what others keep (entities, malformed datagrams).
    TrackerStatus snapshot() const;

private:
    std::atomic<std::uint64_t> m_droppedSenderDatagrams{0};
    std::atomic<std::uint64_t> m_lateFrames{0};
    std::atomic<std::uint64_t> m_lastSender{0}; // SourceTable::endpointKey + 1; 0 before the first
    std::uint64_t m_sourceSerial = 0;           // receiving thread: the source m_sourceName is of

    mutable std::mutex m_mutex; // the members below
    std::string m_sourceName;
    std::vector<std::int64_t> m_frameTimesMs; // a ring of the newest frames' system times
    std::size_t m_newestFrame = 0;
    std::size_t m_frameTimeCount = 0;
};

} // namespace TUIO
