/*
 * Checks the fitting of a projective correction from pairs of reported and target positions.
 * Reported positions are made by running targets through a known Distortion, and the fit, asked
 * for the reported-to-target map, must invert that truth exactly or, under noise, better than the
 * noise. Degenerate, non-finite or folding inputs must yield no homography and one exact failure
 * text. Mapping must refuse points on or beyond the line sent to infinity, and after must equal
 * applying one map then the other.
 */
#include "calibration/Homography.h"
#include "calibration/Distortion.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>

using CalibrationTest::Distortion;

namespace {

// Applied only to noise-free cases, whose coordinates stay near the unit square.
constexpr double exactTolerance = 1e-9;

// Spreads columns × rows points evenly over [0.05, 0.95] on both axes, row by row; grid(5, 4)
// steps 0.225 across and 0.3 down. Both counts must be at least 2, or the step divides by zero.
QList<QPointF> grid(int columns, int rows)
{
    QList<QPointF> points;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            points.append(QPointF(0.05 + 0.9 * c / (columns - 1), 0.05 + 0.9 * r / (rows - 1)));
    return points;
}

// Pairs entries by index, so to must be at least as long as from.
QList<Homography::PointPair> pairsFrom(const QList<QPointF> &from, const QList<QPointF> &to)
{
    QList<Homography::PointPair> pairs;
    for (qsizetype i = 0; i < from.size(); ++i)
        pairs.append({from[i], to[i]});
    return pairs;
}

// Largest distance between the two maps over points; both must map every point finitely, since
// their results are dereferenced.
double farthest(const Homography &h, const Homography &truth, const QList<QPointF> &points)
{
    double worst = 0.0;
    for (QPointF p : points) {
        const QPointF d = *h.map(p) - *truth.map(p);
        worst = std::max(worst, std::hypot(d.x(), d.y()));
    }
    return worst;
}

} // namespace

// Lets Distortion be used as a QTest data column.
Q_DECLARE_METATYPE(Distortion)

class TestHomography : public QObject
{
    Q_OBJECT

private slots:
    void recoversTheTransform_data();
    void recoversTheTransform();
    void leastSquaresOverNoise();
    void refusesWhatFixesNoTransform_data();
    void refusesWhatFixesNoTransform();
    void mapRefusesBeyondTheHorizon();
    void afterComposes();
};

// Four pairs uses the four corners, the minimum a fit accepts; 20 uses grid(5, 4) and 42 uses
// grid(7, 6).
void TestHomography::recoversTheTransform_data()
{
    QTest::addColumn<Distortion>("distortion");
    QTest::addColumn<int>("pairs");
    QTest::addRow("identity") << Distortion{} << 20;
    QTest::addRow("shift") << Distortion{1.0, 1.0, 0.0, QPointF(0.02, -0.015)} << 20;
    QTest::addRow("scale") << Distortion{0.97, 1.04, 0.0, {}} << 20;
    QTest::addRow("rotation") << Distortion{1.0, 1.0, 1.5, {}} << 20;
    QTest::addRow("perspective") << Distortion{1.0, 1.0, 0.0, {}, 0.08, -0.05} << 20;
    QTest::addRow("all, from four corners") << Distortion{0.96, 1.03, -2.0, QPointF(0.01, 0.02), 0.05, 0.04} << 4;
    QTest::addRow("all, from a grid") << Distortion{0.96, 1.03, -2.0, QPointF(0.01, 0.02), 0.05, 0.04} << 42;
}

