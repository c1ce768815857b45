#include "gestures/GestureEngine.h"
#include "gestures/MultiFingerClassifiers.h"

#include <QList>
#include <QtTest>

#include <array>
#include <cmath>
#include <numbers>
#include <span>

Q_DECLARE_METATYPE(GestureKind)
Q_DECLARE_METATYPE(SwipeDirection)
Q_DECLARE_METATYPE(GestureVector)

namespace {

using Slots = GestureEngine::Slots;

constexpr int screenSide = 1000;
constexpr double stepPerCycle = 0.004; // how far each touch moves in one cycle
constexpr double zoomTolerance = 0.0005; // the increments table states zoomDelta to three decimals
const GestureVector squareCentre{0.5, 0.5};
const QList<GestureVector> squareCorners{{0.4, 0.4}, {0.6, 0.4}, {0.6, 0.6}, {0.4, 0.6}};

// Directions in clockwise order on the screen (y grows downwards), with their heading in degrees.
struct Heading
{
    const char *name;
    SwipeDirection direction;
    double degrees;
    GestureVector axis; // exact, where cos and sin would round
};
constexpr std::array<Heading, 4> headings{{
    {"right", SwipeDirection::Right, 0.0, {1.0, 0.0}},
    {"down", SwipeDirection::Down, 90.0, {0.0, 1.0}},
    {"left", SwipeDirection::Left, 180.0, {-1.0, 0.0}},
    {"up", SwipeDirection::Up, 270.0, {0.0, -1.0}},
}};

GestureVector towards(double degrees, double length = stepPerCycle)
{
    const double radians = degrees * std::numbers::pi / 180.0;
    return {std::cos(radians) * length, std::sin(radians) * length};
}

// One cycle's slots: touches that were at starts and have moved by motions since.
using Cycle = GestureEngine::CycleInput;

Cycle cycle(const QList<GestureVector> &starts, const QList<GestureVector> &motions)
{
    Cycle c;
    c.touchCount = static_cast<int>(starts.size());
    for (int i = 0; i < c.touchCount; ++i) {
        c.reference[i] = starts[i];
        c.motion[i] = motions[i];
        c.current[i] = starts[i].plus(motions[i]);
    }
    return c;
}

// Touches on a row, moving right and left by turns: no classifier of these kinds would leave them alone.
Cycle alternating(int touches)
{
    QList<GestureVector> starts;
    QList<GestureVector> motions;
    for (int i = 0; i < touches; ++i) {
        starts.append({0.3 + 0.05 * i, 0.5});
        motions.append({i % 2 ? -stepPerCycle : stepPerCycle, 0.0});
    }
    return cycle(starts, motions);
}

// Touches on a row, all moving by the same motion.
Cycle alike(int touches, const GestureVector &motion)
{
    QList<GestureVector> starts;
    for (int i = 0; i < touches; ++i)
        starts.append({0.3 + 0.1 * i, 0.5});
    return cycle(starts, QList<GestureVector>(touches, motion));
}

GestureKind swipeKind(int fingers)
{
    return fingers == 3 ? GestureKind::ThreeFingerSwipe : GestureKind::FourFingerSwipe;
}

double run(GestureEngine &engine, GestureKind kind, const Cycle &c, GestureResult &result)
{
    return engine.runClassifier(kind, c, result);
}

// The swipe's direction as it stands after the same cycle has gone on until the direction must have settled:
// a direction is reported from the 32nd call of its run on.
SwipeDirection settledDirection(GestureEngine &engine, GestureKind kind, const Cycle &c)
{
    constexpr int callsToSettle = 32;
    GestureResult result;
    for (int call = 0; call < callsToSettle; ++call) {
        result = {};
        run(engine, kind, c, result);
    }
    return result.swipeDirection;
}

// How many more calls of fingers swiping at degrees it takes until the direction is reported: 32 for a run
// that starts afresh, fewer for one that goes on. 0 when it does not settle within 40 calls.
int callsUntilSettled(GestureEngine &engine, int fingers, double degrees)
{
    constexpr int maxCalls = 40;
    const Cycle c = alike(fingers, towards(degrees));
    for (int call = 1; call <= maxCalls; ++call) {
        GestureResult result;
        run(engine, swipeKind(fingers), c, result);
        if (result.swipeDirection != SwipeDirection::None)
            return call;
    }
    return 0;
}

} // namespace

