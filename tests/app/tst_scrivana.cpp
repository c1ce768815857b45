#include "app/Scrivana.h"
#include "canvas/CanvasTestSupport.h"
#include "canvas/QPaintWidget.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioPacket.h"

#include <oscpack/ip/IpEndpointName.h>
#include <oscpack/ip/UdpSocket.h>

#include <QGridLayout>
#include <QtTest>

#include <memory>

namespace {

// A client without a socket: the window needs no free port.
std::unique_ptr<TUIO::TuioClient> offlineClient()
{
    return std::make_unique<TUIO::TuioClient>();
}

} // namespace

class TestScrivana : public QObject
{
    Q_OBJECT

private slots:
    void layout();
    void title();
    void touchLabels_data();
    void touchLabels();
    void oneEventPerTuioFrame_data();
    void oneEventPerTuioFrame();
    void trackerSendingBeforeShow();
};

void TestScrivana::layout()
{
    Scrivana window(offlineClient());
    QCOMPARE(window.size(), QSize(575, 454));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.objectName(), QString("Scrivana"));
    QCOMPARE(window.size(), QSize(575, 454));
    auto *grid = window.findChild<QGridLayout *>("gridLayout");
    QVERIFY(grid);
    QCOMPARE(grid->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(grid->spacing(), 6);
    QCOMPARE(grid->count(), 1);
    auto *canvas = window.findChild<QPaintWidget *>("paintWidget");
    QVERIFY(canvas);
    QCOMPARE(canvas->geometry(), window.rect());
}

void TestScrivana::title()
{
    Scrivana window(offlineClient());
    const QString title = window.windowTitle();
    const QString opening = QStringLiteral("Scrivana (");

    QVERIFY2(title.startsWith(opening), qPrintable(title));
    QCOMPARE(title.at(opening.size()), QChar(0x00A9));
    QVERIFY(title.endsWith(QLatin1Char(')')));
    QVERIFY(title.size() > opening.size() + 2); // a notice between the sign and the parenthesis
}

void TestScrivana::touchLabels_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("label");

    QTest::newRow("id 0") << 0 << "TUIO Cursor 1";
    QTest::newRow("id 4") << 4 << "TUIO Cursor 5";
}

void TestScrivana::touchLabels()
{
    QFETCH(int, id);
    QFETCH(QString, label);
    Scrivana window(offlineClient());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *canvas = window.findChild<QPaintWidget *>("paintWidget");
    QVERIFY(canvas);
    CanvasTest::TouchRecorder touches(canvas);

    canvas->touchPressed(id, 0.2, 0.5);
    QTRY_COMPARE(touches.reports.size(), 1);

    const QPoint at(touches.reports.first().pixelX, touches.reports.first().pixelY);
    const QRect box(at + QPoint(8, -8), QSize(500, 16));
    QCOMPARE(CanvasTest::grabbedText(*canvas, box), CanvasTest::renderedText(*canvas, label, box));
}

using Frame = QList<QPair<TouchInputKind, int>>; // phase and finger id of each change, in order
Q_DECLARE_METATYPE(Frame)

namespace {

QByteArray threeCursors(int frame)
{
    return TuioPacket()
        .cursorSet(11, 0.1F, 0.1F)
        .cursorSet(12, 0.2F, 0.2F)
        .cursorSet(13, 0.3F, 0.3F)
        .cursorAlive({11, 12, 13})
        .cursorFrame(frame)
        .bundle();
}

} // namespace

void TestScrivana::oneEventPerTuioFrame_data()
{
    QTest::addColumn<QByteArray>("before");   // fed and delivered first, if any
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<Frame>("expected");      // empty: no touch frame at all
    QTest::addColumn<int>("scenes");          // frames that carried a new scene of the other contacts

    constexpr auto down = TouchInputKind::TouchDown;
    constexpr auto moved = TouchInputKind::TouchMove;
    constexpr auto up = TouchInputKind::TouchUp;
    QTest::newRow("three cursors appear") << QByteArray() << threeCursors(1)
                                          << Frame{{down, 0}, {down, 1}, {down, 2}} << 0;
    QTest::newRow("two move, one goes")
        << threeCursors(1)
        << TuioPacket().cursorSet(11, 0.15F, 0.1F).cursorSet(13, 0.35F, 0.3F).cursorAlive({11, 13}).cursorFrame(2)
               .bundle()
        << Frame{{moved, 0}, {moved, 2}, {up, 1}} << 0;
    QTest::newRow("nothing changes") << threeCursors(1) << threeCursors(2) << Frame{} << 0;
    QTest::newRow("objects only") << QByteArray()
                                  << TuioPacket().objectSet(5, 1, 0.5F, 0.5F, 0.0F).objectAlive({5}).objectFrame(1)
                                         .bundle()
                                  << Frame{} << 1;
}

