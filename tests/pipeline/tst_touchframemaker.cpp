// The touch-frame maker fed by a socketless client: what it measures (the tracker's own positions, every cursor
// frame) against what it hands over to be drawn (flipped and corrected, with the other contacts when they
// changed), and blobs giving fingers their size whichever came first.
#include "pipeline/TouchFrameMaker.h"
#include "touch/TouchFrameObserver.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioPacket.h"

#include <QtTest>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

struct Maker : TouchFrameMaker, TouchFrameObserver
{
    Maker() { setMeasuring(this, [this](const TouchFrame &frame) { late.push_back(frame.frameNumber); }); }

    void touchFrame(const TouchFrame &frame) override { measured.push_back(frame); }
    void handOver(TouchFrame frame) override { drawn.push_back(std::move(frame)); }
    bool drawsFrames() const override { return true; }

    std::vector<TouchFrame> measured;
    std::vector<TouchFrame> drawn;
    std::vector<std::int64_t> late;
};

struct Fixture
{
    TUIO::TuioClient client;
    Maker maker;

    Fixture() { client.addListener(&maker); }
    void feed(const QByteArray &datagram) { client.onPacket(datagram.constData(), int(datagram.size())); }
};

// Moves by 0.01 to the right and 0.02 up, as a fitted correction would.
const Homography shift({1, 0, 0.01, 0, 1, -0.02, 0, 0, 1});

} // namespace

class TestTouchFrameMaker : public QObject
{
    Q_OBJECT

private slots:
    void measuredIsTheTrackersDrawnIsPlaced_data();
    void measuredIsTheTrackersDrawnIsPlaced();
    void everyCursorFrameIsMeasuredOnlyChangesAreDrawn();
    void blobSizesTheFingerWhicheverCameFirst_data();
    void blobSizesTheFingerWhicheverCameFirst();
    void otherContactsTravelWithTheFrameThatChangedThem();
};

void TestTouchFrameMaker::measuredIsTheTrackersDrawnIsPlaced_data()
{
    QTest::addColumn<bool>("flipX");
    QTest::addColumn<bool>("flipY");
    QTest::addColumn<bool>("corrected");
    QTest::addColumn<QPointF>("drawn");
    QTest::addRow("as sent") << false << false << false << QPointF(0.25, 0.5);
    QTest::addRow("flip x") << true << false << false << QPointF(0.75, 0.5);
    QTest::addRow("corrected") << false << false << true << QPointF(0.26, 0.48);
    // Fitted on flipped positions, the correction moves the touch the same way whichever the flips.
    QTest::addRow("flip both, corrected") << true << true << true << QPointF(0.76, 0.48);
}

void TestTouchFrameMaker::measuredIsTheTrackersDrawnIsPlaced()
{
    QFETCH(bool, flipX);
    QFETCH(bool, flipY);
    QFETCH(bool, corrected);
    QFETCH(QPointF, drawn);
    Fixture f;
    f.maker.flipX = flipX;
    f.maker.flipY = flipY;
    if (corrected)
        f.maker.correction = shift;
    f.feed(TuioPacket().cursorSet(7, 0.25F, 0.5F).cursorAlive({7}).cursorFrame(1).bundle());
    f.feed(TuioPacket().cursorAlive({}).cursorFrame(2).bundle());

    QCOMPARE(f.maker.measured.size(), std::size_t(2));
    QCOMPARE(f.maker.drawn.size(), std::size_t(2));
    for (std::size_t i = 0; i < 2; ++i) {
        const TouchChange &measured = f.maker.measured[i].changes.at(0);
        QCOMPARE(QPointF(measured.x, measured.y), QPointF(0.25, 0.5));
        const TouchChange &placed = f.maker.drawn[i].changes.at(0);
        QCOMPARE(placed.x, drawn.x());
        QCOMPARE(placed.y, drawn.y());
        QCOMPARE(f.maker.drawn[i].frameNumber, std::int64_t(i + 1));
        QCOMPARE(f.maker.drawn[i].arrivalUs, f.maker.measured[i].arrivalUs);
    }
    QCOMPARE(f.maker.drawn[1].changes.at(0).phase, TouchInputKind::TouchUp);
}

// The analysis counts frames, so it is given every cursor frame, also one that changed nothing; the canvas is
// given only what changed. Other profiles' frames are no touch frames, and only late cursor frames are late.
void TestTouchFrameMaker::everyCursorFrameIsMeasuredOnlyChangesAreDrawn()
{
    Fixture f;
    f.feed(TuioPacket().cursorSet(7, 0.25F, 0.5F).cursorAlive({7}).cursorFrame(10).bundle());
    f.feed(TuioPacket().cursorSet(7, 0.25F, 0.5F).cursorAlive({7}).cursorFrame(11).bundle()); // unchanged
    f.feed(TuioPacket().cursorAlive({7}).cursorFrame(9).bundle());                              // late
    f.feed(TuioPacket().objectAlive({}).objectFrame(3).bundle());                               // objects
    f.feed(TuioPacket().blobAlive({}).blobFrame(4).bundle());                                   // blobs

    QCOMPARE(f.maker.measured.size(), std::size_t(2));
    QVERIFY(f.maker.measured[1].changes.empty());
    QCOMPARE(f.maker.measured[1].frameNumber, std::int64_t(11));
    QCOMPARE(f.maker.drawn.size(), std::size_t(1));
    QCOMPARE(f.maker.late, std::vector<std::int64_t>{9});
}