class TestMultiFingerClassifiers : public QObject
{
    Q_OBJECT

private slots:
    void typicalIncrements_data();
    void typicalIncrements();
    void otherTouchCountLeavesStateAlone_data();
    void otherTouchCountLeavesStateAlone();
    void stillTouchStillTracksDirection();
    void widestAngleScore_data();
    void widestAngleScore();
    void directionAxes_data();
    void directionAxes();
    void directionSettlesOnThirtySecondCall_data();
    void directionSettlesOnThirtySecondCall();
    void flickDirection_data();
    void flickDirection();
    void fiveTouchesScoreAllButAreaUsesFour();
    void helpersHonourCount();
    void handArea_data();
    void handArea();
    void playedThreeFingerSwipe_data();
    void playedThreeFingerSwipe();

};

void TestMultiFingerClassifiers::typicalIncrements_data()
{
    QTest::addColumn<QList<GestureVector>>("motions");
    QTest::addColumn<double>("swipeScore");
    QTest::addColumn<SwipeDirection>("direction");
    QTest::addColumn<double>("handScore");
    QTest::addColumn<double>("zoomDelta"); // NaN where the table states none

    const double notStated = qQNaN();
    for (const Heading &h : headings) {
        QTest::addRow("all %s", h.name)
            << QList<GestureVector>(4, towards(h.degrees)) << 1.0 << h.direction << -1.0 << 0.0;
    }
    QList<GestureVector> away;
    for (const GestureVector &corner : squareCorners)
        away.append(corner.minus(squareCentre).normalized().scaled(stepPerCycle));
    QList<GestureVector> inwards;
    for (const GestureVector &m : away)
        inwards.append(m.scaled(-1.0));
    QTest::newRow("away from the centre") << away << -1.0 << SwipeDirection::None << 1.0 << 0.048;
    QTest::newRow("towards the centre") << inwards << -1.0 << SwipeDirection::None << 1.0 << -0.047;
    QTest::newRow("fanned over 30 degrees")
        << QList<GestureVector>{towards(0), towards(10), towards(20), towards(30)} << 0.5
        << SwipeDirection::Right << -1.0 << notStated;
    QTest::newRow("three alike, one still")
        << QList<GestureVector>{towards(90), towards(90), GestureVector{}, towards(90)} << 0.0
        << SwipeDirection::Down << -1.0 << notStated;
    QTest::newRow("none moving") << QList<GestureVector>(4) << 0.0 << SwipeDirection::None << -1.0 << 0.0;
}

void TestMultiFingerClassifiers::typicalIncrements()
{
    QFETCH(QList<GestureVector>, motions);
    QFETCH(double, swipeScore);
    QFETCH(SwipeDirection, direction);
    QFETCH(double, handScore);
    QFETCH(double, zoomDelta);

    GestureEngine engine(nullptr, nullptr, 0, 0, screenSide, screenSide);
    const Cycle c = cycle(squareCorners, motions);
    GestureResult result;

    QCOMPARE(run(engine, GestureKind::FourFingerSwipe, c, result), swipeScore);
    QCOMPARE(result.swipeDirection, SwipeDirection::None); // one call is far from a settled direction

    QCOMPARE(run(engine, GestureKind::HandPinchExpand, c, result), handScore);
    if (!qIsNaN(zoomDelta))
        QVERIFY2(std::abs(result.zoomDelta - zoomDelta) < zoomTolerance,
                 qPrintable(QString::number(result.zoomDelta)));

    // Three fingers on the same motions score nothing here: they are a four-finger movement.
    QCOMPARE(run(engine, GestureKind::ThreeFingerSwipe, c, result), 0.0);

    QCOMPARE(settledDirection(engine, GestureKind::FourFingerSwipe, c), direction);
}

void TestMultiFingerClassifiers::otherTouchCountLeavesStateAlone_data()
{
    QTest::addColumn<GestureKind>("kind");
    QTest::addColumn<int>("touchCount");

    QTest::newRow("three-finger swipe, two touches") << GestureKind::ThreeFingerSwipe << 2;
    QTest::newRow("three-finger swipe, four touches") << GestureKind::ThreeFingerSwipe << 4;
    QTest::newRow("four-finger swipe, three touches") << GestureKind::FourFingerSwipe << 3;
    QTest::newRow("four-finger swipe, five touches") << GestureKind::FourFingerSwipe << 5;
    QTest::newRow("hand, three touches") << GestureKind::HandPinchExpand << 3;
    QTest::newRow("hand, six touches") << GestureKind::HandPinchExpand << 6;
}

