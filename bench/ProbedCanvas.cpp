#include "bench/ProbedCanvas.h"

#include "bench/FrameTag.h"
#include "bench/LatencyLog.h"
#include "canvas/QCustomTouchEvent.h"

ProbedCanvas::ProbedCanvas(LatencyLog &log, int lastTouchId)
    : m_log(log)
    , m_lastTouchId(lastTouchId)
{
}

bool ProbedCanvas::event(QEvent *event)
{
    std::int64_t frame = -1;
    std::int64_t startNs = 0;
    if (event->type() == QCustomTouchEvent::CustomTouchEventType) {
        startNs = LatencyLog::nowNs();
        for (const TouchChange &change : static_cast<const QCustomTouchEvent *>(event)->frame.changes) {
            if (change.phase == TouchInputKind::TouchMove && change.id == m_lastTouchId)
                frame = FrameTag::decode(change.x, change.y);
        }
    }
    // The paint of a frame comes back through here (its update request and paint event) while the frame is
    // handled: only the frame's own event sets and clears the frame being handled.
    const std::int64_t outer = m_frame;
    if (frame >= 0)
        m_frame = frame;
    const bool handled = QPaintWidget::event(event);
    m_frame = outer;
    if (frame >= 0) {
        m_log.handled(frame);
        m_log.guiStarted(frame, startNs);
    }
    return handled;
}

// A frame with none queued behind it is painted while it is handled: its touches are handled when the paint
// begins, which is where its latency ends, as for a frame painted in a later turn of the event loop.
void ProbedCanvas::paintEvent(QPaintEvent *event)
{
    if (m_frame >= 0)
        m_log.handled(m_frame);
    QPaintWidget::paintEvent(event);
    if (m_frame >= 0)
        m_log.painted(m_frame);
}
