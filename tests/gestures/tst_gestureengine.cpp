// The gesture engine around its classifiers: input, analysis cycle, scoring and latching, result fetching and
// the press timer. The classifiers are replaced by a scripted stand-in, so these rules are checked apart from
// what a classifier recognises; only the interaction's clock is checked through the gesture that reads it.
#include "gestures/GestureEngine.h"

#include <QtTest>

#include <array>
#include <functional>
#include <limits>
#include <stdexcept>

Q_DECLARE_METATYPE(GestureKind)
Q_DECLARE_METATYPE(GestureVector)

char *toString(const GestureVector &v)
{
    return QTest::toString(QStringLiteral("(%1, %2)").arg(v.x, 0, 'g', 17).arg(v.y, 0, 'g', 17));
}

namespace {

using Slots = GestureEngine::Slots;

using Input = TouchInput;

Input press(int id, double x = 0.5, double y = 0.5)
{
    return {TouchInputKind::TouchDown, id, x, y};
}

Input move(int id, double x, double y)
{
    return {TouchInputKind::TouchMove, id, x, y};
}

Input release(int id)
{
    return {TouchInputKind::TouchUp, id, 0.5, 0.5};
}

int kindValue(GestureKind kind)
{
    return static_cast<int>(kind);
}

// One classifier call as the stand-in saw it.
struct Call
{
    int cycle;
    GestureKind kind;
    int touchCount;
    bool allStill;
    int peakTouchCount;
};

// An engine whose eleven classifiers are one scripted stand-in. Each kind's increment comes from `score`;
// every call is recorded; each kind writes its number into zoomDelta (last writer wins) and adds it to
// rotationDelta (everyone who ran), so a result shows which classifiers of a cycle wrote to it.
struct Harness
{
    GestureEngine engine{&Harness::onGesture, this, 0, 0, 1000, 800};
    double now = 1000.0;
    int cycle = 0;
    std::function<double(GestureKind kind, int touchCount)> score = [](GestureKind, int) { return 0.0; };
    bool throwInClassifier = false;
    QList<Call> calls;
    QList<std::pair<GestureKind, GestureResult>> reports;
    GestureKind fetchedInCallback = GestureKind::None;

    Harness()
    {
        engine.setClock([this] { return now; });
        engine.setClassifierOverride([this](GestureKind kind, const GestureEngine::CycleInput &in,
                                            GestureResult &result) {
            if (throwInClassifier)
                throw std::runtime_error("classifier failed");
            const bool allStill = std::all_of(in.motion.begin(), in.motion.end(),
                                              [](const GestureVector &v) { return v == GestureVector{}; });
            calls.append({cycle, kind, in.touchCount, allStill, engine.peakTouchCount()});
            result.zoomDelta = kindValue(kind);
            result.rotationDelta += kindValue(kind);
            return score(kind, in.touchCount);
        });
    }

    static void onGesture(GestureKind kind, GestureResult result, void *userData)
    {
        auto *self = static_cast<Harness *>(userData);
        self->reports.append({kind, result});
        // Would never return if the engine still held its lock.
        GestureResult ignored;
        self->engine.getCurrentGesture(self->fetchedInCallback, ignored);
    }

    // One report every frameMs, like a 60 fps tracker on a whole-millisecond clock, so every move is a step.
    static constexpr double frameMs = 17.0;

    void feed(const Input &input)
    {
        ++cycle;
        engine.processTouch(input.kind, input.touchId, input.x, input.y);
        now += frameMs;
    }

    void feed(const QList<Input> &inputs)
    {
        for (const Input &input : inputs)
            feed(input);
    }

    void expirePressTimer()
    {
        ++cycle;
        engine.onPressTimer();
    }

    // Scores `kind` with `delta` in the next cycle only.
    void scoreNextCycle(GestureKind kind, double delta)
    {
        const int target = cycle + 1;
        score = [this, kind, delta, target](GestureKind k, int) { return k == kind && cycle == target ? delta : 0.0; };
    }

    QList<GestureKind> kindsRunIn(int c) const
    {
        QList<GestureKind> kinds;
        for (const Call &call : calls) {
            if (call.cycle == c)
                kinds.append(call.kind);
        }
        return kinds;
    }