void TestMultiFingerClassifiers::otherTouchCountLeavesStateAlone()
{
    QFETCH(GestureKind, kind);
    QFETCH(int, touchCount);

    GestureEngine engine(nullptr, nullptr, 0, 0, screenSide, screenSide);
    GestureResult ignored;
    for (int i = 0; i < 3; ++i)
        run(engine, GestureKind::ThreeFingerSwipe, alike(3, towards(180)), ignored);

    GestureResult result;
    result.swipeDirection = SwipeDirection::Up;
    result.swipeVector = {7.0, 8.0};
    result.zoomDelta = 9.0;
    QCOMPARE(run(engine, kind, alternating(touchCount), result), 0.0);
    QCOMPARE(result.swipeDirection, SwipeDirection::Up);
    QCOMPARE(result.swipeVector, (GestureVector{7.0, 8.0}));
    QCOMPARE(result.zoomDelta, 9.0);
    // The three calls to the left still count: the run goes on and settles on its 32nd call.
    QCOMPARE(callsUntilSettled(engine, 3, 180.0), 29);
}

void TestMultiFingerClassifiers::stillTouchStillTracksDirection()
{
    // A wide screen shows that swipeVector scales x and y separately.
    GestureEngine engine(nullptr, nullptr, 0, 0, 2000, 500);
    const GestureVector slantDown{0.003, 0.004}; // unit direction (0.6, 0.8), nearer the y axis
    const Cycle c = cycle({{0.3, 0.5}, {0.5, 0.5}, {0.7, 0.5}}, {slantDown, GestureVector{}, slantDown});

    GestureResult result;
    for (int call = 0; call < 3; ++call)
        QCOMPARE(run(engine, GestureKind::ThreeFingerSwipe, c, result), 0.0);

    QCOMPARE(result.swipeVector.x, 0.6 * 2000);
    QCOMPARE(result.swipeVector.y, 0.8 * 500);
    // The three calls downwards count towards the run of the direction.
    QCOMPARE(callsUntilSettled(engine, 3, 90.0), 29);
}

void TestMultiFingerClassifiers::widestAngleScore_data()
{
    QTest::addColumn<double>("widestDeg");
    QTest::addColumn<double>("score");

    QTest::newRow("10") << 10.0 << 1.0;
    QTest::newRow("20") << 20.0 << 1.0;
    QTest::newRow("30") << 30.0 << 0.5;
    QTest::newRow("40") << 40.0 << 0.0;
    QTest::newRow("50") << 50.0 << -0.5;
    QTest::newRow("60") << 60.0 << -1.0;
    QTest::newRow("120") << 120.0 << -1.0;
}

void TestMultiFingerClassifiers::widestAngleScore()
{
    QFETCH(double, widestDeg);
    QFETCH(double, score);

    GestureEngine engine(nullptr, nullptr, 0, 0, screenSide, screenSide);
    // The middle motion lies between the outer two, so the outer pair spans the widest angle.
    const QList<GestureVector> motions{towards(0.0), towards(widestDeg / 2), towards(widestDeg)};
    QCOMPARE(widestMotionAngle(cycle(squareCorners.first(3), motions).motion, 3), widestDeg);

    GestureResult result;
    QCOMPARE(run(engine, GestureKind::ThreeFingerSwipe, cycle(squareCorners.first(3), motions), result), score);
}

void TestMultiFingerClassifiers::directionAxes_data()
{
    QTest::addColumn<QList<GestureVector>>("motions");
    QTest::addColumn<SwipeDirection>("direction");

    const double offsets[] = {-45.1, -44.9, 44.9, 45.1};
    const int axisCount = static_cast<int>(headings.size());
    for (int a = 0; a < axisCount; ++a) {
        for (double offset : offsets) {
            // Within 45 degrees the axis itself; beyond, the neighbouring axis on the side of the offset.
            const int neighbour = (a + (offset > 0 ? 1 : axisCount - 1)) % axisCount;
            const SwipeDirection expected =
                std::abs(offset) < 45.0 ? headings[a].direction : headings[neighbour].direction;
            QTest::addRow("%s %+.1f", headings[a].name, offset)
                << QList<GestureVector>(3, towards(headings[a].degrees + offset)) << expected;
        }
        const GestureVector diagonal = headings[a].axis.plus(headings[(a + 1) % axisCount].axis);
        QTest::addRow("diagonal after %s", headings[a].name)
            << QList<GestureVector>(3, diagonal.scaled(stepPerCycle)) << SwipeDirection::None;
    }
    QTest::newRow("cancelling") << QList<GestureVector>{{stepPerCycle, 0.0}, {-stepPerCycle, 0.0}, {}}
                                << SwipeDirection::None;
}

