/*
 * Tests the canvas's gesture readout line. The tests check the text shown for each reported
 * gesture kind, the moving averages that set the zoom, rotate and hand-pinch directions, and when
 * the line is shown, held, counted down and hidden. Each test either feeds reports through send,
 * which calls onGestureResult with a GestureResult built by Report, or drives touches on the
 * canvas. It then reads gestureText, readoutState and readoutCountdownMs. init installs a readout
 * clock that returns m_nowMs, so most tests step time by assigning that field instead of waiting;
 * only holdIsNeverCutShortOnTheRealClock swaps in a real elapsed timer.
 */
#include "canvas/CanvasTestSupport.h"
#include "canvas/QPaintWidget.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QtTest>

#include <limits>
#include <memory>

using CanvasTest::LogRecorder;
using State = QPaintWidget::ReadoutState;

namespace {

constexpr QSize canvasSize(575, 454);
// Every line that is not hidden starts with this, and a kind with no name shows it alone.
const QString prefix = QStringLiteral("Current gesture: ");
// Used to check that an undefined mean falls back to the bare gesture name instead of a direction.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// One report to the readout. value is the signed value of zoom, rotate and the hand pinch; the other delta
// field gets the opposite sign, so reading the wrong field shows the wrong direction.
struct Report
{
    // An int rather than a GestureKind, so rows can send kinds outside the enumeration such as 12,
    // -1 or 99.
    int kind = 0;
    double value = 0.0;
    SwipeDirection direction = SwipeDirection::None;

    // Worked example: Rotate with value -1 gives rotationDelta -1 and zoomDelta +1, so the
    // expected "rotate (clockwise)" holds only if the readout reads rotationDelta for Rotate; Zoom
    // with value 1 gives zoomDelta 1 and rotationDelta -1.
    GestureResult result() const
    {
        GestureResult r;
        const bool rotate = kind == int(GestureKind::Rotate);
        r.zoomDelta = rotate ? -value : value;
        r.rotationDelta = rotate ? value : -value;
        r.swipeDirection = direction;
        return r;
    }
};

Report report(GestureKind kind, double value = 0.0)
{
    return {int(kind), value, SwipeDirection::None};
}

QList<Report> repeated(GestureKind kind, const QList<double> &values)
{
    QList<Report> reports;
    for (double v : values)
        reports.append(report(kind, v));
    return reports;
}

QStringList withPrefix(const QStringList &names)
{
    QStringList lines;
    for (const QString &name : names)
        lines.append(prefix + name);
    return lines;
}

// A step of the readout's life at a given time: a report of a kind, or the last finger lifted.
struct Step
{
    // The readout clock value assigned before the step is taken.
    qint64 atMs;
    int kind; // allReleased for the last finger lifted
};
// Far from any GestureKind value, so a step meaning onAllTouchesReleased cannot be mistaken for a
// report.
constexpr int allReleased = -1000;

} // namespace

// Needed so QTest data columns can carry these types.
Q_DECLARE_METATYPE(QList<Report>)
Q_DECLARE_METATYPE(QList<Step>)
Q_DECLARE_METATYPE(State)

class TestGestureReadout : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void movingAverage_data();
    void movingAverage();
    void readoutText_data();
    void readoutText();
    void liftingAllFingersRestartsTheAverages_data();
    void liftingAllFingersRestartsTheAverages();
    void readoutStates_data();
    void readoutStates();
    void countdownClearsTheLine();
    void holdIsNeverCutShortOnTheRealClock_data();
    void holdIsNeverCutShortOnTheRealClock();
    void timedPressNeedsNoTouchEvent();
    void readoutPainting();
    void onlyTouchStatesReachTheReadout_data();
    void onlyTouchStatesReachTheReadout();
    void gestureTrace_data();
    void gestureTrace();

private:
    void send(const Report &r) { m_canvas->onGestureResult(r.kind, r.result()); }

    std::unique_ptr<QPaintWidget> m_canvas;
    // Time returned by the fake readout clock, in milliseconds; steps assign it before sending.
    qint64 m_nowMs = 0;
};

