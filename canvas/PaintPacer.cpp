#include "canvas/PaintPacer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double microsecondsPerSecond = 1e6;
constexpr qint64 microsecondsPerMillisecond = 1000;

} // namespace

PaintPacer::PaintPacer(std::function<void()> paint, QObject *parent)
    : QObject(parent)
    , m_paint(std::move(paint))
{
    setRefreshRate(fallbackRefreshHz);
    m_timer.setSingleShot(true);
    // Coarse timers may fire late by 5 %: a paint then waits into the next refresh.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_paint(); });
}

void PaintPacer::setRefreshRate(double hz)
{
    if (!(hz > 0.0) || !std::isfinite(hz))
        hz = fallbackRefreshHz;
    m_intervalUs = std::max<qint64>(1, std::llround(microsecondsPerSecond / hz));
}

bool PaintPacer::paintNow(bool mayWait)
{
    const qint64 sinceUs = m_sinceLastPaint.isValid() ? m_sinceLastPaint.nsecsElapsed() / 1000 : m_intervalUs;
    const qint64 restUs = m_intervalUs - sinceUs;
    if (restUs <= 0 && !mayWait) {
        m_timer.stop(); // painted now, with whatever waited for it
        return true;
    }
    // Rounded up: a paint a little late stays within its refresh, one early would be a refresh too soon.
    if (!m_timer.isActive())
        m_timer.start(static_cast<int>((std::max<qint64>(restUs, 0) + microsecondsPerMillisecond - 1)
                                       / microsecondsPerMillisecond));
    return false;
}

void PaintPacer::painted()
{
    m_sinceLastPaint.start();
}
