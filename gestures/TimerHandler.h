#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <memory>

class GestureSync;
class QTimer;

// Owns the engine's single-shot press timer and forwards its expiry to GestureSync. The timer belongs to the
// thread that built the engine (the GUI thread), so the expiry arrives there through the event loop.
class TimerHandler : public QObject
{
    Q_OBJECT

public:
    explicit TimerHandler(GestureSync *sync);
    ~TimerHandler() override;

    // Starting a running timer starts it anew. The expiry never comes before intervalMs have passed.
    void start(int intervalMs);
    void stop();
    bool isActive() const;

public slots:
    void TimerCallback();

private:
    std::unique_ptr<QTimer> m_timer; // no Qt parent: this handler deletes it
    GestureSync *m_sync = nullptr;
    QElapsedTimer m_started;
    qint64 m_intervalNs = 0;
};