    GestureKind fetch(GestureResult *result = nullptr)
    {
        GestureKind kind = GestureKind::Tap; // overwritten in every case
        GestureResult local;
        engine.getCurrentGesture(kind, result ? *result : local);
        return kind;
    }

    int activeTouches() const
    {
        GestureEngine::CycleInput cycle;
        engine.extractMotion(cycle);
        return cycle.touchCount;
    }
};

QList<GestureKind> kindsUpTo(int last)
{
    QList<GestureKind> kinds;
    for (int k = 1; k <= last; ++k)
        kinds.append(static_cast<GestureKind>(k));
    return kinds;
}

} // namespace

Q_DECLARE_METATYPE(Input)

class TestGestureEngine : public QObject
{
    Q_OBJECT

private slots:
    void singleTouchDown();
    void touchChangeRestartsHistories();
    void pressTimerThroughEventLoop();
    void pressNeverComesEarly();
    void pressTimerExpiry_data();
    void pressTimerExpiry();
    void pressWithoutCallback();
    void latchByScoringStopsTimerFromNextCycle();
    void scoreFloorAndLatch_data();
    void scoreFloorAndLatch();
    void lowestKindWins_data();
    void lowestKindWins();
    void onlyLatchedClassifierRuns();
    void liftGestureStaysLatchedUntilNextTouchDown();
    void interactionBookkeepingSeenByClassifiers();
    void reportOnce_data();
    void reportOnce();
    void inputOutsideTheRules_data();
    void inputOutsideTheRules();
    void nonFiniteInputIgnored_data();
    void nonFiniteInputIgnored();
    void interactionStartsAtFirstTouch();
    void exceptionsReleaseTheLock_data();
    void exceptionsReleaseTheLock();
    void silentClassifierScoresNothing();
    void runClassifierForNone();
    void frameOfMovesIsTheMovesInOrder();
    void frameOfChangesIsOneChange_data();
    void frameOfChangesIsOneChange();
    void reportWithinAStepScoresNoMotion();
    void toScreen_data();
    void toScreen();
};

void TestGestureEngine::singleTouchDown()
{
    Harness h;
    h.feed(press(4, 0.3, 0.7));

    QVERIFY(h.engine.isPressTimerActive());
    QCOMPARE(h.kindsRunIn(1), kindsUpTo(gestureKindCount));
    for (const Call &call : h.calls) {
        QCOMPARE(call.touchCount, 1);
        QVERIFY(call.allStill);
    }
    GestureKind kind = GestureKind::Tap;
    GestureResult result;
    result.zoomDelta = 42.0;
    QVERIFY(!h.engine.getCurrentGesture(kind, result));
    QCOMPARE(kind, GestureKind::None);
    QCOMPARE(result.zoomDelta, 42.0); // left untouched while nothing is latched
}

void TestGestureEngine::touchChangeRestartsHistories()
{
    Harness h;
    h.feed({press(0, 0.2, 0.2), press(1, 0.6, 0.6), move(0, 0.25, 0.2), move(1, 0.6, 0.65)});
    QVERIFY(!h.calls.last().allStill);

    // Any touch going down or up cuts every history back to its newest point.
    h.feed(press(7, 0.9, 0.1));
    QCOMPARE(h.calls.last().touchCount, 3);
    QVERIFY(h.calls.last().allStill);
    h.feed(move(0, 0.3, 0.2));
    QVERIFY(!h.calls.last().allStill);
    h.feed(release(7));
    QCOMPARE(h.calls.last().touchCount, 2);
    QVERIFY(h.calls.last().allStill);
}

