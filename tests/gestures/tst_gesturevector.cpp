// Vector geometry, the scalar helpers and the motion extraction of the gesture engine.
#include "gestures/GestureEngine.h"
#include "gestures/GestureVector.h"
#include "gestures/PointHistory.h"

#include <QtTest>

#include <cmath>
#include <limits>

Q_DECLARE_METATYPE(GestureVector)

char *toString(const GestureVector &v)
{
    return QTest::toString(QStringLiteral("(%1, %2)").arg(v.x, 0, 'g', 17).arg(v.y, 0, 'g', 17));
}

namespace {

constexpr int screenWidth = 1000;
constexpr int screenHeight = 1000;

constexpr double sixtyFpsMs = 1000.0 / 60.0;

// An engine whose touch histories are filled through its own input operation, one report every intervalMs.
struct EngineWithHistories
{
    GestureEngine engine{nullptr, nullptr, 0, 0, screenWidth, screenHeight};
    double now = 0.0;

    EngineWithHistories() { engine.setClock([this] { return now; }); }

    // The touch goes down at the first point and moves through the others.
    void trace(int touchId, const QList<GestureVector> &points, double intervalMs = sixtyFpsMs)
    {
        engine.processTouch(TouchInputKind::TouchDown, touchId, points.first().x, points.first().y);
        for (qsizetype i = 1; i < points.size(); ++i) {
            now += intervalMs;
            engine.processTouch(TouchInputKind::TouchMove, touchId, points[i].x, points[i].y);
        }
        now += intervalMs;
    }

    GestureEngine::CycleInput extract() const
    {
        GestureEngine::CycleInput cycle;
        engine.extractMotion(cycle);
        return cycle;
    }
};

bool fuzzyEqual(const GestureVector &a, const GestureVector &b)
{
    return qFuzzyCompare(1.0 + a.x, 1.0 + b.x) && qFuzzyCompare(1.0 + a.y, 1.0 + b.y);
}

} // namespace

class TestGestureVector : public QObject
{
    Q_OBJECT

private slots:
    void arithmetic();
    void normalized_data();
    void normalized();
    void angleTo_data();
    void angleTo();
    void angleDifference_data();
    void angleDifference();
    void scalarHelpers_data();
    void scalarHelpers();
    void clampToRange_data();
    void clampToRange();
    void extractMotionReference_data();
    void extractMotionReference();
    void extractMotionPacksActiveTouches();
    void motionThreshold_data();
    void motionThreshold();
    void motionThresholdIsASpeed_data();
    void motionThresholdIsASpeed();
    void slowTravel_data();
    void slowTravel();
};

void TestGestureVector::arithmetic()
{
    const GestureVector a{1.0, 2.0};
    const GestureVector b{4.0, -2.0};
    QCOMPARE(a.plus(b), (GestureVector{5.0, 0.0}));
    QCOMPARE(a.minus(b), (GestureVector{-3.0, 4.0}));
    QCOMPARE(a.scaled(-0.5), (GestureVector{-0.5, -1.0}));
    QCOMPARE(a.dot(b), 0.0);
    QCOMPARE(a.distanceTo(b), 5.0);
    QCOMPARE(b.minus(a).length(), 5.0);
    QCOMPARE(a, (GestureVector{1.0, 2.0})); // operands unchanged
}

void TestGestureVector::normalized_data()
{
    QTest::addColumn<GestureVector>("v");
    QTest::addColumn<GestureVector>("expected");
    QTest::newRow("zero stays zero") << GestureVector{0, 0} << GestureVector{0, 0};
    QTest::newRow("axis") << GestureVector{0, 5} << GestureVector{0, 1};
    QTest::newRow("3-4-5") << GestureVector{3, 4} << GestureVector{0.6, 0.8};
    QTest::newRow("negative") << GestureVector{-2, 0} << GestureVector{-1, 0};
    QTest::newRow("tiny") << GestureVector{1e-9, -1e-9} << GestureVector{std::sqrt(0.5), -std::sqrt(0.5)};
}

