/*
 * Turns floor touch events into log stamps on the GUI thread: a frame's first cursor starts its
 * timer, and its last cursor decodes the frame index from its position and logs it.
 */
#include "bench/FloorTarget.h"

#include "bench/FloorTouchEvent.h"
#include "bench/FrameTag.h"
#include "bench/LatencyLog.h"

FloorTarget::FloorTarget(LatencyLog &log, std::int32_t firstSessionId, std::int32_t lastSessionId)
    : m_log(log)
    , m_firstSessionId(firstSessionId)
    , m_lastSessionId(lastSessionId)
{
}

bool FloorTarget::event(QEvent *event)
{
    if (event->type() != FloorTouchEvent::floorTouchEventType)
        return QObject::event(event);
    const auto *touch = static_cast<const FloorTouchEvent *>(event);
    // If the first and last ids are equal, one event sets the start here and then logs it below.
    if (touch->sessionId == m_firstSessionId)
        m_frameStartNs = LatencyLog::nowNs();
    if (touch->sessionId == m_lastSessionId) {
        const std::int64_t frame = FrameTag::decode(touch->x, touch->y);
        m_log.handled(frame);
        m_log.guiStarted(frame, m_frameStartNs);
    }
    return true;
}
