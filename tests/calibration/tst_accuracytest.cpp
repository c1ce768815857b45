#include "calibration/AccuracyTest.h"
#include "calibration/CorrectionFile.h"
#include "calibration/Distortion.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QtTest>

#include <sstream>

using CalibrationTest::Distortion;
using CalibrationTest::pixelDistance;

namespace {

const QSizeF screenPx(1920, 1080);
const QSizeF screenMm(476.64, 268.11);
constexpr std::int64_t frameUs = 16'667; // a 60 Hz tracker
constexpr std::int64_t holdUs = 700'000;
constexpr std::int64_t msUs = 1000;

// An accuracy test fed touch frames on a clock of its own.
struct Session
{
    std::ostringstream console;
    AccuracyTest test;
    std::int64_t nowUs = 1'000'000;

    explicit Session(AccuracyGrid grid = {}, QSizeF surfaceMm = screenMm)
        : test(screenPx, surfaceMm, console, grid)
    {
        test.start();
    }

    void frame(TouchInputKind phase, int id, QPointF p)
    {
        TouchFrame f;
        f.arrivalUs = nowUs;
        f.changes.push_back({phase, id, p.x(), p.y()});
        test.touchFrame(f);
    }
    void down(int id, QPointF p) { frame(TouchInputKind::TouchDown, id, p); }
    void move(int id, QPointF p) { frame(TouchInputKind::TouchMove, id, p); }
    void up(int id) { frame(TouchInputKind::TouchUp, id, {}); }
    void wait(std::int64_t us)
    {
        nowUs += us;
        test.advanceTo(nowUs);
    }
    // A finger on p, held still for holdUs as a tracker reports it (at 60 Hz, each report placed by at), then
    // lifted.
    template <typename Place>
    void hold(int id, Place at)
    {
        down(id, at());
        for (std::int64_t t = frameUs; t < holdUs; t += frameUs) {
            nowUs += frameUs;
            move(id, at());
        }
        nowUs += frameUs;
        up(id);
    }
    void hold(int id, QPointF p)
    {
        hold(id, [p] { return p; });
    }

