// The contacts that are not fingers, painted into an image: where each outline and marker lands, which way a
// marker points, and that nothing is drawn for objects while they are hidden.

#include "canvas/ContactOverlay.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <numbers>

namespace {

const QSize canvasSize{400, 300};

QImage painted(const ContactOverlay &overlay, QRect *drawn = nullptr)
{
    QImage image(canvasSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QRect area = overlay.paint(painter, canvasSize);
    if (drawn)
        *drawn = area;
    return image;
}

bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether any pixel within radius of p has colour c (antialiased edges blend a little).
bool inkNear(const QImage &image, QPointF p, int radius, QColor c, int tolerance = 60)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint q(int(std::lround(p.x())) + dx, int(std::lround(p.y())) + dy);
            if (image.rect().contains(q) && near(image.pixelColor(q), c, tolerance))
                return true;
        }
    return false;
}

bool allWhite(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return false;
    return true;
}

} // namespace

class TestContactOverlay : public QObject
{
    Q_OBJECT

private slots:
    void objectsHiddenDrawNothing();
    void markerPointsTheObjectsWay_data();
    void markerPointsTheObjectsWay();
    void objectLabel_data();
    void objectLabel();
    void blobOutlineIsTheContactsEllipse_data();
    void blobOutlineIsTheContactsEllipse();
    void repaintOnlyForAChange();
};

void TestContactOverlay::objectsHiddenDrawNothing()
{
    ContactOverlay overlay;
    overlay.setScene({{{3, 0.5, 0.5, 1.0}}, {}});
    QRect drawn;
    QVERIFY(allWhite(painted(overlay, &drawn)));
    QVERIFY(drawn.isEmpty());
    QVERIFY(overlay.strip(canvasSize).isEmpty());

    overlay.toggleObjects();
    QVERIFY(!allWhite(painted(overlay, &drawn)));
    QVERIFY(drawn.contains(QPoint(200, 150)));
    QCOMPARE(overlay.strip(canvasSize), drawn);
}

void TestContactOverlay::markerPointsTheObjectsWay_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("angle");
    for (const double degrees : {0.0, 90.0, 200.0, 315.0})
        QTest::addRow("%g degrees", degrees) << 0.3 << 0.6 << degrees * std::numbers::pi / 180.0;
    QTest::addRow("in a corner") << 0.95 << 0.05 << 0.5;
}

void TestContactOverlay::markerPointsTheObjectsWay()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, angle);
    ContactOverlay overlay;
    overlay.setObjectsShown(true);
    overlay.setScene({{{12, x, y, angle}}, {}});
    QRect drawn;
    const QImage image = painted(overlay, &drawn);

    // The marker's pointer runs from the centre along the angle, clockwise from the right on a y-down canvas;
    // the other way there is only the marker's fill.
    const QPointF centre(x * canvasSize.width(), y * canvasSize.height());
    const QPointF way(std::cos(angle), std::sin(angle));
    const double along = ContactOverlay::markerSidePx * 0.35;
    QVERIFY(inkNear(image, centre + way * along, 1, ContactOverlay::objectColour));
    QVERIFY(!inkNear(image, centre - way * along, 1, ContactOverlay::objectColour));
    QVERIFY(drawn.contains(centre.toPoint()));
    // Nothing of it far from the object, and no finger colour in it.
    QVERIFY(!inkNear(image, QPointF(x < 0.5 ? 390 : 10, y < 0.5 ? 290 : 10), 5, ContactOverlay::objectColour));
}

void TestContactOverlay::objectLabel_data()
{
    QTest::addColumn<int>("classId");
    QTest::addColumn<double>("angle");
    QTest::addColumn<QString>("label");
    QTest::newRow("right") << 3 << 0.0 << QString::fromUtf8("class 3  0°");
    QTest::newRow("a quarter turn") << 12 << std::numbers::pi / 2.0 << QString::fromUtf8("class 12  90°");
    QTest::newRow("just short of a full turn") << 0 << 2.0 * std::numbers::pi - 0.001 << QString::fromUtf8("class 0  0°");
    QTest::newRow("negative, as a sender may send") << 7 << -std::numbers::pi / 2.0 << QString::fromUtf8("class 7  270°");
}

void TestContactOverlay::objectLabel()
{
    QFETCH(int, classId);
    QFETCH(double, angle);
    QFETCH(QString, label);
    QCOMPARE(ContactOverlay::objectLabel({classId, 0.5, 0.5, angle}), label);
}

void TestContactOverlay::blobOutlineIsTheContactsEllipse_data()
{
    QTest::addColumn<double>("angle");
    QTest::addColumn<QPointF>("widthEnd");  // where the ellipse crosses its width axis, pixels from the centre
    QTest::addColumn<QPointF>("heightEnd"); // ... and its height axis
    // A blob 0.2 wide and 0.1 high on a 400 x 300 canvas: 80 and 30 pixels unturned.
    QTest::newRow("unturned") << 0.0 << QPointF(40, 0) << QPointF(0, 15);
    // Turned a quarter clockwise the surface's width runs down the canvas: 0.2 of 300 pixels.
    QTest::newRow("quarter turn") << std::numbers::pi / 2.0 << QPointF(0, 30) << QPointF(-20, 0);
}

void TestContactOverlay::blobOutlineIsTheContactsEllipse()
{
    QFETCH(double, angle);
    QFETCH(QPointF, widthEnd);
    QFETCH(QPointF, heightEnd);
    ContactOverlay overlay;
    overlay.setScene({{}, {{4, 0.5, 0.5, 0.2, 0.1, angle}}});
    QRect drawn;
    const QImage image = painted(overlay, &drawn);
    const QPointF centre(200, 150);
    for (const QPointF end : {widthEnd, heightEnd}) {
        QVERIFY2(inkNear(image, centre + end, 2, ContactOverlay::blobColour),
                 qPrintable(QString("%1,%2").arg(end.x()).arg(end.y())));
        QVERIFY(inkNear(image, centre - end, 2, ContactOverlay::blobColour));
    }
    QVERIFY(!inkNear(image, centre, 3, ContactOverlay::blobColour)); // an outline, not a filled shape
    // Labelled beside the outline.
    const QRectF outline = ContactOverlay::outlineArea(canvasSize, {0.5, 0.5}, 0.2, 0.1, angle);
    QVERIFY(drawn.right() > outline.right() + 20);
    QVERIFY(drawn.contains(outline.toAlignedRect()));
}

void TestContactOverlay::repaintOnlyForAChange()
{
    ContactOverlay overlay;
    int requests = 0;
    overlay.setRepaintRequest([&requests] { ++requests; });
    const ContactScene scene{{{3, 0.5, 0.5, 0.0}}, {{1, 0.2, 0.2, 0.05, 0.05, 0.0}}};
    overlay.setScene(scene);
    QCOMPARE(requests, 1);
    overlay.setScene(scene);
    QCOMPARE(requests, 1);
    ContactScene turned = scene;
    turned.objects.front().angle = 0.1;
    overlay.setScene(turned);
    QCOMPARE(requests, 2);
    overlay.toggleObjects();
    QCOMPARE(requests, 3);
    overlay.setScene({});
    QCOMPARE(requests, 4);
    QVERIFY(overlay.strip(canvasSize).isEmpty());
}

QTEST_MAIN(TestContactOverlay)
#include "tst_contactoverlay.moc"
