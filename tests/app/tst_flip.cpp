// Flipped trackers: the listener mirrors each touch before the canvas sees it, so the drawing and the
// gesture engine get the same mirrored touches.

#include "app/MyTuioListener.h"
#include "canvas/CanvasTestSupport.h"
#include "canvas/QPaintWidget.h"
#include "gestures/GestureEngine.h"
#include "tools/GestureScript.h"
#include "tools/TuioFramePlayer.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioFrameWriter.h"

#include <QLoggingCategory>
#include <QtTest>

namespace {

// Drives a canvas through the program's TUIO listener with hand-built datagrams, not a socket,
// with the listener's x and y flips set per data row. The first test sends one single-cursor
// bundle and checks where the canvas reports the touch, both normalized and in pixels. The second
// test plays a scripted rotation through the frame player and checks the gesture readout the
// engine logs. A Chain must be opened before it is fed, so the canvas has its size when touches
// are turned into pixels. A touch at (0.1, 0.2) lands at (0.9, 0.2) when flipped on x and at (0.1,
// 0.8) when flipped on y.
constexpr double touchX = 0.1;
constexpr double touchY = 0.2;
// Rate handed to the player, which reports each frame's time through the callback that sets the
// engine's clock.
constexpr double playerFramesPerSecond = 60.0;
// Used as the fseq number of the single hand-written frame and as the player's first frame number.
constexpr int firstFrameNumber = 1;

// A canvas fed by a socketless TUIO client through the program's listener.
struct Chain
{
    // The declaration order is needed: recognition takes the canvas by reference, so the canvas
    // must be built first. In reverse, the client is destroyed before the listener and the canvas,
    // so it can never call into them after they are gone.
    QPaintWidget canvas;
    CanvasTest::Recognition recognition{canvas};
    MyTuioListener listener;
    TUIO::TuioClient client;

    Chain(bool flipX, bool flipY)
    {
        // At 400 by 300, a flipped-x touch is expected near pixel 0.9 * 400 = 360.
        canvas.resize(400, 300);
        listener.canvas = &canvas;
        listener.flipX = flipX;
        listener.flipY = flipY;
        // The flips are set before the listener is attached, so the first packet is already
        // mirrored.
        client.addListener(&listener);
    }

    // The canvas takes its size, and so the touches their pixels, once shown.
    bool open()
    {
        canvas.show();
        return QTest::qWaitForWindowExposed(&canvas);
    }

    void feed(const std::vector<char> &datagram)
    {
        // The packet is parsed on this thread. sendPostedEvents then delivers what reached the
        // canvas as posted events, so the checks after feed already see it.
        client.onPacket(datagram.data(), static_cast<int>(datagram.size()));
        QCoreApplication::sendPostedEvents(&canvas);
    }
};

} // namespace

class TestFlip : public QObject
{
    Q_OBJECT

private slots:
    void touchLandsMirrored_data();
    void touchLandsMirrored();
    void rotationTurnsWithTheMirror_data();
    void rotationTurnsWithTheMirror();
};

void TestFlip::touchLandsMirrored_data()
{
    QTest::addColumn<bool>("flipX");
    QTest::addColumn<bool>("flipY");
    QTest::addColumn<double>("expectedX");
    QTest::addColumn<double>("expectedY");

    // Each flip maps a coordinate v to 1 - v on its own axis only.
    QTest::addRow("no flip") << false << false << touchX << touchY;
    QTest::addRow("flip x") << true << false << 1.0 - touchX << touchY;
    QTest::addRow("flip y") << false << true << touchX << 1.0 - touchY;
    QTest::addRow("flip both") << true << true << 1.0 - touchX << 1.0 - touchY;
}