void TestGestureVector::normalized()
{
    QFETCH(GestureVector, v);
    QFETCH(GestureVector, expected);
    const GestureVector n = v.normalized();
    QVERIFY2(fuzzyEqual(n, expected), qPrintable(QStringLiteral("(%1, %2)").arg(n.x).arg(n.y)));
}

void TestGestureVector::angleTo_data()
{
    QTest::addColumn<GestureVector>("a");
    QTest::addColumn<GestureVector>("b");
    QTest::addColumn<double>("expected");
    QTest::newRow("right angle") << GestureVector{1, 0} << GestureVector{0, 5} << 90.0;
    QTest::newRow("opposite") << GestureVector{1, 0} << GestureVector{-2, 0} << 180.0;
    QTest::newRow("other is zero") << GestureVector{1, 0} << GestureVector{0, 0} << 90.0;
    QTest::newRow("this is zero") << GestureVector{0, 0} << GestureVector{0, -3} << 90.0;
    QTest::newRow("unsigned below") << GestureVector{1, 0} << GestureVector{1, -1} << 45.0;
    QTest::newRow("unsigned above") << GestureVector{1, 0} << GestureVector{1, 1} << 45.0;
    // The normalized (1, 5) has a dot product with itself just above 1.
    QTest::newRow("equal, dot rounds above 1") << GestureVector{1, 5} << GestureVector{1, 5} << 0.0;
    QTest::newRow("same direction, dot rounds above 1") << GestureVector{1, 5} << GestureVector{2, 10} << 0.0;
}

void TestGestureVector::angleTo()
{
    QFETCH(GestureVector, a);
    QFETCH(GestureVector, b);
    QFETCH(double, expected);
    if (expected == 0.0) {
        // Make sure the row really reaches the clamp.
        const GestureVector t = a.normalized();
        const GestureVector u = b.normalized();
        QVERIFY(t.x * u.x + t.y * u.y > 1.0);
    }
    QCOMPARE(a.angleTo(b), expected);
    QCOMPARE(b.angleTo(a), expected);
}

void TestGestureVector::angleDifference_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("expected");
    QTest::newRow("across the seam upwards") << -170.0 << 170.0 << 20.0;
    QTest::newRow("across the seam downwards") << 170.0 << -170.0 << -20.0;
    QTest::newRow("-90 is not past the seam side") << -90.0 << 170.0 << -260.0;
    QTest::newRow("90 is not past the seam side") << 90.0 << -170.0 << 260.0;
    QTest::newRow("just past the seam sides") << -90.5 << 90.5 << 179.0;
    QTest::newRow("plain") << 10.0 << -20.0 << 30.0;
    QTest::newRow("both ends of the seam") << 180.0 << -180.0 << 0.0;
}

void TestGestureVector::angleDifference()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, expected);
    QCOMPARE(::angleDifference(a, b), expected);
}

void TestGestureVector::scalarHelpers_data()
{
    QTest::addColumn<double>("actual");
    QTest::addColumn<double>("expected");
    QTest::newRow("mapRange inside") << mapRange(0.5, 0, 1, 10, 20) << 15.0;
    QTest::newRow("mapRange beyond, no clamp") << mapRange(2, 0, 1, 10, 20) << 30.0;
    QTest::newRow("mapRange below, no clamp") << mapRange(-1, 0, 1, 10, 20) << 0.0;
    QTest::newRow("mapRange onto a falling range") << mapRange(0.25, 0, 1, 1, 0) << 0.75;
    QTest::newRow("interpolate quarter") << interpolate(0.25, 1, -1) << 0.5;
    QTest::newRow("interpolate start") << interpolate(0, 3, 7) << 3.0;
    QTest::newRow("interpolate end") << interpolate(1, 3, 7) << 7.0;
    QTest::newRow("interpolate beyond") << interpolate(2, 0, 1) << 2.0;
}

