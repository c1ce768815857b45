#include "gestures/GestureEngine.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>

Q_DECLARE_METATYPE(GestureVector)
Q_DECLARE_METATYPE(GestureKind)

static const char *kindName(GestureKind kind)
{
    static const char *const names[] = {"None", "Zoom", "Rotate", "TwoFingerDrag", "ThreeFingerSwipe",
                                        "FourFingerSwipe", "Drag", "Tap", "TwoFingerTap", "Press",
                                        "PressAndTap", "HandPinchExpand"};
    const int index = static_cast<int>(kind);
    return index >= 0 && index <= gestureKindCount ? names[index] : "?";
}

// Readable values in failure messages; found by argument-dependent lookup.
char *toString(GestureKind kind)
{
    return qstrdup(kindName(kind));
}

char *toString(const GestureVector &v)
{
    return qstrdup(QByteArray("(" + QByteArray::number(v.x, 'g', 12) + ", " + QByteArray::number(v.y, 'g', 12)
                              + ")").constData());
}

namespace {

// Classifier checks use an offset, non-square screen so that a swapped axis or a forgotten offset shows.
constexpr int screenLeft = 100;
constexpr int screenTop = 50;
constexpr int screenWidth = 800;
constexpr int screenHeight = 600;
// Scoring checks go through the engine's motion threshold, about 0.35 pixel of a 1000 x 1000 screen.
constexpr int scoringScreenSide = 1000;

constexpr double exact = 1e-9;  // rounding only
constexpr double about = 0.01;  // "about" in the table of typical increments
constexpr double rotationDeltaPerDegree = 4.2;
constexpr double zoomDeltaPerTravel = 3.0;

// The table of typical increments: two touches 0.2 apart on a horizontal line, 0.004 per cycle.
constexpr double step = 0.004;
const GestureVector touch0Start{0.4, 0.5};
const GestureVector touch1Start{0.6, 0.5};

// Scoring runs use binary fractions so that a full agreement adds exactly 1 and ten of them exactly 10.
constexpr double binaryStep = 1.0 / 256.0;
const GestureVector centre{0.5, 0.5};
constexpr double halfSeparation = 0.125;

// Touches 0 and 1 of one cycle: their previous (q) and present (p) points.
struct TwoTouches
{
    GestureVector q0, p0, q1, p1;
};

TwoTouches moved(GestureVector q0, GestureVector v0, GestureVector q1, GestureVector v1)
{
    return {q0, q0.plus(v0), q1, q1.plus(v1)};
}

// Point at distance from origin, in the direction of the given heading (degrees from +y towards +x).
GestureVector atHeading(GestureVector origin, double headingDeg, double distance)
{
    const double radians = qDegreesToRadians(headingDeg);
    return origin.plus(GestureVector{std::sin(radians), std::cos(radians)}.scaled(distance));
}

// Runs one classifier through the engine's dispatcher; returns its score increment.
double classify(GestureEngine &engine, GestureKind kind, const TwoTouches &t, GestureResult &result,
                int touchCount = 2)
{
    GestureEngine::CycleInput cycle;
    cycle.current[0] = t.p0;
    cycle.current[1] = t.p1;
    cycle.reference[0] = t.q0;
    cycle.reference[1] = t.q1;
    cycle.motion[0] = t.p0.minus(t.q0);
    cycle.motion[1] = t.p1.minus(t.q1);
    cycle.touchCount = touchCount;
    return engine.runClassifier(kind, cycle, result);
}

double classify(GestureEngine &engine, GestureKind kind, const TwoTouches &t)
{
    GestureResult result;
    return classify(engine, kind, t, result);
}

bool isNear(double actual, double expected, double tolerance)
{
    return std::abs(actual - expected) <= tolerance;
}

QByteArray mismatch(double actual, double expected)
{
    return QByteArray("got ") + QByteArray::number(actual, 'g', 12) + " expected "
        + QByteArray::number(expected, 'g', 12);
}

#define VERIFY_NEAR(actual, expected, tolerance)                                                         \
    QVERIFY2(isNear((actual), (expected), (tolerance)), mismatch((actual), (expected)).constData())

// Touch 0 or 1 of a pair in frame f: at centre + shift * f -+ (halfSeparation + spread * f) * (cos turn * f,
// sin turn * f).
GestureVector pairMember(int touch, int frame, double spreadPerFrame, double turnPerFrameDeg,
                         GestureVector shiftPerFrame)
{
    const double angle = qDegreesToRadians(turnPerFrameDeg * frame);
    const double reach = (touch == 0 ? -1 : 1) * (halfSeparation + spreadPerFrame * frame);
    return centre.plus(shiftPerFrame.scaled(frame)).plus(GestureVector{std::cos(angle), std::sin(angle)}.scaled(reach));
}

// Drives touches through processTouch, one report every 17 ms like a 60 fps tracker, so every move is a step.
class TouchDriver
{
public:
    explicit TouchDriver(GestureEngine &engine) : m_engine(engine)
    {
        m_engine.setClock([this] { return m_nowMs; });
    }