void TestGestureReadout::init()
{
    // Reset before the canvas is made, so every row starts with the readout clock at 0.
    m_nowMs = 0;
    m_canvas = std::make_unique<QPaintWidget>();
    // All readout timings in the data rows are measured against this clock, not the system's.
    m_canvas->setReadoutClock([this] { return m_nowMs; });
    m_canvas->resize(canvasSize);
    m_canvas->show();
    // Waits until the widget is exposed, so the painting checks grab a drawn widget.
    QVERIFY(QTest::qWaitForWindowExposed(m_canvas.get()));
}

void TestGestureReadout::cleanup()
{
    m_canvas.reset();
    // Empty rules restore the default logging, so one row's rules do not reach the next.
    QLoggingCategory::setFilterRules(QString());
}

void TestGestureReadout::movingAverage_data()
{
    // window is the averaging length passed to movingAverage; kept is the list's size after the
    // last value.
    QTest::addColumn<int>("window");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QList<double>>("averages");
    QTest::addColumn<qsizetype>("kept");

    // 1, 1, then (1+1-1)/3 = 1/3, then 0/4 = 0, then -1/5 = -0.2.
    QTest::newRow("zoom reports") << 5 << QList<double>{1, 1, -1, -1, -1}
                                  << QList<double>{1, 1, 1.0 / 3, 0, -0.2} << qsizetype(5);
    // The first five values sum to 1, giving 0.2; the sixth drops the 5, leaving five -1s and a
    // mean of -1.
    QTest::newRow("sixth drops the oldest") << 5 << QList<double>{5, -1, -1, -1, -1, -1}
                                            << QList<double>{5, 2, 1, 0.5, 0.2, -1} << qsizetype(5);
    QList<double> sixteenOnes(16, 1.0);
    QList<double> sixteenAverages(16, 1.0);
    // The seventeenth value drops one of the ones: fifteen ones plus -15 sum to 0.
    QTest::newRow("seventeenth drops the oldest") << 16 << (sixteenOnes << -15.0) << (sixteenAverages << 0.0)
                                                  << qsizetype(16);
}

void TestGestureReadout::movingAverage()
{
    QFETCH(int, window);
    QFETCH(QList<double>, values);
    QFETCH(QList<double>, averages);
    QFETCH(qsizetype, kept);

    // The running window, owned by the caller and changed in place by each movingAverage call.
    QList<double> list;
    QList<double> seen;
    for (double v : values)
        seen.append(QPaintWidget::movingAverage(list, window, v));
    for (qsizetype i = 0; i < seen.size(); ++i)
        QVERIFY2(qAbs(seen.at(i) - averages.at(i)) < 1e-12, qPrintable(QString("step %1").arg(i + 1)));
    QCOMPARE(list.size(), kept);
    // The newest value sits at the end of the list.
    QCOMPARE(list.last(), values.last());
}

