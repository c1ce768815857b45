#pragma once

#include "certify/CertifyTask.h"
#include "touch/TouchFrame.h"
#include "touch/TouchFrameObserver.h"

#include <QList>
#include <QObject>

#include <cstdint>
#include <iosfwd>
#include <vector>

// One report of a touch during a task, on the run's monotonic clock.
struct CertifySample
{
    std::int64_t us = 0;
    double x = 0.0;
    double y = 0.0;
};

// A touch as a task saw it, from its first report within the task to its lift.
struct CertifyTouch
{
    TouchOrigin origin = TouchOrigin::Tuio;
    int id = 0;
    std::vector<CertifySample> samples;
    bool lifted = false;
};

// What happened in one task: how it ended and every touch reported while it ran.
struct CertifyTaskRecord
{
    enum class Outcome {
        Pending,    // not reached yet
        Done,       // its fingers lifted and stayed lifted
        TimedOut,   // its time ran out first, with or without a finger
        Skipped,    // the tester skipped it
        NotStarted, // a finger stayed down from before, so it never began
    };

    Outcome outcome = Outcome::Pending;
    std::int64_t startUs = 0; // announced, monotonic
    std::int64_t endUs = 0;
    std::int64_t wallStartUs = 0; // the follow's angle 0, wall clock
    std::vector<CertifyTouch> touches;
};

// The guided test without its window: announces each task on the console as soon as no finger is down, records
// the touches until 0.5 s after its last finger lifts or its time runs out, then goes on to the next. Touch
// frames come in through touchFrame(), time passes through their arrival times and through advanceTo(), which
// the window calls on a timer; both on one monotonic clock in microseconds. Wall time, for the follow's start,
// is that clock plus wallOffsetUs.
class CertifyRun : public QObject, public TouchFrameObserver
{
    Q_OBJECT

public:
    static constexpr std::int64_t settleUs = 500'000;

    enum class Phase {
        Ready,    // not started
        Waiting,  // the next task waits for every finger to lift
        Running,  // a task is announced and runs
        Settling, // its fingers lifted, waiting to see that they stay lifted
        Finished,
    };

    CertifyRun(QList<CertifyTask> tasks, std::ostream &console, std::int64_t wallOffsetUs = 0, QObject *parent = nullptr);

    void start(std::int64_t nowUs);
    void touchFrame(const TouchFrame &frame) override;
    void advanceTo(std::int64_t nowUs);
    // Ends the current task as skipped (Esc) and goes on.
    void skip();

    Phase phase() const { return m_phase; }
    int current() const { return m_current; }
    const QList<CertifyTask> &tasks() const { return m_tasks; }
    const std::vector<CertifyTaskRecord> &records() const { return m_records; }

signals:
    void changed();
    void finished();

private:
    void announceOrWait(std::int64_t nowUs);
    void endTask(CertifyTaskRecord::Outcome outcome, std::int64_t nowUs);
    void record(const TouchFrame &frame);
    bool anyDown() const { return !m_down.empty(); }

    struct DownKey
    {
        TouchOrigin origin;
        int id;
        bool operator==(const DownKey &) const = default;
    };

    QList<CertifyTask> m_tasks;
    std::ostream &m_console;
    std::int64_t m_wallOffsetUs = 0;
    std::vector<CertifyTaskRecord> m_records;
    std::vector<DownKey> m_down; // every finger down now, in or out of a task
    Phase m_phase = Phase::Ready;
    int m_current = 0;
    std::int64_t m_nowUs = 0;
    std::int64_t m_waitSinceUs = 0;
    std::int64_t m_liftUs = 0;
    bool m_touched = false; // the running task has seen a finger
};
