// The listener's touch frames as an observer added to the canvas sees them: the cursor changes of a committed
// frame together, with that frame's source, number and times.
#include "app/MyTuioListener.h"
#include "canvas/QPaintWidget.h"
#include "tuio/TuioCursor.h"
#include "tuio/TuioFrame.h"

#include <QtTest>

#include <optional>
#include <string>
#include <vector>

namespace {

using Kind = TUIO::TuioChange::Kind;

// Calls the listener's committedFrame directly with hand-built cursor changes, then records
// through an observer on the canvas the TouchFrame that each commit produces. The Fixture points
// the listener at the canvas and registers the recorder, removing it again on destruction. Its
// commit fills the frame's metadata from an Info and flushes posted events, so the frame is
// recorded before commit returns. The tests check that the changes of one frame arrive as one
// frame in their order, that frame metadata is carried only by its own frame, that frames without
// cursor changes post nothing, and that the correction homography is applied after the flips.
struct FrameRecorder : TouchFrameObserver
{
    void touchFrame(const TouchFrame &frame) override { frames.push_back(frame); }
    // Frames are kept in arrival order, so the tests index them by commit order.
    std::vector<TouchFrame> frames;
};

// What a committed frame says beyond its changes.
struct Info
{
    // Only source and number are given; the rest keeps the defaults below: a touch frame with no
    // time tag, arrival 1 and wall arrival 2.
    static Info numbered(std::string source, std::int32_t frameNumber)
    {
        Info info;
        info.source = std::move(source);
        info.frameNumber = frameNumber;
        return info;
    }

    std::string source = "tracker";
    std::int32_t frameNumber = 1;
    TUIO::TuioFrame::Kind kind = TUIO::TuioFrame::Kind::Touches;
    std::optional<std::int64_t> timeTagUs;
    std::int64_t arrivalUs = 1;
    std::int64_t arrivalWallUs = 2;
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
    // Removed in the body, which runs before the members are destroyed. Otherwise the canvas would
    // still hold the recorder after the recorder, declared later, is destroyed first.
    ~Fixture() { canvas.touchFrames().removeObserver(&recorder); }

    void commit(const std::vector<TUIO::TuioChange> &changes, const Info &info = {})
    {
        // The profile is always Cursor2D, even for a frame of kind Markers, and the frame time is
        // left at its default.
        listener.committedFrame({.source = info.source,
                                 .profile = TUIO::TuioProfile::Cursor2D,
                                 .kind = info.kind,
                                 .frameNumber = info.frameNumber,
                                 .frameTime = TUIO::TimeStamp(),
                                 .timeTagUs = info.timeTagUs,
                                 .arrivalUs = info.arrivalUs,
                                 .arrivalWallUs = info.arrivalWallUs,
                                 .changes = changes});
        // Delivers what the listener posted, so the observer has run before the test checks it.
        QCoreApplication::sendPostedEvents(&canvas);
    }
};

} // namespace

class TestMyTuioListener : public QObject
{
    Q_OBJECT

private slots:
    void changesOfOneFrameGoTogether();
    void frameInfoIsCarriedForItsFrameOnly();
    void frameWithoutCursorChangesPostsNothing();
    void correctionComesAfterTheFlips_data();
    void correctionComesAfterTheFlips();
};

void TestMyTuioListener::changesOfOneFrameGoTogether()
{
    Fixture fixture;
    fixture.listener.flipX = true;
    // The touch id comes from the last argument, not from the session number: this cursor reports
    // id 0 and the next one id 1.
    TUIO::TuioCursor first(10, 0.25F, 0.5F, 0);
    TUIO::TuioCursor second(11, 0.75F, 0.125F, 1);

    // Three changes committed at once must come out as one frame holding all three, in the same
    // order.
    fixture.commit({{Kind::Added, &first}, {Kind::Updated, &second}, {Kind::Removed, &first}});

    QCOMPARE(fixture.recorder.frames.size(), std::size_t{1});
    const TouchFrame &frame = fixture.recorder.frames.front();
    QCOMPARE(frame.origin, TouchOrigin::Tuio);
    QCOMPARE(frame.changes.size(), std::size_t{3});
    const TouchChange &pressed = frame.changes.at(0);
    QCOMPARE(pressed.phase, TouchInputKind::TouchDown);
    QCOMPARE(pressed.id, 0);
    // With flipX, 1 - 0.25 = 0.75; y is not touched.
    QCOMPARE(pressed.x, 0.75); // flipped
    QCOMPARE(pressed.y, 0.5);
    QCOMPARE(frame.changes.at(1).phase, TouchInputKind::TouchMove);
    QCOMPARE(frame.changes.at(1).id, 1);
    const TouchChange &lifted = frame.changes.at(2);
    QCOMPARE(lifted.phase, TouchInputKind::TouchUp);
    // The removal carries the cursor's last position, mirrored like the others.
    QCOMPARE(QPointF(lifted.x, lifted.y), QPointF(0.75, 0.5)); // where it was lifted
}

