// Vector geometry, the scalar helpers and the motion extraction of the gesture engine.
#include "gestures/GestureEngine.h"
#include "gestures/GestureVector.h"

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

// An engine whose touch histories are filled through its own input operation.
struct EngineWithHistories
{
    GestureEngine engine{nullptr, nullptr, 0, 0, screenWidth, screenHeight};

    // The touch goes down at the first point and moves through the others.
    void trace(int touchId, const QList<GestureVector> &points)
    {
        engine.processTouch(TouchInputKind::TouchDown, touchId, points.first().x, points.first().y);
        for (qsizetype i = 1; i < points.size(); ++i)
            engine.processTouch(TouchInputKind::TouchMove, touchId, points[i].x, points[i].y);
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
    QTest::addColumn<int>("stepLimit");
    QTest::addColumn<double>("pathLimit");
    QTest::addColumn<int>("referenceStepsBack");

    const QList<GestureVector> steps{{0.10, 0.5}, {0.11, 0.5}, {0.12, 0.5}, {0.13, 0.5}, {0.14, 0.5}};
    QList<GestureVector> longTrace;
    for (int i = 0; i < 500; ++i)
        longTrace.append({0.2 + i * 0.001, 0.3});

    QTest::newRow("one point") << QList<GestureVector>{{0.4, 0.6}} << 1 << 0.005 << 0;
    QTest::newRow("two points") << steps.first(2) << 1 << 0.005 << 1;
    QTest::newRow("long history") << longTrace << 1 << 0.005 << 1;
    QTest::newRow("step limit 0") << steps << 0 << 1.0 << 0;
    QTest::newRow("step limit 3") << steps << 3 << 1.0 << 3;
    QTest::newRow("path limit decides first") << steps << 4 << 0.015 << 2;
    QTest::newRow("path exactly at limit goes on") << QList<GestureVector>{{0, 0}, {0.25, 0}, {0.5, 0}, {0.75, 0}}
                                                   << 5 << 0.5 << 3;
    QTest::newRow("oldest point decides first") << steps.first(3) << 5 << 1.0 << 2;
}

void TestGestureVector::extractMotionReference()
{
    QFETCH(QList<GestureVector>, points);
    QFETCH(int, stepLimit);
    QFETCH(double, pathLimit);
    QFETCH(int, referenceStepsBack);

    EngineWithHistories e;
    e.trace(3, points);
    GestureEngine::Slots current{};
    GestureEngine::Slots reference{};
    GestureEngine::Slots motion{};
    QCOMPARE(e.engine.extractMotion(stepLimit, pathLimit, current, reference, motion), 1);
    const GestureVector expectedReference = points[points.size() - 1 - referenceStepsBack];
    QCOMPARE(current[0], points.last());
    QCOMPARE(reference[0], expectedReference);
    QCOMPARE(motion[0], points.last().minus(expectedReference));
}

void TestGestureVector::extractMotionPacksActiveTouches()
{
    EngineWithHistories e;
    // Touch 5 goes down first and touch 1 comes and goes: slots still follow ascending touch ids.
    e.trace(5, {{0.5, 0.5}});
    e.trace(1, {{0.9, 0.9}});
    e.trace(2, {{0.2, 0.2}});
    e.engine.processTouch(TouchInputKind::TouchUp, 1, 0.9, 0.9);
    e.engine.processTouch(TouchInputKind::TouchMove, 5, 0.55, 0.5);
    e.engine.processTouch(TouchInputKind::TouchMove, 2, 0.2, 0.25);

    GestureEngine::Slots current{};
    GestureEngine::Slots reference{};
    GestureEngine::Slots motion{};
    QCOMPARE(e.engine.extractMotion(1, 0.005, current, reference, motion), 2);
    QCOMPARE(current[0], (GestureVector{0.2, 0.25}));
    QCOMPARE(reference[0], (GestureVector{0.2, 0.2}));
    QCOMPARE(current[1], (GestureVector{0.55, 0.5}));
    QCOMPARE(reference[1], (GestureVector{0.5, 0.5}));
    for (int i = 2; i < GestureEngine::maxTouches; ++i) {
        QCOMPARE(current[i], GestureVector{});
        QCOMPARE(reference[i], GestureVector{});
        QCOMPARE(motion[i], GestureVector{});
    }
}

void TestGestureVector::motionThreshold_data()
{
    QTest::addColumn<GestureVector>("step");
    QTest::addColumn<bool>("passes");
    // 0.35 pixel on a 1000 x 1000 screen; the rows below are built from the engine's own value.
    const double t = GestureEngine(nullptr, nullptr, 0, 0, screenWidth, screenHeight).motionThreshold();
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
    QCOMPARE(e.engine.motionThreshold(), 0.35 / 1000.0);
    GestureVector seen{-1, -1};
    int seenCount = -1;
    e.engine.setClassifierOverride([&](GestureKind kind, const GestureEngine::CycleInput &cycle, GestureResult &) {
        if (kind == GestureKind::Zoom) {
            seen = cycle.motion[0];
            seenCount = cycle.touchCount;
        }
        return 0.0;
    });
    // Starting from the origin keeps the step exact.
    e.trace(0, {{0, 0}, step});
    QCOMPARE(seenCount, 1);
    QCOMPARE(seen, passes ? step : GestureVector{});
}

QTEST_GUILESS_MAIN(TestGestureVector)
#include "tst_gesturevector.moc"
