// One touch's point history: order of points across the ring's wrap-around, the cut-back to the newest point,
// and clearing, for histories shorter and longer than the ring.
#include "gestures/PointHistory.h"

#include <QtTest>

#include <algorithm>
#include <cstddef>

namespace {

// A point that tells its place in the history.
GestureVector pointNumber(std::size_t n)
{
    return {static_cast<double>(n), -static_cast<double>(n)};
}

// One point a millisecond.
PointHistory historyOf(std::size_t count)
{
    PointHistory history;
    for (std::size_t n = 0; n < count; ++n)
        history.append(pointNumber(n), static_cast<double>(n));
    return history;
}

} // namespace

Q_DECLARE_METATYPE(std::size_t)

class TestPointHistory : public QObject
{
    Q_OBJECT

private slots:
    void readsBackInOrder_data();
    void readsBackInOrder();
    void keepNewestOnly_data();
    void keepNewestOnly();
    void clearForgetsEverything_data();
    void clearForgetsEverything();
    void stepsTakeTheirTime_data();
    void stepsTakeTheirTime();
    void restPoint();

private:
    static void addCounts();
};

void TestPointHistory::addCounts()
{
    QTest::addColumn<std::size_t>("count");
    constexpr std::size_t ring = PointHistory::capacity;
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}, ring - 1, ring, ring + 1, 3 * ring + 5, std::size_t{300000}})
        QTest::addRow("%zu points", count) << count;
}

void TestPointHistory::readsBackInOrder_data()
{
    addCounts();
}

void TestPointHistory::readsBackInOrder()
{
    QFETCH(std::size_t, count);
    const PointHistory history = historyOf(count);
    // A finger held down for ever keeps only the newest points.
    const std::size_t kept = std::min(count, PointHistory::capacity);
    QCOMPARE(history.size(), kept);
    QVERIFY(!history.empty());
    QCOMPARE(history.newest(), pointNumber(count - 1));
    // Every kept point, newest to oldest, across the ring's wrap-around.
    for (std::size_t back = 0; back < kept; ++back) {
        if (history.fromNewest(back) != pointNumber(count - 1 - back))
            QFAIL(qPrintable(QStringLiteral("point %1 back from the newest is wrong").arg(back)));
    }
}

void TestPointHistory::keepNewestOnly_data()
{
    addCounts();
}

void TestPointHistory::keepNewestOnly()
{
    QFETCH(std::size_t, count);
    PointHistory history = historyOf(count);
    history.keepNewestOnly();
    QCOMPARE(history.size(), std::size_t{1});
    QCOMPARE(history.newest(), pointNumber(count - 1));

    // The history goes on from the kept point.
    const std::size_t more = PointHistory::capacity - 1;
    for (std::size_t n = 0; n < more; ++n)
        history.append(pointNumber(count + n), static_cast<double>(count + n));
    QCOMPARE(history.size(), more + 1);
    QCOMPARE(history.fromNewest(more), pointNumber(count - 1));
    QCOMPARE(history.newest(), pointNumber(count + more - 1));
}

void TestPointHistory::clearForgetsEverything_data()
{
    addCounts();
}

void TestPointHistory::clearForgetsEverything()
{
    QFETCH(std::size_t, count);
    PointHistory history = historyOf(count);
    history.clear();
    QVERIFY(history.empty());
    QCOMPARE(history.size(), std::size_t{0});

    // A cut-back of an empty history keeps it empty; the next point is the only one.
    history.keepNewestOnly();
    QVERIFY(history.empty());
    history.append(pointNumber(7), 7.0);
    QCOMPARE(history.size(), std::size_t{1});
    QCOMPARE(history.newest(), pointNumber(7));
}

void TestPointHistory::stepsTakeTheirTime_data()
{
    QTest::addColumn<double>("intervalMs");
    for (const int fps : {30, 60, 200, 1000, 2000})
        QTest::addRow("%d reports a second", fps) << 1000.0 / fps;
}

void TestPointHistory::stepsTakeTheirTime()
{
    QFETCH(double, intervalMs);

    // Over a second of reports: each step takes at least stepMs, and no longer than one report more.
    PointHistory history;
    QVERIFY(!history.append(pointNumber(0), 0.0));
    double stepStartMs = 0.0;
    int steps = 0;
    for (int n = 1; n * intervalMs <= 1000.0; ++n) {
        const double t = n * intervalMs;
        const bool step = history.append(pointNumber(n), t);
        QCOMPARE(step, t - stepStartMs >= PointHistory::stepMs);
        if (step) {
            stepStartMs = t;
            ++steps;
        }
        QVERIFY(t - stepStartMs < PointHistory::stepMs + intervalMs);
        // The reference is a step back, or as far back as the ring reaches.
        const double referenceAgeMs = t - history.timeFromNewest(history.size() - 1);
        const bool hasStepOfHistory = referenceAgeMs >= PointHistory::stepMs;
        QVERIFY(history.reference() != history.newest());
        if (hasStepOfHistory) {
            std::size_t back = 1;
            while (t - history.timeFromNewest(back) < PointHistory::stepMs)
                ++back;
            QCOMPARE(history.reference(), history.fromNewest(back));
        }
    }
    QVERIFY(steps > 0);

    // A cut-back starts a new step at the kept point.
    history.keepNewestOnly();
    QCOMPARE(history.reference(), history.newest());
}

void TestPointHistory::restPoint()
{
    PointHistory history;
    history.append({1.0, 1.0}, 0.0);
    QCOMPARE(history.restPoint(), (GestureVector{1.0, 1.0}));
    QVERIFY(!history.hasLeftRest());

    // Jitter around where the touch lies: the rest point is its mean.
    history.append({3.0, 1.0}, 1.0);
    history.stayAtRest();
    history.append({2.0, 4.0}, 2.0);
    history.stayAtRest();
    QCOMPARE(history.restPoint(), (GestureVector{2.0, 2.0}));

    // Only the first reports count, however long the touch rests.
    for (int n = 0; n < 2 * PointHistory::restSamples; ++n) {
        history.append({100.0, 100.0}, 3.0 + n);
        history.stayAtRest();
    }
    const double weight = PointHistory::restSamples;
    QCOMPARE(history.restPoint().x, (6.0 + 100.0 * (weight - 3)) / weight);

    history.leaveRest();
    QVERIFY(history.hasLeftRest());
    // A cut-back rests the touch again where it is now.
    history.keepNewestOnly();
    QVERIFY(!history.hasLeftRest());
    QCOMPARE(history.restPoint(), (GestureVector{100.0, 100.0}));
}

QTEST_APPLESS_MAIN(TestPointHistory)
#include "tst_pointhistory.moc"
