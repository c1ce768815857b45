// The tracker's contacts besides fingers, through a socketless client, the program's listener and the window:
// tagged objects followed on the canvas while shown, and their markers where the objects are.

#include "app/Scrivana.h"
#include "canvas/CanvasTestSupport.h"
#include "canvas/ContactOverlay.h"
#include "canvas/QPaintWidget.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioPacket.h"

#include <QtTest>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

struct Window
{
    TUIO::TuioClient *client;
    std::unique_ptr<Scrivana> window;
    QPaintWidget *canvas;

    explicit Window(const LaunchOptions &options = {})
    {
        auto owned = std::make_unique<TUIO::TuioClient>();
        client = owned.get();
        window = std::make_unique<Scrivana>(std::move(owned), nullptr, options);
        window->show();
        canvas = window->findChild<QPaintWidget *>("paintWidget");
    }

    ContactOverlay &contacts() { return *canvas->findChild<ContactOverlay *>(); }
    void feed(const QByteArray &datagram) { client->onPacket(datagram.constData(), int(datagram.size())); }
    QPoint pixelOf(double x, double y) const
    {
        return {int(x * canvas->width()), int(y * canvas->height())};
    }
};

QByteArray objectFrame(int frame, float x, float y, float angle, int classId = 12)
{
    return TuioPacket().objectSet(41, classId, x, y, angle).objectAlive({41}).objectFrame(frame).bundle();
}

bool objectInkNear(QPaintWidget &canvas, QPoint at, int radius)
{
    const QImage image = CanvasTest::grabbed(canvas, QRect(at - QPoint(radius, radius), QSize(2 * radius, 2 * radius)));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const QColor o = ContactOverlay::objectColour;
            if (std::abs(c.red() - o.red()) < 40 && std::abs(c.green() - o.green()) < 40
                && std::abs(c.blue() - o.blue()) < 40)
                return true;
        }
    return false;
}

} // namespace

class TestContacts : public QObject
{
    Q_OBJECT

private slots:
    void objectsFollowedAndShownWithO();
    void objectsMirroredWithTheFingers_data();
    void objectsMirroredWithTheFingers();
    void objectsShownFromTheStart();
};

void TestContacts::objectsFollowedAndShownWithO()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    QVERIFY(!w.contacts().objectsShown()); // off at start

    w.feed(objectFrame(1, 0.3F, 0.4F, 0.0F));
    QTRY_COMPARE(w.contacts().scene().objects.size(), std::size_t(1));
    const ObjectMarker marker = w.contacts().scene().objects.front();
    QCOMPARE(marker.classId, 12);
    QCOMPARE(marker.x, double(0.3F));
    QCOMPARE(marker.y, double(0.4F));
    // Followed while hidden, drawn only when shown.
    QVERIFY(!objectInkNear(*w.canvas, w.pixelOf(0.3, 0.4), 20));
    QTest::keyClick(w.window.get(), Qt::Key_O);
    QVERIFY(w.contacts().objectsShown());
    QTRY_VERIFY(objectInkNear(*w.canvas, w.pixelOf(0.3, 0.4), 20));

    // Moved and turned: the marker goes along and leaves nothing where it was.
    w.feed(objectFrame(2, 0.7F, 0.6F, float(std::numbers::pi / 2.0)));
    QTRY_COMPARE(w.contacts().scene().objects.front().x, double(0.7F));
    QCOMPARE(w.contacts().scene().objects.front().angle, double(float(std::numbers::pi / 2.0)));
    QTRY_VERIFY(objectInkNear(*w.canvas, w.pixelOf(0.7, 0.6), 20));
    QTRY_VERIFY(!objectInkNear(*w.canvas, w.pixelOf(0.3, 0.4), 20));

    // Taken away.
    w.feed(TuioPacket().objectAlive({}).objectFrame(3).bundle());
    QTRY_VERIFY(w.contacts().scene().objects.empty());
    QTRY_VERIFY(!objectInkNear(*w.canvas, w.pixelOf(0.7, 0.6), 20));

    QTest::keyClick(w.window.get(), Qt::Key_O);
    QVERIFY(!w.contacts().objectsShown());
}

void TestContacts::objectsMirroredWithTheFingers_data()
{
    QTest::addColumn<bool>("flipX");
    QTest::addColumn<bool>("flipY");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("degrees"); // an object sent at 30 degrees
    QTest::newRow("as sent") << false << false << 0.25 << 0.125 << 30.0;
    QTest::newRow("mirrored left to right") << true << false << 0.75 << 0.125 << 150.0;
    QTest::newRow("mirrored top to bottom") << false << true << 0.25 << 0.875 << 330.0;
    QTest::newRow("both") << true << true << 0.75 << 0.875 << 210.0;
}

void TestContacts::objectsMirroredWithTheFingers()
{
    QFETCH(bool, flipX);
    QFETCH(bool, flipY);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, degrees);
    LaunchOptions options;
    options.flipX = flipX;
    options.flipY = flipY;
    Window w(options);
    w.feed(objectFrame(1, 0.25F, 0.125F, float(30.0 * std::numbers::pi / 180.0), 5));
    QTRY_COMPARE(w.contacts().scene().objects.size(), std::size_t(1));
    const ObjectMarker marker = w.contacts().scene().objects.front();
    QCOMPARE(marker.x, x);
    QCOMPARE(marker.y, y);
    QVERIFY2(std::abs(marker.angle * 180.0 / std::numbers::pi - degrees) < 0.001,
             qPrintable(QString::number(marker.angle * 180.0 / std::numbers::pi)));
}

void TestContacts::objectsShownFromTheStart()
{
    LaunchOptions options;
    options.showObjects = true;
    Window w(options);
    QVERIFY(w.contacts().objectsShown());
}

QTEST_MAIN(TestContacts)
#include "tst_contacts.moc"
