/*
 * Times the forwarding listener's work with this thread's CPU clock. Messages are copied into
 * reused slots as they arrive, then handed on inside the timed span of the next commit or drop, so
 * their cost is counted with that frame's. Commits also add one to the frame count, while drops
 * add time but no frame.
 */
#include "bench/TimedTuioListener.h"

#include <ctime>

namespace {

constexpr std::int64_t nsPerS = 1'000'000'000;

// Reads the calling thread's own CPU time; a failed read leaves t zeroed and gives 0.
std::int64_t threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * nsPerS + t.tv_nsec;
}

} // namespace

void TimedTuioListener::committedFrame(const TUIO::TuioFrame &frame)
{
    const std::int64_t before = threadCpuNs();
    handOnHeld();
    m_inner.committedFrame(frame);
    m_cpuNs.fetch_add(threadCpuNs() - before, std::memory_order_relaxed);
    m_frames.fetch_add(1, std::memory_order_relaxed);
}

void TimedTuioListener::messageRead(const TUIO::TuioMessageInfo &info)
{
    // Slots past m_heldCount keep their strings and vectors, so a slot is added only when more
    // messages than ever before are held at once.
    if (m_heldCount == m_held.size())
        m_held.emplace_back();
    HeldMessage &held = m_held[m_heldCount++];
    held.command = info.command;
    held.profile = info.profile;
    held.source = info.source;
    held.sender = info.sender;
    held.sessionId = info.sessionId;
    held.x = info.x;
    held.y = info.y;
    held.xSpeed = info.xSpeed;
    held.ySpeed = info.ySpeed;
    held.aliveIds.assign(info.aliveIds.begin(), info.aliveIds.end());
    held.frameNumber = info.frameNumber;
    held.arrivalUs = info.arrivalUs;
}

void TimedTuioListener::handOnHeld()
{
    for (std::size_t i = 0; i < m_heldCount; ++i) {
        const HeldMessage &held = m_held[i];
        TUIO::TuioMessageInfo info{held.command, held.profile, held.source, held.sender};
        info.sessionId = held.sessionId;
        info.x = held.x;
        info.y = held.y;
        info.xSpeed = held.xSpeed;
        info.ySpeed = held.ySpeed;
        info.aliveIds = held.aliveIds;
        info.frameNumber = held.frameNumber;
        info.arrivalUs = held.arrivalUs;
        m_inner.messageRead(info);
    }
    m_heldCount = 0;
}

void TimedTuioListener::frameDropped(const TUIO::TuioFrameInfo &info)
{
    const std::int64_t before = threadCpuNs();
    handOnHeld();
    m_cpuNs.fetch_add(threadCpuNs() - before, std::memory_order_relaxed);
    // Forwarded outside the timed span, unlike the inner committedFrame.
    m_inner.frameDropped(info);
}
