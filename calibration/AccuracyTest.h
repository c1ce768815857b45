#pragma once

#include "calibration/AccuracyResult.h"
#include "touch/TouchFrameObserver.h"
#include "touch/TouchFrame.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>

#include <cstdint>
#include <iosfwd>
#include <optional>

// Where the accuracy test puts its targets: columns x rows reaching from margin to margin.
struct AccuracyGrid
{
    static constexpr int defaultColumns = 5;
    static constexpr int defaultRows = 4;
    // Inside each edge, in surface units, so a finger's centre can reach the outer targets on a full screen.
    static constexpr double defaultEdgeMargin = 0.04;

    int columns = defaultColumns;
    int rows = defaultRows;
    double edgeMargin = defaultEdgeMargin;
};

// The accuracy test without its window: shows targets on a grid one at a time, takes a touch that rests near
// the highlighted one as that target's reported position, and evaluates them all at the end. Touch frames
// come in through touchFrame(); time passes through the frames' arrival times and through advanceTo(), which
// the window calls on a timer so that a finger held perfectly still, of which a tracker sends nothing, is
// taken too. Both use one monotonic clock in microseconds.
class AccuracyTest : public QObject, public TouchFrameObserver
{
    Q_OBJECT

public:
    static constexpr std::int64_t restUs = 500'000;
    // A touch that stays within this of where it came to rest, in surface units, is resting; a finger held
    // still wanders far less, one sliding onto the target far more.
    static constexpr double restRadius = 0.015;

    enum class Phase {
        Ready,    // not started
        Showing,  // a target shows, waiting for a touch to rest on it
        Taken,    // the target is done, waiting for its finger to lift
        Finished, // all done, or ended early
    };

    // surfacePx: the surface's size on screen, for errors in pixels; surfaceMm: invalid when unknown. Each
    // target, as it shows, writes its line to console.
    AccuracyTest(QSizeF surfacePx, QSizeF surfaceMm, std::ostream &console, AccuracyGrid grid = {}, QObject *parent = nullptr);

    // The targets, row by row from the top left; a grid of at least 2 x 2 reaching to the margin.
    static QList<AccuracyTarget> gridTargets(const AccuracyGrid &grid);

    // The surface's size on screen, should it change before the end (a window going full screen).
    void setSurfacePx(QSizeF surfacePx) { m_surfacePx = surfacePx; }

    // Shows the first target.
    void start();
    void touchFrame(const TouchFrame &frame) override;
    void advanceTo(std::int64_t nowUs);
    // Ends early (Esc) with what was taken so far.
    void stop();

    Phase phase() const { return m_phase; }
    int current() const { return m_current; } // the highlighted target's index
    const QList<AccuracyTarget> &targets() const { return m_targets; }
    // How far the resting touch is towards being taken, 0 to 1; 0 with none.
    double restProgress() const;
    // Only once finished.
    const AccuracyResult &result() const { return m_result; }
    // Nearer than this to a target, in surface units, a touch counts as on it: half the closest spacing.
    double captureRadius() const { return m_captureRadius; }

signals:
    void changed();
    void finished();

private:
    struct TouchKey
    {
        TouchOrigin origin;
        int id;
        bool operator==(const TouchKey &) const = default;
    };

    // The one touch coming to rest on the highlighted target.
    struct Rest
    {
        TouchKey touch;
        std::int64_t sinceUs = 0;
        std::int64_t lastUs = 0;
        QPointF anchor; // where it came to rest
        QPointF last;   // its latest position, held since lastUs
        QPointF weightedSum;
        double weightUs = 0.0;
    };

    void sample(const TouchKey &touch, QPointF position, std::int64_t nowUs);
    void restAt(const TouchKey &touch, QPointF position, std::int64_t nowUs);
    void show(int index);
    void finish(bool early);

    QSizeF m_surfacePx;
    QSizeF m_surfaceMm;
    std::ostream &m_console;
    QList<AccuracyTarget> m_targets;
    double m_captureRadius = 0.0;
    Phase m_phase = Phase::Ready;
    int m_current = 0;
    std::optional<Rest> m_rest;
    std::optional<TouchKey> m_takenTouch; // the finger to lift before the next target
    std::int64_t m_nowUs = 0;
    AccuracyResult m_result;
};