void TestGestureEngine::pressTimerThroughEventLoop()
{
    GestureEngine earlyEngine(nullptr, nullptr, 0, 0, 100, 100);
    Harness h;
    QElapsedTimer held;
    held.start();
    h.feed(press(2, 0.4, 0.6));

    QTRY_COMPARE_WITH_TIMEOUT(h.reports.size(), 1, 3000);
    QVERIFY2(held.elapsed() >= GestureEngine::pressDelayMs, qPrintable(QString::number(held.elapsed())));
    QCOMPARE(h.reports[0].first, GestureKind::Press);
    // Only the Press classifier filled the reported result.
    QCOMPARE(h.reports[0].second.zoomDelta, 9.0);
    QCOMPARE(h.reports[0].second.rotationDelta, 9.0);
    QCOMPARE(h.fetchedInCallback, GestureKind::Press);

    GestureKind kind = GestureKind::None;
    GestureResult result;
    QVERIFY(h.engine.getCurrentGesture(kind, result));
    QCOMPARE(kind, GestureKind::Press);
    QCOMPARE(result.rotationDelta, 9.0);
    h.feed(move(2, 0.45, 0.6));
    QCOMPARE(h.fetch(), GestureKind::Press);
    QCOMPARE(h.kindsRunIn(h.cycle), QList<GestureKind>{GestureKind::Press});
    h.feed(press(3));
    QCOMPARE(h.fetch(), GestureKind::None);

    // Both engines read the one process-wide clock, in whole milliseconds.
    GestureEngine lateEngine(nullptr, nullptr, 0, 0, 100, 100);
    const double early = earlyEngine.elapsedMs();
    const double late = lateEngine.elapsedMs();
    QCOMPARE(std::floor(early), early);
    QVERIFY2(qAbs(late - early) <= 1.0, qPrintable(QStringLiteral("%1 vs %2").arg(early).arg(late)));
}

void TestGestureEngine::pressNeverComesEarly()
{
    // Against the real clock and the real timer: a timer that fires early shows in some runs, not in all.
    constexpr int runs = 4;
    for (int run = 1; run <= runs; ++run) {
        bool reported = false;
        GestureEngine timed([](GestureKind, GestureResult, void *done) { *static_cast<bool *>(done) = true; },
                            &reported, 0, 0, 1000, 800);
        QElapsedTimer held;
        held.start();
        timed.processTouch(TouchInputKind::TouchDown, 0, 0.5, 0.5);
        QTRY_VERIFY_WITH_TIMEOUT(reported, 3000);
        const qint64 elapsedNs = held.nsecsElapsed();
        QVERIFY2(elapsedNs >= static_cast<qint64>(GestureEngine::pressDelayMs * 1e6),
                 qPrintable(QStringLiteral("run %1: press after %2 ms").arg(run).arg(elapsedNs / 1e6)));
    }
}

void TestGestureEngine::pressTimerExpiry_data()
{
    QTest::addColumn<QList<Input>>("inputs");
    QTest::addColumn<bool>("timerActive");
    QTest::addColumn<bool>("pressLatches");
    QTest::newRow("one touch down") << QList<Input>{press(0)} << true << true;
    QTest::newRow("one touch moving") << QList<Input>{press(0), move(0, 0.6, 0.5), move(0, 0.7, 0.5)} << true
                                      << true;
    QTest::newRow("second touch down") << QList<Input>{press(0), press(1)} << false << false;
    QTest::newRow("second touch came and went") << QList<Input>{press(0), press(1), release(1)} << false << false;
    QTest::newRow("lifted") << QList<Input>{press(0), release(0)} << false << false;
    QTest::newRow("new interaction after a two-touch one")
        << QList<Input>{press(0), press(1), release(1), release(0), press(0)} << true << true;
    QTest::newRow("ignored id alone") << QList<Input>{press(20)} << false << false;
    QTest::newRow("ignored id beside one touch") << QList<Input>{press(0), press(25)} << true << true;
}

void TestGestureEngine::pressTimerExpiry()
{
    QFETCH(QList<Input>, inputs);
    QFETCH(bool, timerActive);
    QFETCH(bool, pressLatches);

    Harness h;
    h.feed(inputs);
    QCOMPARE(h.engine.isPressTimerActive(), timerActive);
    h.expirePressTimer();
    QCOMPARE(h.reports.size(), pressLatches ? 1 : 0);
    QCOMPARE(h.fetch(), pressLatches ? GestureKind::Press : GestureKind::None);
}

void TestGestureEngine::pressWithoutCallback()
{
    GestureEngine engine(nullptr, nullptr, 0, 0, 1000, 800);
    engine.processTouch(TouchInputKind::TouchDown, 0, 0.5, 0.5);
    engine.onPressTimer();
    GestureKind kind = GestureKind::None;
    GestureResult result;
    QVERIFY(engine.getCurrentGesture(kind, result));
    QCOMPARE(kind, GestureKind::Press);
}

