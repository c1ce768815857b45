// The gesture readout on its own, without a widget: its text, averages, hold and trace, and what it paints.
#include "canvas/CanvasTestSupport.h"
#include "canvas/GestureReadoutOverlay.h"
#include "recognition/GestureReadout.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QTimer>
#include <QtTest>

#include <limits>
#include <memory>

using CanvasTest::LogRecorder;
using State = GestureReadout::State;

namespace {

// Painting checks use this size, and the line's box is placed from its height: with 454 the box
// starts at y 424.
constexpr QSize canvasSize(575, 454);
// Every non-empty readout line starts with this; in the state rows an empty text stands for the
// hidden readout.
const QString prefix = QStringLiteral("Current gesture: ");
// Fed as a report value to show that an undefined mean gives the bare gesture name, with no
// direction.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// One report to the readout. value is the signed value of zoom, rotate and the hand pinch; the other delta
// field gets the opposite sign, so reading the wrong field shows the wrong direction.
struct Report
{
    GestureKind kind = GestureKind::None;
    double value = 0.0;
    SwipeDirection direction = SwipeDirection::None;
    GestureVector swipeVector{}; // scaled by the screen's sides, as the engine reports it

    // For Rotate the value goes to rotationDelta and its negation to zoomDelta; every other kind
    // gets the reverse. For example, Zoom with 1 gives zoomDelta 1 and rotationDelta -1, so a
    // readout that read rotationDelta for zoom would show a pinch instead of a spread.
    GestureResult result() const
    {
        GestureResult r;
        const bool rotate = kind == GestureKind::Rotate;
        r.zoomDelta = rotate ? -value : value;
        r.rotationDelta = rotate ? value : -value;
        r.swipeDirection = direction;
        r.swipeVector = swipeVector;
        return r;
    }
};

// A report with no swipe direction and a zero swipe vector, which is all the non-swipe rows need.
Report report(GestureKind kind, double value = 0.0)
{
    return {kind, value, SwipeDirection::None};
}

// One report per value, in order and all of one kind; the rows compare the line after each of
// them.
QList<Report> repeated(GestureKind kind, const QList<double> &values)
{
    QList<Report> reports;
    for (double v : values)
        reports.append(report(kind, v));
    return reports;
}

// Builds the expected lines in the order given, so they line up one to one with the reports.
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
    // The value the test clock returns while this step is delivered.
    qint64 atMs;
    GestureKind kind;
    bool allReleased = false; // the last finger lifted instead of a report
};

// The kind is not used here: readoutStates calls onAllTouchesReleased instead of sending a report
// when allReleased is set.
Step lifted(qint64 atMs)
{
    return {atMs, GestureKind::None, true};
}

} // namespace

// These let addColumn and QFETCH carry the helper types as test data.
Q_DECLARE_METATYPE(QList<Report>)
Q_DECLARE_METATYPE(QList<Step>)
Q_DECLARE_METATYPE(State)

class TestGestureReadout : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function run, including each data row, so no averages, state or
    // timers carry over between rows.
    void init();
    void cleanup();

    void movingAverage_data();
    void movingAverage();
    void readoutText_data();
    void readoutText();
    void readoutStates_data();
    void readoutStates();
    void swipeDirection_data();
    void swipeDirection();
    void countdownClearsTheLine();
    void holdIsNeverCutShortOnTheRealClock_data();
    void holdIsNeverCutShortOnTheRealClock();
    void timedPressReachesTheReadout();
    void repaintRequestedOnlyForAChange();
    void painting();
    void gestureTrace_data();
    void gestureTrace();

private:
    // Hands the kind and its built result straight to the readout, as the engine's callback would,
    // with no engine behind it.
    void send(const Report &r) { m_readout->onGestureResult(r.kind, r.result()); }

    std::unique_ptr<GestureReadout> m_readout;
    // The fake clock's value; tests set it to move time forward without waiting.
    qint64 m_nowMs = 0;
};

void TestGestureReadout::init()
{
    m_nowMs = 0;
    m_readout = std::make_unique<GestureReadout>();
    // The readout reads time only through this clock, so rows can jump straight to, say, 2000 ms
    // and check the hold arithmetic exactly.
    m_readout->setClock([this] { return m_nowMs; });
}

void TestGestureReadout::cleanup()
{
    // Destroyed first so its timers cannot fire into the next test.
    m_readout.reset();
    // Restores the default logging rules after gestureTrace has switched the category on.
    QLoggingCategory::setFilterRules(QString());
}