// The reported positions map exactly onto the targets, and so does every other point of the surface.
void TestHomography::recoversTheTransform()
{
    QFETCH(Distortion, distortion);
    QFETCH(int, pairs);
    // truth takes targets to where they are reported; the fit runs the other way and so should be
    // truth's inverse.
    const Homography truth = distortion.homography();
    const QList<QPointF> targets = pairs == 4 ? QList<QPointF>{{0.05, 0.05}, {0.95, 0.05}, {0.05, 0.95}, {0.95, 0.95}}
                                   : pairs == 20 ? grid(5, 4)
                                                 : grid(7, 6);
    QList<QPointF> reported;
    for (QPointF t : targets)
        reported.append(*truth.map(t));

    const HomographyFit fit = Homography::fit(pairsFrom(reported, targets));
    QVERIFY2(fit.homography, qPrintable(fit.failure));
    QVERIFY(fit.failure.isEmpty());
    const QList<QPointF> elsewhere = {{0.0, 0.0}, {1.0, 1.0}, {0.33, 0.71}, {0.5, 0.5}};
    for (QPointF p : elsewhere) {
        // Points outside the targets' span, such as the corners (0, 0) and (1, 1), also come back
        // through truth then the fit, so the whole surface is recovered and not just the pairs.
        const QPointF back = *fit.homography->map(*truth.map(p));
        QVERIFY2(std::hypot(back.x() - p.x(), back.y() - p.y()) < exactTolerance, qPrintable(QStringLiteral("%1 %2").arg(p.x()).arg(p.y())));
    }
    // Scaled so it reads well in a file.
    QCOMPARE(fit.homography->matrix()[8], 1.0);
}

// Noisy positions: the fit lands nearer the truth than the noise does, because it averages over all pairs.
void TestHomography::leastSquaresOverNoise()
{
    // The fixed seed makes the noise, and so the verdict, repeat on every run.
    const Distortion distortion{0.98, 1.02, 1.0, QPointF(0.01, -0.01), 0.03, 0.02};
    const Homography truth = distortion.homography();
    const QList<QPointF> targets = grid(8, 6);
    constexpr double noise = 0.002;
    QRandomGenerator random(7);
    QList<QPointF> reported;
    double noiseSum = 0.0;
    for (QPointF t : targets) {
        // Each coordinate gets uniform noise in [-0.002, 0.002).
        const QPointF n((random.generateDouble() - 0.5) * 2 * noise, (random.generateDouble() - 0.5) * 2 * noise);
        noiseSum += std::hypot(n.x(), n.y());
        reported.append(*truth.map(t) + n);
    }
    const HomographyFit fit = Homography::fit(pairsFrom(reported, targets));
    QVERIFY2(fit.homography, qPrintable(fit.failure));
    // The fitted inverse against the true one, over the targets' reported places without noise.
    QList<QPointF> clean;
    for (QPointF t : targets)
        clean.append(*truth.map(t));
    double fitSum = 0.0;
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const QPointF d = *fit.homography->map(clean[i]) - targets[i];
        fitSum += std::hypot(d.x(), d.y());
    }
    // Sums run over 48 targets (8 × 6); the fit's total error must be under half the total noise.
    QVERIFY2(fitSum < 0.5 * noiseSum, qPrintable(QStringLiteral("%1 against %2").arg(fitSum).arg(noiseSum)));
}