void TestGestureVector::scalarHelpers()
{
    QFETCH(double, actual);
    QFETCH(double, expected);
    QCOMPARE(actual, expected);
}

void TestGestureVector::clampToRange_data()
{
    QTest::addColumn<double>("v");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<double>("expected");
    QTest::newRow("inside") << 0.5 << 0.0 << 1.0 << 0.5;
    QTest::newRow("below") << -0.5 << 0.0 << 1.0 << 0.0;
    QTest::newRow("above") << 1.5 << 0.0 << 1.0 << 1.0;
    QTest::newRow("at lower bound") << 0.0 << 0.0 << 1.0 << 0.0;
    QTest::newRow("at upper bound") << 1.0 << 0.0 << 1.0 << 1.0;
    // With crossed bounds the lower one is tested first.
    QTest::newRow("crossed, below both") << -5.0 << 10.0 << 0.0 << 10.0;
    QTest::newRow("crossed, above both") << 20.0 << 10.0 << 0.0 << 0.0;
    QTest::newRow("NaN passes") << std::numeric_limits<double>::quiet_NaN() << 0.0 << 1.0
                                << std::numeric_limits<double>::quiet_NaN();
}

void TestGestureVector::clampToRange()
{
    QFETCH(double, v);
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(double, expected);
    const double clamped = ::clampToRange(v, lo, hi);
    if (std::isnan(expected))
        QVERIFY(std::isnan(clamped));
    else
        QCOMPARE(clamped, expected);
}

void TestGestureVector::extractMotionReference_data()
{
    QTest::addColumn<QList<GestureVector>>("points"); // oldest first
    QTest::addColumn<double>("intervalMs");           // between reports
    QTest::addColumn<int>("referenceStepsBack");

    // 10 px apart on a 1000 px screen: every touch here has left its rest point but the resting one.
    const auto trace = [](int count, double stepPx = 10.0) {
        QList<GestureVector> points;
        for (int i = 0; i < count; ++i)
            points.append({0.2 + i * stepPx / screenWidth, 0.3});
        return points;
    };
    const double ring = PointHistory::capacity;
    QTest::newRow("one point") << QList<GestureVector>{{0.4, 0.6}} << sixtyFpsMs << 0;
    QTest::newRow("two points") << trace(2) << sixtyFpsMs << 1;
    QTest::newRow("long history at 60 fps") << trace(500) << sixtyFpsMs << 1;
    QTest::newRow("30 fps") << trace(5) << 1000.0 / 30 << 1;
    // The newest point a step (12 ms) or more back.
    QTest::newRow("200 fps") << trace(10) << 5.0 << 3;
    QTest::newRow("1000 fps") << trace(30) << 1.0 << 12;
    QTest::newRow("1000 fps, too few points for a step") << trace(5) << 1.0 << 4;
    QTest::newRow("a burst in one millisecond") << trace(5) << 0.0 << 4;
    QTest::newRow("a burst longer than the ring") << trace(int(ring) + 40) << 0.0 << int(ring) - 1;
    // Within the noise floor of where it lay: a resting touch does not move.
    QTest::newRow("resting") << trace(6, 1.0) << sixtyFpsMs << 0;
}

void TestGestureVector::extractMotionReference()
{
    QFETCH(QList<GestureVector>, points);
    QFETCH(double, intervalMs);
    QFETCH(int, referenceStepsBack);

    EngineWithHistories e;
    e.trace(3, points, intervalMs);
    const GestureEngine::CycleInput cycle = e.extract();
    QCOMPARE(cycle.touchCount, 1);
    const GestureVector expectedReference = points[points.size() - 1 - referenceStepsBack];
    QCOMPARE(cycle.current[0], points.last());
    QCOMPARE(cycle.reference[0], expectedReference);
    QCOMPARE(cycle.motion[0], points.last().minus(expectedReference));
}

