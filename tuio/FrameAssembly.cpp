#include "tuio/FrameAssembly.h"

namespace TUIO {

namespace {

// A frame at most this far below the last accepted number is late; further below, the source has restarted.
constexpr std::int32_t lateFrameWindow = 100;
// ... and late only this soon after the profile's last accepted frame. UDP reorders datagrams that were sent
// close together, so a late one arrives within a few frames of its neighbours; a number that goes back after
// a longer silence comes from a sender that started again from 1, whose frames must not be dropped.
constexpr std::int32_t reorderWindowMs = 500;
// Unnumbered frames (fseq 0 or below) move the frame time on only after this much time.
constexpr std::int32_t unnumberedFrameRefreshMs = 100;

} // namespace

FrameRecord *FrameAssembly::pendingNew(std::int32_t sessionId)
{
    for (FrameRecord &record : m_pending) {
        if (record.kind == FrameRecord::Kind::New && record.sessionId == sessionId)
            return &record;
    }
    return nullptr;
}

bool FrameAssembly::overflowed()
{
    if (m_overflowReported)
        return false;
    m_overflowReported = true;
    return true;
}

bool FrameAssembly::accept(std::int32_t frameNumber, TimeStamp now)
{
    m_overflowReported = false;
    if (frameNumber > 0) {
        if (frameNumber > m_frameNumber)
            m_frameTime = now;
        if (frameNumber < m_frameNumber) {
            // Slightly behind and soon after: a reordered datagram. Far behind: the source has restarted its
            // numbering, and keeps the frame time. Behind after a silence: a new run, with a time of its own.
            const bool soon = m_anyAccepted && (now - m_acceptedAt).inMilliseconds() < reorderWindowMs;
            if (!soon) {
                m_frameTime = now;
            } else if (m_frameNumber - frameNumber <= lateFrameWindow) {
                m_pending.clear();
                return false;
            }
        }
        m_frameNumber = frameNumber;
    } else if ((now - m_frameTime).inMilliseconds() > unnumberedFrameRefreshMs) {
        // Unnumbered frames are always taken; their time moves on only now and then.
        m_frameTime = now;
    }
    m_acceptedAt = now;
    m_anyAccepted = true;
    return true;
}

void FrameAssembly::releaseAll(TimeStamp now)
{
    m_aliveIds.clear();
    m_pending.clear();
    m_frameTime = now;
}

void FrameAssembly::clear()
{
    m_pending.clear();
    m_aliveIds.clear();
    m_overflowReported = false;
    m_listedCount = 0;
}

bool FrameAssembly::heardWithin(TimeStamp now, std::int32_t ms) const
{
    return m_anyAccepted && (now - m_acceptedAt).inMilliseconds() < ms;
}

} // namespace TUIO