void TestGestureEngine::latchByScoringStopsTimerFromNextCycle()
{
    Harness h;
    h.feed(press(0));
    h.scoreNextCycle(GestureKind::Drag, 10.0);
    h.feed(move(0, 0.6, 0.5));
    QCOMPARE(h.fetch(), GestureKind::Drag);
    QVERIFY(h.engine.isPressTimerActive());

    // An expiry before the next cycle finds the gesture latched and does nothing.
    h.expirePressTimer();
    QVERIFY(h.reports.isEmpty());
    QCOMPARE(h.fetch(), GestureKind::Drag);

    h.feed(move(0, 0.7, 0.5));
    QVERIFY(!h.engine.isPressTimerActive());
}

void TestGestureEngine::scoreFloorAndLatch_data()
{
    QTest::addColumn<QList<double>>("deltas");
    QTest::addColumn<int>("latchCycle"); // 1-based index into deltas; 0 when it never latches

    const auto repeat = [](double delta, int times) { return QList<double>(times, delta); };
    QTest::newRow("ten full agreements") << repeat(1.0, 10) << 10;
    QTest::newRow("nine are not enough") << repeat(1.0, 9) << 0;
    QTest::newRow("one strong cycle") << QList<double>{10.0} << 1;
    QTest::newRow("negative cycles leave nothing to repay") << repeat(-1.0, 10) + repeat(1.0, 10) << 20;
    QTest::newRow("floor in the middle") << QList<double>{5.0, -20.0, 5.0, 5.0} << 4;
    QTest::newRow("halves") << repeat(0.5, 20) << 20;
    QTest::newRow("overshoot") << QList<double>{9.0, 3.0} << 2;
    QTest::newRow("increments ignored once latched") << QList<double>{10.0, 50.0, -50.0} << 1;
}

void TestGestureEngine::scoreFloorAndLatch()
{
    QFETCH(QList<double>, deltas);
    QFETCH(int, latchCycle);

    Harness h;
    h.feed(press(0, 0.1, 0.1));
    int step = 0;
    h.score = [&](GestureKind kind, int) { return kind == GestureKind::Rotate ? deltas[step] : 0.0; };
    int latchedAt = 0;
    for (step = 0; step < deltas.size(); ++step) {
        h.feed(move(0, 0.1 + 0.01 * (step + 1), 0.1));
        if (latchedAt == 0 && h.fetch() == GestureKind::Rotate)
            latchedAt = step + 1;
    }
    QCOMPARE(latchedAt, latchCycle);
    // A latch holds whatever the later increments.
    QCOMPARE(h.fetch(), latchCycle != 0 ? GestureKind::Rotate : GestureKind::None);
    if (latchCycle == 0) {
        // A score short of the threshold keeps what it has: the nine and one more reach it.
        h.score = [](GestureKind kind, int) { return kind == GestureKind::Rotate ? 1.0 : 0.0; };
        h.feed(move(0, 0.9, 0.1));
        QCOMPARE(h.fetch(), GestureKind::Rotate);
    }
}

void TestGestureEngine::lowestKindWins_data()
{
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("higher");
    for (int lower = 1; lower < gestureKindCount; ++lower)
        QTest::addRow("%d and %d", lower, lower + 1) << lower << lower + 1;
    QTest::addRow("1 and 11") << 1 << gestureKindCount;
}

void TestGestureEngine::lowestKindWins()
{
    QFETCH(int, lower);
    QFETCH(int, higher);

    Harness h;
    h.feed({press(0, 0.2, 0.2), press(1, 0.8, 0.8)});
    h.score = [&](GestureKind kind, int) {
        const int k = kindValue(kind);
        return k == lower || k == higher ? 10.0 : 0.0;
    };
    h.feed(move(0, 0.25, 0.2));

    // The loop stops at the winner; the latched record holds what every classifier up to it wrote.
    QCOMPARE(h.kindsRunIn(h.cycle), kindsUpTo(lower));
    GestureResult result;
    QCOMPARE(kindValue(h.fetch(&result)), lower);
    QCOMPARE(result.zoomDelta, double(lower));
    QCOMPARE(result.rotationDelta, lower * (lower + 1) / 2.0);
}

