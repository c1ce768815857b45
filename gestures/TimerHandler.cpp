#include "gestures/TimerHandler.h"

#include "gestures/GestureSync.h"

#include <QTimer>

TimerHandler::TimerHandler(GestureSync *sync)
    : m_timer(std::make_unique<QTimer>())
    , m_sync(sync)
{
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &QTimer::timeout, this, &TimerHandler::TimerCallback);
}

TimerHandler::~TimerHandler() = default;

void TimerHandler::start(int intervalMs)
{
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
    if (m_sync)
        m_sync->onTimeout();
}