void TestGestureReadout::movingAverage_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QList<double>>("averages");
    QTest::addColumn<qsizetype>("kept");

    // With a window of 5, the means after each value are 1, 2/2, 1/3, 0/4 and -1/5 = -0.2.
    QTest::newRow("zoom reports") << 5 << QList<double>{1, 1, -1, -1, -1}
                                  << QList<double>{1, 1, 1.0 / 3, 0, -0.2} << qsizetype(5);
    // Means are (5-1)/2 = 2, 3/3 = 1, 2/4 = 0.5 and 1/5 = 0.2; the sixth value drops the 5,
    // leaving five -1s with a mean of -1.
    QTest::newRow("sixth drops the oldest") << 5 << QList<double>{5, -1, -1, -1, -1, -1}
                                            << QList<double>{5, 2, 1, 0.5, 0.2, -1} << qsizetype(5);
    QList<double> sixteenOnes(16, 1.0);
    QList<double> sixteenAverages(16, 1.0);
    // The seventeenth value drops one of the ones, leaving fifteen ones and -15, which sum to 0.
    QTest::newRow("seventeenth drops the oldest") << 16 << (sixteenOnes << -15.0) << (sixteenAverages << 0.0)
                                                  << qsizetype(16);
}

void TestGestureReadout::movingAverage()
{
    QFETCH(int, window);
    QFETCH(QList<double>, values);
    QFETCH(QList<double>, averages);
    QFETCH(qsizetype, kept);

    // The list is the function's whole state between calls, so the same list is passed each time.
    QList<double> list;
    QList<double> seen;
    for (double v : values)
        seen.append(GestureReadout::movingAverage(list, window, v));
    for (qsizetype i = 0; i < seen.size(); ++i)
        QVERIFY2(qAbs(seen.at(i) - averages.at(i)) < 1e-12, qPrintable(QString("step %1").arg(i + 1)));
    // After any number of values the list holds at most the window's count, and the newest value
    // sits at its end.
    QCOMPARE(list.size(), kept);
    QCOMPARE(list.last(), values.last());
}

void TestGestureReadout::readoutText_data()
{
    QTest::addColumn<QList<Report>>("reports");
    QTest::addColumn<QStringList>("lines"); // after each report

    // The means 1, 1, 1/3, 0 and -0.2 map to spread, spread, spread, the bare name for zero, and
    // pinch.
    QTest::newRow("zoom follows the mean") << repeated(GestureKind::Zoom, {1, 1, -1, -1, -1})
                                           << withPrefix({"zoom (spread)", "zoom (spread)", "zoom (spread)", "zoom",
                                                          "zoom (pinch)"});
    QTest::newRow("sixth zoom drops the oldest")
        << repeated(GestureKind::Zoom, {5, -1, -1, -1, -1, -1})
        << withPrefix({"zoom (spread)", "zoom (spread)", "zoom (spread)", "zoom (spread)", "zoom (spread)",
                       "zoom (pinch)"});
    // The means -1, 0 and 1/3 give clockwise, the bare name and anti-clockwise.
    QTest::newRow("rotate: negative is clockwise")
        << repeated(GestureKind::Rotate, {-1, 1, 1})
        << withPrefix({"rotate (clockwise)", "rotate", "rotate (anti-clockwise)"});

    // The hand gesture keeps 16 values. Sixteen ones and then -15 give a mean of 0, hence the bare
    // name; the next -1 drops another one, leaving 14 - 15 - 1 = -2 over 16, a pinch.
    QList<double> handValues(16, 1.0);
    QStringList handLines(16, "four or five finger spread");
    QTest::newRow("seventeenth hand value drops the oldest")
        << repeated(GestureKind::HandPinchExpand, handValues << -15.0 << -1.0)
        << withPrefix(handLines << "four or five finger..." << "four or five finger pinch");

    // The NaN stays in zoom's window, so the following 1 still gives a NaN mean and the bare name.
    QTest::newRow("undefined mean gives the bare name")
        << QList<Report>{report(GestureKind::Zoom, notANumber), report(GestureKind::Zoom, 1),
                         report(GestureKind::Rotate, notANumber), report(GestureKind::HandPinchExpand, notANumber)}
        << withPrefix({"zoom", "zoom", "rotate", "four or five finger..."});
    QTest::newRow("zero mean gives the bare name")
        << QList<Report>{report(GestureKind::Zoom, 0), report(GestureKind::Rotate, 0),
                         report(GestureKind::HandPinchExpand, 0)}
        << withPrefix({"zoom", "rotate", "four or five finger..."});
    // Each kind keeps its own window: rotate's -1 is averaged alone, not with zoom's earlier ones.
    QTest::newRow("each gesture averages its own values")
        << QList<Report>{report(GestureKind::Zoom, 1), report(GestureKind::Zoom, 1),
                         report(GestureKind::Rotate, -1), report(GestureKind::HandPinchExpand, -1)}
        << withPrefix({"zoom (spread)", "zoom (spread)", "rotate (clockwise)", "four or five finger pinch"});

    QTest::newRow("plain names")
        << QList<Report>{report(GestureKind::TwoFingerDrag), report(GestureKind::Drag), report(GestureKind::Tap),
                         report(GestureKind::TwoFingerTap), report(GestureKind::Press),
                         report(GestureKind::PressAndTap)}
        << withPrefix({"two finger drag", "drag", "tap", "two finger tap", "press", "press and tap"});

    // The casts from d rely on the enumeration's order being none, left, right, up and down,
    // matching the suffixes by index.
    const QList<QPair<GestureKind, QString>> swipes = {{GestureKind::ThreeFingerSwipe, "three finger swipe"},
                                                       {GestureKind::FourFingerSwipe, "four finger swipe"}};
    const QStringList suffixes = {"", " (left)", " (right)", " (up)", " (down)"};
    for (const auto &[kind, name] : swipes) {
        QList<Report> reports;
        QStringList lines;
        for (int d = 0; d < suffixes.size(); ++d) {
            reports.append({kind, 0.0, SwipeDirection(d)});
            lines.append(prefix + name + suffixes.at(d));
        }
        reports.append({kind, 0.0, SwipeDirection(9)}); // outside the enumeration: no suffix
        lines.append(prefix + name);
        QTest::addRow("%s directions", qPrintable(name)) << reports << lines;
    }

    // A report of None leaves the line unchanged, since the state rows handle its effect on the
    // hold.
    QTest::newRow("no gesture leaves the line as it is")
        << QList<Report>{report(GestureKind::Press), report(GestureKind::None)}
        << withPrefix({"press", "press"});
}