    void press(int id, GestureVector p) { report(TouchInputKind::TouchDown, id, p); }
    void moveTo(int id, GestureVector p) { report(TouchInputKind::TouchMove, id, p); }

private:
    static constexpr double reportMs = 17.0;

    void report(TouchInputKind kind, int id, GestureVector p)
    {
        m_engine.processTouch(kind, id, p.x, p.y);
        m_nowMs += reportMs;
    }

    GestureEngine &m_engine;
    double m_nowMs = 0.0;
};

// What the engine reports now; None while nothing is latched.
GestureKind currentKind(GestureEngine &engine)
{
    GestureKind kind = GestureKind::None;
    GestureResult result;
    engine.getCurrentGesture(kind, result);
    return kind;
}

} // namespace

Q_DECLARE_METATYPE(TwoTouches)

class TwoFingerClassifiersTest : public QObject
{
    Q_OBJECT

private slots:
    void typicalIncrements_data();
    void typicalIncrements();
    void zoomAndRotationDeltas_data();
    void zoomAndRotationDeltas();
    void turnAboutStillTouch_data();
    void turnAboutStillTouch();
    void equalTurnsReportPivotTurn_data();
    void equalTurnsReportPivotTurn();
    void otherTouchCountsLeaveResultAlone_data();
    void otherTouchCountsLeaveResultAlone();
    void dragSmoothingBuildsUp();
    void dragWithStillTouchShiftsHistory();
    void touchesAtSamePointStayFinite_data();
    void touchesAtSamePointStayFinite();

    void latchAfterTenAgreeingCycles_data();
    void latchAfterTenAgreeingCycles();
    void nonFiniteMoveBeforeZoom_data();
    void nonFiniteMoveBeforeZoom();

private:
    GestureEngine m_engine{nullptr, nullptr, screenLeft, screenTop, screenWidth, screenHeight};
};

void TwoFingerClassifiersTest::typicalIncrements_data()
{
    QTest::addColumn<GestureVector>("v0");
    QTest::addColumn<GestureVector>("v1");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("rotate");
    QTest::addColumn<double>("drag");
    QTest::addColumn<double>("tolerance");

    for (const double sense : {1.0, -1.0}) {
        const char *name = sense > 0 ? "spread" : "pinch";
        QTest::addRow("%s", name) << GestureVector{-sense * step, 0} << GestureVector{sense * step, 0}
                                  << 1.0 << -1.0 << -1.0 << exact;
    }
    QTest::addRow("spread, touch 0 still") << GestureVector{} << GestureVector{step, 0}
                                           << 0.5 << -0.17 << 0.0 << about;
    QTest::addRow("spread, touch 1 still") << GestureVector{-step, 0} << GestureVector{}
                                           << 0.5 << -0.17 << 0.0 << about;
    const GestureVector directions[] = {{step, 0}, {-step, 0}, {0, step}, {0, -step}};
    for (const GestureVector &v : directions) {
        QTest::addRow("same direction (%g, %g)", v.x, v.y) << v << v << -1.0 << -1.0 << 1.0 << exact;
    }
    for (const double sense : {1.0, -1.0}) {
        const GestureVector down{0, sense * step};
        const GestureVector up{0, -sense * step};
        QTest::addRow("turn about midpoint %+g", sense) << down << up << -0.92 << 1.0 << -1.0 << about;
        QTest::addRow("turn about still touch 0 %+g", sense) << GestureVector{} << up << -0.48 << 1.0 << 0.0
                                                             << about;
        QTest::addRow("turn about still touch 1 %+g", sense) << down << GestureVector{} << -0.48 << 0.5 << 0.0
                                                             << about;
    }
    QTest::addRow("no motion") << GestureVector{} << GestureVector{} << 0.0 << 0.0 << 0.0 << exact;
}

