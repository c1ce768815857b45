// Drag, Tap, TwoFingerTap, Press and PressAndTap, driven end to end through processTouch with a fake clock.
// Each row is a touch script and the gestures the engine reports along it.
#include "gestures/GestureEngine.h"

#include <QtTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A power of two, so pixel positions survive the trip to normalized coordinates and back exactly and the
// 15 px boundary rows test the comparison, not rounding.
constexpr int screenSidePx = 1024;
// A wide screen, where a radius measured in normalized units or against the mean side would go wrong.
constexpr int wideScreenWidthPx = 2048;
// At 2048 by 512 the axes scale four to one: 16 px is 0.0078125 of the width but 0.03125 of the
// height, so the same pixel radius differs fourfold in normalized units.
constexpr int wideScreenHeightPx = 512;

// One scripted event; only Down and Move use a real position, and TimerExpiry ignores the touch id
// too.
struct Step
{
    enum class Op { Down, Move, Up, TimerExpiry };
    Op op = Op::Move;
    // Absolute time since the script began, not a gap; the runner sets its clock to it before the
    // step runs.
    double timeMs = 0.0;
    int touchId = 0;
    double xPx = 0.0;
    double yPx = 0.0;
};
using Script = QList<Step>;

Step down(double timeMs, int id, double xPx, double yPx) { return {Step::Op::Down, timeMs, id, xPx, yPx}; }
Step move(double timeMs, int id, double xPx, double yPx) { return {Step::Op::Move, timeMs, id, xPx, yPx}; }
// A lift carries position (0, 0), which the runner still converts and passes to processTouch.
Step up(double timeMs, int id) { return {Step::Op::Up, timeMs, id, 0.0, 0.0}; }
// The press timer's expiry; it only reaches the engine if the timer is still running, as with a real timer.
Step expire(double timeMs) { return {Step::Op::TimerExpiry, timeMs, 0, 0.0, 0.0}; }

// Two fingers 200 px apart on a line spreading outwards, one 4 px move at a time and alternately, every 20 ms
// from startMs on: enough cycles for a zoom to latch.
Script spread(double startMs, int moves)
{
    // Touch 1 lands 10 ms before the first move. For spread(30, 12) the moves run from 30 ms to
    // 250 ms: 396, 604, 392, 600 + 8 and so on.
    Script s{down(0, 0, 400, 500), down(startMs - 10, 1, 600, 500)};
    constexpr double stepPx = 4;
    constexpr double stepMs = 20;
    for (int i = 0; i < moves; ++i) {
        const int id = i % 2;
        // Integer division gives each finger's k-th move 4k px outwards, so the gap widens by 4 px
        // every move.
        const double offset = stepPx * (i / 2 + 1);
        s << move(startMs + i * stepMs, id, id == 0 ? 400 - offset : 600 + offset, 500);
    }
    return s;
}

QString point(const GestureVector &v)
{
    // QString::number's default format is used both for the trace and for the expected tokens
    // built with point(), so 515.01 compares as text on both sides.
    return QString::number(v.x) + u',' + QString::number(v.y);
}

// One report as a token: the kind and the result fields that kind owns.
QString token(GestureKind kind, const GestureResult &r)
{
    switch (kind) {
    case GestureKind::Drag:
        // Position and motion are in pixels, as the tokens show: motion is the last step, such as
        // ~10,0 for a move from 510 to 520.
        return u"drag@"_s + point(r.startPosition) + u'>' + point(r.position) + u'~' + point(r.motion);
    case GestureKind::Tap:
        return u"tap@"_s + point(r.startPosition);
    case GestureKind::TwoFingerTap:
        return u"2tap@"_s + point(r.startPosition);
    case GestureKind::Press:
        return u"press@"_s + point(r.startPosition) + u'>' + point(r.position);
    case GestureKind::PressAndTap:
        return u"ptap@"_s + point(r.startPosition) + u'/' + point(r.secondPosition);
    case GestureKind::Zoom:
        return u"zoom"_s;
    case GestureKind::Rotate:
        return u"rotate"_s;
    case GestureKind::TwoFingerDrag:
        return u"2drag"_s;
    case GestureKind::ThreeFingerSwipe:
        return u"3swipe"_s;
    case GestureKind::FourFingerSwipe:
        return u"4swipe"_s;
    case GestureKind::HandPinchExpand:
        return u"hand"_s;
    case GestureKind::None:
        // A None report would come out as an empty token.
        break;
    }
    return QString();
}

