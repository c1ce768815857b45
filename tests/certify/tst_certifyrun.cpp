/*
 * Tests CertifyRun, which steps through a list of certification tasks. It is driven by touch
 * frames and by advanceTo() with the current time in microseconds, and it writes one announcement
 * or outcome line per event to the given stream. Its phase moves between Waiting (a finger is
 * still down), Running, Settling (all fingers up, deciding whether the task is over) and Finished,
 * and it keeps one record per task with an outcome and the touches seen. Frames may arrive before
 * start(), which fixes the time the run begins; everything after that goes through touchFrame,
 * advanceTo and skip.
 */
#include "certify/CertifyRun.h"

#include <QSignalSpy>
#include <QTest>

#include <sstream>

namespace {

// ms and s are counts of microseconds, so 2 * s + 1 is one microsecond past two seconds.
constexpr std::int64_t ms = 1000;
constexpr std::int64_t s = 1000 * ms;

TouchFrame frame(std::int64_t us, std::vector<TouchChange> changes)
{
    TouchFrame f;
    f.arrivalUs = us;
    f.changes = std::move(changes);
    return f;
}

TouchChange change(TouchInputKind phase, int id, double x = 0.5, double y = 0.5)
{
    TouchChange c;
    c.phase = phase;
    c.id = id;
    c.x = x;
    c.y = y;
    return c;
}

// Two short tasks, so that the states show without the whole list.
QList<CertifyTask> twoTasks()
{
    // Indices 0 and 8 are the first line task and the hold task, so the second task announces as
    // "hold ... for 3.00 s".
    const QList<CertifyTask> all = standardCertifyTasks();
    return {all[0], all[8]};
}

QStringList lines(const std::ostringstream &out)
{
    // Empty lines are dropped, so the indices count only printed lines.
    return QString::fromStdString(out.str()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

class TestCertifyRun : public QObject
{
    Q_OBJECT

private slots:
    void announcements_data();
    void announcements();
    void accuracyGridInEdgeZone();
    void endsAfterLastLift();
    void liftBetweenTapsKeepsTask();
    void taskWithNoFingerTimesOut();
    void fingerThatNeverLiftsEndsRun();
    void waitsForFingerFromBefore();
    void escSkips();
    void recordsEachTouch();
};

void TestCertifyRun::announcements_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("line");
    QTest::newRow("line") << 1 << "test task 1 of 24: line 0.1000 0.5000 to 0.9000 0.5000 in 1.00 s";
    QTest::newRow("slow line") << 5 << "test task 5 of 24: line 0.1000 0.5000 to 0.9000 0.5000 in 3.00 s";
    QTest::newRow("hold") << 9 << "test task 9 of 24: hold 0.5000 0.5000 for 3.00 s";
    QTest::newRow("hold tapping") << 10 << "test task 10 of 24: hold 0.5000 0.5000 for 3.00 s while tapping 0.6000 0.5000 5 times";
    QTest::newRow("tap") << 11 << "test task 11 of 24: tap 0.3000 0.3000 20 times";
    QTest::newRow("drum") << 12 << "test task 12 of 24: drum 0.4500 0.5000 and 0.5500 0.5000 for 5.00 s";
    QTest::newRow("fingers") << 13 << "test task 13 of 24: fingers 5 around 0.5000 0.5000 radius 0.1500 for 2.00 s";
    QTest::newRow("close") << 14 << "test task 14 of 24: close 0.3000 0.5000 and 0.7000 0.5000 in 3.00 s";
    QTest::newRow("follow") << 15
                            << "test task 15 of 24: follow circle 0.5000 0.5000 radius 0.3000 period 3.00 s turns 4 from 1766002345123456";
    QTest::newRow("diagonal") << 16 << "test task 16 of 24: line 0.1000 0.1000 to 0.9000 0.9000 in 1.00 s";
    QTest::newRow("off the edge") << 20 << "test task 20 of 24: line 0.5000 0.5000 to 1.0000 0.5000 in 1.00 s";
}

// Every task in turn, each skipped, so that each announces with the run's own numbering and the follow with
// its wall-clock start one lead after the announcement.
void TestCertifyRun::announcements()
{
    QFETCH(int, number);
    QFETCH(QString, line);
    // The offset is chosen so that announcedUs + 1 s + offset equals the expected wall-clock start
    // of the follow task, one second after its announcement.
    const std::int64_t announcedUs = 10 * s;
    const std::int64_t wallOffsetUs = 1766002345123456 - announcedUs - 1 * s;
    std::ostringstream out;
    CertifyRun run(standardCertifyTasks(), out, wallOffsetUs);
    QCOMPARE(run.tasks().size(), 24);
    run.start(announcedUs);
    // current() counts from 0, so the loop stops when task number (1-based) is the one being
    // announced.
    while (run.current() + 1 < number)
        run.skip();
    QCOMPARE(lines(out).last(), line);
}

void TestCertifyRun::accuracyGridInEdgeZone()
{
    const CertifyTask unknown = standardCertifyTasks().last();
    const CertifyTask known = standardCertifyTasks(QSizeF(300.0, 200.0)).last();
    QCOMPARE(unknown.kind, CertifyTask::Kind::Accuracy);
    // Without a surface size, the edge margin is more than 3.5 mm of a 300 mm surface. With a 300
    // × 200 mm surface it is less than that, but still above zero.
    QVERIFY(unknown.edgeMargin * 300.0 > 3.5);
    QVERIFY(known.edgeMargin * 300.0 < 3.5);
    QVERIFY(known.edgeMargin > 0.0);
}

void TestCertifyRun::endsAfterLastLift()
{
    std::ostringstream out;
    CertifyRun run(twoTasks(), out);
    run.start(0);
    run.touchFrame(frame(1 * s, {change(TouchInputKind::TouchDown, 1)}));
    run.touchFrame(frame(2 * s, {change(TouchInputKind::TouchUp, 1)}));
    // After the last finger lifts, the task is not done yet: the run settles first.
    QCOMPARE(run.phase(), CertifyRun::Phase::Settling);
    // One microsecond before settleUs has passed since the lift, the run is still on the first
    // task. At exactly settleUs it moves on.
    run.advanceTo(2 * s + CertifyRun::settleUs - 1);
    QCOMPARE(run.current(), 0);
    run.advanceTo(2 * s + CertifyRun::settleUs);
    QCOMPARE(run.current(), 1);
    QCOMPARE(run.phase(), CertifyRun::Phase::Running);
    QCOMPARE(run.records()[0].outcome, CertifyTaskRecord::Outcome::Done);
    // mid(1) skips the first task's announcement.
    QCOMPARE(lines(out).mid(1), QStringList({"test task 1 of 2 done", "test task 2 of 2: hold 0.5000 0.5000 for 3.00 s"}));
}

// A drumroll or taps lift every finger for a moment between touches: that is not the end of the task.
void TestCertifyRun::liftBetweenTapsKeepsTask()
{
    std::ostringstream out;
    CertifyRun run(twoTasks(), out);
    run.start(0);
    run.touchFrame(frame(1 * s, {change(TouchInputKind::TouchDown, 1)}));
    run.touchFrame(frame(1100 * ms, {change(TouchInputKind::TouchUp, 1)}));
    run.advanceTo(1400 * ms);
    run.touchFrame(frame(1500 * ms, {change(TouchInputKind::TouchDown, 2)}));
    run.advanceTo(1800 * ms);
    QCOMPARE(run.phase(), CertifyRun::Phase::Running);
    run.touchFrame(frame(1900 * ms, {change(TouchInputKind::TouchUp, 2)}));
    run.advanceTo(2300 * ms);
    QCOMPARE(run.current(), 0);
    run.advanceTo(2400 * ms);
    QCOMPARE(run.current(), 1);
    QCOMPARE(run.records()[0].touches.size(), std::size_t(2));
}

void TestCertifyRun::taskWithNoFingerTimesOut()
{
    std::ostringstream out;
    CertifyRun run(twoTasks(), out);
    run.start(0);
    // The timeout is counted from start(0). At exactly timeoutUs the task is still current; one
    // microsecond later it times out.
    const std::int64_t timeoutUs = std::int64_t(run.tasks()[0].timeoutSeconds * 1e6);
    QVERIFY(timeoutUs > 1 * s);
    run.advanceTo(timeoutUs);
    QCOMPARE(run.current(), 0);
    run.advanceTo(timeoutUs + 1);
    QCOMPARE(run.current(), 1);
    QCOMPARE(run.records()[0].outcome, CertifyTaskRecord::Outcome::TimedOut);
    QVERIFY(run.records()[0].touches.empty());
    QCOMPARE(lines(out)[1], "test task 1 of 2 timed out");
}

// A finger that never lifts times its own task out and keeps the others from starting: each ends with its line
// and the run finishes in bounded time.
void TestCertifyRun::fingerThatNeverLiftsEndsRun()
{
    std::ostringstream out;
    // The loop is capped at 100000 steps of 10 ms, so a run that never finishes fails the checks
    // instead of hanging.
    CertifyRun run(standardCertifyTasks({}, 0.01), out);
    QSignalSpy finished(&run, &CertifyRun::finished);
    run.start(0);
    run.touchFrame(frame(1 * ms, {change(TouchInputKind::TouchDown, 1)}));
    std::int64_t now = 1 * ms;
    for (int step = 0; step < 100000 && run.phase() != CertifyRun::Phase::Finished; ++step)
        run.advanceTo(now += 10 * ms);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(run.records()[0].outcome, CertifyTaskRecord::Outcome::TimedOut);
    // Every task after the first is marked NotStarted rather than timed out, each with its own
    // line.
    QCOMPARE(run.records()[1].outcome, CertifyTaskRecord::Outcome::NotStarted);
    QCOMPARE(run.records().back().outcome, CertifyTaskRecord::Outcome::NotStarted);
    QCOMPARE(lines(out).last(), "test task 24 of 24 not started: a finger stays down");
}

// A finger down before start() holds the run in Waiting, with nothing printed. The task starts at
// the moment of the lift, 2 s, and that earlier finger is not recorded.
void TestCertifyRun::waitsForFingerFromBefore()
{
    std::ostringstream out;
    CertifyRun run(twoTasks(), out);
    run.touchFrame(frame(0, {change(TouchInputKind::TouchDown, 7)}));
    run.start(1 * s);
    QCOMPARE(run.phase(), CertifyRun::Phase::Waiting);
    QVERIFY(out.str().empty());
    run.touchFrame(frame(2 * s, {change(TouchInputKind::TouchUp, 7)}));
    QCOMPARE(run.phase(), CertifyRun::Phase::Running);
    QCOMPARE(run.records()[0].startUs, 2 * s);
    QVERIFY(run.records()[0].touches.empty());
}

void TestCertifyRun::escSkips()
{
    std::ostringstream out;
    CertifyRun run(twoTasks(), out);
    QSignalSpy finished(&run, &CertifyRun::finished);
    run.start(0);
    run.touchFrame(frame(1 * s, {change(TouchInputKind::TouchDown, 1)}));
    // Skipping while a finger is down records the task as Skipped, but the next task waits for the
    // lift. Skipping that one too ends the run and emits finished once.
    run.skip();
    QCOMPARE(run.records()[0].outcome, CertifyTaskRecord::Outcome::Skipped);
    QCOMPARE(run.phase(), CertifyRun::Phase::Waiting); // the finger is still down
    run.skip();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(lines(out).last(), "test task 2 of 2 skipped");
}

// Each touch keeps one sample per frame that names it: down, move and up give 3 samples. Touches
// are kept in the order they came down.
void TestCertifyRun::recordsEachTouch()
{
    std::ostringstream out;
    CertifyRun run(twoTasks(), out);
    run.start(0);
    run.touchFrame(frame(100 * ms, {change(TouchInputKind::TouchDown, 3, 0.1, 0.5)}));
    run.touchFrame(frame(110 * ms, {change(TouchInputKind::TouchMove, 3, 0.2, 0.5), change(TouchInputKind::TouchDown, 4, 0.8, 0.2)}));
    run.touchFrame(frame(120 * ms, {change(TouchInputKind::TouchUp, 3, 0.2, 0.5), change(TouchInputKind::TouchUp, 4, 0.8, 0.2)}));
    // the same id again is a new touch
    run.touchFrame(frame(130 * ms, {change(TouchInputKind::TouchDown, 3, 0.3, 0.5)}));
    run.touchFrame(frame(140 * ms, {change(TouchInputKind::TouchUp, 3, 0.3, 0.5)}));
    const std::vector<CertifyTouch> &touches = run.records()[0].touches;
    QCOMPARE(touches.size(), std::size_t(3));
    QCOMPARE(touches[0].id, 3);
    QCOMPARE(touches[0].samples.size(), std::size_t(3));
    QCOMPARE(touches[0].samples[1].us, 110 * ms);
    QCOMPARE(touches[0].samples[1].x, 0.2);
    QCOMPARE(touches[1].id, 4);
    QCOMPARE(touches[2].samples.front().x, 0.3);
    // The id 3 is used again after its lift, and becomes a third touch rather than more samples on
    // the first one.
    QVERIFY(touches[2].lifted);
}

QTEST_GUILESS_MAIN(TestCertifyRun)
#include "tst_certifyrun.moc"
