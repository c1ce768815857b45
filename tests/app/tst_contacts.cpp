// The tracker's contacts besides fingers, through a socketless client, the program's listener and the window:
// tagged objects followed on the canvas while shown, and their markers where the objects are.

#include "app/Scrivana.h"
#include "canvas/CanvasTestSupport.h"
#include "canvas/ContactOverlay.h"
#include "canvas/QPaintWidget.h"
#include "gestures/GestureEngine.h"
#include "recognition/GestureSession.h"
#include "tools/GestureScript.h"
#include "tools/TuioFramePlayer.h"
#include "touch/TouchFrameObserver.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioPacket.h"

#include <QtTest>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

// Holds one window with its TUIO client and canvas. The client is handed to the window by
// unique_ptr, and the raw pointer kept here is valid only while `window` lives.
struct Window
{
    // Raw pointer to the client the window now owns. Tests call it directly to push datagrams
    // without any socket.
    TUIO::TuioClient *client;
    std::unique_ptr<Scrivana> window;
    QPaintWidget *canvas;

    explicit Window(const LaunchOptions &options = {})
    {
        // The raw pointer is taken before the move, because `owned` is empty once it is moved into
        // the window.
        auto owned = std::make_unique<TUIO::TuioClient>();
        client = owned.get();
        window = std::make_unique<Scrivana>(std::move(owned), nullptr, options);
        window->show();
        // Looked up by object name; findChild gives nullptr if no child is called "paintWidget",
        // and every helper below dereferences it.
        canvas = window->findChild<QPaintWidget *>("paintWidget");
    }

    // Dereferences the first ContactOverlay under the canvas, so the canvas must have one.
    ContactOverlay &contacts() { return *canvas->findChild<ContactOverlay *>(); }
    // Hands the bytes straight to the client's packet entry point. The size is narrowed to int.
    void feed(const QByteArray &datagram) { client->onPacket(datagram.constData(), int(datagram.size())); }
    // Maps normalised coordinates to canvas pixels by truncation: on an 800 by 600 canvas, (0.3,
    // 0.4) gives (240, 240).
    QPoint pixelOf(double x, double y) const
    {
        return {int(x * canvas->width()), int(y * canvas->height())};
    }
};

// One object in session 41, the only one alive, at the given frame. Class 12 is the default the
// first test checks for.
QByteArray objectFrame(int frame, float x, float y, float angle, int classId = 12)
{
    return TuioPacket().objectSet(41, classId, x, y, angle).objectAlive({41}).objectFrame(frame).bundle();
}

// A cursor and its blob, one session, one frame: blob first or cursor first.
QByteArray fingerWithBlob(int frame, float x, float y, bool blobFirst, float width = 0.06F, float height = 0.03F)
{
    // The cursor and the blob share session 9, and each profile gets its own alive, set and fseq
    // messages. The blob's area is width times height: 0.06 × 0.03 = 0.0018 by default.
    TUIO::TuioFrameWriter out;
    out.beginBundle();
    const auto blob = [&] {
        out.alive(TUIO::TuioProfile::Blob2D, {9}).blobSet(9, x, y, 0.0F, width, height, width * height)
            .fseq(TUIO::TuioProfile::Blob2D, frame);
    };
    // The order of the two profiles within the one bundle is the case the data rows vary.
    if (blobFirst)
        blob();
    out.alive(TUIO::TuioProfile::Cursor2D, {9}).cursorSet(9, x, y).fseq(TUIO::TuioProfile::Cursor2D, frame);
    if (!blobFirst)
        blob();
    out.endBundle();
    return QByteArray(out.data(), qsizetype(out.size()));
}

QByteArray loneBlob(int frame, float x, float y)
{
    // A blob in session 30 with no cursor, turned 0.5 rad, 0.15 wide, 0.1 high and of area 0.012.
    TUIO::TuioFrameWriter out;
    out.beginBundle().alive(TUIO::TuioProfile::Blob2D, {30}).blobSet(30, x, y, 0.5F, 0.15F, 0.1F, 0.012F)
        .fseq(TUIO::TuioProfile::Blob2D, frame).endBundle();
    return QByteArray(out.data(), qsizetype(out.size()));
}

// Copies each touch frame it is given. It is only fed between addObserver and removeObserver.
struct FrameRecorder : TouchFrameObserver
{
    void touchFrame(const TouchFrame &frame) override { frames.push_back(frame); }
    std::vector<TouchFrame> frames;
};

// Grabs a square of side 2 × radius centred on `at`. It is true if any pixel is within 39 of the
// colour on every channel, and a radius of 0 grabs nothing and gives false.
bool inkNear(QPaintWidget &canvas, QPoint at, int radius, QColor colour)
{
    const QImage image = CanvasTest::grabbed(canvas, QRect(at - QPoint(radius, radius), QSize(2 * radius, 2 * radius)));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40
                && std::abs(c.blue() - colour.blue()) < 40)
                return true;
        }
    return false;
}