bool isTapFamily(GestureKind kind)
{
    // The range test relies on Drag, Tap, TwoFingerTap, Press and PressAndTap being consecutive in
    // GestureKind.
    return kind >= GestureKind::Drag && kind <= GestureKind::PressAndTap;
}

// Runs a script against one engine, fetching the gesture after every touch as the canvas does. The trace holds
// every non-zero fetch (so a press and tap reported twice shows twice); reports of other gesture families are
// folded into one token per run, since only their presence matters here. Timer reports are marked "timer:".
class ScriptRunner
{
public:
    // The engine gets a plain function and this as user data. It is declared after m_trace, so the
    // trace exists before the engine can report into it.
    explicit ScriptRunner(int widthPx = screenSidePx, int heightPx = screenSidePx)
        : m_widthPx(widthPx), m_heightPx(heightPx),
          m_engine(&ScriptRunner::onTimerReport, this, 0, 0, widthPx, heightPx)
    {
        m_engine.setClock([this] { return m_nowMs; });
    }

    QString run(const Script &script)
    {
        for (const Step &step : script) {
            m_nowMs = step.timeMs;
            // Pixels become fractions of the screen; with power-of-two sides the division is
            // exact.
            const double x = step.xPx / m_widthPx;
            const double y = step.yPx / m_heightPx;
            switch (step.op) {
            case Step::Op::Down:
                m_engine.processTouch(TouchInputKind::TouchDown, step.touchId, x, y);
                fetch();
                break;
            case Step::Op::Move:
                m_engine.processTouch(TouchInputKind::TouchMove, step.touchId, x, y);
                fetch();
                break;
            case Step::Op::Up:
                m_engine.processTouch(TouchInputKind::TouchUp, step.touchId, x, y);
                fetch();
                break;
            case Step::Op::TimerExpiry:
                // A stopped timer never fires, so its expiry step is dropped rather than forced on
                // the engine.
                if (m_engine.isPressTimerActive())
                    m_engine.onPressTimer();
                break;
            }
        }
        // An empty trace joins to an empty string, which matches the rows that expect QString().
        return m_trace.join(u' ');
    }

private:
    static void onTimerReport(GestureKind kind, GestureResult result, void *userData)
    {
        static_cast<ScriptRunner *>(userData)->m_trace.append(u"timer:"_s + token(kind, result));
    }

    void fetch()
    {
        GestureKind kind = GestureKind::None;
        GestureResult result;
        if (!m_engine.getCurrentGesture(kind, result))
            return;
        const QString t = token(kind, result);
        // A latched zoom reported on every move shows once, while repeated tap-family reports all
        // stay.
        if (!isTapFamily(kind) && !m_trace.isEmpty() && m_trace.last() == t)
            return;
        m_trace.append(t);
    }

    int m_widthPx;
    int m_heightPx;
    double m_nowMs = 0.0;
    QStringList m_trace;
    GestureEngine m_engine;
};

} // namespace

// Lets QFETCH and addColumn carry a whole script per row.
Q_DECLARE_METATYPE(Script)

class TestTapClassifiers : public QObject
{
    Q_OBJECT

private slots:
    void scripts_data();
    void scripts();
    void dragRadiusOnWideScreen_data();
    void dragRadiusOnWideScreen();
};

