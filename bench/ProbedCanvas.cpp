#include "bench/ProbedCanvas.h"

#include "bench/FrameTag.h"
#include "bench/LatencyLog.h"
#include "canvas/QCustomTouchEvent.h"

namespace {

constexpr int firstTouchId = 0;

} // namespace

ProbedCanvas::ProbedCanvas(LatencyLog &log, int lastTouchId)
    : m_log(log)
    , m_lastTouchId(lastTouchId)
{
}

bool ProbedCanvas::event(QEvent *event)
{
    std::int64_t frame = -1;
    if (event->type() == QCustomTouchEvent::CustomTouchEventType) {
        const auto *touch = static_cast<const QCustomTouchEvent *>(event);
        if (touch->touchState == TouchInputKind::TouchMove && touch->touchId == firstTouchId)
            m_frameStartNs = LatencyLog::nowNs();
        if (touch->touchState == TouchInputKind::TouchMove && touch->touchId == m_lastTouchId)
            frame = FrameTag::decode(touch->normalizedX, touch->normalizedY);
    }
    const bool handled = QPaintWidget::event(event);
    if (frame >= 0) {
        m_log.handled(frame);
        m_log.guiStarted(frame, m_frameStartNs);
    }
    return handled;
}