// The same search as inkNear, against the overlay's object colour.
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
    void blobGivesItsFingerTheSize_data();
    void blobGivesItsFingerTheSize();
    void blobOfItsOwnIsOutlinedAndNoTouch();
    void blobsChangeNoTraceNorGesture();
};

// Objects are tracked in the scene whether or not they are drawn, and the O key only switches the
// drawing.
void TestContacts::objectsFollowedAndShownWithO()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    QVERIFY(!w.contacts().objectsShown()); // off at start

    w.feed(objectFrame(1, 0.3F, 0.4F, 0.0F));
    // Polled, because the datagram's effect reaches the scene through the event loop.
    QTRY_COMPARE(w.contacts().scene().objects.size(), std::size_t(1));
    const ObjectMarker marker = w.contacts().scene().objects.front();
    QCOMPARE(marker.classId, 12);
    // Compared against the float widened to double, since the position arrives as a float and 0.3
    // as a double would differ.
    QCOMPARE(marker.x, double(0.3F));
    QCOMPARE(marker.y, double(0.4F));
    // Followed while hidden, drawn only when shown.
    QVERIFY(!objectInkNear(*w.canvas, w.pixelOf(0.3, 0.4), 20));
    QTest::keyClick(w.window.get(), Qt::Key_O);
    QVERIFY(w.contacts().objectsShown());
    // Polled, as the repaint after the key press is not immediate.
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
    // Mirroring maps x to 1 − x and y to 1 − y, and the angle with it. Left to right, 30° becomes
    // 180 − 30 = 150 and x becomes 0.75. Top to bottom, it becomes 360 − 30 = 330. Both give 180 +
    // 30 = 210.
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
    // There is no wait for exposure here, since only the scene is checked, not pixels.
    Window w(options);
    // Class 5 and 30 degrees, sent as radians in a float.
    w.feed(objectFrame(1, 0.25F, 0.125F, float(30.0 * std::numbers::pi / 180.0), 5));
    QTRY_COMPARE(w.contacts().scene().objects.size(), std::size_t(1));
    const ObjectMarker marker = w.contacts().scene().objects.front();
    QCOMPARE(marker.x, x);
    QCOMPARE(marker.y, y);
    // The tolerance absorbs the float rounding of the angle on its way through the packet.
    QVERIFY2(std::abs(marker.angle * 180.0 / std::numbers::pi - degrees) < 0.001,
             qPrintable(QString::number(marker.angle * 180.0 / std::numbers::pi)));
}

void TestContacts::objectsShownFromTheStart()
{
    LaunchOptions options;
    options.showObjects = true;
    // The showObjects option turns the objects on without any key press.
    Window w(options);
    QVERIFY(w.contacts().objectsShown());
}

void TestContacts::blobGivesItsFingerTheSize_data()
{
    QTest::addColumn<bool>("blobFirst");
    QTest::newRow("blob first") << true;
    QTest::newRow("cursor first") << false;
}

void TestContacts::blobGivesItsFingerTheSize()
{
    QFETCH(bool, blobFirst);
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    FrameRecorder recorder;
    w.canvas->touchFrames().addObserver(&recorder);
    // The finger steps 0.05 to the right each frame: x is 0.35, 0.40 and then 0.45, the point the
    // outline is looked for around.
    for (int frame = 1; frame <= 3; ++frame)
        w.feed(fingerWithBlob(frame, 0.3F + 0.05F * float(frame), 0.5F, blobFirst));
    // One touch frame is expected per bundle.
    QTRY_COMPARE(recorder.frames.size(), std::size_t(3));
    w.canvas->touchFrames().removeObserver(&recorder);

    // One touch, which has the blob's size once the blob is known; the blob is no contact of its own.
    for (const TouchFrame &f : recorder.frames) {
        QCOMPARE(f.changes.size(), std::size_t(1));
        // The touch id is 0 although the session is 9.
        QCOMPARE(f.changes.front().id, 0);
    }
    // By the last frame the blob's size has reached the touch, in both orders.
    QCOMPARE(recorder.frames.back().changes.front().width, double(0.06F));
    QCOMPARE(recorder.frames.back().changes.front().height, double(0.03F));
    QVERIFY(w.contacts().scene().blobs.empty());

    // The outline, 0.06 of the canvas wide, around the touch's newest point in its colour (touch 0: red).
    const QPoint at = w.pixelOf(0.45, 0.5);
    // Half the blob's 0.06 width in pixels: 24 on an 800-pixel-wide canvas.
    const int halfWidth = int(0.03 * w.canvas->width());
        QTRY_VERIFY(inkNear(*w.canvas, at + QPoint(halfWidth, 0), 2, QColor(255, 0, 0)));
    QVERIFY(inkNear(*w.canvas, at - QPoint(halfWidth, 0), 2, QColor(255, 0, 0)));
    // The left edge around the first point, x 0.35, must have been cleared as the touch moved on.
    QVERIFY(!inkNear(*w.canvas, w.pixelOf(0.35, 0.5) - QPoint(halfWidth, 0), 2, QColor(255, 0, 0))); // not left behind
}

