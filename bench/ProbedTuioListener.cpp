/*
 * Passes cursor updates and commits on to the bridge, keeping the frame tag decoded from the last
 * touch's cursor until that frame's commit logs it as about to be posted.
 */
#include "bench/ProbedTuioListener.h"

#include "bench/FrameTag.h"
#include "bench/LatencyLog.h"
#include "tuio/TuioCursor.h"

ProbedTuioListener::ProbedTuioListener(LatencyLog &log, int lastTouchId)
    : m_log(log)
    , m_lastTouchId(lastTouchId)
{
}

void ProbedTuioListener::cursorUpdated(TUIO::TuioCursor *cursor)
{
    MyTuioListener::cursorUpdated(cursor);
    if (cursor->fingerId() == m_lastTouchId)
        m_frame = FrameTag::decode(cursor->x(), cursor->y());
}

// The frame's touches are posted here, together.
void ProbedTuioListener::committedFrame(const TUIO::TuioFrame &frame)
{
    if (m_frame >= 0)
        m_log.firstPosted(m_frame, LatencyLog::nowNs());
    // Cleared so that a commit without that cursor logs nothing.
    m_frame = -1;
    MyTuioListener::committedFrame(frame);
    m_cpuClock.captureCurrentThread();
    m_frames.fetch_add(1, std::memory_order_release);
}