void TestTapClassifiers::scripts_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<QString>("expected");

    // The drag radius in all four directions: exactly 15 px stays a tap, 15.01 px drags and is no tap.
    struct Direction { const char *name; double dx; double dy; };
    const Direction directions[] = {{"right", 1, 0}, {"left", -1, 0}, {"down", 0, 1}, {"up", 0, -1}};
    for (const Direction &d : directions) {
        QTest::addRow("exactly 15 px %s", d.name)
            << Script{down(0, 0, 500, 500), move(100, 0, 500 + 15 * d.dx, 500 + 15 * d.dy), up(200, 0)}
            << u"tap@500,500"_s;
        // 0.01 px past the radius is enough to drag. The tap is then withheld even though the
        // finger lifts.
        const double x = 500 + 15.01 * d.dx;
        const double y = 500 + 15.01 * d.dy;
        QTest::addRow("15.01 px %s", d.name)
            << Script{down(0, 0, 500, 500), move(100, 0, x, y), up(200, 0)}
            << u"drag@500,500>"_s + point({x, y}) + u'~' + point({15.01 * d.dx, 15.01 * d.dy});
    }
    // 9 px across and 12 px down is exactly 15 px, since 81 + 144 = 225, so the radius is measured
    // as a Euclidean distance.
    QTest::newRow("exactly 15 px diagonal")
        << Script{down(0, 0, 500, 500), move(100, 0, 509, 512), up(200, 0)} << u"tap@500,500"_s;
    // The 10 px move stays inside the radius and reports nothing; the 20 px one drags, with motion
    // being only its own 10 px step.
    QTest::newRow("drag grows over several moves")
        << Script{down(0, 0, 500, 500), move(50, 0, 510, 500), move(100, 0, 520, 500)}
        << u"drag@500,500>520,500~10,0"_s;

    QTest::newRow("tap")
        << Script{down(0, 0, 500, 500), up(100, 0)} << u"tap@500,500"_s;
    QTest::newRow("tap reports where the finger went down")
        << Script{down(0, 0, 500, 500), move(50, 0, 510, 505), up(100, 0)} << u"tap@500,500"_s;
    QTest::newRow("two taps, each anchored anew")
        << Script{down(0, 0, 500, 500), up(100, 0), down(1000, 3, 700, 200), up(1100, 3)}
        << u"tap@500,500 tap@700,200"_s;
    // Once dragging, coming back to the start point still reports a drag and no tap.
    QTest::newRow("went 20 px away and came back")
        << Script{down(0, 0, 500, 500), move(50, 0, 520, 500), move(100, 0, 500, 500), up(150, 0)}
        << u"drag@500,500>520,500~20,0 drag@500,500>500,500~-20,0"_s;
    // The 100 px move of the remaining finger is ignored; the pair still ends as a two finger tap.
    QTest::newRow("remaining finger of two never drags")
        << Script{down(0, 0, 500, 500), down(20, 1, 700, 700), up(40, 1), move(60, 0, 600, 500), up(80, 0)}
        << u"2tap@500,500"_s;

    QTest::newRow("both lifted, the last at 299 ms")
        << Script{down(0, 0, 400, 500), down(50, 1, 600, 500), up(250, 0), up(299, 1)} << u"2tap@400,500"_s;
    // The last lift must come before 300 ms from the first touch; at exactly 300 ms nothing is
    // reported.
    QTest::newRow("both lifted, the last at 300 ms")
        << Script{down(0, 0, 400, 500), down(50, 1, 600, 500), up(250, 0), up(300, 1)} << QString();
    // The first lift at 300 ms makes a press and tap: the held finger is the start position and
    // the lifted one the second.
    QTest::newRow("first lift at 300 ms")
        << Script{down(0, 0, 400, 500), down(50, 1, 600, 500), up(300, 1), up(320, 0)}
        << u"ptap@400,500/600,500"_s;
    QTest::newRow("two finger tap at the left-most finger")
        << Script{down(0, 0, 600, 500), down(50, 1, 400, 500), up(100, 0), up(150, 1)} << u"2tap@400,500"_s;
    // With equal x the report is at touch 1, the later finger.
    QTest::newRow("two finger tap, equal x")
        << Script{down(0, 0, 500, 400), down(50, 1, 500, 600), up(100, 0), up(150, 1)} << u"2tap@500,600"_s;
    QTest::newRow("three touches, lifted quickly")
        << Script{down(0, 0, 300, 500), down(20, 1, 500, 500), down(40, 2, 700, 500), up(60, 2), up(80, 1),
                  up(100, 0)}
        << QString();
    QTest::newRow("three touches, one left after 300 ms")
        << Script{down(0, 0, 300, 500), down(20, 1, 500, 500), down(40, 2, 700, 500), up(60, 2), up(350, 1),
                  move(400, 0, 301, 500), up(450, 0)}
        << QString();
    QTest::newRow("drag before the second finger, lifted quickly")
        << Script{down(0, 0, 500, 500), move(50, 0, 530, 500), down(100, 1, 700, 700), up(150, 1),
                  up(200, 0)}
        << u"drag@500,500>530,500~30,0"_s;
    QTest::newRow("drag before the second finger, tapped after 300 ms")
        << Script{down(0, 0, 500, 500), move(50, 0, 530, 500), down(100, 1, 700, 700), up(400, 1),
                  up(450, 0)}
        << u"drag@500,500>530,500~30,0"_s;
    // spread(30, 12) ends at 250 ms, so both lifts come within 300 ms; the zoom alone shows, with
    // no tap.
    QTest::newRow("zoom while two fingers were down, lifted quickly")
        << (spread(30, 12) << up(280, 0) << up(290, 1)) << u"zoom"_s;
    QTest::newRow("zoom while two fingers were down, tapped after 300 ms")
        << (spread(30, 12) << up(350, 1) << up(400, 0)) << u"zoom"_s;

    // The timer reports the press where the finger then lies. The later move reports it again from
    // the fetch, and the second finger's tap adds no press and tap.
    QTest::newRow("held alone 500 ms, then a second finger taps")
        << Script{down(0, 0, 500, 500), expire(500), move(550, 0, 505, 500), down(600, 1, 700, 500),
                  up(700, 1), up(800, 0)}
        << u"timer:press@500,500>500,500 press@500,500>505,500"_s;
    QTest::newRow("press, then lifted: no tap")
        << Script{down(0, 0, 500, 500), move(100, 0, 510, 500), expire(500), up(600, 0)}
        << u"timer:press@500,500>510,500"_s;
    // The second finger stops the press timer, so its expiry reports nothing.
    QTest::newRow("second finger before the press, lifted after it would have fired")
        << Script{down(0, 0, 500, 500), down(200, 1, 700, 500), expire(500), up(600, 1), up(700, 0)}
        << u"ptap@500,500/700,500"_s;
    // The lift at 200 ms reports nothing; the move at 320 ms completes the press and tap at the
    // held finger's current point.
    QTest::newRow("early lift completed by a later move")
        << Script{down(0, 0, 500, 500), down(50, 1, 700, 500), up(200, 1), move(250, 0, 501, 500),
                  move(320, 0, 502, 500)}
        << u"ptap@502,500/700,500"_s;
    // Touch 0 lifts alone, yet both positions come out as touch 1's point, 600,500.
    QTest::newRow("lower touch id lifted: slot 1 is the held finger")
        << Script{down(0, 0, 400, 500), down(50, 1, 600, 500), up(350, 0)} << u"ptap@600,500/600,500"_s;
    // Each new tap by touch 1 reports again with the held finger's latest point; the final lift of
    // touch 0 adds nothing.
    QTest::newRow("held finger, repeated taps")
        << Script{down(0, 0, 500, 500), down(100, 1, 700, 500), up(350, 1), move(400, 0, 501, 500),
                  down(450, 1, 710, 500), up(500, 1), move(550, 0, 502, 500), down(600, 1, 720, 500),
                  up(650, 1), move(700, 0, 503, 500), up(750, 0)}
        << u"ptap@500,500/700,500 ptap@501,500/710,500 ptap@502,500/720,500"_s;
}

