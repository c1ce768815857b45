/*
 * Holds the engine's mutex and owns its press timer, whose handler is built with a pointer to this
 * object. onTimeout passes a timer expiry on to the engine's onPressTimer, or drops it when no
 * engine was given.
 */
#include "gestures/GestureSync.h"

#include "gestures/GestureEngine.h"
#include "gestures/TimerHandler.h"

GestureSync::GestureSync(GestureEngine *engine)
    : m_timerHandler(std::make_unique<TimerHandler>(this))
    , m_engine(engine)
{
}

GestureSync::~GestureSync() = default;

void GestureSync::lock()
{
    m_mutex.lock();
}

void GestureSync::unlock()
{
    m_mutex.unlock();
}

void GestureSync::startPressTimer(double delayMs)
{
    // The cast truncates toward zero, so 16.9 becomes 16 and -0.5 becomes 0.
    m_timerHandler->start(static_cast<int>(delayMs));
}

void GestureSync::stopPressTimer()
{
    m_timerHandler->stop();
}

bool GestureSync::isPressTimerActive() const
{
    return m_timerHandler->isActive();
}

void GestureSync::onTimeout()
{
    if (m_engine)
        m_engine->onPressTimer();
}