void TestGestureReadout::readoutText_data()
{
    QTest::addColumn<QList<Report>>("reports");
    QTest::addColumn<QStringList>("lines"); // after each report

    // Zoom uses a window of 5. The means 1, 1, 1/3, 0 and -0.2 give spread, spread, spread, the
    // bare name and pinch: the sign of the mean picks the suffix, and zero gives none.
    QTest::newRow("zoom follows the mean") << repeated(GestureKind::Zoom, {1, 1, -1, -1, -1})
                                           << withPrefix({"zoom (spread)", "zoom (spread)", "zoom (spread)", "zoom",
                                                          "zoom (pinch)"});
    QTest::newRow("sixth zoom drops the oldest")
        << repeated(GestureKind::Zoom, {5, -1, -1, -1, -1, -1})
        << withPrefix({"zoom (spread)", "zoom (spread)", "zoom (spread)", "zoom (spread)", "zoom (spread)",
                       "zoom (pinch)"});
    // The means are -1, 0 and 1/3: a negative mean reads clockwise and a positive one
    // anti-clockwise.
    QTest::newRow("rotate: negative is clockwise")
        << repeated(GestureKind::Rotate, {-1, 1, 1})
        << withPrefix({"rotate (clockwise)", "rotate", "rotate (anti-clockwise)"});

    QList<double> handValues(16, 1.0);
    QStringList handLines(16, "four or five finger spread");
    // The hand pinch uses a window of 16. After sixteen ones, -15 makes the mean 0 and the bare
    // name shows; then -1 drops another one, giving 14 - 15 - 1 = -2, and the line reads pinch.
    QTest::newRow("seventeenth hand value drops the oldest")
        << repeated(GestureKind::HandPinchExpand, handValues << -15.0 << -1.0)
        << withPrefix(handLines << "four or five finger..." << "four or five finger pinch");

    // The NaN stays in the zoom window, so adding 1 still leaves the mean undefined; rotate and
    // hand pinch each get their own NaN.
    QTest::newRow("undefined mean gives the bare name")
        << QList<Report>{report(GestureKind::Zoom, notANumber), report(GestureKind::Zoom, 1),
                         report(GestureKind::Rotate, notANumber), report(GestureKind::HandPinchExpand, notANumber)}
        << withPrefix({"zoom", "zoom", "rotate", "four or five finger..."});
    QTest::newRow("zero mean gives the bare name")
        << QList<Report>{report(GestureKind::Zoom, 0), report(GestureKind::Rotate, 0),
                         report(GestureKind::HandPinchExpand, 0)}
        << withPrefix({"zoom", "rotate", "four or five finger..."});
    // The rotate of -1 after two zooms of +1 still reads clockwise, so each kind keeps its own
    // window.
    QTest::newRow("each gesture averages its own values")
        << QList<Report>{report(GestureKind::Zoom, 1), report(GestureKind::Zoom, 1),
                         report(GestureKind::Rotate, -1), report(GestureKind::HandPinchExpand, -1)}
        << withPrefix({"zoom (spread)", "zoom (spread)", "rotate (clockwise)", "four or five finger pinch"});

    QTest::newRow("plain names")
        << QList<Report>{report(GestureKind::TwoFingerDrag), report(GestureKind::Drag), report(GestureKind::Tap),
                         report(GestureKind::TwoFingerTap), report(GestureKind::Press),
                         report(GestureKind::PressAndTap)}
        << withPrefix({"two finger drag", "drag", "tap", "two finger tap", "press", "press and tap"});

    const QList<QPair<GestureKind, QString>> swipes = {{GestureKind::ThreeFingerSwipe, "three finger swipe"},
                                                       {GestureKind::FourFingerSwipe, "four finger swipe"}};
    // Indexed by the SwipeDirection value 0 to 4 used for each report below.
    const QStringList suffixes = {"", " (left)", " (right)", " (up)", " (down)"};
    for (const auto &[kind, name] : swipes) {
        QList<Report> reports;
        QStringList lines;
        for (int d = 0; d < suffixes.size(); ++d) {
            reports.append({int(kind), 0.0, SwipeDirection(d)});
            lines.append(prefix + name + suffixes.at(d));
        }
        reports.append({int(kind), 0.0, SwipeDirection(9)}); // outside the enumeration: no suffix
        lines.append(prefix + name);
        QTest::addRow("%s directions", qPrintable(name)) << reports << lines;
    }

    // Kinds 12, -1 and 99 show the prefix alone, while a valid kind between them still shows its
    // name.
    QTest::newRow("kinds outside 1..11 show the prefix alone")
        << QList<Report>{Report{12, 1.0}, Report{-1, 1.0}, report(GestureKind::Press), Report{99, 0.0}}
        << QStringList{prefix, prefix, prefix + "press", prefix};
    // A report of GestureKind::None keeps the previous text.
    QTest::newRow("no gesture leaves the line as it is")
        << QList<Report>{report(GestureKind::Press), report(GestureKind::None)}
        << withPrefix({"press", "press"});
}

void TestGestureReadout::readoutText()
{
    QFETCH(QList<Report>, reports);
    QFETCH(QStringList, lines);

    // The line is read after every report, so each intermediate mean is checked, not just the last
    // one.
    QStringList shown;
    for (const Report &r : reports) {
        send(r);
        shown.append(m_canvas->gestureText());
    }
    QCOMPARE(shown, lines);
}

void TestGestureReadout::liftingAllFingersRestartsTheAverages_data()
{
    QTest::addColumn<QList<int>>("pressed");
    QTest::addColumn<QList<int>>("released");
    QTest::addColumn<QString>("line"); // after a zoom of -1 that follows three of +1

    // The averages restart only when the last touch down is lifted. After a restart, -1 alone
    // gives pinch; otherwise the window holds 1, 1, 1, -1 with a mean of 0.5, giving spread.
    QTest::newRow("last finger lifted") << QList<int>{0} << QList<int>{0} << prefix + "zoom (pinch)";
    QTest::newRow("all of three lifted") << QList<int>{0, 1, 2} << QList<int>{2, 0, 1} << prefix + "zoom (pinch)";
    QTest::newRow("one of two lifted") << QList<int>{0, 1} << QList<int>{1} << prefix + "zoom (spread)";
    QTest::newRow("lift of a touch never down") << QList<int>{} << QList<int>{3} << prefix + "zoom (spread)";
}