// Each row starts from a readout created fresh in init, so every window begins empty.
void TestGestureReadout::readoutText()
{
    QFETCH(QList<Report>, reports);
    QFETCH(QStringList, lines);

    QStringList shown;
    for (const Report &r : reports) {
        send(r);
        shown.append(m_readout->text());
    }
    QCOMPARE(shown, lines);
}

void TestGestureReadout::readoutStates_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<State>("state");
    QTest::addColumn<int>("countdownMs"); // checked while counting down
    QTest::addColumn<QString>("text");

    constexpr auto none = GestureKind::None;
    constexpr auto press = GestureKind::Press;
    constexpr auto zoom = GestureKind::Zoom;
    constexpr auto rotate = GestureKind::Rotate;
    const QString pressLine = prefix + "press";
    const QString zoomLine = prefix + "zoom";

    // The hold used by these rows is 800 ms from when a kind was first shown.
    QTest::newRow("hidden at start") << QList<Step>{} << State::Hidden << 0 << QString();
    QTest::newRow("none while hidden") << QList<Step>{{0, none}} << State::Hidden << 0 << QString();
    QTest::newRow("shown") << QList<Step>{{0, press}} << State::Shown << 0 << pressLine;
    // Zoom is shown at 0 and the none comes at 300, so 800 - 300 = 500 ms are left to count down.
    QTest::newRow("held 300 ms stays 500 ms more")
        << QList<Step>{{0, zoom}, {300, zoom}, {300, none}} << State::CountingDown << 500 << zoomLine;
    // At 2000 the hold is long past, so the first none hides the line at once.
    QTest::newRow("held 2 s goes at the first none")
        << QList<Step>{{0, zoom}, {2000, zoom}, {2000, none}} << State::Hidden << 0 << QString();
    // A none at exactly 800 ms already hides the line: the hold counts as over when it is reached.
    QTest::newRow("none exactly at the hold") << QList<Step>{{0, press}, {800, none}} << State::Hidden << 0
                                              << QString();
    QTest::newRow("report during the countdown cancels it")
        << QList<Step>{{0, zoom}, {300, none}, {400, rotate}} << State::Shown << 0 << prefix + "rotate";
    // The countdown stays at 500 after the second none: countdownMs keeps the length set when
    // counting began, not the time left.
    QTest::newRow("none during the countdown changes nothing")
        << QList<Step>{{0, press}, {300, none}, {600, none}} << State::CountingDown << 500 << pressLine;
    // A repeated zoom at 700 does not restart the hold, so the none at 750 leaves only 50 ms.
    QTest::newRow("same kind keeps its clock")
        << QList<Step>{{0, zoom}, {700, zoom}, {750, none}} << State::CountingDown << 50 << zoomLine;
    // Rotate restarts the hold at 700, so at 750 there are 800 - 50 = 750 ms left.
    QTest::newRow("new kind restarts the clock")
        << QList<Step>{{0, zoom}, {700, rotate}, {750, none}} << State::CountingDown << 750 << prefix + "rotate";
    // The press at 400 cancels the countdown and restarts the hold, so the none at 1000 leaves 800
    // - 600 = 200 ms.
    QTest::newRow("kind after none restarts the clock")
        << QList<Step>{{0, press}, {300, none}, {400, press}, {1000, none}} << State::CountingDown << 200 << pressLine;
    QTest::newRow("lifting all fingers within the hold")
        << QList<Step>{{0, press}, lifted(100)} << State::CountingDown << 700 << pressLine;
    QTest::newRow("lifting all fingers after the hold")
        << QList<Step>{{0, press}, lifted(900)} << State::Hidden << 0 << QString();
    // The none at 100 sets a countdown of 700 ms; the lift at 500 keeps it at 700.
    QTest::newRow("lifting during the countdown changes nothing")
        << QList<Step>{{0, press}, {100, none}, lifted(500)} << State::CountingDown << 700 << pressLine;
}