void TestGestureVector::extractMotionPacksActiveTouches()
{
    EngineWithHistories e;
    // Touch 5 goes down first and touch 1 comes and goes: slots still follow ascending touch ids.
    e.trace(5, {{0.5, 0.5}});
    e.trace(1, {{0.9, 0.9}});
    e.trace(2, {{0.2, 0.2}});
    e.engine.processTouch(TouchInputKind::TouchUp, 1, 0.9, 0.9);
    e.now += sixtyFpsMs;
    e.engine.processTouch(TouchInputKind::TouchMove, 5, 0.55, 0.5);
    e.now += sixtyFpsMs;
    e.engine.processTouch(TouchInputKind::TouchMove, 2, 0.2, 0.25);

    const GestureEngine::CycleInput cycle = e.extract();
    QCOMPARE(cycle.touchCount, 2);
    QCOMPARE(cycle.current[0], (GestureVector{0.2, 0.25}));
    QCOMPARE(cycle.reference[0], (GestureVector{0.2, 0.2}));
    QCOMPARE(cycle.current[1], (GestureVector{0.55, 0.5}));
    QCOMPARE(cycle.reference[1], (GestureVector{0.5, 0.5}));
    for (int i = 2; i < GestureEngine::maxTouches; ++i) {
        QCOMPARE(cycle.current[i], GestureVector{});
        QCOMPARE(cycle.reference[i], GestureVector{});
        QCOMPARE(cycle.motion[i], GestureVector{});
    }
}

void TestGestureVector::motionThreshold_data()
{
    QTest::addColumn<GestureVector>("step");
    QTest::addColumn<bool>("passes");
    // 0.35 pixel on a 1000 x 1000 screen, as a normalized length; the rows below sit on either side of it.
    const double t = 0.35 / 1000.0;
    const double below = std::nextafter(t, 0.0);
    QTest::newRow("x at threshold") << GestureVector{t, 0} << true;
    QTest::newRow("x just below") << GestureVector{below, 0} << false;
    QTest::newRow("y at threshold") << GestureVector{0, -t} << true;
    QTest::newRow("y just below") << GestureVector{0, -below} << false;
    QTest::newRow("diagonal above") << GestureVector{t, t} << true;
}

void TestGestureVector::motionThreshold()
{
    QFETCH(GestureVector, step);
    QFETCH(bool, passes);

    EngineWithHistories e;
    GestureVector seen{-1, -1};
    int seenCount = -1;
    e.engine.setClassifierOverride([&](GestureKind kind, const GestureEngine::CycleInput &cycle, GestureResult &) {
        if (kind == GestureKind::Zoom) {
            seen = cycle.motion[0];
            seenCount = cycle.touchCount;
        }
        return 0.0;
    });
    // The touch lands 10 px away and comes to the origin, so it has left its rest point; starting the step
    // from the origin keeps it exact.
    e.trace(0, {{0.01, 0.0}, {0, 0}, step});
    QCOMPARE(seenCount, 1);
    QCOMPARE(seen, passes ? step : GestureVector{});
}

void TestGestureVector::motionThresholdIsASpeed_data()
{
    QTest::addColumn<int>("fps");
    QTest::addColumn<double>("speedPxPerS");
    QTest::addColumn<bool>("moving");
    // 0.35 px per 60 fps report interval is 21 px/s, whatever the rate.
    for (const int fps : {30, 60, 200, 1000}) {
        QTest::addRow("%d fps, 25 px/s", fps) << fps << 25.0 << true;
        QTest::addRow("%d fps, 17 px/s", fps) << fps << 17.0 << false;
    }
}