void TestTapClassifiers::scripts()
{
    QFETCH(Script, script);
    QFETCH(QString, expected);

    // A fresh runner and engine per row, so no touch state carries over between scripts.
    ScriptRunner runner;
    QCOMPARE(runner.run(script), expected);
}

void TestTapClassifiers::dragRadiusOnWideScreen_data()
{
    QTest::addColumn<double>("dxPx");
    QTest::addColumn<double>("dyPx");
    QTest::addColumn<QString>("expected");

    // Anchored at the centre, (1024, 256).
    QTest::newRow("16 px across") << 16.0 << 0.0 << u"drag@1024,256>1040,256~16,0"_s;
    QTest::newRow("16 px down") << 0.0 << 16.0 << u"drag@1024,256>1024,272~0,16"_s;
    QTest::newRow("14 px across") << 14.0 << 0.0 << u"tap@1024,256"_s;
    QTest::newRow("14 px down") << 0.0 << 14.0 << u"tap@1024,256"_s;
}

void TestTapClassifiers::dragRadiusOnWideScreen()
{
    QFETCH(double, dxPx);
    QFETCH(double, dyPx);
    QFETCH(QString, expected);

    ScriptRunner runner(wideScreenWidthPx, wideScreenHeightPx);
    // Halves of 2048 and 512 give the exact centre, (1024, 256).
    const double x = wideScreenWidthPx / 2.0;
    const double y = wideScreenHeightPx / 2.0;
    QCOMPARE(runner.run({down(0, 0, x, y), move(100, 0, x + dxPx, y + dyPx), up(200, 0)}), expected);
}

QTEST_GUILESS_MAIN(TestTapClassifiers)
#include "tst_tapclassifiers.moc"