void TestFlip::touchLandsMirrored()
{
    QFETCH(bool, flipX);
    QFETCH(bool, flipY);
    QFETCH(double, expectedX);
    QFETCH(double, expectedY);

    Chain chain(flipX, flipY);
    QVERIFY(chain.open());
    CanvasTest::TouchRecorder touches(&chain.canvas);
    TUIO::TuioFrameWriter frame;
    // One bundle holds session 1 in the alive list, its position, and an fseq that ends the frame
    // so the client commits it.
    frame.beginBundle()
        .alive(TUIO::TuioProfile::Cursor2D, {1})
        .cursorSet(1, float(touchX), float(touchY))
        .fseq(TUIO::TuioProfile::Cursor2D, firstFrameNumber)
        .endBundle();
    chain.feed(frame.bytes());

    // One report: the single cursor of the single frame.
    QCOMPARE(touches.reports.size(), 1);
    // The client keeps positions as floats; the comparison allows for that.
    QCOMPARE(float(touches.reports.first().normalizedX), float(expectedX));
    QCOMPARE(float(touches.reports.first().normalizedY), float(expectedY));
    // The pixel is the position truncated; 1 - 0.1 in floats lies a hair below 0.9.
    QVERIFY(qAbs(touches.reports.first().pixelX - expectedX * chain.canvas.width()) <= 1.0);
    QVERIFY(qAbs(touches.reports.first().pixelY - expectedY * chain.canvas.height()) <= 1.0);
}

void TestFlip::rotationTurnsWithTheMirror_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("flipX");
    QTest::addColumn<bool>("flipY");
    QTest::addColumn<QString>("readout");

    // One flip reverses the turning sense. Flipping both axes is a half-turn, which keeps the
    // turning sense.
    QTest::addRow("clockwise") << "rotate-cw" << false << false << "rotate (clockwise)";
    QTest::addRow("clockwise flipped on x") << "rotate-cw" << true << false << "rotate (anti-clockwise)";
    QTest::addRow("clockwise flipped on y") << "rotate-cw" << false << true << "rotate (anti-clockwise)";
    QTest::addRow("clockwise flipped on both") << "rotate-cw" << true << true << "rotate (clockwise)";
    QTest::addRow("anti-clockwise flipped on x") << "rotate-ccw" << true << false << "rotate (clockwise)";
}

void TestFlip::rotationTurnsWithTheMirror()
{
    QFETCH(QString, gesture);
    QFETCH(bool, flipX);
    QFETCH(bool, flipY);
    QFETCH(QString, readout);

    // Gesture debug output is off unless enabled, and the LogRecorder only sees lines that are
    // actually emitted.
    QLoggingCategory::setFilterRules(QStringLiteral("scrivana.gesture.debug=true"));
    CanvasTest::LogRecorder trace("scrivana.gesture");
    Chain chain(flipX, flipY);
    QVERIFY(chain.open());
    // The engine's clock follows the player's: each frame comes at its time, without waiting for it.
    double nowMs = 0.0;
    // The engine reads nowMs, which the player's time callback sets, so the engine sees frame
    // times without the test sleeping.
    chain.recognition.session.engine().setClock([&nowMs] { return nowMs; });
    tuioplay::TuioFramePlayer player(
        playerFramesPerSecond, firstFrameNumber, [&chain](const std::vector<char> &datagram) { chain.feed(datagram); },
        [&nowMs](double ms) { nowMs = ms; });
    player.play(*tuioplay::findGesture(gesture.toStdString()));

    // Every readout shown must match the expected one, so a direction that changes partway through
    // the gesture fails. An empty list fails and prints the whole trace.
    const QStringList shown = trace.lines.filter(QStringLiteral("shown Current gesture: "));
    QVERIFY2(!shown.isEmpty(), qPrintable(trace.lines.join('\n')));
    for (const QString &line : shown)
        QVERIFY2(line.endsWith(QStringLiteral("Current gesture: ") + readout), qPrintable(shown.join('\n')));
}

QTEST_MAIN(TestFlip)
#include "tst_flip.moc"