void TestGestureReadout::swipeDirection_data()
{
    QTest::addColumn<QList<Report>>("reports");   // a report of None, or an empty list, ends the swipe
    QTest::addColumn<bool>("liftedAtEnd");        // the last finger lifted after the reports
    QTest::addColumn<QStringList>("lines");       // after each report, then after the lift if any

    constexpr auto three = GestureKind::ThreeFingerSwipe;
    constexpr auto four = GestureKind::FourFingerSwipe;
    const QString swipe3 = prefix + "three finger swipe";
    const QString swipe4 = prefix + "four finger swipe";
    // The engine's screen in these rows is 1600 x 400: its vectors are unit directions scaled by that.
    const GestureVector left{-1600, 0};
    const GestureVector down{0, 400};
    const GestureVector shallowDown{1600 * 0.70, 400 * 0.71}; // 45.4 degrees below the x axis: down
    const Report none = report(GestureKind::None);

    // The settled left is kept through the later None directions, the none report and the lift.
    QTest::newRow("direction kept while the fingers slow down")
        << QList<Report>{{three, 0, SwipeDirection::None, left}, {three, 0, SwipeDirection::Left, left},
                         {three, 0, SwipeDirection::None, left}, none}
        << true << QStringList{swipe3, swipe3 + " (left)", swipe3 + " (left)", swipe3 + " (left)", swipe3 + " (left)"};
    QTest::newRow("a newly settled direction replaces the old one")
        << QList<Report>{{four, 0, SwipeDirection::Left, left}, {four, 0, SwipeDirection::Down, down},
                         {four, 0, SwipeDirection::None, down}}
        << false << QStringList{swipe4 + " (left)", swipe4 + " (down)", swipe4 + " (down)"};
    // Unsettled reports show no direction until the end; the end then uses the last vector that
    // had a way, here left.
    QTest::newRow("flick ended by a report of none")
        << QList<Report>{{three, 0, SwipeDirection::None, down}, {three, 0, SwipeDirection::None, left}, none}
        << false << QStringList{swipe3, swipe3, swipe3 + " (left)"};
    QTest::newRow("flick ended by the lift")
        << QList<Report>{{four, 0, SwipeDirection::None, down}} << true << QStringList{swipe4, swipe4 + " (down)"};
    // The vector is 1120 by 284, so in pixels x is larger. Divided by the 1600 by 400 screen it
    // becomes 0.70 by 0.71, where y wins, so the direction is down.
    QTest::newRow("flick direction read in the screen's proportions")
        << QList<Report>{{four, 0, SwipeDirection::None, shallowDown}} << true
        << QStringList{swipe4, swipe4 + " (down)"};
    // The zero vector of the last report does not wipe out the earlier left.
    QTest::newRow("a still last cycle does not hide the way it went")
        << QList<Report>{{three, 0, SwipeDirection::None, left}, {three, 0, SwipeDirection::None, {}}, none}
        << false << QStringList{swipe3, swipe3, swipe3 + " (left)"};
    QTest::newRow("flick without any way gets no direction")
        << QList<Report>{{three, 0, SwipeDirection::None, {}}, none} << false << QStringList{swipe3, swipe3};
    // The zoom in between clears the kept left, so the next swipe starts with no direction.
    QTest::newRow("the next swipe starts without a direction")
        << QList<Report>{{three, 0, SwipeDirection::Left, left}, report(GestureKind::Zoom, 1),
                         {three, 0, SwipeDirection::None, down}}
        << false << QStringList{swipe3 + " (left)", prefix + "zoom (spread)", swipe3};
}