void TestGestureVector::motionThresholdIsASpeed()
{
    QFETCH(int, fps);
    QFETCH(double, speedPxPerS);
    QFETCH(bool, moving);

    EngineWithHistories e;
    GestureVector seen{-1, -1};
    e.engine.setClassifierOverride([&](GestureKind kind, const GestureEngine::CycleInput &cycle, GestureResult &) {
        if (kind == GestureKind::Zoom) // scores motion: asked once a step
            seen = cycle.motion[0];
        return 0.0;
    });
    // Lands 10 px away and comes to (0.5, 0.5), leaving its rest point, then creeps right for 200 ms.
    const double intervalMs = 1000.0 / fps;
    QList<GestureVector> points{{0.49, 0.5}};
    for (double t = 0.0; t <= 200.0; t += intervalMs)
        points.append({0.5 + speedPxPerS * t / 1000.0 / screenWidth, 0.5});
    e.trace(0, points, intervalMs);
    QCOMPARE(seen.length() > 0.0, moving);
}

void TestGestureVector::slowTravel_data()
{
    QTest::addColumn<int>("fps");
    QTest::addColumn<double>("speedPxPerS"); // rightwards; 0 for the wander
    QTest::addColumn<double>("durationMs");
    QTest::addColumn<bool>("moving");
    for (const int fps : {30, 60, 200, 1000}) {
        // Below the threshold speed, a touch moves once it has gone past the noise floor (3.5 px) within the
        // slow-travel window (600 ms) without a faster step.
        QTest::addRow("%d fps, 10 px/s for 600 ms", fps) << fps << 10.0 << 600.0 << true;
        QTest::addRow("%d fps, 7 px/s for 1 s", fps) << fps << 7.0 << 1000.0 << true;
        QTest::addRow("%d fps, 10 px/s for 300 ms", fps) << fps << 10.0 << 300.0 << false;
        QTest::addRow("%d fps, 4 px/s for 2 s", fps) << fps << 4.0 << 2000.0 << false;
        // Back and forth 1.7 px either side, below the threshold speed: it goes nowhere.
        QTest::addRow("%d fps, wander for 2 s", fps) << fps << 0.0 << 2000.0 << false;
    }
}

void TestGestureVector::slowTravel()
{
    QFETCH(int, fps);
    QFETCH(double, speedPxPerS);
    QFETCH(double, durationMs);
    QFETCH(bool, moving);

    EngineWithHistories e;
    GestureEngine::CycleInput seen;
    e.engine.setClassifierOverride([&](GestureKind kind, const GestureEngine::CycleInput &cycle, GestureResult &) {
        if (kind == GestureKind::Zoom) // scores motion: asked once a step
            seen = cycle;
        return 0.0;
    });
    // Lands 10 px away and comes to (0.5, 0.5) in one fast step, leaving its rest point; that step is no part
    // of the slow travel that follows.
    constexpr double wanderPx = 1.7;
    constexpr double wanderPeriodMs = 1000.0;
    const double intervalMs = 1000.0 / fps;
    QList<GestureVector> points{{0.49, 0.5}};
    for (double t = 0.0; t <= durationMs; t += intervalMs) {
        const double px = speedPxPerS > 0.0 ? speedPxPerS * t / 1000.0
                                            : wanderPx * std::sin(2.0 * M_PI * t / wanderPeriodMs);
        points.append({0.5 + px / screenWidth, 0.5});
    }
    e.trace(0, points, intervalMs);

    QCOMPARE(seen.touchCount, 1);
    const GestureVector motion = seen.motion[0];
    QCOMPARE(motion.length() > 0.0, moving);
    if (moving) {
        // Its way, at its mean speed over the step: a plain creep moves as far as its own step did.
        const GestureVector step = seen.current[0].minus(seen.reference[0]);
        QVERIFY2(std::abs(motion.x - step.x) <= 1e-9 * std::abs(step.x) + 1e-15,
                 qPrintable(QStringLiteral("%1 vs %2").arg(motion.x, 0, 'g', 17).arg(step.x, 0, 'g', 17)));
        QCOMPARE(motion.y, 0.0);
    }
}

QTEST_GUILESS_MAIN(TestGestureVector)
#include "tst_gesturevector.moc"