// The listener posts a frame's cursor changes together, in the client's order, once the frame is committed; a
// frame that changed only the other contacts posts their scene alone, by the same road.
void TestScrivana::oneEventPerTuioFrame()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, datagram);
    QFETCH(Frame, expected);
    QFETCH(int, scenes);
    auto client = offlineClient();
    TUIO::TuioClient &tuio = *client;
    Scrivana window(std::move(client));
    auto *canvas = window.findChild<QPaintWidget *>("paintWidget");
    QVERIFY(canvas);
    CanvasTest::TouchRecorder touches(canvas);
    if (!before.isEmpty()) {
        tuio.onPacket(before.constData(), static_cast<int>(before.size()));
        QTRY_COMPARE(touches.frames, 1);
    }
    const int framesBefore = touches.frames;
    const int scenesBefore = touches.scenes;
    const qsizetype reportsBefore = touches.reports.size();

    tuio.onPacket(datagram.constData(), static_cast<int>(datagram.size()));
    // onPacket ran on this thread: whatever it posted is delivered now.
    QCoreApplication::sendPostedEvents();

    QCOMPARE(touches.frames - framesBefore, expected.isEmpty() ? 0 : 1);
    QCOMPARE(touches.scenes - scenesBefore, scenes);
    Frame delivered;
    for (const CanvasTest::TouchRecorder::Report &report : touches.reports.mid(reportsBefore))
        delivered.append({report.state, report.id});
    QCOMPARE(delivered, expected);
}

// A tracker already sending while the window opens: its first frame is drawn where it touched, not where it
// would be on a canvas that has not its size yet.
void TestScrivana::trackerSendingBeforeShow()
{
    // Long enough for a receiving thread to have read a datagram on loopback many times over.
    constexpr int readTimeMs = 200;
    auto client = std::make_unique<TUIO::TuioClient>(0, "127.0.0.1");
    QVERIFY(client->isBound());
    UdpTransmitSocket tracker(IpEndpointName("127.0.0.1", client->port()));
    Scrivana window(std::move(client));
    auto *canvas = window.findChild<QPaintWidget *>("paintWidget");
    QVERIFY(canvas);
    CanvasTest::TouchRecorder touches(canvas);

    const QByteArray press = TuioPacket().cursorSet(5, 0.5F, 0.25F).cursorAlive({5}).cursorFrame(1).bundle();
    tracker.Send(press.constData(), static_cast<std::size_t>(press.size()));
    QTest::qWait(readTimeMs);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(touches.reports.size(), 1);

    // Straight down from there: the same column, lower.
    const QByteArray move = TuioPacket().cursorSet(5, 0.5F, 0.75F).cursorAlive({5}).cursorFrame(2).bundle();
    tracker.Send(move.constData(), static_cast<std::size_t>(move.size()));
    QTRY_COMPARE(touches.reports.size(), 2);
    QCOMPARE(touches.reports[0].state, TouchInputKind::TouchDown);
    QCOMPARE(touches.reports[1].state, TouchInputKind::TouchMove);
    QCOMPARE(touches.reports[0].pixelX, touches.reports[1].pixelX);
    QVERIFY(touches.reports[0].pixelY > 0);
    // A quarter down, then three quarters: twice as far again, give or take the rounding to pixels.
    const int movedBy = touches.reports[1].pixelY - touches.reports[0].pixelY;
    QVERIFY2(qAbs(movedBy - 2 * touches.reports[0].pixelY) <= 1, qPrintable(QString::number(movedBy)));
}

QTEST_MAIN(TestScrivana)
#include "tst_scrivana.moc"
