/*
 * Runs the accuracy test one target at a time: gridTargets lays out the targets, start shows the
 * first, and touchFrame passes each touch change to sample, which follows the one touch resting
 * near the highlighted target. Time only moves forward, through frame arrival times and advanceTo.
 * Once a rest has lasted restUs, advanceTo stores its time-weighted mean as the target's taken
 * position and waits in Taken for that finger to lift before show moves on. After the last target,
 * or on stop, finish evaluates the targets and emits finished.
 */
#include "calibration/AccuracyTest.h"

#include <QLineF>

#include <algorithm>
#include <ostream>

namespace {

// Spacing divides by one less than the count on a side, so a side of 1 would divide by zero;
// smaller counts are raised to 2.
constexpr int fewestPerSide = 2;
constexpr int positionDecimals = 4;

double distance(QPointF a, QPointF b)
{
    return QLineF(a, b).length();
}

} // namespace

AccuracyTest::AccuracyTest(QSizeF surfacePx, QSizeF surfaceMm, std::ostream &console, AccuracyGrid grid, QObject *parent)
    : QObject(parent)
    , m_surfacePx(surfacePx)
    , m_surfaceMm(surfaceMm)
    , m_console(console)
    , m_targets(gridTargets(grid))
{
    // These are the same clamped counts gridTargets uses. With the default 5 x 4 grid and margin
    // 0.04, the span is 0.92 and the spacings are 0.23 across and about 0.307 down, so the radius
    // is 0.115.
    grid.columns = std::max(grid.columns, fewestPerSide);
    grid.rows = std::max(grid.rows, fewestPerSide);
    const double span = 1.0 - 2.0 * grid.edgeMargin;
    m_captureRadius = 0.5 * std::min(span / (grid.columns - 1), span / (grid.rows - 1));
}

QList<AccuracyTarget> AccuracyTest::gridTargets(const AccuracyGrid &grid)
{
    const int columns = std::max(grid.columns, fewestPerSide);
    const int rows = std::max(grid.rows, fewestPerSide);
    const double span = 1.0 - 2.0 * grid.edgeMargin;
    QList<AccuracyTarget> targets;
    for (int row = 0; row < rows; ++row) {
        const bool outerRow = row == 0 || row == rows - 1;
        for (int column = 0; column < columns; ++column) {
            const bool outerColumn = column == 0 || column == columns - 1;
            AccuracyTarget t;
            // The first column sits on the margin and the last at 1 minus it: for 5 columns and
            // margin 0.04, column 2 is at 0.04 + 0.92 * 2 / 4 = 0.5.
            t.target = QPointF(grid.edgeMargin + span * column / (columns - 1), grid.edgeMargin + span * row / (rows - 1));
            // Outer in both directions makes a corner and outer in one makes an edge, so in a 2 x
            // 2 grid every target is a corner.
            t.region = outerRow && outerColumn ? SurfaceRegion::Corner
                       : outerRow || outerColumn ? SurfaceRegion::Edge
                                                 : SurfaceRegion::Centre;
            targets.append(t);
        }
    }
    return targets;
}

void AccuracyTest::start()
{
    if (m_phase == Phase::Ready)
        show(0);
}

void AccuracyTest::touchFrame(const TouchFrame &frame)
{
    if (m_phase != Phase::Showing && m_phase != Phase::Taken)
        return;
    // A rest that was complete before this frame is taken with the positions before it.
    advanceTo(frame.arrivalUs);
    for (const TouchChange &change : frame.changes) {
        // advanceTo above may have taken the last target and finished, and any later changes in
        // the frame are then dropped.
        if (m_phase == Phase::Finished)
            return;
        const TouchKey touch{frame.origin, change.id};
        switch (change.phase) {
        case TouchInputKind::TouchDown:
        case TouchInputKind::TouchMove:
            if (m_phase == Phase::Showing)
                sample(touch, QPointF(change.x, change.y), m_nowUs);
            break;
        case TouchInputKind::TouchUp:
            if (m_rest && m_rest->touch == touch) {
                // Lifted before it had rested long enough: nothing taken.
                m_rest.reset();
                emit changed();
            }
            // The next target shows only once the taken finger lifts. Taken never holds the last
            // target, because taking that one finishes.
            if (m_phase == Phase::Taken && m_takenTouch == touch) {
                m_takenTouch.reset();
                show(m_current + 1);
            }
            break;
        }
    }
}

