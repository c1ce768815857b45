#pragma once

#include "app/MyTuioListener.h"
#include "bench/ThreadCpuClock.h"

#include <atomic>
#include <cstdint>

class LatencyLog;

// The program's bridge listener, which also counts the frames the client commits, captures the receiving
// thread's CPU clock and notes when it is about to post a frame's touches. The cursor callbacks are the
// bridge's own.
class ProbedTuioListener : public MyTuioListener
{
public:
    ProbedTuioListener(LatencyLog &log, int lastTouchId);

    void cursorUpdated(TUIO::TuioCursor *cursor) override;
    void committedFrame(const TUIO::TuioFrame &frame) override;

    std::int64_t frames() const { return m_frames.load(std::memory_order_acquire); }
    const ThreadCpuClock &cpuClock() const { return m_cpuClock; }

private:
    LatencyLog &m_log;
    int m_lastTouchId = 0;
    std::int64_t m_frame = -1; // the tag of the frame being committed, once its last cursor is seen
    std::atomic<std::int64_t> m_frames{0};
    ThreadCpuClock m_cpuClock;
};
