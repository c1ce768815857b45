#pragma once

#include <QMutex>

#include <memory>

class GestureEngine;
class TimerHandler;

// The engine's lock and press timer. It meets the Lockable shape, so callers hold it with QMutexLocker and
// the lock is released on every way out, exceptions included.
class GestureSync
{
public:
    explicit GestureSync(GestureEngine *engine);
    ~GestureSync();
    GestureSync(const GestureSync &) = delete;
    GestureSync &operator=(const GestureSync &) = delete;

    void lock();
    void unlock();

    // Whole milliseconds: the fraction is dropped. Restarts a running timer.
    void startPressTimer(double delayMs);
    void stopPressTimer();
    bool isPressTimerActive() const;

    // Expiry of the press timer, forwarded to the engine.
    void onTimeout();

private:
    QMutex m_mutex;
    std::unique_ptr<TimerHandler> m_timerHandler;
    GestureEngine *m_engine = nullptr;
};
