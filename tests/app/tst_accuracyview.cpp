// The accuracy test on screen: the highlighted target while it runs, then each error as a magnified arrow.

#include "app/AccuracyView.h"
#include "calibration/AccuracyTest.h"
#include "Distortion.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <sstream>

using CalibrationTest::Distortion;

namespace {

const QSize screenPx(1280, 800);
const QColor backgroundColour(24, 26, 30);

// A test run through with a tracker that misplaces every touch by distortion, and a little more, unevenly,
// so that the correction leaves something.
void runThrough(AccuracyTest &test, const Distortion &distortion, double unevenness = 0.0)
{
    std::int64_t nowUs = 0;
    test.start();
    for (int i = 0; i < test.targets().size(); ++i) {
        TouchFrame down;
        down.arrivalUs = nowUs;
        const QPointF p = distortion(test.targets()[i].target)
                          + unevenness * QPointF(std::sin(3.0 * i), std::cos(5.0 * i));
        down.changes.push_back({TouchInputKind::TouchDown, 0, p.x(), p.y()});
        test.touchFrame(down);
        nowUs += AccuracyTest::restUs;
        test.advanceTo(nowUs);
        TouchFrame up;
        up.arrivalUs = nowUs;
        up.changes.push_back({TouchInputKind::TouchUp, 0, p.x(), p.y()});
        test.touchFrame(up);
    }
}

QImage rendered(const AccuracyTest &test, const QStringList &notes = {})
{
    QImage image(screenPx, QImage::Format_RGB32);
    QPainter painter(&image);
    AccuracyView::paint(painter, screenPx, test, notes);
    return image;
}

bool hasColourNear(const QImage &image, QPoint at, int radius, const std::function<bool(QColor)> &is)
{
    for (int y = at.y() - radius; y <= at.y() + radius; ++y)
        for (int x = at.x() - radius; x <= at.x() + radius; ++x)
            if (image.rect().contains(x, y) && is(image.pixelColor(x, y)))
                return true;
    return false;
}

bool reddish(QColor c)
{
    return c.red() > 180 && c.green() < 140 && c.blue() < 130;
}

} // namespace

class TestAccuracyView : public QObject
{
    Q_OBJECT

private slots:
    void showsOnlyTheHighlightedTarget();
    void drawsErrorsAsMagnifiedArrows();
    void magnificationIsRound_data();
    void magnificationIsRound();
};

void TestAccuracyView::showsOnlyTheHighlightedTarget()
{
    std::ostringstream console;
    AccuracyTest test(screenPx, {}, console);
    test.start();
    const QImage image = rendered(test);
    const auto white = [](QColor c) { return c.lightness() > 200; };
    const QPoint first = QPointF(0.04 * screenPx.width(), 0.04 * screenPx.height()).toPoint();
    const QPoint second = QPointF(0.27 * screenPx.width(), 0.04 * screenPx.height()).toPoint();
    QVERIFY(hasColourNear(image, first, 3, white));
    QVERIFY(!hasColourNear(image, second, 10, white));
    if (!qEnvironmentVariableIsEmpty("SCRIVANA_SAVE_PICTURES"))
        image.save(qEnvironmentVariable("SCRIVANA_SAVE_PICTURES") + QStringLiteral("/accuracy-running.png"));
}

// An error to the right is drawn as a red arrow pointing right from the target, magnified.
void TestAccuracyView::drawsErrorsAsMagnifiedArrows()
{
    std::ostringstream console;
    AccuracyTest test(screenPx, QSizeF(300, 187.5), console);
    const Distortion distortion{0.99, 1.015, 0.6, QPointF(0.004, -0.003), 0.01, -0.008};
    runThrough(test, distortion, 0.0012);
    QCOMPARE(test.phase(), AccuracyTest::Phase::Finished);
    const AccuracyResult &r = test.result();
    const double magnification = AccuracyView::arrowMagnification(r, screenPx);
    QVERIFY(magnification >= 2.0);

    const QImage image = rendered(test, {QStringLiteral("result written to table.json"),
                                         QStringLiteral("correction written to table.correction.json")});
    if (!qEnvironmentVariableIsEmpty("SCRIVANA_SAVE_PICTURES"))
        image.save(qEnvironmentVariable("SCRIVANA_SAVE_PICTURES") + QStringLiteral("/accuracy-result.png"));
    // Every arrow's tip, where the magnified error ends, is drawn red; the background shows halfway to where
    // a tip would be without the magnification... but the arrow's line passes there, so look beyond the tip.
    for (qsizetype i = 0; i < r.targets.size(); ++i) {
        const QPointF at(r.targets[i].target.x() * screenPx.width(), r.targets[i].target.y() * screenPx.height());
        const QPointF tip = at + *r.errorsPx[i] * magnification;
        if (std::hypot(r.errorsPx[i]->x(), r.errorsPx[i]->y()) * magnification < 12.0)
            continue; // too short to tell from the cross
        QVERIFY2(hasColourNear(image, tip.toPoint(), 2, reddish), qPrintable(QString::number(i)));
        const QPointF beyond = at + *r.errorsPx[i] * magnification * 1.6;
        QVERIFY(!hasColourNear(image, beyond.toPoint(), 1, reddish));
    }
}

void TestAccuracyView::magnificationIsRound_data()
{
    QTest::addColumn<double>("largestErrorPx");
    QTest::addColumn<double>("magnification");
    // 5 x 4 targets on 1280 x 800: closest spacing 294.4 px across, 245.3 px down; a third of it is 85.9 px.
    QTest::addRow("half a pixel") << 0.5 << 100.0;
    QTest::addRow("four pixels") << 4.0 << 20.0;
    QTest::addRow("thirty pixels") << 30.0 << 2.0;
    QTest::addRow("larger than the spacing") << 400.0 << 1.0;
}

void TestAccuracyView::magnificationIsRound()
{
    QFETCH(double, largestErrorPx);
    QFETCH(double, magnification);
    QList<AccuracyTarget> targets = AccuracyTest::gridTargets({});
    targets[7].taken = targets[7].target + QPointF(largestErrorPx / screenPx.width(), 0.0);
    const AccuracyResult r = AccuracyResult::evaluate(targets, QSizeF(screenPx), {}, false);
    QCOMPARE(AccuracyView::arrowMagnification(r, screenPx), magnification);
}

QTEST_MAIN(TestAccuracyView)
#include "tst_accuracyview.moc"
