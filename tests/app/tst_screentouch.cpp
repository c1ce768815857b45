// The screen's own touches against TUIO cursors: the same moves given both ways give the same touch trace and
// the same gestures, and the two kinds of touch can be down together without meeting.
#include "app/Scrivana.h"
#include "canvas/CanvasTestSupport.h"
#include "recognition/GestureSession.h"
#include "canvas/QPaintWidget.h"
#include "gestures/GestureEngine.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioPacket.h"

#include <QLoggingCategory>
#include <QPointingDevice>
#include <QtTest>

#include <memory>

namespace {

// A canvas size whose fractions floats hold exactly, so that TUIO's float positions name the same pixels.
constexpr QSize canvasSize(512, 256);
// The frames are played at once; the gesture engine, which measures motion over time, sees them come as from a
// 60 fps tracker.
constexpr double frameIntervalMs = 1000.0 / 60.0;

// One change of one touch; numbers are the touch's, from 0, as both sources number them.
struct Change
{
    TouchInputKind kind;
    int touch;
    QPoint at; // canvas pixels; unused for a release
};
using Frame = QList<Change>;

Frame down(int touch, QPoint at)
{
    return {{TouchInputKind::TouchDown, touch, at}};
}

// Every listed touch moves to its place, in one frame.
Frame moveBy(const QList<QPair<int, QPoint>> &touchesAt)
{
    Frame frame;
    for (const auto &[touch, at] : touchesAt)
        frame.append({TouchInputKind::TouchMove, touch, at});
    return frame;
}

Frame up(const QList<int> &touches)
{
    Frame frame;
    for (int touch : touches)
        frame.append({TouchInputKind::TouchUp, touch, {}});
    return frame;
}

// Collects the touch and gesture traces, formatted as Qt prints them.
class TraceLog
{
public:
    TraceLog() { QLoggingCategory::setFilterRules("scrivana.touch.debug=true\nscrivana.gesture.debug=true"); }
    ~TraceLog() { QLoggingCategory::setFilterRules(QString()); }
    TraceLog(const TraceLog &) = delete;
    TraceLog &operator=(const TraceLog &) = delete;

    const QStringList &lines() const { return m_recorder.lines; }

private:
    CanvasTest::LogRecorder m_recorder{"scrivana."};
};

// A window with a client without a socket, its canvas at canvasSize.
struct Window
{
    Window()
    {
        auto owned = std::make_unique<TUIO::TuioClient>();
        client = owned.get();
        window = std::make_unique<Scrivana>(std::move(owned));
        window->resize(canvasSize);
        window->show();
        canvas = window->findChild<QPaintWidget *>("paintWidget");
    }

    std::unique_ptr<Scrivana> window;
    TUIO::TuioClient *client = nullptr;
    QPaintWidget *canvas = nullptr;
};

// The frames as TUIO datagrams: a touch is session number + 1, its position a fraction of the canvas.
class TuioPlayer
{
public:
    explicit TuioPlayer(TUIO::TuioClient &client)
        : m_client(client)
    {
    }

    void play(const Frame &frame)
    {
        TuioPacket packet;
        for (const Change &change : frame) {
            switch (change.kind) {
            case TouchInputKind::TouchDown:
            case TouchInputKind::TouchMove:
                m_alive.insert(change.touch);
                packet.cursorSet(change.touch + 1, float(change.at.x()) / canvasSize.width(),
                                 float(change.at.y()) / canvasSize.height());
                break;
            case TouchInputKind::TouchUp:
                m_alive.remove(change.touch);
                break;
            }
        }
        QList<int> sessions;
        for (int touch : std::as_const(m_alive))
            sessions.append(touch + 1);
        const QByteArray datagram = packet.cursorAlive(sessions).cursorFrame(++m_frame).bundle();
        m_client.onPacket(datagram.constData(), static_cast<int>(datagram.size()));
        QCoreApplication::sendPostedEvents();
    }

private:
    TUIO::TuioClient &m_client;
    QSet<int> m_alive;
    int m_frame = 0;
};

// The frames as the screen's touch events; touch numbers stand for point ids far from them. A point is lifted
// where it last was.
class ScreenPlayer
{
public:
    ScreenPlayer(QWidget *canvas, QPointingDevice *device)
        : m_canvas(canvas)
        , m_device(device)
    {
    }

    void play(const Frame &frame)
    {
        constexpr int pointIdBase = 70;
        QTest::QTouchEventWidgetSequence sequence = QTest::touchEvent(m_canvas, m_device);
        // A touch event names every point that is down, the unchanged ones as stationary.
        QSet<int> unchanged(m_at.keyBegin(), m_at.keyEnd());
        for (const Change &change : frame)
            unchanged.remove(pointIdBase + change.touch);
        for (int point : std::as_const(unchanged))
            sequence.stationary(point);
        for (const Change &change : frame) {
            const int point = pointIdBase + change.touch;
            switch (change.kind) {
            case TouchInputKind::TouchDown:
                sequence.press(point, change.at, m_canvas);
                m_at[point] = change.at;
                break;
            case TouchInputKind::TouchMove:
                sequence.move(point, change.at, m_canvas);
                m_at[point] = change.at;
                break;
            case TouchInputKind::TouchUp:
                sequence.release(point, m_at.take(point), m_canvas);
                break;
            }
        }
        sequence.commit();
    }

private:
    QWidget *m_canvas;
    QPointingDevice *m_device;
    QMap<int, QPoint> m_at;
};

} // namespace