void TwoFingerClassifiersTest::typicalIncrements()
{
    QFETCH(GestureVector, v0);
    QFETCH(GestureVector, v1);
    QFETCH(double, zoom);
    QFETCH(double, rotate);
    QFETCH(double, drag);
    QFETCH(double, tolerance);

    const TwoTouches t = moved(touch0Start, v0, touch1Start, v1);
    VERIFY_NEAR(classify(m_engine, GestureKind::Zoom, t), zoom, tolerance);
    VERIFY_NEAR(classify(m_engine, GestureKind::Rotate, t), rotate, tolerance);
    VERIFY_NEAR(classify(m_engine, GestureKind::TwoFingerDrag, t), drag, tolerance);
}

void TwoFingerClassifiersTest::zoomAndRotationDeltas_data()
{
    QTest::addColumn<GestureVector>("v0");
    QTest::addColumn<GestureVector>("v1");
    QTest::addColumn<double>("zoomDelta");
    QTest::addColumn<double>("rotationDelta");

    const double bothTravel = zoomDeltaPerTravel * 2 * step;
    QTest::addRow("spread") << GestureVector{-step, 0} << GestureVector{step, 0} << bothTravel << 0.0;
    QTest::addRow("pinch") << GestureVector{step, 0} << GestureVector{-step, 0} << -bothTravel << 0.0;
    QTest::addRow("separation unchanged") << GestureVector{step, 0} << GestureVector{step, 0} << bothTravel
                                          << 0.0;
    QTest::addRow("both still") << GestureVector{} << GestureVector{} << 0.0 << 0.0;
    // Turning about the midpoint: the line turns by atan(2 step / 0.2); left end down is anti-clockwise.
    const double lineTurnDeg = qRadiansToDegrees(std::atan(2 * step / touch1Start.minus(touch0Start).length()));
    for (const double sense : {1.0, -1.0}) {
        QTest::addRow("turn %s", sense > 0 ? "anti-clockwise" : "clockwise")
            << GestureVector{0, sense * step} << GestureVector{0, -sense * step} << bothTravel
            << sense * rotationDeltaPerDegree * lineTurnDeg;
    }
}

void TwoFingerClassifiersTest::zoomAndRotationDeltas()
{
    QFETCH(GestureVector, v0);
    QFETCH(GestureVector, v1);
    QFETCH(double, zoomDelta);
    QFETCH(double, rotationDelta);

    const TwoTouches t = moved(touch0Start, v0, touch1Start, v1);
    GestureResult result;
    classify(m_engine, GestureKind::Zoom, t, result);
    classify(m_engine, GestureKind::Rotate, t, result);
    VERIFY_NEAR(result.zoomDelta, zoomDelta, exact);
    VERIFY_NEAR(result.rotationDelta, rotationDelta, exact);
}

void TwoFingerClassifiersTest::turnAboutStillTouch_data()
{
    // The moving touch circles the still one (the pivot); its heading as seen from the pivot goes from
    // fromDeg to fromDeg + turnDeg, which is the turn both r1 and (about touch 0) r2 should measure.
    QTest::addColumn<int>("pivot");
    QTest::addColumn<double>("fromDeg");
    QTest::addColumn<double>("turnDeg");
    QTest::addColumn<double>("score");

    struct Strength
    {
        double turnDeg, scoreAboutTouch0, scoreAboutTouch1;
    };
    // About touch 1 only the line turn counts, and it enters squared: (f1 * f1) / 2.
    const Strength strengths[] = {{0.1, 0.0, 0.0}, {0.35, 0.375, 0.125}, {0.6, 1.0, 0.5}, {1.0, 1.0, 0.5}};
    for (const Strength &s : strengths) {
        for (const double sense : {1.0, -1.0}) {
            QTest::addRow("about touch 0, %+g deg", sense * s.turnDeg) << 0 << 90.0 << sense * s.turnDeg
                                                                       << s.scoreAboutTouch0;
            QTest::addRow("about touch 1, %+g deg", sense * s.turnDeg) << 1 << -90.0 << sense * s.turnDeg
                                                                       << s.scoreAboutTouch1;
        }
    }
    // Across the +-180 seam (the moving touch straight above the pivot): 179 to -179 is +2, not -358.
    for (const int pivot : {0, 1}) {
        const double score = pivot == 0 ? 1.0 : 0.5;
        QTest::addRow("seam about touch %d, 179 to -179", pivot) << pivot << 179.0 << 2.0 << score;
        QTest::addRow("seam about touch %d, -179 to 179", pivot) << pivot << -179.0 << -2.0 << score;
    }
}

