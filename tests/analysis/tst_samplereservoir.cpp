/*
 * Checks that SampleReservoir answers count, min, max and interpolated percentiles for values fed
 * one at a time. Its stored samples must stay capped at its capacity while count, min and max
 * still cover every value. Values that are not finite must not be counted at all.
 */
#include "analysis/SampleReservoir.h"

#include <QTest>

#include <cmath>
#include <limits>

class TestSampleReservoir : public QObject
{
    Q_OBJECT

private slots:
    void percentiles_data();
    void percentiles();
    void longStreamStaysBoundedAndRepresentative();
    void ignoresNonFiniteValues();
};

// Expected values follow linear interpolation at fraction × (n − 1) over the sorted values. For
// example, {0, 10} at 0.95 gives position 0.95 and value 9.5, and 0..20 at 0.95 gives position 19.
// {1, 2, 3, 4} at 0.5 gives position 1.5, so 2.5.
void TestSampleReservoir::percentiles_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<double>("expected");

    QTest::addRow("median of an odd count") << QList<double>{5, 1, 3} << 0.5 << 3.0;
    QTest::addRow("median of an even count is the mean of the middle two") << QList<double>{4, 1, 3, 2} << 0.5 << 2.5;
    QTest::addRow("p95 between the two highest") << QList<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                                               17, 18, 19, 20}
                                                 << 0.95 << 19.0;
    QTest::addRow("p95 interpolated") << QList<double>{0, 10} << 0.95 << 9.5;
    QTest::addRow("one value") << QList<double>{7} << 0.95 << 7.0;
    // A fraction past 1 is clamped to the top value rather than running off the end.
    QTest::addRow("fraction above 1 is the maximum") << QList<double>{1, 2, 9} << 2.0 << 9.0;
}

void TestSampleReservoir::percentiles()
{
    QFETCH(QList<double>, values);
    QFETCH(double, fraction);
    QFETCH(double, expected);
    SampleReservoir reservoir;
    for (double v : values)
        reservoir.add(v);
    // count() counts every value added, not only those kept as samples.
    QCOMPARE(reservoir.count(), static_cast<std::uint64_t>(values.size()));
    QCOMPARE(*reservoir.percentile(fraction), expected);
    // An empty reservoir has no percentile at all, so the optional is empty rather than zero.
    QVERIFY(!SampleReservoir().percentile(0.5));
}

void TestSampleReservoir::longStreamStaysBoundedAndRepresentative()
{
    constexpr std::size_t capacity = 1000;
    constexpr int values = 200000;
    SampleReservoir reservoir(capacity);
    // Ascending values: a reservoir that kept only the first or the last ones would be far off.
    for (int i = 0; i < values; ++i)
        reservoir.add(i);
    // 200000 values into a capacity of 1000 must leave exactly 1000 samples.
    QCOMPARE(reservoir.samples().size(), capacity);
    QCOMPARE(reservoir.count(), static_cast<std::uint64_t>(values));
    // Min and max are tracked over the whole stream, so they are exact even though most values
    // were dropped from the samples.
    QCOMPARE(reservoir.min(), 0.0);
    QCOMPARE(reservoir.max(), values - 1.0);
    // That is 10000 either side: the median must fall within 90000..110000 and p95 within
    // 180000..200000.
    constexpr double tolerance = 0.05 * values;
    QVERIFY(std::abs(*reservoir.percentile(0.5) - values / 2.0) < tolerance);
    QVERIFY(std::abs(*reservoir.percentile(0.95) - values * 0.95) < tolerance);
}

void TestSampleReservoir::ignoresNonFiniteValues()
{
    // Neither NaN nor infinity counts or moves the maximum; only the 2.0 is taken.
    SampleReservoir reservoir;
    reservoir.add(std::numeric_limits<double>::quiet_NaN());
    reservoir.add(std::numeric_limits<double>::infinity());
    reservoir.add(2.0);
    QCOMPARE(reservoir.count(), std::uint64_t{1});
    QCOMPARE(reservoir.max(), 2.0);
}

QTEST_GUILESS_MAIN(TestSampleReservoir)
#include "tst_samplereservoir.moc"