void TestGestureEngine::onlyLatchedClassifierRuns()
{
    Harness h;
    h.feed({press(0, 0.2, 0.2), press(1, 0.8, 0.8)});
    h.scoreNextCycle(GestureKind::TwoFingerDrag, 10.0);
    h.feed(move(0, 0.25, 0.2));
    QCOMPARE(h.fetch(), GestureKind::TwoFingerDrag);

    h.score = [](GestureKind, int) { return 10.0; }; // would latch Zoom if the loop still ran
    h.feed(move(1, 0.8, 0.85));
    QCOMPARE(h.kindsRunIn(h.cycle), QList<GestureKind>{GestureKind::TwoFingerDrag});
    GestureResult result;
    QCOMPARE(h.fetch(&result), GestureKind::TwoFingerDrag);
    QCOMPARE(result.rotationDelta, 3.0); // refreshed from a zeroed record by the latched classifier alone

    // A touch change clears the latch and the scores, and the whole loop runs again.
    h.score = [](GestureKind, int) { return 0.0; };
    h.feed(release(1));
    QCOMPARE(h.fetch(), GestureKind::None);
    QCOMPARE(h.kindsRunIn(h.cycle), kindsUpTo(gestureKindCount));
    // Nine more do not latch: nothing is left of the ten that did.
    h.scoreNextCycle(GestureKind::TwoFingerDrag, 9.0);
    h.feed(move(0, 0.3, 0.2));
    QCOMPARE(h.fetch(), GestureKind::None);
}

void TestGestureEngine::liftGestureStaysLatchedUntilNextTouchDown()
{
    Harness h;
    h.score = [](GestureKind kind, int touchCount) {
        return kind == GestureKind::Tap && touchCount == 0 ? 10.0 : 0.0;
    };
    h.feed({press(0), release(0)});
    QCOMPARE(h.fetch(), GestureKind::Tap);
    QCOMPARE(h.fetch(), GestureKind::Tap);
    QCOMPARE(h.engine.peakTouchCount(), 0);

    h.feed(press(0));
    QCOMPARE(h.fetch(), GestureKind::None);
}

void TestGestureEngine::interactionBookkeepingSeenByClassifiers()
{
    Harness h;
    h.score = [&h](GestureKind kind, int) { return kind == GestureKind::Zoom && h.cycle == 3 ? 10.0 : 0.0; };
    h.feed({press(0, 0.2, 0.2), press(1, 0.8, 0.8), move(1, 0.8, 0.85), move(1, 0.8, 0.9), release(1),
            release(0), press(0)});

    // Zoom runs in every cycle, first in the loop or as the latched kind: what it saw, cycle by cycle.
    // (What they see of the last latched kind shows in the lift gestures' own tests.)
    QList<int> seen;
    for (const Call &call : h.calls) {
        if (call.kind == GestureKind::Zoom)
            seen.append(call.peakTouchCount);
    }
    const QList<int> expected{
        0, // first cycle of the interaction
        1,
        2, // Zoom latches in this cycle
        2,
        2, // a touch lifted: reset, but the interaction goes on
        2, // the last lift still sees the interaction
        0, // a new interaction
    };
    QCOMPARE(seen, expected);
    QCOMPARE(h.engine.peakTouchCount(), 1);
}

void TestGestureEngine::reportOnce_data()
{
    QTest::addColumn<GestureKind>("kind");
    QTest::addColumn<GestureKind>("laterFetches");
    for (int k = 1; k <= gestureKindCount; ++k) {
        const auto kind = static_cast<GestureKind>(k);
        QTest::addRow("kind %d", k) << kind << (kind == GestureKind::PressAndTap ? GestureKind::None : kind);
    }
}