// Through the canvas's own touch handling. The touches stand still, so the engine reports no zoom of its own.
void TestGestureReadout::liftingAllFingersRestartsTheAverages()
{
    QFETCH(QList<int>, pressed);
    QFETCH(QList<int>, released);
    QFETCH(QString, line);
    CanvasTest::TouchRecorder touches(m_canvas.get());
    for (int i = 0; i < 3; ++i)
        send(report(GestureKind::Zoom, 1));

    for (int id : pressed)
        m_canvas->touchPressed(id, 0.2 + 0.2 * id, 0.5);
    for (int id : released)
        m_canvas->touchReleased(id);
    // Touches are handled asynchronously, so this waits for every press and release to be seen
    // before the closing zoom; otherwise the zoom could arrive before the lift.
    QTRY_COMPARE(touches.reports.size(), pressed.size() + released.size());
    send(report(GestureKind::Zoom, -1));

    QCOMPARE(m_canvas->gestureText(), line);
}

void TestGestureReadout::readoutStates_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<State>("state");
    QTest::addColumn<int>("countdownMs"); // checked while counting down
    QTest::addColumn<QString>("text");

    const int press = int(GestureKind::Press);
    const int zoom = int(GestureKind::Zoom);
    const int rotate = int(GestureKind::Rotate);
    const QString pressLine = prefix + "press";
    const QString zoomLine = prefix + "zoom";

    // The hold is 800 ms from the first showing. For example, a zoom shown at 0 with a None at 300
    // starts a countdown of 800 - 300 = 500.
    QTest::newRow("hidden at start") << QList<Step>{} << State::Hidden << 0 << QString();
    QTest::newRow("none while hidden") << QList<Step>{{0, 0}} << State::Hidden << 0 << QString();
    QTest::newRow("shown") << QList<Step>{{0, press}} << State::Shown << 0 << pressLine;
    QTest::newRow("held 300 ms stays 500 ms more")
        << QList<Step>{{0, zoom}, {300, zoom}, {300, 0}} << State::CountingDown << 500 << zoomLine;
    // Held 2000 ms, at least the 800 ms hold, so the first None hides the line at once.
    QTest::newRow("held 2 s goes at the first none")
        << QList<Step>{{0, zoom}, {2000, zoom}, {2000, 0}} << State::Hidden << 0 << QString();
    // A None at exactly 800 ms already hides the line: the boundary counts as past the hold.
    QTest::newRow("none exactly at the hold") << QList<Step>{{0, press}, {800, 0}} << State::Hidden << 0
                                              << QString();
    QTest::newRow("report during the countdown cancels it")
        << QList<Step>{{0, zoom}, {300, 0}, {400, rotate}} << State::Shown << 0 << prefix + "rotate";
    QTest::newRow("none during the countdown changes nothing")
        << QList<Step>{{0, press}, {300, 0}, {600, 0}} << State::CountingDown << 500 << pressLine;
    // A repeat of the same kind at 700 keeps the clock started at 0, so a None at 750 leaves 50; a
    // new kind at 700 restarts it, leaving 800 - 50 = 750.
    QTest::newRow("same kind keeps its clock")
        << QList<Step>{{0, zoom}, {700, zoom}, {750, 0}} << State::CountingDown << 50 << zoomLine;
    QTest::newRow("new kind restarts the clock")
        << QList<Step>{{0, zoom}, {700, rotate}, {750, 0}} << State::CountingDown << 750 << prefix + "rotate";
    // The press at 400 cancels the countdown and restarts the clock, so a None at 1000 leaves 800
    // - 600 = 200.
    QTest::newRow("kind after none restarts the clock")
        << QList<Step>{{0, press}, {300, 0}, {400, press}, {1000, 0}} << State::CountingDown << 200 << pressLine;
    // Lifting all fingers acts like a None: at 100 it leaves 700, and at 900 it hides the line.
    QTest::newRow("lifting all fingers within the hold")
        << QList<Step>{{0, press}, {100, allReleased}} << State::CountingDown << 700 << pressLine;
    QTest::newRow("lifting all fingers after the hold")
        << QList<Step>{{0, press}, {900, allReleased}} << State::Hidden << 0 << QString();
    // The countdown still reads 700 at time 500, so readoutCountdownMs is the length fixed when
    // counting began, not the time left on the clock.
    QTest::newRow("lifting during the countdown changes nothing")
        << QList<Step>{{0, press}, {100, 0}, {500, allReleased}} << State::CountingDown << 700 << pressLine;
    QTest::newRow("unknown kind") << QList<Step>{{0, 12}} << State::Shown << 0 << prefix;
}