void TestTouchFrameMaker::blobSizesTheFingerWhicheverCameFirst_data()
{
    QTest::addColumn<bool>("blobFirst");
    QTest::addRow("finger first") << false;
    QTest::addRow("blob first") << true;
}

void TestTouchFrameMaker::blobSizesTheFingerWhicheverCameFirst()
{
    QFETCH(bool, blobFirst);
    Fixture f;
    f.maker.flipX = true;
    const QByteArray finger = TuioPacket().cursorSet(7, 0.25F, 0.5F).cursorAlive({7}).cursorFrame(1).bundle();
    const QByteArray blob = TuioPacket().blobSet(7, 0.25F, 0.5F, 0.5F, 0.1F, 0.05F, 0.004F).blobAlive({7}).blobFrame(1)
                                .bundle();
    f.feed(blobFirst ? blob : finger);
    f.feed(blobFirst ? finger : blob);
    f.feed(TuioPacket().cursorSet(7, 0.3F, 0.5F).cursorAlive({7}).cursorFrame(2).bundle());

    // Its blob makes the finger no contact of its own: once both are listed, no blob outline is left.
    QVERIFY(f.maker.drawn.back().changes.size() == 1);
    const TouchFrame *lastScene = nullptr;
    for (const TouchFrame &frame : f.maker.drawn)
        if (frame.contacts)
            lastScene = &frame;
    if (lastScene)
        QVERIFY(lastScene->contacts->blobs.empty());

    const TouchChange &measured = f.maker.measured.back().changes.at(0);
    QCOMPARE(measured.width, double(0.1F));
    QCOMPARE(measured.height, double(0.05F));
    QCOMPARE(measured.angle, double(0.5F));
    const TouchChange &drawn = f.maker.drawn.back().changes.at(0);
    QCOMPARE(drawn.width, double(0.1F));
    QCOMPARE(drawn.x, 1.0 - double(0.3F));
    QVERIFY(std::abs(drawn.angle - (std::numbers::pi - double(0.5F))) < 1e-12); // mirrored with the finger
}

// Objects and blobs of their own reach the canvas with the frame that changed them, placed as the touches are,
// and only when something changed: a frame that leaves them as they were carries none.
void TestTouchFrameMaker::otherContactsTravelWithTheFrameThatChangedThem()
{
    Fixture f;
    f.maker.correction = shift;
    f.feed(TuioPacket().objectSet(3, 12, 0.5F, 0.5F, 1.0F).objectAlive({3}).objectFrame(1).bundle());
    f.feed(TuioPacket().objectSet(3, 12, 0.5F, 0.5F, 1.0F).objectAlive({3}).objectFrame(2).bundle()); // same
    f.feed(TuioPacket().blobSet(9, 0.2F, 0.2F, 0.0F, 0.1F, 0.1F, 0.01F).blobAlive({9}).blobFrame(1).bundle());
    f.feed(TuioPacket().cursorSet(4, 0.8F, 0.8F).cursorAlive({4}).cursorFrame(1).bundle()); // no change to them
    f.feed(TuioPacket().objectAlive({}).objectFrame(3).bundle());

    QCOMPARE(f.maker.drawn.size(), std::size_t(4));
    const TouchFrame &object = f.maker.drawn[0];
    QVERIFY(object.changes.empty());
    QVERIFY(object.contacts);
    QCOMPARE(object.contacts->objects.size(), std::size_t(1));
    QCOMPARE(object.contacts->objects[0].classId, 12);
    QCOMPARE(QPointF(object.contacts->objects[0].x, object.contacts->objects[0].y), QPointF(0.51, 0.48));

    const TouchFrame &blob = f.maker.drawn[1];
    QVERIFY(blob.contacts);
    QCOMPARE(blob.contacts->blobs.size(), std::size_t(1));
    QCOMPARE(blob.contacts->blobs[0].number, 1);
    QVERIFY(std::abs(blob.contacts->blobs[0].x - (double(0.2F) + 0.01)) < 1e-9);

    QVERIFY(!f.maker.drawn[2].contacts);
    QCOMPARE(f.maker.drawn[2].changes.size(), std::size_t(1));

    const TouchFrame &gone = f.maker.drawn[3];
    QVERIFY(gone.contacts);
    QVERIFY(gone.contacts->objects.empty());
    QCOMPARE(gone.contacts->blobs.size(), std::size_t(1));
}

QTEST_MAIN(TestTouchFrameMaker)
#include "tst_touchframemaker.moc"
