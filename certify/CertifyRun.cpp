/*
 * Runs the guided test as a state machine over Ready, Waiting, Running, Settling and Finished.
 * touchFrame tracks which fingers are down across the whole run, records frames into the current
 * task's record while it runs or settles, and moves to Settling when the last finger lifts.
 * advanceTo is fed by frame arrival times and by the window's timer, and ends a task when it
 * settles or times out. endTask logs the outcome and either finishes or moves on through
 * announceOrWait, which holds off while any finger is down. m_nowUs keeps the latest time seen, so
 * the clock never runs backward.
 */
#include "certify/CertifyRun.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace {

std::int64_t toUs(double seconds)
{
    // Rounds to the nearest microsecond: 1.5 s gives 1500000.
    return static_cast<std::int64_t>(std::llround(seconds * 1e6));
}

} // namespace

CertifyRun::CertifyRun(QList<CertifyTask> tasks, std::ostream &console, std::int64_t wallOffsetUs, QObject *parent)
    : QObject(parent)
    , m_tasks(std::move(tasks))
    , m_console(console)
    , m_wallOffsetUs(wallOffsetUs)
    , m_records(static_cast<std::size_t>(m_tasks.size()))
{
}

void CertifyRun::start(std::int64_t nowUs)
{
    // Only the first call starts the run; later calls are ignored.
    if (m_phase != Phase::Ready)
        return;
    m_nowUs = nowUs;
    m_current = 0;
    // An empty list finishes at once and emits only finished(), not changed().
    if (m_tasks.isEmpty()) {
        m_phase = Phase::Finished;
        emit finished();
        return;
    }
    announceOrWait(nowUs);
}

void CertifyRun::announceOrWait(std::int64_t nowUs)
{
    if (anyDown()) {
        // m_waitSinceUs is set only on entering Waiting, so repeated calls while fingers stay down
        // do not restart the wait's timeout.
        if (m_phase != Phase::Waiting) {
            m_phase = Phase::Waiting;
            m_waitSinceUs = nowUs;
        }
        emit changed();
        return;
    }
    const CertifyTask &task = m_tasks[m_current];
    CertifyTaskRecord &r = m_records[static_cast<std::size_t>(m_current)];
    r.startUs = nowUs;
    // Example: at nowUs 2000000 with wallOffsetUs 1000000000 and a 1 s lead, the target is at
    // angle 0 at wall time 1003000000. Other kinds get 0.
    r.wallStartUs = task.kind == CertifyTask::Kind::Follow ? nowUs + m_wallOffsetUs + toUs(task.leadSeconds) : 0;
    m_phase = Phase::Running;
    // Cleared so that this task settles only after a finger has touched during it.
    m_touched = false;
    m_console << task.announcement(m_current + 1, int(m_tasks.size()), r.wallStartUs) << std::endl;
    emit changed();
}

void CertifyRun::endTask(CertifyTaskRecord::Outcome outcome, std::int64_t nowUs)
{
    CertifyTaskRecord &r = m_records[static_cast<std::size_t>(m_current)];
    r.outcome = outcome;
    r.endUs = nowUs;
    const char *how = outcome == CertifyTaskRecord::Outcome::Done         ? "done"
                      : outcome == CertifyTaskRecord::Outcome::TimedOut   ? "timed out"
                      : outcome == CertifyTaskRecord::Outcome::Skipped    ? "skipped"
                                                                          : "not started: a finger stays down";
    m_console << "test task " << m_current + 1 << " of " << m_tasks.size() << ' ' << how << std::endl;
    // After the last task, m_current equals the task count. Every path that indexes m_records with
    // it checks the phase first, and Finished stops them all.
    if (++m_current >= m_tasks.size()) {
        m_phase = Phase::Finished;
        emit changed();
        emit finished();
        return;
    }
    // Back to Ready so that, if a finger is still down, announceOrWait enters Waiting afresh and
    // starts the wait clock at nowUs.
    m_phase = Phase::Ready;
    announceOrWait(nowUs);
}

void CertifyRun::record(const TouchFrame &frame)
{
    CertifyTaskRecord &r = m_records[static_cast<std::size_t>(m_current)];
    for (const TouchChange &c : frame.changes) {
        // Searches from the newest touch for an unlifted one with the same origin and id, so an id
        // reused after a lift starts a new touch.
        auto touch = std::find_if(r.touches.rbegin(), r.touches.rend(), [&](const CertifyTouch &t) {
            return t.origin == frame.origin && t.id == c.id && !t.lifted;
        });
        if (touch == r.touches.rend()) {
            // A lift whose touch this task never saw open is dropped, rather than making a touch
            // of only its lift.
            if (c.phase == TouchInputKind::TouchUp)
                continue;
            r.touches.push_back({frame.origin, c.id, {}, false});
            touch = r.touches.rbegin();
        }
        touch->samples.push_back({frame.arrivalUs, c.x, c.y});
        if (c.phase == TouchInputKind::TouchUp)
            touch->lifted = true;
    }
}

void CertifyRun::touchFrame(const TouchFrame &frame)
{
    // Fingers are followed from before the start too, so that the first task waits for one already down.
    if (m_phase == Phase::Finished)
        return;
    // A frame's arrival time can move the clock forward but never back.
    m_nowUs = std::max(m_nowUs, frame.arrivalUs);
    if (m_phase == Phase::Running || m_phase == Phase::Settling)
        record(frame);
    for (const TouchChange &c : frame.changes) {
        const DownKey key{frame.origin, c.id};
        const auto at = std::find(m_down.begin(), m_down.end(), key);
        if (c.phase == TouchInputKind::TouchUp) {
            if (at != m_down.end())
                m_down.erase(at);
        } else if (at == m_down.end()) {
            m_down.push_back(key);
        }
    }
    if (m_phase == Phase::Running || m_phase == Phase::Settling) {
        // A finger coming down while settling returns the task to Running; settling starts over at
        // the next lift.
        if (anyDown()) {
            m_touched = true;
            m_phase = Phase::Running;
        } else if (m_touched && m_phase == Phase::Running) {
            m_phase = Phase::Settling;
            m_liftUs = m_nowUs;
        }
    }
    advanceTo(m_nowUs);
}

void CertifyRun::advanceTo(std::int64_t nowUs)
{
    m_nowUs = std::max(m_nowUs, nowUs);
    switch (m_phase) {
    case Phase::Ready:
    case Phase::Finished:
        return;
    case Phase::Waiting:
        if (!anyDown())
            announceOrWait(m_nowUs);
        else if (m_nowUs - m_waitSinceUs > toUs(m_tasks[m_current].timeoutSeconds))
            endTask(CertifyTaskRecord::Outcome::NotStarted, m_nowUs);
        return;
    case Phase::Settling:
        // Example: fingers lifted at 10000000 µs, so the task is done at the first time of
        // 10500000 µs or later.
        if (m_nowUs - m_liftUs >= settleUs) {
            endTask(CertifyTaskRecord::Outcome::Done, m_nowUs);
            return;
        }
        // A settling task still times out, measured from its announcement like a running one.
        [[fallthrough]];
    case Phase::Running:
        if (m_nowUs - m_records[static_cast<std::size_t>(m_current)].startUs > toUs(m_tasks[m_current].timeoutSeconds))
            endTask(CertifyTaskRecord::Outcome::TimedOut, m_nowUs);
        return;
    }
}

void CertifyRun::skip()
{
    // Nothing to skip before the start or after the end.
    if (m_phase == Phase::Running || m_phase == Phase::Settling || m_phase == Phase::Waiting)
        endTask(CertifyTaskRecord::Outcome::Skipped, m_nowUs);
}
