#include "gestures/TimerHandler.h"

#include "gestures/GestureSync.h"

#include <QTimer>

#include <cmath>

namespace {

constexpr double nsPerMs = 1e6;

} // namespace

TimerHandler::TimerHandler(GestureSync *sync)
    : m_timer(std::make_unique<QTimer>())
    , m_sync(sync)
{
    m_timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early, which turned taps lifted at 480 ms into presses.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer.get(), &QTimer::timeout, this, &TimerHandler::TimerCallback);
}

TimerHandler::~TimerHandler() = default;

void TimerHandler::start(int intervalMs)
{
    m_intervalNs = static_cast<qint64>(intervalMs * nsPerMs);
    m_started.start();
    m_timer->start(intervalMs);
}

void TimerHandler::stop()
{
    m_timer->stop();
}

bool TimerHandler::isActive() const
{
    return m_timer->isActive();
}

void TimerHandler::TimerCallback()
{
    // Even a precise timer may be woken a little early by the system: wait out the rest.
    const qint64 remainingNs = m_intervalNs - m_started.nsecsElapsed();
    if (remainingNs > 0) {
        m_timer->start(static_cast<int>(std::ceil(remainingNs / nsPerMs)));
        return;
    }
    if (m_sync)
        m_sync->onTimeout();
}