    QStringList lines() const
    {
        return QString::fromStdString(console.str()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QPointF target() const { return test.targets()[test.current()].target; }
};

} // namespace

Q_DECLARE_METATYPE(Distortion)

class TestAccuracyTest : public QObject
{
    Q_OBJECT

private slots:
    void gridReachesEdgesAndCorners();
    void correctsAKnownDistortion_data();
    void correctsAKnownDistortion();
    void takesOnlyARestOnTheTarget();
    void nextTargetShowsWhenTheFingerLifts();
    void stillFingerIsTakenWithoutFrames();
    void meanIsWeightedByTimeHeld();
    void endsEarly_data();
    void endsEarly();
    void figures();
    void correctionComposesWithTheOneApplied();
};

void TestAccuracyTest::gridReachesEdgesAndCorners()
{
    const QList<AccuracyTarget> targets = AccuracyTest::gridTargets({});
    QCOMPARE(targets.size(), 20);
    const double m = AccuracyGrid::defaultEdgeMargin;
    QCOMPARE(targets.first().target, QPointF(m, m));
    QCOMPARE(targets[4].target, QPointF(1 - m, m));
    QCOMPARE(targets[15].target, QPointF(m, 1 - m));
    QCOMPARE(targets.last().target, QPointF(1 - m, 1 - m));
    int regions[3] = {};
    for (const AccuracyTarget &t : targets)
        ++regions[static_cast<int>(t.region)];
    QCOMPARE(regions[static_cast<int>(SurfaceRegion::Corner)], 4);
    QCOMPARE(regions[static_cast<int>(SurfaceRegion::Edge)], 10);
    QCOMPARE(regions[static_cast<int>(SurfaceRegion::Centre)], 6);
    // On a full HD screen the outer targets sit a fingertip inside the edge, with room for a finger's pad.
    QVERIFY(m * screenPx.height() >= 40);
    QVERIFY(m * screenMm.height() >= 10);
}

void TestAccuracyTest::correctsAKnownDistortion_data()
{
    QTest::addColumn<Distortion>("distortion");
    QTest::addColumn<double>("noise"); // surface units, uniform in each axis, on every report
    QTest::addRow("exact") << Distortion{} << 0.0;
    QTest::addRow("scale") << Distortion{0.97, 1.03, 0.0, {}} << 0.0005;
    QTest::addRow("rotation") << Distortion{1.0, 1.0, 1.5, {}} << 0.0005;
    QTest::addRow("shift") << Distortion{1.0, 1.0, 0.0, QPointF(0.012, -0.008)} << 0.0005;
    QTest::addRow("perspective") << Distortion{1.0, 1.0, 0.0, {}, 0.04, -0.03} << 0.0005;
    QTest::addRow("all together") << Distortion{0.975, 1.02, -1.2, QPointF(-0.01, 0.015), 0.03, 0.02} << 0.001;
}

// The whole run, as a tester with a misplacing tracker makes it: the errors found are the distortion put in,
// and the correction fitted puts every target back within a pixel.
void TestAccuracyTest::correctsAKnownDistortion()
{
    QFETCH(Distortion, distortion);
    QFETCH(double, noise);
    Session s;
    QRandomGenerator random(42);
    const auto jitter = [&] { return (random.generateDouble() - 0.5) * 2.0 * noise; };
    for (int i = 0; i < 20; ++i) {
        QCOMPARE(s.test.phase(), AccuracyTest::Phase::Showing);
        QCOMPARE(s.test.current(), i);
        const QPointF reported = distortion(s.target());
        s.hold(i % 3, [&] { return reported + QPointF(jitter(), jitter()); });
    }
    QCOMPARE(s.test.phase(), AccuracyTest::Phase::Finished);
    QCOMPARE(s.lines().size(), 20);
    QCOMPARE(s.lines().first(), QStringLiteral("accuracy target 1 of 20 at 0.0400 0.0400"));
    QCOMPARE(s.lines().last(), QStringLiteral("accuracy target 20 of 20 at 0.9600 0.9600"));

    const AccuracyResult &r = s.test.result();
    QVERIFY(!r.endedEarly);
    QCOMPARE(r.before.count, 20);
    QVERIFY2(r.correction, qPrintable(r.correctionFailure));
    double largestPutIn = 0.0;
    for (qsizetype i = 0; i < r.targets.size(); ++i) {
        const QPointF t = r.targets[i].target;
        const double putIn = pixelDistance(distortion(t), t, screenPx);
        largestPutIn = std::max(largestPutIn, putIn);
        QVERIFY(r.errorsPx[i]);
        const double found = std::hypot(r.errorsPx[i]->x(), r.errorsPx[i]->y());
        QVERIFY2(std::abs(found - putIn) < 0.5, qPrintable(QStringLiteral("target %1: %2 px found, %3 px put in").arg(i).arg(found).arg(putIn)));
        QVERIFY(r.correctedErrorsPx[i]);
        QVERIFY(std::hypot(r.correctedErrorsPx[i]->x(), r.correctedErrorsPx[i]->y()) < 1.0);
    }
    QVERIFY(std::abs(r.before.maxPx - largestPutIn) < 0.5);
    QVERIFY(r.after.maxPx < 1.0);
    QVERIFY(std::abs(r.before.maxMm - r.before.maxPx * screenMm.height() / screenPx.height()) < 0.5);

    // The correction as the file keeps it, applied to where the tracker reports each target.
    const CorrectionFile::Read saved =
        CorrectionFile::fromJson(r.toJson(QDateTime::currentDateTimeUtc()).value(QStringLiteral("correction")).toObject());
    QVERIFY2(saved.correction, qPrintable(saved.error));
    QCOMPARE(saved.correction->surfaceSizeMm, screenMm);
    for (const AccuracyTarget &t : r.targets)
        QVERIFY(pixelDistance(*saved.correction->homography.map(distortion(t.target)), t.target, screenPx) < 1.0);
}

void TestAccuracyTest::takesOnlyARestOnTheTarget()
{
    Session s;
    const QPointF first = s.target();
    const QPointF next = s.test.targets()[1].target;
    // Between targets, and on a target that is not highlighted: held long, never taken.
    s.hold(0, QPointF(0.5 * (first.x() + next.x()), first.y() + 0.5 * (next.x() - first.x())));
    s.hold(1, next);
    QCOMPARE(s.test.phase(), AccuracyTest::Phase::Showing);
    QVERIFY(!s.test.targets()[0].taken && !s.test.targets()[1].taken);

    // On the target but lifted too soon.
    s.down(2, first);
    s.wait(AccuracyTest::restUs - msUs);
    s.up(2);
    s.wait(AccuracyTest::restUs);
    QVERIFY(!s.test.targets()[0].taken);

    // Sliding onto the target, then resting: only the rest counts.
    const QPointF rest = first + QPointF(0.004, -0.003);
    s.down(3, first + QPointF(0.1, 0.05));
    for (int i = 9; i >= 0; --i) {
        s.wait(frameUs);
        s.move(3, rest + QPointF(0.01 * i, 0.005 * i));
    }
    QCOMPARE(s.test.phase(), AccuracyTest::Phase::Showing);
    QVERIFY(s.test.restProgress() < 0.1);
    s.wait(AccuracyTest::restUs);
    QCOMPARE(s.test.phase(), AccuracyTest::Phase::Taken);
    QCOMPARE(*s.test.targets()[0].taken, rest);
    QCOMPARE(s.lines().size(), 1);
}

void TestAccuracyTest::nextTargetShowsWhenTheFingerLifts()
{
    Session s;
    const QPointF first = s.target();
    s.down(0, first);
    s.down(1, QPointF(0.5, 0.5)); // another hand on the surface
    s.wait(AccuracyTest::restUs);
    QCOMPARE(s.test.phase(), AccuracyTest::Phase::Taken);
    QCOMPARE(s.test.restProgress(), 1.0);
    s.up(1);
    QCOMPARE(s.test.phase(), AccuracyTest::Phase::Taken);
    QCOMPARE(s.lines().size(), 1);
    // Still resting after it was taken: nothing changes.
    s.move(0, first + QPointF(0.001, 0.0));
    QCOMPARE(*s.test.targets()[0].taken, first);
    s.up(0);
    QCOMPARE(s.test.phase(), AccuracyTest::Phase::Showing);
    QCOMPARE(s.test.current(), 1);
    QCOMPARE(s.lines(), QStringList({QStringLiteral("accuracy target 1 of 20 at 0.0400 0.0400"),
                                     QStringLiteral("accuracy target 2 of 20 at 0.2700 0.0400")}));
}

// A tracker may send nothing for a finger that does not move; the window's clock takes it all the same.
void TestAccuracyTest::stillFingerIsTakenWithoutFrames()
{
    Session s;
    const QPointF at = s.target() + QPointF(-0.01, 0.02);
    s.down(0, at);
    s.wait(AccuracyTest::restUs - 1);
    QVERIFY(!s.test.targets()[0].taken);
    QVERIFY(s.test.restProgress() > 0.99);
    s.wait(1);
    QCOMPARE(*s.test.targets()[0].taken, at);
}

// The mean resting position weighs each report by how long it stood: a tracker that reports only changes
// says nothing while a position holds.
void TestAccuracyTest::meanIsWeightedByTimeHeld()
{
    Session s;
    const QPointF at = s.target();
    const QPointF nudged = at + QPointF(0.01, 0.0);
    s.down(0, at);
    s.wait(400 * msUs);
    s.move(0, nudged);
    s.wait(100 * msUs);
    QVERIFY(s.test.targets()[0].taken);
    QCOMPARE(s.test.targets()[0].taken->x(), 0.8 * at.x() + 0.2 * nudged.x());
    QCOMPARE(s.test.targets()[0].taken->y(), at.y());
}

void TestAccuracyTest::endsEarly_data()
{
    QTest::addColumn<int>("taken");
    QTest::addColumn<QString>("failure");
    QTest::addRow("nothing taken") << 0 << "needs at least 4 positions, has 0";
    QTest::addRow("three taken") << 3 << "needs at least 4 positions, has 3";
    QTest::addRow("the top row") << 5 << "the positions lie on one line";
}

// Esc: the result holds what was taken, and says why there is no correction.
void TestAccuracyTest::endsEarly()
{
    QFETCH(int, taken);
    QFETCH(QString, failure);
    Session s;
    QSignalSpy finished(&s.test, &AccuracyTest::finished);
    for (int i = 0; i < taken; ++i)
        s.hold(0, s.target() + QPointF(0.002, 0.001));
    s.down(0, s.target());
    s.test.stop();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(s.test.phase(), AccuracyTest::Phase::Finished);
    s.wait(AccuracyTest::restUs);
    QCOMPARE(finished.size(), 1);

    const AccuracyResult &r = s.test.result();
    QVERIFY(r.endedEarly);
    QCOMPARE(r.before.count, taken);
    QVERIFY(!r.correction);
    QCOMPARE(r.correctionFailure, failure);
    QVERIFY(r.summary().contains(QStringLiteral("no correction: ") + failure) || taken == 0);
    const QJsonObject json = r.toJson(QDateTime::currentDateTimeUtc());
    QVERIFY(json.value(QStringLiteral("correction")).isNull());
    QCOMPARE(json.value(QStringLiteral("correctionFailure")).toString(), failure);
    QCOMPARE(json.value(QStringLiteral("targets")).toArray().size(), 20);
}

// Mean, nearest-rank 95th percentile and largest, in pixels and millimetres, and the worst region.
void TestAccuracyTest::figures()
{
    QList<AccuracyTarget> targets = AccuracyTest::gridTargets({});
    // Errors of 1 to 20 px along x, the corners given the four largest.
    int nextSmall = 1;
    int nextLarge = 17;
    for (AccuracyTarget &t : targets) {
        const int px = t.region == SurfaceRegion::Corner ? nextLarge++ : nextSmall++;
        t.taken = t.target + QPointF(px / 1000.0, 0.0);
    }
    const AccuracyResult r = AccuracyResult::evaluate(targets, QSizeF(1000, 500), QSizeF(500, 250), false);
    QCOMPARE(r.before.count, 20);
    QCOMPARE(r.before.meanPx, 10.5);
    QCOMPARE(r.before.p95Px, 19.0);
    QCOMPARE(r.before.maxPx, 20.0);
    QCOMPARE(r.before.meanMm, 5.25);
    QCOMPARE(r.before.p95Mm, 9.5);
    QCOMPARE(r.before.maxMm, 10.0);
    QCOMPARE(r.worstRegion, std::optional(SurfaceRegion::Corner));
    QCOMPARE(r.worstRegionMeanPx, 18.5);
    QCOMPARE(r.summary().at(1), QStringLiteral("before correction: mean 10.50 px, 95% 19.00 px, largest 20.00 px "
                                               "(5.25 / 9.50 / 10.00 mm)"));
    QCOMPARE(r.summary().last(), QStringLiteral("worst at the corner (mean 18.50 px)"));

    const AccuracyResult unsized = AccuracyResult::evaluate(targets, QSizeF(1000, 500), QSizeF(), false);
    QVERIFY(qIsNaN(unsized.before.meanMm));
    QVERIFY(!unsized.toJson(QDateTime::currentDateTimeUtc()).value(QStringLiteral("before")).toObject().contains(
        QStringLiteral("meanMm")));
}

// Measured through a correction already in use, the result's correction replaces it: it takes what the
// tracker reports straight to the targets.
void TestAccuracyTest::correctionComposesWithTheOneApplied()
{
    const Distortion tracker{0.97, 1.02, 1.0, QPointF(0.01, 0.0), 0.02, 0.0};
    const Homography inUse = Distortion{1.01, 0.99, -0.5, QPointF(0.0, 0.005)}.homography();
    Session s;
    for (int i = 0; i < 20; ++i)
        s.hold(0, *inUse.map(tracker(s.target())));
    const AccuracyResult &r = s.test.result();
    const CorrectionFile::Read saved = CorrectionFile::fromJson(
        r.toJson(QDateTime::currentDateTimeUtc(), inUse).value(QStringLiteral("correction")).toObject());
    QVERIFY2(saved.correction, qPrintable(saved.error));
    for (const AccuracyTarget &t : r.targets)
        QVERIFY(pixelDistance(*saved.correction->homography.map(tracker(t.target)), t.target, screenPx) < 1e-6);
}

QTEST_GUILESS_MAIN(TestAccuracyTest)
#include "tst_accuracytest.moc"