void TwoFingerClassifiersTest::turnAboutStillTouch()
{
    QFETCH(int, pivot);
    QFETCH(double, fromDeg);
    QFETCH(double, turnDeg);
    QFETCH(double, score);

    const double radius = touch1Start.minus(touch0Start).length();
    const GestureVector before = atHeading(centre, fromDeg, radius);
    const GestureVector after = atHeading(centre, fromDeg + turnDeg, radius);
    const TwoTouches t = pivot == 0 ? TwoTouches{centre, centre, before, after}
                                    : TwoTouches{before, after, centre, centre};

    GestureResult result;
    VERIFY_NEAR(classify(m_engine, GestureKind::Rotate, t, result), score, exact);
    VERIFY_NEAR(result.rotationDelta, rotationDeltaPerDegree * turnDeg, exact);
}

void TwoFingerClassifiersTest::equalTurnsReportPivotTurn_data()
{
    // Axis-aligned headings (0 and +-90) make |r1| and |r2| bitwise equal; their signs differ, so picking
    // the line turn instead of the pivot turn flips the reported rotation.
    QTest::addColumn<TwoTouches>("touches");
    QTest::addColumn<double>("pivotTurnDeg");

    // Touch 0 ends right of touch 1 (line turn +90); touch 1 came from straight below touch 0 (pivot turn -90).
    QTest::addRow("line +90, pivot -90") << TwoTouches{{0.75, 1.0}, {0.75, 0.5}, {0.75, 0.75}, {0.5, 0.5}}
                                         << -90.0;
    QTest::addRow("line -90, pivot +90") << TwoTouches{{0.25, 1.0}, {0.25, 0.5}, {0.25, 0.75}, {0.5, 0.5}}
                                         << 90.0;
}

void TwoFingerClassifiersTest::equalTurnsReportPivotTurn()
{
    QFETCH(TwoTouches, touches);
    QFETCH(double, pivotTurnDeg);

    GestureResult result;
    classify(m_engine, GestureKind::Rotate, touches, result);
    VERIFY_NEAR(result.rotationDelta, rotationDeltaPerDegree * pivotTurnDeg, exact);
}

void TwoFingerClassifiersTest::otherTouchCountsLeaveResultAlone_data()
{
    QTest::addColumn<GestureKind>("kind");
    QTest::addColumn<int>("touchCount");

    for (const GestureKind kind : {GestureKind::Zoom, GestureKind::Rotate, GestureKind::TwoFingerDrag}) {
        for (const int touchCount : {0, 1, 3, 4, GestureEngine::maxTouches})
            QTest::addRow("%s, %d touches", kindName(kind), touchCount) << kind << touchCount;
    }
}

void TwoFingerClassifiersTest::otherTouchCountsLeaveResultAlone()
{
    QFETCH(GestureKind, kind);
    QFETCH(int, touchCount);

    GestureEngine engine{nullptr, nullptr, screenLeft, screenTop, screenWidth, screenHeight};
    // Every slot moves, so a classifier that ignored the count would find something to report.
    GestureEngine::CycleInput cycle;
    cycle.touchCount = touchCount;
    for (int i = 0; i < GestureEngine::maxTouches; ++i) {
        cycle.reference[i] = {0.1 + 0.04 * i, 0.5};
        cycle.motion[i] = {(i % 2 == 0 ? -step : step), step};
        cycle.current[i] = cycle.reference[i].plus(cycle.motion[i]);
    }
    const GestureVector marker{7.0, -7.0};
    GestureResult result;
    result.zoomDelta = 7.0;
    result.rotationDelta = -7.0;
    result.position = marker;
    result.motion = marker;
    QCOMPARE(engine.runClassifier(kind, cycle, result), 0.0);
    QCOMPARE(result.zoomDelta, 7.0);
    QCOMPARE(result.rotationDelta, -7.0);
    QCOMPARE(result.position, marker);
    QCOMPARE(result.motion, marker);

    // Nor did the call feed the drag smoothing: a first two-touch cycle still reports a ninth of its motion.
    const GestureVector v{0.009, 0.009};
    GestureResult drag;
    classify(engine, GestureKind::TwoFingerDrag, moved(touch0Start, v, touch1Start, v), drag);
    VERIFY_NEAR(drag.motion.x, v.x / 9 * screenWidth, exact);
    VERIFY_NEAR(drag.motion.y, v.y / 9 * screenHeight, exact);
}