void TestGestureEngine::reportOnce()
{
    QFETCH(GestureKind, kind);
    QFETCH(GestureKind, laterFetches);

    Harness h;
    for (int round = 0; round < 2; ++round) {
        h.feed({press(0, 0.2, 0.2), press(1, 0.8, 0.8)});
        QCOMPARE(h.fetch(), GestureKind::None);
        h.scoreNextCycle(kind, 10.0);
        h.feed(release(1));
        GestureResult result;
        QCOMPARE(h.fetch(&result), kind);
        for (int fetch = 0; fetch < 2; ++fetch) {
            result = {};
            QCOMPARE(h.fetch(&result), laterFetches);
            QCOMPARE(result.zoomDelta, double(kindValue(kind))); // copied out even when reported as 0
        }
        h.feed(release(0));
    }
}

void TestGestureEngine::inputOutsideTheRules_data()
{
    QTest::addColumn<Input>("input");
    QTest::addColumn<bool>("resets");
    QTest::addColumn<int>("activeAfter");
    QTest::newRow("id 20 down") << press(20) << true << 1;
    QTest::newRow("id -1 up") << release(-1) << true << 1;
    QTest::newRow("id 25 move") << move(25, 0.1, 0.1) << false << 1;
    QTest::newRow("up of a touch that is not down") << release(3) << true << 1;
    QTest::newRow("id 19 down") << press(19) << true << 2;
}

void TestGestureEngine::inputOutsideTheRules()
{
    QFETCH(Input, input);
    QFETCH(bool, resets);
    QFETCH(int, activeAfter);

    Harness h;
    h.feed(press(0));
    // Drag, which is decided at every report, so that its classifier runs in any cycle.
    h.scoreNextCycle(GestureKind::Drag, 10.0);
    h.feed(move(0, 0.6, 0.5));
    QCOMPARE(h.fetch(), GestureKind::Drag);
    h.now += 100.0;

    h.feed(input);
    QVERIFY(!h.kindsRunIn(h.cycle).isEmpty()); // a cycle ran either way
    QCOMPARE(h.fetch(), resets ? GestureKind::None : GestureKind::Drag);
    QCOMPARE(h.activeTouches(), activeAfter);
}

void TestGestureEngine::nonFiniteInputIgnored_data()
{
    QTest::addColumn<Input>("input");
    QTest::addColumn<bool>("runsCycle");
    QTest::addColumn<int>("activeAfter");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("move, x NaN") << move(0, nan, 0.5) << false << 1;
    QTest::newRow("move, y NaN") << move(0, 0.5, nan) << false << 1;
    QTest::newRow("move, x infinite") << move(0, inf, 0.5) << false << 1;
    QTest::newRow("move, y minus infinite") << move(0, 0.5, -inf) << false << 1;
    QTest::newRow("down, NaN") << press(1, nan, nan) << false << 1;
    // A lift has no position to trust or distrust.
    QTest::newRow("up, NaN") << Input{TouchInputKind::TouchUp, 0, nan, nan} << true << 0;
}

void TestGestureEngine::nonFiniteInputIgnored()
{
    QFETCH(Input, input);
    QFETCH(bool, runsCycle);
    QFETCH(int, activeAfter);

    Harness h;
    h.feed({press(0, 0.5, 0.5), move(0, 0.6, 0.5)});
    h.feed(input);
    QCOMPARE(!h.kindsRunIn(h.cycle).isEmpty(), runsCycle);
    QCOMPARE(h.activeTouches(), activeAfter);
    if (activeAfter == 1) {
        // The next good move measures from the last good point.
        h.feed(move(0, 0.7, 0.5));
        GestureEngine::CycleInput cycle;
        h.engine.extractMotion(cycle);
        QCOMPARE(cycle.reference[0], (GestureVector{0.6, 0.5}));
    }
}