void TestContacts::blobOfItsOwnIsOutlinedAndNoTouch()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    FrameRecorder recorder;
    w.canvas->touchFrames().addObserver(&recorder);
    w.feed(loneBlob(1, 0.6F, 0.4F));
    QTRY_COMPARE(w.contacts().scene().blobs.size(), std::size_t(1));
    const BlobOutline blob = w.contacts().scene().blobs.front();
    // The outline is numbered 1, not with the blob's session id 30.
    QCOMPARE(blob.number, 1);
    QCOMPARE(blob.width, double(0.15F));
    QCOMPARE(blob.angle, double(0.5F));
    // The end of the blob's long axis: half its width, 0.075, turned by 0.5 rad. On an 800-pixel
    // canvas that is about 0.075 × 0.878 × 800 ≈ 52 px to the right, with the vertical part scaled
    // by the height.
    QTRY_VERIFY(inkNear(*w.canvas, w.pixelOf(0.6, 0.4) + QPoint(int(0.075 * std::cos(0.5) * w.canvas->width()),
                                                                 int(0.075 * std::sin(0.5) * w.canvas->height())),
                        3, ContactOverlay::blobColour));
    // An empty cursor frame, then a pass of the event loop, so that any touch frame the blob had
    // caused would have arrived by the check.
    w.feed(TuioPacket().cursorAlive({}).cursorFrame(2).bundle());
    QCoreApplication::processEvents();
    QVERIFY(recorder.frames.empty()); // no touch, so no gesture either
    w.canvas->touchFrames().removeObserver(&recorder);

    // An empty blob alive list ends session 30.
    w.feed([] {
        TUIO::TuioFrameWriter out;
        out.beginBundle().alive(TUIO::TuioProfile::Blob2D, {}).fseq(TUIO::TuioProfile::Blob2D, 3).endBundle();
        return QByteArray(out.data(), qsizetype(out.size()));
    }());
    QTRY_VERIFY(w.contacts().scene().blobs.empty());
}

// Every tuio-play gesture, with and without a blob beside each finger: the same touches, positions and gesture
// names frame by frame, so a tracker that sends sizes draws and recognizes as one that does not.
void TestContacts::blobsChangeNoTraceNorGesture()
{
    // Each datagram's readout text and each touch change as a string, so the two runs compare as
    // lists.
    struct Run
    {
        QStringList touches;
        QStringList readout;
    };
    const auto play = [](const tuioplay::GestureScript &gesture, bool blobs) {
        Window w;
        FrameRecorder recorder;
        w.canvas->touchFrames().addObserver(&recorder);
        // The engine on the script's own clock: on the real one, the time the blobs take to decode would change
        // what a gesture's speed and timing look like, on a slow build enough to change its name.
        double nowMs = 0.0;
        w.window->gestureSession().engine().setClock([&nowMs] { return nowMs; });
        Run run;
        // The first callback delivers a datagram and flushes posted events, so the readout read
        // next reflects that datagram. The second callback moves the engine's clock to the
        // player's time.
        tuioplay::TuioFramePlayer player(
            60.0, 1,
            [&](const std::vector<char> &d) {
                w.client->onPacket(d.data(), int(d.size()));
                QCoreApplication::sendPostedEvents();
                run.readout << w.window->gestureSession().readout().text();
            },
            [&nowMs](double ms) { nowMs = ms; });
        player.setBlobs(blobs);
        player.play(gesture);
        for (const TouchFrame &f : recorder.frames)
            for (const TouchChange &c : f.changes)
                run.touches << QStringLiteral("%1 %2 %3 %4").arg(int(c.phase)).arg(c.id).arg(c.x).arg(c.y);
        w.canvas->touchFrames().removeObserver(&recorder);
        return run;
    };
    int named = 0;
    for (const tuioplay::GestureScript &g : tuioplay::builtInGestures()) {
        const Run plain = play(g, false);
        const Run sized = play(g, true);
        // A non-empty plain run keeps the comparisons that follow from passing on nothing.
        QVERIFY2(!plain.touches.isEmpty(), g.name.c_str());
        QVERIFY2(sized.touches == plain.touches, g.name.c_str());
        QVERIFY2(sized.readout == plain.readout, g.name.c_str());
        // Counts the gestures whose readout showed any text at all.
        named += plain.readout.join(QString()).isEmpty() ? 0 : 1;
    }
    // Played without pauses, with no time for the press timer or the readout's hold, at least half are named:
    // the comparison above is of gestures, not of empty lines.
    QVERIFY2(named >= 10, qPrintable(QString::number(named)));
}

QTEST_MAIN(TestContacts)
#include "tst_contacts.moc"