void TwoFingerClassifiersTest::dragSmoothingBuildsUp()
{
    GestureEngine engine{nullptr, nullptr, screenLeft, screenTop, screenWidth, screenHeight};
    const GestureVector v0{0.009, -0.018};
    const GestureVector v1{0.027, 0.0};
    const GestureVector mean = v0.plus(v1).scaled(0.5);
    const GestureVector p0{0.25, 0.5};
    const GestureVector p1{0.75, 0.25};
    const TwoTouches t{p0.minus(v0), p0, p1.minus(v1), p1};

    constexpr int cyclesToFull = 9;
    for (int k = 1; k <= cyclesToFull + 3; ++k) {
        GestureResult result;
        classify(engine, GestureKind::TwoFingerDrag, t, result);
        const double share = std::min(k, cyclesToFull) / double(cyclesToFull);
        VERIFY_NEAR(result.motion.x, share * mean.x * screenWidth, exact);
        VERIFY_NEAR(result.motion.y, share * mean.y * screenHeight, exact);
        // The centre of the two touches, in screen pixels with the screen's offset.
        QCOMPARE(result.position, (GestureVector{screenLeft + 0.5 * screenWidth, screenTop + 0.375 * screenHeight}));
    }
}

void TwoFingerClassifiersTest::dragWithStillTouchShiftsHistory()
{
    GestureEngine engine{nullptr, nullptr, screenLeft, screenTop, screenWidth, screenHeight};
    const GestureVector v0{0.009, 0.0};

    // One touch still: no score, but half the other touch's motion goes into the history.
    GestureResult result;
    QCOMPARE(classify(engine, GestureKind::TwoFingerDrag, moved(touch0Start, v0, touch1Start, {}), result), 0.0);
    const double ninthOfHalf = v0.x * 0.5 / 9 * screenWidth;
    VERIFY_NEAR(result.motion.x, ninthOfHalf, exact);

    // It stays in the smoothing through eight more still cycles and drops out on the ninth.
    const TwoTouches still = moved(touch0Start, {}, touch1Start, {});
    for (int cycle = 1; cycle <= GestureEngine::motionHistorySize; ++cycle) {
        classify(engine, GestureKind::TwoFingerDrag, still, result);
        VERIFY_NEAR(result.motion.x, ninthOfHalf, exact);
    }
    classify(engine, GestureKind::TwoFingerDrag, still, result);
    QCOMPARE(result.motion, GestureVector{});
}

void TwoFingerClassifiersTest::touchesAtSamePointStayFinite_data()
{
    QTest::addColumn<TwoTouches>("touches");

    const GestureVector a{0.5, 0.5};
    const GestureVector dx{step, 0};
    QTest::addRow("together, still") << TwoTouches{a, a, a, a};
    QTest::addRow("together, moving together") << moved(a, dx, a, dx);
    QTest::addRow("parting from one point") << TwoTouches{a, a.minus(dx), a, a.plus(dx)};
    QTest::addRow("meeting at one point") << TwoTouches{a.minus(dx), a, a.plus(dx), a};
    QTest::addRow("one still at the other's point") << TwoTouches{a, a, a.plus(dx), a};
}

void TwoFingerClassifiersTest::touchesAtSamePointStayFinite()
{
    QFETCH(TwoTouches, touches);

    GestureResult result;
    for (const GestureKind kind : {GestureKind::Zoom, GestureKind::Rotate, GestureKind::TwoFingerDrag}) {
        const double score = classify(m_engine, kind, touches, result);
        QVERIFY2(std::isfinite(score) && score >= -1.0 && score <= 1.0, kindName(kind));
    }
    QVERIFY(std::isfinite(result.zoomDelta));
    QVERIFY(std::isfinite(result.rotationDelta));
    QVERIFY(std::isfinite(result.position.x) && std::isfinite(result.position.y));
    QVERIFY(std::isfinite(result.motion.x) && std::isfinite(result.motion.y));
}