void TestGestureReadout::readoutStates()
{
    QFETCH(QList<Step>, steps);
    QFETCH(State, state);
    QFETCH(int, countdownMs);
    QFETCH(QString, text);

    for (const Step &step : steps) {
        m_nowMs = step.atMs;
        // allReleased goes to onAllTouchesReleased; every other kind is sent as a report with
        // value 0.
        if (step.kind == allReleased)
            m_canvas->onAllTouchesReleased();
        else
            send({step.kind, 0.0});
    }

    QCOMPARE(m_canvas->readoutState(), state);
    QCOMPARE(m_canvas->gestureText(), text);
    // Checked only while counting down, where the value has a meaning.
    if (state == State::CountingDown)
        QCOMPARE(m_canvas->readoutCountdownMs(), countdownMs);
}

void TestGestureReadout::countdownClearsTheLine()
{
    send(report(GestureKind::Tap));
    // A tap shown at 0 and a None at 790 leave a 10 ms countdown, which is left to a real timer.
    m_nowMs = 790;
    send(report(GestureKind::None));
    QCOMPARE(m_canvas->readoutState(), State::CountingDown);

    // QTRY_COMPARE runs the event loop while it polls, so the canvas's timer can fire.
    QTRY_COMPARE(m_canvas->readoutState(), State::Hidden);
    QCOMPARE(m_canvas->gestureText(), QString());
}

void TestGestureReadout::holdIsNeverCutShortOnTheRealClock_data()
{
    QTest::addColumn<int>("endedAfterMs"); // when the gesture stops being reported

    int run = 0;
    // Repeated values give extra runs of the same timing, each one another chance to catch an
    // early clearing.
    for (const int ms : {0, 0, 300, 300, 700})
        QTest::addRow("run %d, ended after %d ms", ++run, ms) << ms;
}