// The interaction's clock, as the two finger tap sees it: it must be over within 300 ms of the first touch.
void TestGestureEngine::interactionStartsAtFirstTouch()
{
    GestureEngine engine(nullptr, nullptr, 0, 0, 1000, 800);
    double now = 100.0;
    engine.setClock([&now] { return now; });
    const auto twoFingerTap = [&](double secondDownMs, double liftMs) {
        engine.processTouch(TouchInputKind::TouchDown, 0, 0.2, 0.2);
        now = secondDownMs;
        engine.processTouch(TouchInputKind::TouchDown, 1, 0.6, 0.2);
        now = liftMs;
        const std::array<TouchInput, 2> lifts{{{TouchInputKind::TouchUp, 0, 0.2, 0.2},
                                               {TouchInputKind::TouchUp, 1, 0.6, 0.2}}};
        engine.processFrame(lifts);
        GestureKind kind = GestureKind::None;
        GestureResult result;
        engine.getCurrentGesture(kind, result);
        return kind;
    };
    // Counted from the first touch at 100 ms, not from the second at 250 ms.
    QCOMPARE(twoFingerTap(250.0, 399.0), GestureKind::TwoFingerTap);
    now = 500.0;
    QCOMPARE(twoFingerTap(510.0, 800.0), GestureKind::None);
    // A new interaction counts from its own first touch.
    now = 1000.0;
    QCOMPARE(twoFingerTap(1200.0, 1299.0), GestureKind::TwoFingerTap);
}

void TestGestureEngine::exceptionsReleaseTheLock_data()
{
    QTest::addColumn<bool>("fromPressTimer");
    QTest::newRow("touch input") << false;
    QTest::newRow("press timer") << true;
}

void TestGestureEngine::exceptionsReleaseTheLock()
{
    QFETCH(bool, fromPressTimer);

    Harness h;
    if (fromPressTimer)
        h.feed(press(0));
    h.throwInClassifier = true;
    if (fromPressTimer)
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, h.expirePressTimer());
    else
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, h.feed(press(0)));
    QVERIFY(h.reports.isEmpty());

    // Each entry point would wait forever here if the lock had been left held.
    h.throwInClassifier = false;
    h.fetch();
    h.feed(move(0, 0.6, 0.5));
    QCOMPARE(h.activeTouches(), 1);
}

void TestGestureEngine::silentClassifierScoresNothing()
{
    Harness h;
    h.feed(press(0));
    // Only Zoom speaks; the others leave scoreDelta alone and must not inherit Zoom's increment.
    h.score = [](GestureKind kind, int) { return kind == GestureKind::Zoom ? 1.0 : 0.0; };
    h.feed({move(0, 0.6, 0.5), move(0, 0.7, 0.5)});
    // Had Rotate or the hand inherited those two, nine more would latch them; Zoom's two and seven do not.
    h.score = [](GestureKind kind, int) {
        return kind == GestureKind::Rotate || kind == GestureKind::HandPinchExpand ? 9.0
               : kind == GestureKind::Zoom                                          ? 7.0
                                                                                    : 0.0;
    };
    h.feed(move(0, 0.8, 0.5));
    QCOMPARE(h.fetch(), GestureKind::None);
    h.score = [](GestureKind kind, int) { return kind == GestureKind::Zoom ? 1.0 : 0.0; };
    h.feed(move(0, 0.9, 0.5));
    QCOMPARE(h.fetch(), GestureKind::Zoom);
}

void TestGestureEngine::runClassifierForNone()
{
    Harness h;
    GestureEngine::CycleInput cycle;
    cycle.touchCount = 1;
    GestureResult result;
    result.position = {7, 8};
    // None, and numbers outside the enumeration, which have no classifier to call.
    for (const int k : {0, gestureKindCount + 1, -1}) {
        QCOMPARE(h.engine.runClassifier(static_cast<GestureKind>(k), cycle, result), 0.0);
        QVERIFY(!GestureEngine::scoresMotion(static_cast<GestureKind>(k)));
    }
    QCOMPARE(result.zoomDelta, 0.0);
    QCOMPARE(result.position, (GestureVector{7, 8}));
    QVERIFY(h.calls.isEmpty());
}

void TestGestureEngine::frameOfMovesIsTheMovesInOrder()
{
    // The same moves, once as one frame and once one by one: the classifiers see the same cycles.
    const QList<Input> setup{press(0, 0.2, 0.2), press(1, 0.8, 0.8)};
    const QList<Input> moves{move(0, 0.25, 0.2), move(1, 0.8, 0.85)};
    Harness oneByOne;
    oneByOne.feed(setup + moves);
    Harness framed;
    framed.feed(setup);
    framed.engine.processFrame({moves.constData(), static_cast<std::size_t>(moves.size())});

    const auto summary = [](const Harness &h) {
        QList<std::pair<int, bool>> cycles;
        for (const Call &call : h.calls) {
            if (call.kind == GestureKind::Zoom)
                cycles.append({call.touchCount, call.allStill});
        }
        return cycles;
    };
    QCOMPARE(summary(framed), summary(oneByOne));
    QCOMPARE(framed.calls.size(), oneByOne.calls.size());
}

