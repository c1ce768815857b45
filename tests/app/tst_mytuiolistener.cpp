// The listener's touch frames as an observer added to the canvas sees them: the cursor changes of a frame
// together, with the frame's source, number and times where the client gives them and none where it does not.
#include "app/MyTuioListener.h"
#include "canvas/QPaintWidget.h"
#include "touch/TouchClock.h"
#include "tuio/TuioCursor.h"

#include <QtTest>

#include <string>
#include <vector>

namespace {

struct FrameRecorder : TouchFrameObserver
{
    void touchFrame(const TouchFrame &frame) override { frames.push_back(frame); }
    std::vector<TouchFrame> frames;
};

// A canvas fed by the listener, called as the client's receiving thread calls it.
struct Fixture
{
    QPaintWidget canvas;
    MyTuioListener listener;
    FrameRecorder recorder;

    Fixture()
    {
        listener.canvas = &canvas;
        canvas.touchFrames().addObserver(&recorder);
    }
    ~Fixture() { canvas.touchFrames().removeObserver(&recorder); }

    void commit()
    {
        listener.frameCommitted({});
        QCoreApplication::sendPostedEvents(&canvas);
    }
};

} // namespace

class TestMyTuioListener : public QObject
{
    Q_OBJECT

private slots:
    void frameWithoutInfo();
    void frameInfoIsCarriedForItsFrameOnly();
    void frameWithoutCursorChangesPostsNothing();
};

void TestMyTuioListener::frameWithoutInfo()
{
    Fixture fixture;
    fixture.listener.flipX = true;
    TUIO::TuioCursor first(10, 0.25F, 0.5F, 0);
    TUIO::TuioCursor second(11, 0.75F, 0.125F, 1);

    const std::int64_t before = TouchClock::steadyNowUs();
    fixture.listener.cursorAdded(&first);
    fixture.listener.cursorUpdated(&second);
    fixture.listener.cursorRemoved(&first);
    fixture.commit();
    const std::int64_t after = TouchClock::steadyNowUs();

    QCOMPARE(fixture.recorder.frames.size(), std::size_t{1});
    const TouchFrame &frame = fixture.recorder.frames.front();
    QCOMPARE(frame.origin, TouchOrigin::Tuio);
    QCOMPARE(frame.source, std::string());
    QCOMPARE(frame.frameNumber, std::int64_t{-1});
    QVERIFY(!frame.trackerTimeUs);
    QVERIFY(frame.arrivalUs >= before && frame.arrivalUs <= after);
    QVERIFY(frame.arrivalWallUs > 0);
    QCOMPARE(frame.changes.size(), std::size_t{3});
    const TouchChange &pressed = frame.changes.at(0);
    QCOMPARE(pressed.phase, TouchInputKind::TouchDown);
    QCOMPARE(pressed.id, 0);
    QCOMPARE(pressed.x, 0.75); // flipped
    QCOMPARE(pressed.y, 0.5);
    QCOMPARE(frame.changes.at(1).phase, TouchInputKind::TouchMove);
    QCOMPARE(frame.changes.at(1).id, 1);
    const TouchChange &lifted = frame.changes.at(2);
    QCOMPARE(lifted.phase, TouchInputKind::TouchUp);
    QCOMPARE(QPointF(lifted.x, lifted.y), QPointF(0.75, 0.5)); // where it was lifted
}

void TestMyTuioListener::frameInfoIsCarriedForItsFrameOnly()
{
    Fixture fixture;
    TUIO::TuioCursor cursor(10, 0.25F, 0.5F, 0);
    const std::string source = "tracker@127.0.0.1:3333";
    fixture.listener.cursorAdded(&cursor);
    fixture.listener.frameInfo({source, 42, true, 1'700'000'000'000'000, 5'000, 1'700'000'000'000'100});
    fixture.commit();
    fixture.listener.cursorUpdated(&cursor);
    fixture.commit();

    QCOMPARE(fixture.recorder.frames.size(), std::size_t{2});
    const TouchFrame &given = fixture.recorder.frames.at(0);
    QCOMPARE(given.source, source);
    QCOMPARE(given.frameNumber, std::int64_t{42});
    QCOMPARE(given.trackerTimeUs, std::optional<std::int64_t>(1'700'000'000'000'000));
    QCOMPARE(given.arrivalUs, std::int64_t{5'000});
    QCOMPARE(given.arrivalWallUs, std::int64_t{1'700'000'000'000'100});
    const TouchFrame &next = fixture.recorder.frames.at(1);
    QCOMPARE(next.source, std::string());
    QCOMPARE(next.frameNumber, std::int64_t{-1});
    QVERIFY(!next.trackerTimeUs);
    QVERIFY(next.arrivalUs != 5'000);
}

// Frames of objects only, or with nothing changed, reach no observer; their info does not stick to the next.
void TestMyTuioListener::frameWithoutCursorChangesPostsNothing()
{
    Fixture fixture;
    const std::string source = "objects";
    fixture.listener.frameInfo({source, 7, false, std::nullopt, 1, 2});
    fixture.commit();
    QVERIFY(fixture.recorder.frames.empty());

    TUIO::TuioCursor cursor(10, 0.25F, 0.5F, 0);
    fixture.listener.cursorAdded(&cursor);
    fixture.commit();
    QCOMPARE(fixture.recorder.frames.size(), std::size_t{1});
    QCOMPARE(fixture.recorder.frames.front().frameNumber, std::int64_t{-1});
}

QTEST_MAIN(TestMyTuioListener)
#include "tst_mytuiolistener.moc"