void AccuracyTest::sample(const TouchKey &touch, QPointF position, std::int64_t nowUs)
{
    // This is measured from the highlighted target, not from the rest's anchor, and leaving this
    // radius cancels a rest.
    const bool onTarget = distance(position, m_targets[m_current].target) <= m_captureRadius;
    if (!m_rest) {
        // A touch far from the highlighted target (on another target, or on none) is not taken.
        if (onTarget)
            restAt(touch, position, nowUs);
        return;
    }
    // Only one touch rests at a time, and other touches are ignored until it lifts or leaves.
    if (!(m_rest->touch == touch))
        return;
    if (!onTarget) {
        m_rest.reset();
        emit changed();
        return;
    }
    Rest &rest = *m_rest;
    const double heldUs = static_cast<double>(nowUs - rest.lastUs);
    rest.weightedSum += rest.last * heldUs;
    rest.weightUs += heldUs;
    // Drifting more than restRadius from the anchor restarts the rest there, dropping the time
    // gathered so far.
    if (distance(position, rest.anchor) > restRadius) {
        restAt(touch, position, nowUs); // moved on: it comes to rest anew here
        return;
    }
    rest.last = position;
    rest.lastUs = nowUs;
}

void AccuracyTest::restAt(const TouchKey &touch, QPointF position, std::int64_t nowUs)
{
    m_rest = Rest{touch, nowUs, nowUs, position, position, QPointF(), 0.0};
    emit changed();
}

void AccuracyTest::advanceTo(std::int64_t nowUs)
{
    // Frames from several sources may come a little out of order; time never goes back.
    m_nowUs = std::max(m_nowUs, nowUs);
    if (m_phase != Phase::Showing || !m_rest)
        return;
    const Rest &rest = *m_rest;
    const std::int64_t endUs = rest.sinceUs + restUs;
    if (m_nowUs < endUs)
        return;
    // The mean over the rest, each position weighted by how long it was held.
    const double lastHeldUs = static_cast<double>(endUs - rest.lastUs);
    // Suppose a rest begins at P at 0, moves to Q at 200000 and ends at 500000. The mean is then
    // (P * 200000 + Q * 300000) / 500000, which is 0.4 P + 0.6 Q.
    const double weightUs = rest.weightUs + lastHeldUs;
    const QPointF mean = weightUs > 0.0 ? (rest.weightedSum + rest.last * lastHeldUs) / weightUs : rest.last;
    m_targets[m_current].taken = mean;
    // This is kept so that only this finger's lift advances to the next target.
    m_takenTouch = rest.touch;
    m_rest.reset();
    if (m_current + 1 == m_targets.size()) {
        finish(false);
        return;
    }
    m_phase = Phase::Taken;
    emit changed();
}

double AccuracyTest::restProgress() const
{
    if (m_phase == Phase::Taken)
        return 1.0;
    if (!m_rest)
        return 0.0;
    // This is the share of restUs since the rest began, so 250000 us in gives 0.5. It is clamped
    // because the clock may already be past the end.
    return std::clamp(static_cast<double>(m_nowUs - m_rest->sinceUs) / static_cast<double>(restUs), 0.0, 1.0);
}

void AccuracyTest::stop()
{
    if (m_phase == Phase::Showing || m_phase == Phase::Taken)
        finish(true);
}

void AccuracyTest::show(int index)
{
    m_current = index;
    m_phase = Phase::Showing;
    const QPointF at = m_targets[index].target;
    // With the default grid the first line reads: accuracy target 1 of 20 at 0.0400 0.0400.
    m_console << "accuracy target " << index + 1 << " of " << m_targets.size() << " at "
              << QString::number(at.x(), 'f', positionDecimals).toStdString() << ' '
              << QString::number(at.y(), 'f', positionDecimals).toStdString() << std::endl;
    emit changed();
}

void AccuracyTest::finish(bool early)
{
    m_phase = Phase::Finished;
    // With no rest left, restProgress reports 0 once finished.
    m_rest.reset();
    m_takenTouch.reset();
    m_result = AccuracyResult::evaluate(m_targets, m_surfacePx, m_surfaceMm, early);
    emit changed();
    // changed comes first, so its observers already see the Finished phase and the result.
    emit finished();
}