void TestGestureReadout::swipeDirection()
{
    QFETCH(QList<Report>, reports);
    QFETCH(bool, liftedAtEnd);
    QFETCH(QStringList, lines);

    // The screen's sides that the row vectors were scaled by, which the readout uses to read them
    // in proportion.
    m_readout->setScreenSize(QSize(1600, 400));
    QStringList shown;
    for (const Report &r : reports) {
        send(r);
        shown.append(m_readout->text());
    }
    if (liftedAtEnd) {
        m_readout->onAllTouchesReleased();
        shown.append(m_readout->text());
    }
    QCOMPARE(shown, lines);
    // Shown during the hold, like any line.
    if (m_readout->state() != State::Hidden)
        QCOMPARE(m_readout->state(), reports.size() > 0 && (liftedAtEnd || reports.last().kind == GestureKind::None)
                                         ? State::CountingDown
                                         : State::Shown);
}

void TestGestureReadout::readoutStates()
{
    QFETCH(QList<Step>, steps);
    QFETCH(State, state);
    QFETCH(int, countdownMs);
    QFETCH(QString, text);

    for (const Step &step : steps) {
        // The clock is set before the step, so the readout sees each step's own time.
        m_nowMs = step.atMs;
        if (step.allReleased)
            m_readout->onAllTouchesReleased();
        else
            send({step.kind, 0.0});
    }

    QCOMPARE(m_readout->state(), state);
    QCOMPARE(m_readout->text(), text);
    // countdownMs is checked only while counting down; the other rows give 0.
    if (state == State::CountingDown)
        QCOMPARE(m_readout->countdownMs(), countdownMs);
}

void TestGestureReadout::countdownClearsTheLine()
{
    // Shown at 0 and ended at 790, so the countdown is 10 ms long.
    send(report(GestureKind::Tap));
    m_nowMs = 790;
    send(report(GestureKind::None));
    QCOMPARE(m_readout->state(), State::CountingDown);

    // QTRY_COMPARE spins the event loop until the readout's own timer hides the line or the wait
    // times out.
    QTRY_COMPARE(m_readout->state(), State::Hidden);
    QCOMPARE(m_readout->text(), QString());
}

void TestGestureReadout::holdIsNeverCutShortOnTheRealClock_data()
{
    QTest::addColumn<int>("endedAfterMs"); // when the gesture stops being reported

    int run = 0;
    // The 0 and 300 cases appear twice so that a timing-dependent early clear gets more than one
    // chance to show.
    for (const int ms : {0, 0, 300, 300, 700})
        QTest::addRow("run %d, ended after %d ms", ++run, ms) << ms;
}

