#include "bench/ProbedTuioListener.h"

#include "bench/FrameTag.h"
#include "bench/LatencyLog.h"
#include "tuio/TuioCursor.h"

namespace {

constexpr int firstTouchId = 0;

} // namespace

ProbedTuioListener::ProbedTuioListener(LatencyLog &log, int lastTouchId)
    : m_log(log)
    , m_lastTouchId(lastTouchId)
{
}

void ProbedTuioListener::cursorUpdated(TUIO::TuioCursor *cursor)
{
    // The frame is known only from its last cursor; the first one's time waits until then.
    if (cursor->fingerId() == firstTouchId)
        m_firstPostNs = LatencyLog::nowNs();
    MyTuioListener::cursorUpdated(cursor);
    if (cursor->fingerId() == m_lastTouchId)
        m_log.firstPosted(FrameTag::decode(cursor->x(), cursor->y()), m_firstPostNs);
}

void ProbedTuioListener::frameCommitted(TUIO::TimeStamp frameTime)
{
    MyTuioListener::frameCommitted(frameTime);
    m_cpuClock.captureCurrentThread();
    m_frames.fetch_add(1, std::memory_order_release);
}