void TestHomography::refusesWhatFixesNoTransform_data()
{
    QTest::addColumn<QList<QPointF>>("from");
    QTest::addColumn<QList<QPointF>>("to");
    QTest::addColumn<QString>("failure");
    // Corners in reading order: top-left, top-right, bottom-left, bottom-right.
    const QList<QPointF> square = {{0.1, 0.1}, {0.9, 0.1}, {0.1, 0.9}, {0.9, 0.9}};
    QList<QPointF> row;
    for (int i = 0; i < 5; ++i)
        row.append(QPointF(0.1 + 0.2 * i, 0.3));
    QList<QPointF> diagonal;
    // Odd points sit 1e-9 off the diagonal, so the collinearity check must allow for near-lines
    // and not only exact ones.
    for (int i = 0; i < 6; ++i)
        diagonal.append(QPointF(0.1 * i, 0.1 * i + 1e-9 * (i % 2)));

    // Too few positions is reported with the count, before any geometry is checked.
    QTest::addRow("none") << QList<QPointF>{} << QList<QPointF>{} << "needs at least 4 positions, has 0";
    QTest::addRow("three") << square.mid(0, 3) << square.mid(0, 3) << "needs at least 4 positions, has 3";
    QTest::addRow("a row of targets") << row << row << "the positions lie on one line";
    QTest::addRow("a diagonal, within noise") << diagonal << diagonal << "the positions lie on one line";
    // Five identical reported positions count as lying on one line even though their targets do
    // not.
    QTest::addRow("all in one place") << QList<QPointF>(5, QPointF(0.4, 0.4)) << square + QList<QPointF>{{0.5, 0.5}}
                                      << "the positions lie on one line";
    // Only the reported side is collinear here, so each side is checked on its own.
    QTest::addRow("reported on one line, targets not") << row.mid(0, 4) << square << "the positions lie on one line";
    const QList<QPointF> threeInARow = {{0.1, 0.1}, {0.5, 0.1}, {0.9, 0.1}, {0.5, 0.9}};
    // Four distinct points with three collinear leave the fit undetermined, which has its own
    // message.
    QTest::addRow("three of four on one line") << threeInARow << threeInARow
                                               << "the positions fix no single correction (three of four on one line)";
    // A projective map keeps lines lines, so only a singular matrix takes three in a row onto a square's corners.
    QTest::addRow("three of four reported on one line") << threeInARow << square
                                                        << "the fitted correction squashes the surface onto a line";
    // One non-finite coordinate on either side is enough for refusal.
    QTest::addRow("not a number") << QList<QPointF>{{0.1, 0.1}, {0.9, 0.1}, {0.1, 0.9}, {qQNaN(), 0.9}} << square
                                  << "a position is not a finite number";
    QTest::addRow("infinite") << square << QList<QPointF>{{0.1, 0.1}, {0.9, 0.1}, {0.1, 0.9}, {0.9, qInf()}}
                              << "a position is not a finite number";
    // The square reported with two corners crossed: any transform that fits folds the surface over.
    QTest::addRow("crossed corners") << QList<QPointF>{{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}} << square
                                     << "the fitted correction folds the surface over";
}

// Every refused case must give no homography and exactly the expected text.
void TestHomography::refusesWhatFixesNoTransform()
{
    QFETCH(QList<QPointF>, from);
    QFETCH(QList<QPointF>, to);
    QFETCH(QString, failure);
    const HomographyFit fit = Homography::fit(pairsFrom(from, to));
    QVERIFY(!fit.homography);
    QCOMPARE(fit.failure, failure);
}

// Matrix entries are row-major, so the third row (-1, 0, 1) makes the weight 1 - x.
void TestHomography::mapRefusesBeyondTheHorizon()
{
    // Weight 1 - x: the line x = 1 goes to infinity.
    const Homography h({1, 0, 0, 0, 1, 0, -1, 0, 1});
    // At x = 0.5 the weight is 0.5, so (0.5, 0.5) maps to (1, 1).
    QVERIFY(h.map(QPointF(0.5, 0.5)));
    QCOMPARE(*h.map(QPointF(0.5, 0.5)), QPointF(1.0, 1.0));
    QVERIFY(!h.map(QPointF(1.0, 0.2)));
    // Weight -0.5 is refused too: map rejects points past the horizon, not only on it.
    QVERIFY(!h.map(QPointF(1.5, 0.2)));
    // Even the default identity refuses a non-finite input.
    QVERIFY(!Homography().map(QPointF(qInf(), 0.0)));
}

void TestHomography::afterComposes()
{
    // Both maps carry a perspective term, so the composition cannot pass as affine.
    const Homography first = Distortion{0.9, 1.1, 3.0, QPointF(0.05, 0.0), 0.1, 0.0}.homography();
    const Homography second = Distortion{1.05, 0.95, -1.0, QPointF(0.0, -0.03), 0.0, 0.06}.homography();
    // second.after(first) applies first, then second.
    const Homography both = second.after(first);
    for (QPointF p : grid(4, 3)) {
        const QPointF d = *both.map(p) - *second.map(*first.map(p));
        QVERIFY(std::hypot(d.x(), d.y()) < exactTolerance);
    }
    // A default-constructed Homography is the identity, and composing it after first leaves first
    // unchanged.
    QVERIFY(Homography().isIdentity());
    QVERIFY(!first.isIdentity());
    QVERIFY(farthest(Homography().after(first), first, grid(3, 3)) < exactTolerance);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestHomography)
#include "tst_homography.moc"