void TestMyTuioListener::frameInfoIsCarriedForItsFrameOnly()
{
    Fixture fixture;
    TUIO::TuioCursor cursor(10, 0.25F, 0.5F, 0);
    const std::string source = "tracker@127.0.0.1:3333";
    // Info is filled in field order: source, frame number, kind, time tag, arrival, wall arrival.
    // The time tag is reported as trackerTimeUs.
    fixture.commit({{Kind::Added, &cursor}},
                   {source, 42, TUIO::TuioFrame::Kind::Touches, 1'700'000'000'000'000, 5'000, 1'700'000'000'000'100});
    // The second frame has no time tag and a different source, so any value left over from the
    // first frame would show.
    fixture.commit({{Kind::Updated, &cursor}}, {"other", 43, TUIO::TuioFrame::Kind::Touches, std::nullopt, 6'000, 0});

    QCOMPARE(fixture.recorder.frames.size(), std::size_t{2});
    const TouchFrame &given = fixture.recorder.frames.at(0);
    QCOMPARE(given.source, source);
    QCOMPARE(given.frameNumber, std::int64_t{42});
    QCOMPARE(given.trackerTimeUs, std::optional<std::int64_t>(1'700'000'000'000'000));
    QCOMPARE(given.arrivalUs, std::int64_t{5'000});
    QCOMPARE(given.arrivalWallUs, std::int64_t{1'700'000'000'000'100});
    const TouchFrame &next = fixture.recorder.frames.at(1);
    QCOMPARE(next.source, std::string("other"));
    QCOMPARE(next.frameNumber, std::int64_t{43});
    QVERIFY(!next.trackerTimeUs);
    QCOMPARE(next.arrivalUs, std::int64_t{6'000});
}

// Frames of objects only, or with nothing changed, reach no observer; their info does not stick to the next.
void TestMyTuioListener::frameWithoutCursorChangesPostsNothing()
{
    Fixture fixture;
    // One marker frame and one touch frame, both with nothing changed, and neither reaches the
    // recorder.
    fixture.commit({}, {"objects", 7, TUIO::TuioFrame::Kind::Markers, std::nullopt, 1, 2});
    fixture.commit({}, Info::numbered("tracker", 8));
    QVERIFY(fixture.recorder.frames.empty());

    TUIO::TuioCursor cursor(10, 0.25F, 0.5F, 0);
    // This frame must report its own number 9 and source, not those of frames 7 or 8.
    fixture.commit({{Kind::Added, &cursor}}, Info::numbered("tracker", 9));
    QCOMPARE(fixture.recorder.frames.size(), std::size_t{1});
    QCOMPARE(fixture.recorder.frames.front().frameNumber, std::int64_t{9});
    QCOMPARE(fixture.recorder.frames.front().source, std::string("tracker"));
}

void TestMyTuioListener::correctionComesAfterTheFlips_data()
{
    QTest::addColumn<bool>("flipX");
    QTest::addColumn<bool>("flipY");
    QTest::addColumn<QPointF>("expected");
    // A correction of 0.01 to the right and 0.02 up, fitted on flipped positions: added after the flip, it
    // moves the touch the same way whichever the flips (before them it would move it the other way).
    QTest::addRow("no flip") << false << false << QPointF(0.26, 0.48);
    // Flip x gives 1 - 0.25 = 0.75, plus 0.01 is 0.76. The y value 0.5 minus 0.02 is 0.48.
    // Flipping y as well still gives 1 - 0.5 = 0.5, hence the same 0.48.
    QTest::addRow("flip x") << true << false << QPointF(0.76, 0.48);
    QTest::addRow("flip both") << true << true << QPointF(0.76, 0.48);
}

void TestMyTuioListener::correctionComesAfterTheFlips()
{
    QFETCH(bool, flipX);
    QFETCH(bool, flipY);
    QFETCH(QPointF, expected);
    Fixture fixture;
    fixture.listener.flipX = flipX;
    fixture.listener.flipY = flipY;
    // An identity with a translation of +0.01 in x and -0.02 in y, as the expected values show.
    fixture.listener.correction = Homography({1, 0, 0.01, 0, 1, -0.02, 0, 0, 1});
    TUIO::TuioCursor cursor(10, 0.25F, 0.5F, 0);
    fixture.commit({{Kind::Added, &cursor}});
    // The removal is checked as well, so the lift must land at the same corrected point as the
    // press.
    cursor.markRemoved({});
    fixture.commit({{Kind::Removed, &cursor}}, Info::numbered("tracker", 2));

    QCOMPARE(fixture.recorder.frames.size(), std::size_t(2));
    for (const TouchFrame &frame : fixture.recorder.frames) {
        QCOMPARE(frame.changes.size(), std::size_t(1));
        // QCOMPARE on doubles compares fuzzily, so 0.25 + 0.01 matches 0.26.
        QCOMPARE(frame.changes[0].x, expected.x());
        QCOMPARE(frame.changes[0].y, expected.y());
    }
}

QTEST_MAIN(TestMyTuioListener)
#include "tst_mytuiolistener.moc"