// The only waiting readout test: timers fire against the system's clock, so only it can show an early one.
void TestGestureReadout::holdIsNeverCutShortOnTheRealClock()
{
    QFETCH(int, endedAfterMs);
    // The same 800 ms hold that the fake-clock rows rely on.
    constexpr qint64 holdMs = 800;
    constexpr int giveUpMs = 5000;
    QElapsedTimer sinceShown;
    // The readout now measures the real time since the tap, the same clock its timer fires
    // against.
    m_readout->setClock([&sinceShown] { return sinceShown.elapsed(); });

    sinceShown.start();
    send(report(GestureKind::Tap));
    // qWait processes events while it waits, so the readout stays live during the gesture.
    QTest::qWait(endedAfterMs);
    send(report(GestureKind::None));
    // Woken by each event, the timer's among them, so the clearing is seen the moment it happens.
    while (m_readout->state() != State::Hidden && sinceShown.elapsed() < giveUpMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 goneAtMs = sinceShown.elapsed();

    QCOMPARE(m_readout->state(), State::Hidden);
    // Whatever endedAfterMs is, the line must not go before 800 ms after the tap.
    QVERIFY2(goneAtMs >= holdMs, qPrintable(QStringLiteral("gone after %1 ms").arg(goneAtMs)));
}

// The engine reports a held press from its timer, with no touch behind it, through the callback it was given.
void TestGestureReadout::timedPressReachesTheReadout()
{
    // A zero-length single shot runs the call from the event loop, as the engine's timer would;
    // the readout is passed as the callback's last argument.
    QTimer::singleShot(0, m_readout.get(), [this] {
        gestureCallback(GestureKind::Press, GestureResult{}, m_readout.get());
    });

    // QTRY_COMPARE runs the event loop until the queued call has delivered the press.
    QTRY_COMPARE(m_readout->text(), prefix + "press");
    QCOMPARE(m_readout->state(), State::Shown);
}

// The canvas repaints the readout's strip when the line changes; the same line reported again draws the same
// pixels.
void TestGestureReadout::repaintRequestedOnlyForAChange()
{
    GestureReadoutOverlay overlay(*m_readout);
    int requests = 0;
    overlay.setRepaintRequest([&requests] { ++requests; });
    // A repeated tap builds the same line and requests nothing; zoom 1 gives a new line and one
    // more request, and its repeat does not.
    const QList<QPair<Report, int>> steps = {{report(GestureKind::Tap), 1},
                                             {report(GestureKind::Tap), 1},
                                             {report(GestureKind::Zoom, 1), 2},
                                             {report(GestureKind::Zoom, 1), 2}};
    for (const auto &[r, expected] : steps) {
        send(r);
        QCOMPARE(requests, expected);
    }
    // Clearing changes the line once, so the count rises to 3; clearing it again changes nothing.
    m_readout->clearGestureText();
    QCOMPARE(requests, 3);
    m_readout->clearGestureText();
    QCOMPARE(requests, 3);
}

// The line is drawn at (15, height - 30), left-aligned and centred in a 16-pixel box, inside its strip.
void TestGestureReadout::painting()
{
    // The line's box, (15, 424, 500, 16) for this canvas.
    const QRect line(15, canvasSize.height() - 30, 500, 16);
    const GestureReadoutOverlay overlay(*m_readout);
    QImage canvas(canvasSize, QImage::Format_RGB32);
    auto paint = [&] {
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        return overlay.paint(painter, canvasSize);
    };
    // With nothing shown, paint returns a null rectangle and leaves the canvas untouched.
    QVERIFY(paint().isNull());
    QVERIFY(CanvasTest::isBlank(canvas));

    send(report(GestureKind::PressAndTap));
    const QRect drawn = paint();

    // The reference is drawn with the same call and font, so the comparison is pixel for pixel on
    // any platform.
    QImage reference(canvasSize, QImage::Format_RGB32);
    reference.fill(Qt::white);
    QPainter painter(&reference);
    QRect expectedDrawn;
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, prefix + "press and tap", &expectedDrawn);
    painter.end();
    QVERIFY(!CanvasTest::isBlank(reference));
    QCOMPARE(canvas, reference);
    QCOMPARE(drawn, expectedDrawn);
    // The strip must contain the drawn text so that repainting only the strip covers all of it.
    QVERIFY(overlay.strip(canvasSize).contains(drawn));
}

void TestGestureReadout::gestureTrace_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QStringList>("lines");

    // With no rules the category's debug output stays off, so nothing is recorded.
    QTest::newRow("off by default") << QString() << QStringList();
    // Expected trace: the press once, zoom 1 as spread, zoom -1 with a mean of 0 as the bare name,
    // and the none at 2000, past the hold, as cleared.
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
    // Rules are reset in cleanup so they do not leak into other tests.
    QLoggingCategory::setFilterRules(rules);
    LogRecorder log("scrivana.gesture");

    send(report(GestureKind::Press));
    send(report(GestureKind::Press)); // rebuilt unchanged: not traced
    send(report(GestureKind::Zoom, 1));
    send(report(GestureKind::Zoom, -1));
    m_nowMs = 2000;
    send(report(GestureKind::None));
    m_readout->clearGestureText(); // already gone: not traced

    QCOMPARE(log.lines, lines);
}

// Supplies main, which creates the application object whose event loop the timers and painting
// here run on.
QTEST_MAIN(TestGestureReadout)
#include "tst_gesturereadout.moc"
