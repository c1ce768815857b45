#pragma once

#include "datagram/Datagram.h"
#include "touch/TrackerStatus.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace TUIO {

// Senders are the datagram layer's endpoints.
using Endpoint = datagram::Endpoint;

// The client's figures for its TrackerStatus: the receiving thread counts, any thread reads a snapshot. Times
// come from the TimeStamp clock. A new counter is a field of TrackerStatus and a count() where it happens.
class StatusCounters
{
public:
    // Adds one to a counter of the record, such as &TrackerStatus::lateFrames. Events that are counted are
    // rare, or at most one a datagram: the lock costs nothing beside reading the datagram.
    void count(std::uint64_t TrackerStatus::*counter)
    {
        std::lock_guard lock(m_mutex);
        ++(m_counts.*counter);
    }
    void noteSender(const Endpoint &sender);
    // After each datagram read: the source it was read for (serial tells a slot's sources apart), and
    // whether it committed a frame. Takes the lock only when either is news.
    void noteDatagram(std::uint64_t sourceSerial, const std::string &sourceName, bool committedFrame);

    // The figures kept here; the caller adds what others keep (entities, malformed datagrams).
    TrackerStatus snapshot() const;

private:
    std::atomic<std::uint64_t> m_lastSender{0}; // SourceTable::endpointKey + 1; 0 before the first
    std::uint64_t m_sourceSerial = 0;           // receiving thread: the source m_sourceName is of

    mutable std::mutex m_mutex; // the members below
    TrackerStatus m_counts;     // its counters only
    std::string m_sourceName;
    std::vector<std::int64_t> m_frameTimesMs; // a ring of the newest frames' system times
    std::size_t m_newestFrame = 0;
    std::size_t m_frameTimeCount = 0;
};

} // namespace TUIO