void TestMultiFingerClassifiers::directionAxes()
{
    QFETCH(QList<GestureVector>, motions);
    QFETCH(SwipeDirection, direction);

    GestureEngine engine(nullptr, nullptr, 0, 0, screenSide, screenSide);
    QCOMPARE(settledDirection(engine, GestureKind::ThreeFingerSwipe, cycle(squareCorners.first(3), motions)),
             direction);
}

void TestMultiFingerClassifiers::directionSettlesOnThirtySecondCall_data()
{
    QTest::addColumn<int>("fingers");
    QTest::addColumn<SwipeDirection>("unsettled"); // what the field holds before the direction settles

    // The record starts as Up, so "left as it was" and "written as None" differ.
    QTest::newRow("three fingers write None") << 3 << SwipeDirection::None;
    QTest::newRow("four fingers leave the field") << 4 << SwipeDirection::Up;
}

void TestMultiFingerClassifiers::directionSettlesOnThirtySecondCall()
{
    QFETCH(int, fingers);
    QFETCH(SwipeDirection, unsettled);

    constexpr int firstSettledCall = 32;
    constexpr int calls = 40;
    GestureEngine engine(nullptr, nullptr, 0, 0, screenSide, screenSide);
    const Cycle right = alike(fingers, towards(0.0));

    QList<int> seen;
    QList<int> expected;
    for (int call = 1; call <= calls; ++call) {
        GestureResult result;
        result.swipeDirection = SwipeDirection::Up;
        QCOMPARE(run(engine, swipeKind(fingers), right, result), 1.0);
        seen.append(static_cast<int>(result.swipeDirection));
        expected.append(static_cast<int>(call < firstSettledCall ? unsettled : SwipeDirection::Right));
    }
    QCOMPARE(seen, expected);

    // A new direction starts its run from scratch.
    GestureResult result;
    result.swipeDirection = SwipeDirection::Up;
    run(engine, swipeKind(fingers), alike(fingers, towards(180.0)), result);
    QCOMPARE(result.swipeDirection, unsettled);
    QCOMPARE(callsUntilSettled(engine, fingers, 180.0), firstSettledCall - 1);
}

void TestMultiFingerClassifiers::flickDirection_data()
{
    QTest::addColumn<GestureVector>("swipeVector");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<SwipeDirection>("direction");

    // The vector is a unit direction scaled by the screen's sides, so it is judged in screen proportions.
    QTest::newRow("square screen, right") << GestureVector{900.0, 100.0} << 1000.0 << 1000.0 << SwipeDirection::Right;
    QTest::newRow("wide screen, steeper than it looks")
        << GestureVector{0.6 * 2000, 0.8 * 500} << 2000.0 << 500.0 << SwipeDirection::Down;
    QTest::newRow("wide screen, exact diagonal")
        << GestureVector{-2000.0, -500.0} << 2000.0 << 500.0 << SwipeDirection::None;
    QTest::newRow("no way at all") << GestureVector{} << 1000.0 << 1000.0 << SwipeDirection::None;
    QTest::newRow("empty screen") << GestureVector{0.0, 300.0} << 0.0 << 0.0 << SwipeDirection::None;
}

void TestMultiFingerClassifiers::flickDirection()
{
    QFETCH(GestureVector, swipeVector);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(SwipeDirection, direction);
    QCOMPARE(::flickDirection(swipeVector, width, height), direction);
}

void TestMultiFingerClassifiers::fiveTouchesScoreAllButAreaUsesFour()
{
    GestureEngine engine(nullptr, nullptr, 0, 0, screenSide, screenSide);
    // The square slides right, which spans the same area; only the fifth touch moves against it, from afar.
    QList<GestureVector> starts = squareCorners;
    starts.append({0.9, 0.1});
    QList<GestureVector> motions(4, towards(0.0));
    motions.append(towards(180.0, 10 * stepPerCycle));

    GestureResult result;
    const Cycle five = cycle(starts, motions);
    QCOMPARE(run(engine, GestureKind::HandPinchExpand, five, result), 1.0);
    QVERIFY2(std::abs(result.zoomDelta) < zoomTolerance, qPrintable(QString::number(result.zoomDelta)));

    // The same square without the fifth touch has no opposed pair.
    QCOMPARE(run(engine, GestureKind::HandPinchExpand, cycle(squareCorners, motions.first(4)), result), -1.0);
}