// The only waiting readout test: timers fire against the system's clock, so only it can show an early one.
void TestGestureReadout::holdIsNeverCutShortOnTheRealClock()
{
    QFETCH(int, endedAfterMs);
    constexpr qint64 holdMs = 800;
    // Bounds the wait, so a timer that never fires fails the test instead of hanging it.
    constexpr int giveUpMs = 5000;
    QElapsedTimer sinceShown;
    // The readout and the check below measure from the same timer start, so goneAtMs is on the
    // readout's own scale.
    m_canvas->setReadoutClock([&sinceShown] { return sinceShown.elapsed(); });

    sinceShown.start();
    send(report(GestureKind::Tap));
    QTest::qWait(endedAfterMs);
    send(report(GestureKind::None));
    // Woken by each event, the timer's among them, so the clearing is seen the moment it happens.
    while (m_canvas->readoutState() != State::Hidden && sinceShown.elapsed() < giveUpMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 goneAtMs = sinceShown.elapsed();

    QCOMPARE(m_canvas->readoutState(), State::Hidden);
    // The line must stay at least the 800 ms hold from its first showing, whenever the gesture
    // ended.
    QVERIFY2(goneAtMs >= holdMs, qPrintable(QStringLiteral("gone after %1 ms").arg(goneAtMs)));
}

// The engine reports a held press from its timer, with no touch event behind it.
void TestGestureReadout::timedPressNeedsNoTouchEvent()
{
    CanvasTest::TouchRecorder touches(m_canvas.get());
    // The zero-delay single shot makes the call from the event loop, as the engine's timer would,
    // instead of from a touch handler.
    QTimer::singleShot(0, m_canvas.get(), [this] {
        gestureCallback(GestureKind::Press, GestureResult{}, m_canvas.get());
    });

    QTRY_COMPARE(m_canvas->gestureText(), prefix + "press");
    QCOMPARE(m_canvas->readoutState(), State::Shown);
    // No touch report reached the recorder, so the line came from the callback alone.
    QVERIFY(touches.reports.isEmpty());
}

// The line is drawn at (15, height - 30) on the widget, never into the image.
void TestGestureReadout::readoutPainting()
{
    // A 500 by 16 rectangle at (15, 424) on the 454-pixel-high canvas.
    const QRect line(15, canvasSize.height() - 30, 500, 16);
    const QRect above(0, 0, canvasSize.width(), line.top());
    send(report(GestureKind::PressAndTap));

    // Renders the expected text into the same rectangle, to compare with what the widget shows.
    const QImage reference = CanvasTest::renderedText(*m_canvas, prefix + "press and tap", line);
    QVERIFY(!CanvasTest::isBlank(reference));
    QCOMPARE(CanvasTest::grabbedText(*m_canvas, line), reference);
    QVERIFY(CanvasTest::isBlank(CanvasTest::grabbed(*m_canvas, above)));
    // The image stays blank there, so the readout is painted on the widget and not into the
    // drawing.
    QVERIFY(CanvasTest::isBlank(m_canvas->image().copy(line)));

    // Clearing removes the line from the widget as well as from the text.
    m_canvas->clearGestureText();
    QVERIFY(CanvasTest::isBlank(CanvasTest::grabbedText(*m_canvas, line)));
}

void TestGestureReadout::onlyTouchStatesReachTheReadout_data()
{
    QTest::addColumn<int>("touchState");
    QTest::addColumn<State>("state");

    // State values other than 8 leave the line shown, even with the clock at 2000, past the 800 ms
    // hold.
    QTest::newRow("state 0") << 0 << State::Shown;
    QTest::newRow("state 4") << 4 << State::Shown;
    QTest::newRow("state 16") << 16 << State::Shown;
    // Fed to the engine, which has no touch down and so reports no gesture: the held line goes.
    QTest::newRow("released") << 8 << State::Hidden;
}

void TestGestureReadout::onlyTouchStatesReachTheReadout()
{
    QFETCH(int, touchState);
    QFETCH(State, state);
    CanvasTest::TouchRecorder touches(m_canvas.get());
    send(report(GestureKind::Drag));
    // Moves the clock past the hold, so anything that reaches the readout as a None hides the line
    // at once.
    m_nowMs = 2000;

    m_canvas->postTouchEvent(touchState, 0, 0.5, 0.5);
    // Waits until the posted event has been handled before reading the state.
    QTRY_COMPARE(touches.reports.size(), 1);

    QCOMPARE(m_canvas->readoutState(), state);
}

void TestGestureReadout::gestureTrace_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QStringList>("lines");

    // Nothing is logged unless the debug rule is on.
    QTest::newRow("off by default") << QString() << QStringList();
    // Press and the first zoom are changes. The second zoom's mean (1 - 1)/2 = 0 gives the bare
    // name, also a change. The None at 2000 clears the line.
    QTest::newRow("switched on") << "scrivana.gesture.debug=true"
                                 << QStringList{"scrivana.gesture: shown Current gesture: press",
                                                "scrivana.gesture: shown Current gesture: zoom (spread)",
                                                "scrivana.gesture: shown Current gesture: zoom",
                                                "scrivana.gesture: cleared"};
}

void TestGestureReadout::gestureTrace()
{
    QFETCH(QString, rules);
    QFETCH(QStringList, lines);
    QLoggingCategory::setFilterRules(rules);
    // The log recorder listens only to the gesture logging category.
    LogRecorder log("scrivana.gesture");

    send(report(GestureKind::Press));
    send(report(GestureKind::Press)); // rebuilt unchanged: not traced
    send(report(GestureKind::Zoom, 1));
    send(report(GestureKind::Zoom, -1));
    m_nowMs = 2000;
    // At 2000, past the hold, the None hides the line at once, which gives the "cleared" line.
    send(report(GestureKind::None));
    m_canvas->clearGestureText(); // already gone: not traced

    QCOMPARE(log.lines, lines);
}

QTEST_MAIN(TestGestureReadout)
#include "tst_gesturereadout.moc"