void TestGestureEngine::frameOfChangesIsOneChange_data()
{
    QTest::addColumn<QList<Input>>("frame");
    QTest::addColumn<QList<int>>("touchCounts"); // of the frame's cycles, in order

    // Touches 0 and 1 are down when the frame comes.
    QTest::newRow("both lifted") << QList<Input>{release(0), release(1)} << QList<int>{0};
    QTest::newRow("two more down") << QList<Input>{press(2), press(3)} << QList<int>{4};
    QTest::newRow("one up, one down") << QList<Input>{release(0), press(2)} << QList<int>{2};
    QTest::newRow("a move, then both lifted") << QList<Input>{move(0, 0.3, 0.2), release(0), release(1)}
                                              << QList<int>{2, 0};
    // The changes are made where the first of them stands; the moves after it follow.
    QTest::newRow("down, move, down") << QList<Input>{press(2), move(0, 0.3, 0.2), press(3)} << QList<int>{4, 4};
    QTest::newRow("one lifted") << QList<Input>{release(1)} << QList<int>{1};
}

void TestGestureEngine::frameOfChangesIsOneChange()
{
    QFETCH(QList<Input>, frame);
    QFETCH(QList<int>, touchCounts);

    Harness h;
    h.feed({press(0, 0.2, 0.2), press(1, 0.8, 0.8)});
    h.calls.clear();
    h.engine.processFrame({frame.constData(), static_cast<std::size_t>(frame.size())});

    QList<int> seen;
    for (const Call &call : h.calls) {
        if (call.kind == GestureKind::Press) // runs in every cycle
            seen.append(call.touchCount);
    }
    QCOMPARE(seen, touchCounts);
}

void TestGestureEngine::reportWithinAStepScoresNoMotion()
{
    Harness h;
    h.feed({press(0, 0.2, 0.2), move(0, 0.3, 0.2)});
    QCOMPARE(h.kindsRunIn(h.cycle), kindsUpTo(gestureKindCount));

    // A second report 5 ms later: the touch has not moved for a step, so no motion is scored.
    h.now -= Harness::frameMs - 5.0;
    h.feed(move(0, 0.31, 0.2));
    const QList<GestureKind> unpaced{GestureKind::Drag, GestureKind::Tap, GestureKind::TwoFingerTap,
                                     GestureKind::Press, GestureKind::PressAndTap};
    QCOMPARE(h.kindsRunIn(h.cycle), unpaced);
    for (const GestureKind kind : unpaced)
        QVERIFY(!GestureEngine::scoresMotion(kind));

    // The next report completes the step.
    h.now += PointHistory::stepMs;
    h.feed(move(0, 0.32, 0.2));
    QCOMPARE(h.kindsRunIn(h.cycle), kindsUpTo(gestureKindCount));
}

void TestGestureEngine::toScreen_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<GestureVector>("normalized");
    QTest::addColumn<GestureVector>("pixels");
    QTest::newRow("origin") << QRect(0, 0, 1920, 1080) << GestureVector{0, 0} << GestureVector{0, 0};
    QTest::newRow("far corner") << QRect(0, 0, 1920, 1080) << GestureVector{1, 1} << GestureVector{1920, 1080};
    QTest::newRow("offset screen") << QRect(100, -50, 800, 600) << GestureVector{0.25, 0.5}
                                   << GestureVector{300, 250};
}

void TestGestureEngine::toScreen()
{
    QFETCH(QRect, screen);
    QFETCH(GestureVector, normalized);
    QFETCH(GestureVector, pixels);
    const GestureEngine engine(nullptr, nullptr, screen.x(), screen.y(), screen.width(), screen.height());
    QCOMPARE(engine.toScreen(normalized.x, normalized.y), pixels);
    QCOMPARE(engine.toScreen(normalized), pixels);
}

QTEST_GUILESS_MAIN(TestGestureEngine)
#include "tst_gestureengine.moc"
