// The gesture session without a widget: frames in, engine slots and the readout's averages out.
#include "recognition/GestureSession.h"
#include "gestures/GestureEngine.h"

#include <QtTest>

namespace {

constexpr QSize screenSize(1920, 1080);

TouchFrame frameOf(TouchOrigin origin, TouchInputKind phase, const QList<int> &ids)
{
    TouchFrame frame;
    frame.origin = origin;
    for (const int id : ids)
        frame.changes.push_back({phase, id, 0.1 + 0.01 * id, 0.5});
    return frame;
}

TouchFrame down(const QList<int> &ids, TouchOrigin origin = TouchOrigin::Tuio)
{
    return frameOf(origin, TouchInputKind::TouchDown, ids);
}

TouchFrame up(const QList<int> &ids, TouchOrigin origin = TouchOrigin::Tuio)
{
    return frameOf(origin, TouchInputKind::TouchUp, ids);
}

QList<int> range(int first, int last)
{
    QList<int> ids;
    for (int id = first; id <= last; ++id)
        ids.append(id);
    return ids;
}

} // namespace

Q_DECLARE_METATYPE(QList<TouchFrame>)

class TestGestureSession : public QObject
{
    Q_OBJECT

private slots:
    void lastLiftRestartsTheAverages_data();
    void lastLiftRestartsTheAverages();
    void originsHaveSlotsOfTheirOwn();
};

void TestGestureSession::lastLiftRestartsTheAverages_data()
{
    QTest::addColumn<QList<TouchFrame>>("frames");
    QTest::addColumn<QString>("line"); // after a zoom of -1 that follows three of +1

    constexpr int slotCount = GestureEngine::maxTouches;
    QTest::newRow("last finger lifted") << QList<TouchFrame>{down({0}), up({0})} << "Current gesture: zoom (pinch)";
    QTest::newRow("a screen touch still down")
        << QList<TouchFrame>{down({0}), down({0}, TouchOrigin::Screen), up({0})} << "Current gesture: zoom (spread)";
    QTest::newRow("both origins lifted")
        << QList<TouchFrame>{down({0}), down({0}, TouchOrigin::Screen), up({0}), up({0}, TouchOrigin::Screen)}
        << "Current gesture: zoom (pinch)";
    QTest::newRow("a touch beyond the slots still down")
        << QList<TouchFrame>{down(range(0, slotCount)), up(range(0, slotCount - 1))} << "Current gesture: zoom (spread)";
    QTest::newRow("every touch beyond the slots lifted")
        << QList<TouchFrame>{down(range(0, slotCount)), up(range(0, slotCount))} << "Current gesture: zoom (pinch)";
    QTest::newRow("lift never seen down") << QList<TouchFrame>{up({3})} << "Current gesture: zoom (spread)";
}

// The gesture ends, and the next one averages its own values, when the last touch of any origin is lifted,
// whether or not the engine had a slot for it. The touches stand still: the engine reports no zoom of its own.
void TestGestureSession::lastLiftRestartsTheAverages()
{
    QFETCH(QList<TouchFrame>, frames);
    QFETCH(QString, line);
    GestureSession session(screenSize);
    GestureResult spread;
    spread.zoomDelta = 1.0;
    GestureResult pinch;
    pinch.zoomDelta = -1.0;
    for (int i = 0; i < 3; ++i)
        session.readout().onGestureResult(GestureKind::Zoom, spread);

    for (const TouchFrame &frame : frames)
        session.touchFrame(frame);
    session.readout().onGestureResult(GestureKind::Zoom, pinch);

    QCOMPARE(session.readout().text(), line);
}

// The same number from the screen and from a tracker is two touches for the engine.
void TestGestureSession::originsHaveSlotsOfTheirOwn()
{
    GestureSession session(screenSize);
    session.touchFrame(down({0}));
    session.touchFrame(down({0}, TouchOrigin::Screen));
    QCOMPARE(session.engine().peakTouchCount(), 2);
}

QTEST_MAIN(TestGestureSession)
#include "tst_gesturesession.moc"