Q_DECLARE_METATYPE(QList<Frame>)

class TestScreenTouch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAsTuio_data();
    void sameAsTuio();
    void screenAndTuioTouchesApart();

private:
    std::unique_ptr<QPointingDevice> m_device; // ours to delete
};

void TestScreenTouch::initTestCase()
{
    m_device.reset(QTest::createTouchDevice());
}

void TestScreenTouch::sameAsTuio_data()
{
    QTest::addColumn<QList<Frame>>("frames");
    QTest::addColumn<QString>("gesture"); // shown at some point

    QList<Frame> drag{down(0, {100, 100})};
    for (int step = 1; step <= 12; ++step)
        drag.append(moveBy({{0, {100 + 8 * step, 100 + 2 * step}}}));
    drag.append(up({0}));
    QTest::newRow("one touch drags") << drag << "drag";

    QList<Frame> spread{down(0, {200, 128}) + down(1, {300, 128})};
    for (int step = 1; step <= 12; ++step)
        spread.append(moveBy({{0, {200 - 6 * step, 128}}, {1, {300 + 6 * step, 128}}}));
    spread.append(up({0, 1}));
    QTest::newRow("two touches spread") << spread << "zoom (spread)";

    QList<Frame> twoDrag{down(0, {150, 100}), down(1, {250, 100})};
    for (int step = 1; step <= 12; ++step)
        twoDrag.append(moveBy({{0, {150 + 7 * step, 100 + 3 * step}}, {1, {250 + 7 * step, 100 + 3 * step}}}));
    twoDrag.append(up({1}));
    twoDrag.append(up({0}));
    QTest::newRow("two touches drag, lifted one by one") << twoDrag << "two finger drag";
}

void TestScreenTouch::sameAsTuio()
{
    QFETCH(QList<Frame>, frames);
    QFETCH(QString, gesture);

    QStringList viaTuio;
    {
        Window tuio;
        QVERIFY(QTest::qWaitForWindowExposed(tuio.window.get()));
        QCOMPARE(tuio.canvas->size(), canvasSize);
        TuioPlayer player(*tuio.client);
        double nowMs = 0.0;
        tuio.window->gestureSession().engine().setClock([&nowMs] { return nowMs; });
        TraceLog log;
        for (const Frame &frame : frames) {
            nowMs += frameIntervalMs;
            player.play(frame);
        }
        viaTuio = log.lines();
    }
    QStringList viaScreen;
    {
        Window screen;
        QVERIFY(QTest::qWaitForWindowExposed(screen.window.get()));
        ScreenPlayer player(screen.canvas, m_device.get());
        double nowMs = 0.0;
        screen.window->gestureSession().engine().setClock([&nowMs] { return nowMs; });
        TraceLog log;
        for (const Frame &frame : frames) {
            nowMs += frameIntervalMs;
            player.play(frame);
        }
        viaScreen = log.lines();
    }

    QVERIFY2(viaTuio.contains("scrivana.gesture: shown Current gesture: " + gesture), qPrintable(viaTuio.join('\n')));
    QCOMPARE(viaScreen, viaTuio);
}

// A TUIO cursor and a screen touch down at once: each keeps its number 1 and its label, and lifting one leaves
// the other.
void TestScreenTouch::screenAndTuioTouchesApart()
{
    Window both;
    QVERIFY(QTest::qWaitForWindowExposed(both.window.get()));
    TuioPlayer tuio(*both.client);
    ScreenPlayer screen(both.canvas, m_device.get());
    const QPoint tuioAt(100, 64);
    const QPoint screenAt(100, 192);
    auto label = [&](const QPoint &at) {
        return CanvasTest::grabbedText(*both.canvas, QRect(at + QPoint(8, -8), QSize(500, 16)));
    };
    auto rendered = [&](const QString &text, const QPoint &at) {
        return CanvasTest::renderedText(*both.canvas, text, QRect(at + QPoint(8, -8), QSize(500, 16)));
    };

    tuio.play(down(0, tuioAt));
    screen.play(down(0, screenAt));
    QCoreApplication::processEvents();
    QCOMPARE(label(tuioAt), rendered("TUIO Cursor 1", tuioAt));
    QCOMPARE(label(screenAt), rendered("Touch 1", screenAt));
    // Both are touch number 0: both draw in its colour, each its own dot.
    QCOMPARE(both.canvas->image().pixelColor(tuioAt), QColor(Qt::red));
    QCOMPARE(both.canvas->image().pixelColor(screenAt), QColor(Qt::red));

    // The screen touch moves: its own stroke, not one from the TUIO cursor.
    screen.play(moveBy({{0, screenAt + QPoint(40, 0)}}));
    QCOMPARE(both.canvas->image().pixelColor(screenAt + QPoint(20, 0)), QColor(Qt::red));
    QCOMPARE(both.canvas->image().pixel(tuioAt + QPoint(20, 64)), qRgb(255, 255, 255));

    screen.play(up({0}));
    QCoreApplication::processEvents();
    QVERIFY(CanvasTest::isBlank(label(screenAt + QPoint(40, 0))));
    QCOMPARE(label(tuioAt), rendered("TUIO Cursor 1", tuioAt));

    tuio.play(up({0}));
    QCoreApplication::processEvents();
    QVERIFY(CanvasTest::isBlank(label(tuioAt)));
}

QTEST_MAIN(TestScreenTouch)
#include "tst_screentouch.moc"