void TwoFingerClassifiersTest::latchAfterTenAgreeingCycles_data()
{
    // Per frame each touch moves once (touch 0, then touch 1), so a frame is two analysis cycles.
    QTest::addColumn<double>("spreadPerFrame");
    QTest::addColumn<double>("turnPerFrameDeg");
    QTest::addColumn<GestureVector>("shiftPerFrame");
    QTest::addColumn<GestureKind>("kind");
    QTest::addColumn<int>("reportedSign"); // of zoomDelta, rotationDelta, or the drag motion along the shift

    QTest::addRow("spread") << binaryStep << 0.0 << GestureVector{} << GestureKind::Zoom << 1;
    QTest::addRow("pinch") << -binaryStep << 0.0 << GestureVector{} << GestureKind::Zoom << -1;
    const GestureVector shifts[] = {{binaryStep, 0}, {-binaryStep, 0}, {0, binaryStep}, {0, -binaryStep}};
    for (const GestureVector &shift : shifts) {
        QTest::addRow("drag (%g, %g)", shift.x, shift.y) << 0.0 << 0.0 << shift << GestureKind::TwoFingerDrag
                                                         << 1;
    }
    // With y down the screen, a growing angle turns clockwise as seen on the screen.
    QTest::addRow("turn clockwise") << 0.0 << 2.0 << GestureVector{} << GestureKind::Rotate << -1;
    QTest::addRow("turn anti-clockwise") << 0.0 << -2.0 << GestureVector{} << GestureKind::Rotate << 1;
}

void TwoFingerClassifiersTest::latchAfterTenAgreeingCycles()
{
    QFETCH(double, spreadPerFrame);
    QFETCH(double, turnPerFrameDeg);
    QFETCH(GestureVector, shiftPerFrame);
    QFETCH(GestureKind, kind);
    QFETCH(int, reportedSign);

    const auto at = [&](int touch, int frame) {
        return pairMember(touch, frame, spreadPerFrame, turnPerFrameDeg, shiftPerFrame);
    };
    GestureEngine engine{nullptr, nullptr, 0, 0, scoringScreenSide, scoringScreenSide};
    TouchDriver touches(engine);
    touches.press(0, at(0, 0));
    touches.press(1, at(1, 0));

    // The first cycle sees touch 1 still and earns at most half; then every cycle agrees fully, so the
    // latch comes with the tenth full agreement, in the eleventh cycle.
    constexpr int cyclesToLatch = 11;
    for (int cycle = 1; cycle <= cyclesToLatch; ++cycle) {
        QCOMPARE(currentKind(engine), GestureKind::None);
        const int touch = (cycle - 1) % 2;
        const int frame = (cycle + 1) / 2;
        touches.moveTo(touch, at(touch, frame));
    }

    GestureKind reported = GestureKind::None;
    GestureResult result;
    QVERIFY(engine.getCurrentGesture(reported, result));
    QCOMPARE(reported, kind);
    const double value = kind == GestureKind::Zoom     ? result.zoomDelta
                         : kind == GestureKind::Rotate ? result.rotationDelta
                                                       : result.motion.dot(shiftPerFrame);
    QCOMPARE(value > 0 ? 1 : -1, reportedSign);
}

void TwoFingerClassifiersTest::nonFiniteMoveBeforeZoom_data()
{
    QTest::addColumn<int>("touch");
    QTest::addColumn<GestureVector>("bad");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const int touch : {0, 1}) {
        QTest::addRow("touch %d, x NaN", touch) << touch << GestureVector{nan, 0.5};
        QTest::addRow("touch %d, y NaN", touch) << touch << GestureVector{0.5, nan};
        QTest::addRow("touch %d, x infinite", touch) << touch << GestureVector{inf, 0.5};
        QTest::addRow("touch %d, y minus infinite", touch) << touch << GestureVector{0.5, -inf};
    }
}

void TwoFingerClassifiersTest::nonFiniteMoveBeforeZoom()
{
    QFETCH(int, touch);
    QFETCH(GestureVector, bad);

    GestureEngine engine{nullptr, nullptr, 0, 0, scoringScreenSide, scoringScreenSide};
    TouchDriver touches(engine);
    const auto at = [](int id, int frame) { return pairMember(id, frame, binaryStep, 0.0, {}); };
    touches.press(0, at(0, 0));
    touches.press(1, at(1, 0));
    // A spread, with one unusable position among its first moves: it is passed over, not scored.
    constexpr int cyclesToLatch = 11;
    for (int cycle = 1; cycle <= cyclesToLatch; ++cycle) {
        if (cycle == 3)
            touches.moveTo(touch, bad);
        QCOMPARE(currentKind(engine), GestureKind::None);
        const int id = (cycle - 1) % 2;
        touches.moveTo(id, at(id, (cycle + 1) / 2));
    }
    GestureKind reported = GestureKind::None;
    GestureResult result;
    QVERIFY(engine.getCurrentGesture(reported, result));
    QCOMPARE(reported, GestureKind::Zoom);
    QVERIFY(result.zoomDelta > 0.0);
}

QTEST_GUILESS_MAIN(TwoFingerClassifiersTest)
#include "tst_twofingerclassifiers.moc"