void TestMultiFingerClassifiers::helpersHonourCount()
{
    const std::array<GestureVector, 3> v{{{stepPerCycle, 0.0}, {0.0, stepPerCycle}, {}}};
    QCOMPARE(anyTouchStill(v, 2), false);
    QCOMPARE(anyTouchStill(v, 3), true);
    QCOMPARE(anyTouchStill(v, 99), true);
    QCOMPARE(widestMotionAngle(v, 1), 0.0);
    QCOMPARE(widestMotionAngle(v, 2), 90.0);

    const std::array<GestureVector, 3> opposite{{{stepPerCycle, 0.0}, {0.0, stepPerCycle}, {-stepPerCycle, 0.0}}};
    QCOMPARE(widestMotionAngle(opposite, 3), 180.0);
    QCOMPARE(widestMotionAngle(opposite, 99), 180.0);
}

void TestMultiFingerClassifiers::handArea_data()
{
    QTest::addColumn<QList<GestureVector>>("points");
    QTest::addColumn<double>("area");

    QTest::newRow("square") << squareCorners << 0.04;
    QTest::newRow("square, crossed order")
        << QList<GestureVector>{squareCorners[0], squareCorners[2], squareCorners[1], squareCorners[3]} << 0.04;
    QTest::newRow("fifth point ignored") << (QList<GestureVector>(squareCorners) << GestureVector{5.0, 5.0}) << 0.04;
    // With D inside ABC: ABD + ACD + BCD = ABC, so the half sum is the triangle's area.
    QTest::newRow("one point inside the others")
        << QList<GestureVector>{{0.0, 0.0}, {0.4, 0.0}, {0.0, 0.4}, {0.1, 0.1}} << 0.08;
    QTest::newRow("all in a line") << QList<GestureVector>{{0.1, 0.1}, {0.2, 0.2}, {0.3, 0.3}, {0.4, 0.4}} << 0.0;
    QTest::newRow("three points") << squareCorners.first(3) << 0.0;
}

void TestMultiFingerClassifiers::handArea()
{
    QFETCH(QList<GestureVector>, points);
    QFETCH(double, area);
    QCOMPARE(::handArea(std::span(points.constData(), points.size())), area);
}

void TestMultiFingerClassifiers::playedThreeFingerSwipe_data()
{
    QTest::addColumn<GestureVector>("step");
    QTest::addColumn<SwipeDirection>("direction");
    for (const Heading &h : headings)
        QTest::addRow("%s", h.name) << towards(h.degrees, 0.005) << h.direction;
}

void TestMultiFingerClassifiers::playedThreeFingerSwipe()
{
    QFETCH(GestureVector, step);
    QFETCH(SwipeDirection, direction);

    GestureEngine engine(nullptr, nullptr, 0, 0, screenSide, screenSide);
    // One report every 17 ms, like a 60 fps tracker: every move is a step.
    double nowMs = 0.0;
    engine.setClock([&nowMs] { return nowMs; });
    constexpr double reportMs = 17.0;
    QList<GestureVector> fingers{{0.4, 0.45}, {0.5, 0.5}, {0.6, 0.55}};
    for (int id = 0; id < fingers.size(); ++id)
        engine.processTouch(TouchInputKind::TouchDown, id, fingers[id].x, fingers[id].y);

    // One round moves every finger once; each move is one analysis cycle.
    const auto playRounds = [&](int rounds) {
        for (int r = 0; r < rounds; ++r) {
            for (int id = 0; id < fingers.size(); ++id) {
                fingers[id] = fingers[id].plus(step);
                nowMs += reportMs;
                engine.processTouch(TouchInputKind::TouchMove, id, fingers[id].x, fingers[id].y);
            }
        }
    };

    GestureKind kind = GestureKind::None;
    GestureResult result;
    // Two cycles while some fingers have not moved yet, then ten in agreement latch the swipe.
    playRounds(4);
    QVERIFY(engine.getCurrentGesture(kind, result));
    QCOMPARE(kind, GestureKind::ThreeFingerSwipe);
    QCOMPARE(result.swipeDirection, SwipeDirection::None);

    // The direction counts from the first cycle after the last touch-down and shows from its 32nd cycle.
    playRounds(6);
    QVERIFY(engine.getCurrentGesture(kind, result));
    QCOMPARE(result.swipeDirection, SwipeDirection::None);
    playRounds(1);
    QVERIFY(engine.getCurrentGesture(kind, result));
    QCOMPARE(kind, GestureKind::ThreeFingerSwipe);
    QCOMPARE(result.swipeDirection, direction);
    QCOMPARE(result.swipeVector.x, step.normalized().x * screenSide);
    QCOMPARE(result.swipeVector.y, step.normalized().y * screenSide);
}

QTEST_GUILESS_MAIN(TestMultiFingerClassifiers)
#include "tst_multifingerclassifiers.moc"
