#include "certify/LineFigures.h"

#include <QTest>

#include <cmath>

namespace {

const QSizeF surfaceMm(200.0, 100.0);

// A steady stroke of n reports from a to b, with every odd report moved off the line by wobbleMm across it and,
// at the report blipAt, a step back along it of blipMm.
std::vector<CertifySample> stroke(QPointF a, QPointF b, double wobbleMm, int blipAt = -1, double blipMm = 0.0, int n = 60)
{
    const QPointF d((b.x() - a.x()) * surfaceMm.width(), (b.y() - a.y()) * surfaceMm.height());
    const QPointF unit = d / std::hypot(d.x(), d.y());
    const QPointF normal(-unit.y(), unit.x());
    std::vector<CertifySample> samples;
    for (int i = 0; i < n; ++i) {
        QPointF p = (a + (b - a) * (double(i) / (n - 1)));
        QPointF offMm = normal * (i % 2 ? wobbleMm : -wobbleMm);
        if (i == blipAt)
            offMm -= unit * blipMm;
        p += QPointF(offMm.x() / surfaceMm.width(), offMm.y() / surfaceMm.height());
        samples.push_back({i * 10'000, p.x(), p.y()});
    }
    return samples;
}

} // namespace

class TestLineFigures : public QObject
{
    Q_OBJECT

private slots:
    void figures_data();
    void figures();
    void tooFewReports();
};

void TestLineFigures::figures_data()
{
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<double>("wobbleMm");
    QTest::addColumn<int>("blipAt");
    QTest::addColumn<double>("blipMm");
    QTest::addColumn<double>("deviation");
    QTest::addColumn<double>("backward");
    QTest::newRow("straight right") << QPointF(0.1, 0.5) << QPointF(0.9, 0.5) << 0.0 << -1 << 0.0 << 0.0 << 0.0;
    QTest::newRow("straight up") << QPointF(0.5, 0.9) << QPointF(0.5, 0.1) << 0.0 << -1 << 0.0 << 0.0 << 0.0;
    QTest::newRow("wobbly diagonal") << QPointF(0.1, 0.1) << QPointF(0.9, 0.9) << 0.5 << -1 << 0.0 << 0.5 << 0.0;
    QTest::newRow("wobbly left") << QPointF(0.9, 0.5) << QPointF(0.1, 0.5) << 0.3 << -1 << 0.0 << 0.3 << 0.0;
    // a blip back of 5 mm travels back 5 mm plus the step it would have made forwards
    QTest::newRow("blip back") << QPointF(0.1, 0.5) << QPointF(0.9, 0.5) << 0.0 << 30 << 5.0 << 0.0 << 5.0 - 160.0 / 59;
}

void TestLineFigures::figures()
{
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(double, wobbleMm);
    QFETCH(int, blipAt);
    QFETCH(double, blipMm);
    QFETCH(double, deviation);
    QFETCH(double, backward);
    const std::optional<LineFigures> f = LineFigures::measure(stroke(from, to, wobbleMm, blipAt, blipMm), from, to, surfaceMm);
    QVERIFY(f);
    QCOMPARE(f->reports, 60);
    // the fitted line is not the drawn one: within a tenth of the wobble
    QVERIFY2(std::abs(f->largestDeviation - deviation) < 0.05, qPrintable(QString::number(f->largestDeviation)));
    QVERIFY2(std::abs(f->rmsDeviation - deviation) < 0.05, qPrintable(QString::number(f->rmsDeviation)));
    QVERIFY2(std::abs(f->backwardTravel - backward) < 1e-6, qPrintable(QString::number(f->backwardTravel)));
}

void TestLineFigures::tooFewReports()
{
    QVERIFY(!LineFigures::measure(stroke({0.1, 0.5}, {0.9, 0.5}, 0.0, -1, 0.0, 2), {0.1, 0.5}, {0.9, 0.5}, surfaceMm));
    QVERIFY(!LineFigures::measure(stroke({0.1, 0.5}, {0.9, 0.5}, 0.0), {0.5, 0.5}, {0.5, 0.5}, surfaceMm));
}

QTEST_GUILESS_MAIN(TestLineFigures)
#include "tst_linefigures.moc"
