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
        for (const QCustomTouchEvent::Touch &touch : static_cast<const QCustomTouchEvent *>(event)->touches) {
            if (touch.touchState == TouchInputKind::TouchMove && touch.touchId == m_lastTouchId)
                frame = FrameTag::decode(touch.normalizedX, touch.normalizedY);
        }
    }
    const bool handled = QPaintWidget::event(event);
    if (frame >= 0) {
        m_log.handled(frame);
        m_log.guiStarted(frame, startNs);
    }
    return handled;
}
