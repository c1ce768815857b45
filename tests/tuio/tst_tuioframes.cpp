// Frame semantics of the TUIO client, driven by datagram bytes through onPacket, without a socket.

#include "FakeClock.h"
#include "OscBytes.h"
#include "RecordingListener.h"
#include "StreamCapture.h"
#include "TuioPacket.h"

#include "datagram/FaultReporter.h"
#include "tuio/SourceTable.h"
#include "tuio/TuioClient.h"

#include <QHash>
#include <QTest>

#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>

using TUIO::EntityState;

namespace {

// The client's limit on records pending for one frame; it matches the 1024 in the cap's error
// line.
constexpr int pendingRecordCap = 1024;
// Also the spacing of session ids between frames in pendingRecordsAreCapped(): frame f uses ids f
// * 10000 to f * 10000 + 2047, so the two frames never share an id.
constexpr int manyCursors = 10000;
// 1000 new sets per frame stays under the 1024 cap, so every cursor in
// tenThousandCursorsKeepTheCap() gets added.
constexpr int newCursorsPerFrame = 1000;

// Builds a set in the argument layout of its address: eleven floats after the id for blobs, a
// symbol of 1 and eight floats for objects, five floats for cursors. Only x is given; y is 0.5 and
// the rest are fixed.
QByteArray setMessage(const char *address, int sessionId, float x)
{
    if (QByteArray(address) == "/tuio/2Dblb")
        return TuioPacket::message(address, [sessionId, x](auto &s) {
            s << "set" << osc::int32(sessionId) << x << 0.5F << 0.0F << 0.1F << 0.1F << 0.01F << 0.0F << 0.0F << 0.0F
              << 0.0F << 0.0F;
        });
    if (QByteArray(address) == "/tuio/2Dobj")
        return TuioPacket::message(address, [sessionId, x](auto &s) {
            s << "set" << osc::int32(sessionId) << osc::int32(1) << x << 0.5F << 0.0F << 0.0F << 0.0F << 0.0F
              << 0.0F << 0.0F;
        });
    return TuioPacket::message(address, [sessionId, x](auto &s) {
        s << "set" << osc::int32(sessionId) << x << 0.5F << 0.0F << 0.0F << 0.0F;
    });
}

QByteArray fseqMessage(const char *address, int frameNumber)
{
    return TuioPacket::message(address, [frameNumber](auto &s) { s << "fseq" << osc::int32(frameNumber); });
}

// Raw bytes: an alive list of thousands of ids does not fit the packet builder's buffer.
QByteArray cursorAliveMessage(const QList<int> &sessionIds)
{
    // The type tag string has one 'i' per id after the 's', so {4, 5} gives ",sii". The ids follow
    // as int32 arguments in list order.
    QByteArray bytes = OscBytes::string("/tuio/2Dcur") + OscBytes::string(",s" + QByteArray(sessionIds.size(), 'i'))
                       + OscBytes::string("alive");
    for (int id : sessionIds)
        bytes += OscBytes::int32(static_cast<std::uint32_t>(id));
    return bytes;
}

// A set with the given float arguments, after the session id (and, for objects, symbol 1).
QByteArray setWithFloats(const QByteArray &address, int sessionId, const QList<float> &floats)
{
    return TuioPacket::message(address.constData(), [&](osc::OutboundPacketStream &s) {
        s << "set" << osc::int32(sessionId);
        // The object layout puts a symbol before the floats; it is 1 here, as in setMessage().
        if (address == "/tuio/2Dobj")
            s << osc::int32(1);
        for (float value : floats)
            s << value;
    });
}

} // namespace

Q_DECLARE_METATYPE(TUIO::EntityState)

class TestTuioFrames : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void firstFrame();
    void unchangedSetsReportOnlyTheFrame();
    void frameAcceptance_data();
    void frameAcceptance();
    void motionOfAChange_data();
    void motionOfAChange();
    void updateThenRemoveInOneFrame();
    void newButNotAlive();
    void duplicateNewSetAddsOneCursor();
    void objectProfile();
    void blobProfile_data();
    void blobProfile();
    void blobGivesItsFingerASize();
    void listenerAddedTwice();
    void messagesWithoutBundle();
    void nestedBundlesDepthFirst();
    void argumentErrorsKeepWhatWasRead();
    void nonFiniteSetIsRefused_data();
    void nonFiniteSetIsRefused();
    void fingerIds_data();
    void fingerIds();
    void sources_data();
    void sources();
    void allowedSenders();
    void sourcesAreBounded();
    void sourcesGiveWay_data();
    void sourcesGiveWay();
    void stopDropsEverythingSilently();
    void pendingRecordsAreCapped_data();
    void pendingRecordsAreCapped();
    // How long such frames take is measured in bench_tuio; here, what they do.
    void tenThousandCursorsKeepTheCap();

private:
    // No sender endpoint and no arrival times, so the client reads the arrival from its clock and
    // every frame comes from one unnamed source.
    void feed(const QByteArray &datagram) { m_client->onPacket(datagram.constData(), int(datagram.size())); }
    // One cursor frame: a set for each touch "session:x:y", the alive list of them all, then fseq.
    void feedTouches(int frameNumber, const QString &touches);

    RecordingListener m_listener;
    std::unique_ptr<TUIO::TuioClient> m_client;
};

void TestTuioFrames::init()
{
    FakeClock::install();
    m_listener.clear();
    m_client = std::make_unique<TUIO::TuioClient>();
    m_client->addListener(&m_listener);
}

// Parses the "session:x:y" words. An empty string gives an empty alive list, a frame in which
// every touch lifts.
void TestTuioFrames::feedTouches(int frameNumber, const QString &touches)
{
    TuioPacket packet;
    QList<int> alive;
    for (const QString &touch : touches.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = touch.split(QLatin1Char(':'));
        alive.append(parts[0].toInt());
        packet.cursorSet(parts[0].toInt(), parts[1].toFloat(), parts[2].toFloat());
    }
    feed(packet.cursorAlive(alive).cursorFrame(frameNumber).bundle());
}

void TestTuioFrames::firstFrame()
{
    // The frame time is the fake clock's 1500 ms, which both the log and the cursor's TimeStamp(1,
    // 500000) show.
    FakeClock::set(1500);
    feed(TuioPacket().cursorSet(5, 0.25F, 0.5F).cursorAlive({5}).cursorFrame(1).bundle());

    // In the log, "s" is the session id and "f" the finger id; the first touch gets finger 0.
    QCOMPARE(m_listener.log(), (QStringList{"cursorAdded s5 f0", "frame 1500"}));
    const TUIO::TuioCursor added = *m_listener.lastCursor();
    QCOMPARE(added.state(), EntityState::Added);
    QCOMPARE(added.time(), TUIO::TimeStamp(1, 500000));
    QCOMPARE(added.x(), 0.25F);
    QCOMPARE(added.y(), 0.5F);
    // A new cursor's path holds just its first point.
    QCOMPARE(added.path().size(), std::size_t{1});
}

void TestTuioFrames::unchangedSetsReportOnlyTheFrame()
{
    feed(TuioPacket().cursorSet(5, 0.25F, 0.5F).cursorAlive({5}).cursorFrame(1).bundle());
    FakeClock::advance(20);
    // Same position but new speeds: that is a change, reported as an update.
    feed(TuioPacket().cursorSet(5, 0.25F, 0.5F, 0.1F, 0.2F, 0.3F).cursorAlive({5}).cursorFrame(2).bundle());
    QCOMPARE(m_listener.log().last(2), (QStringList{"cursorUpdated s5 f0", "frame 20"}));
    m_listener.clear();

    // Repeating the same set with the same speeds changes nothing, so frames 3 and 4 report only
    // their commits, at 40 and 60 ms.
    for (int frame = 3; frame <= 4; ++frame) {
        FakeClock::advance(20);
        feed(TuioPacket().cursorSet(5, 0.25F, 0.5F, 0.1F, 0.2F, 0.3F).cursorAlive({5}).cursorFrame(frame).bundle());
    }
    QCOMPARE(m_listener.log(), (QStringList{"frame 40", "frame 60"}));
}

void TestTuioFrames::frameAcceptance_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("elapsedMs");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("frameTimeMs"); // of the second frame, when accepted
    QTest::addColumn<int>("objectFrame"); // an object frame of this number just before the second, 0 for none

    // The first frame is committed at 1000 ms.
    QTest::newRow("next") << 200 << 201 << 50 << true << 1050 << 0;
    // A repeat of frame 200 is accepted, but the frame time stays at the first frame's 1000 ms
    // although 50 ms have passed.
    QTest::newRow("same number, same time") << 200 << 200 << 50 << true << 1000 << 0;
    // 150 after 200 within 50 ms is late: no add and no commit.
    QTest::newRow("late") << 200 << 150 << 50 << false << 0 << 0;
    // 100 is exactly 100 below 200 and still late. In the next row 99, which is 101 below, is
    // taken as a new numbering.
    QTest::newRow("late, at the window's edge") << 200 << 100 << 50 << false << 0 << 0;
    // A restarted numbering is accepted but keeps the previous frame time of 1000.
    QTest::newRow("restarted numbering keeps the time") << 200 << 50 << 50 << true << 1000 << 0;
    QTest::newRow("restarted, just past the window") << 200 << 99 << 50 << true << 1000 << 0;
    // Frame number 0 arriving 100 ms later keeps the time; at 101 ms, in the next row, it gets the
    // clock's 1101.
    QTest::newRow("unnumbered soon after") << 200 << 0 << 100 << true << 1000 << 0;
    QTest::newRow("unnumbered later") << 200 << 0 << 101 << true << 1101 << 0;
    // A negative frame number 150 ms later is accepted with the new time of 1150.
    QTest::newRow("negative later") << 200 << -1 << 150 << true << 1150 << 0;
    // A first frame numbered 0 does not stop frame 1 from being next, at 1050.
    QTest::newRow("first frame unnumbered") << 0 << 1 << 50 << true << 1050 << 0;
    // Reordering happens within moments; a number that goes back after a silence is a sender started again.
    QTest::newRow("backwards, last moment of the reorder time") << 200 << 150 << 499 << false << 0 << 0;
    // At 500 ms the same backwards number starts a fresh run with the clock's 1500; at 499 ms, in
    // the row before, it was still late.
    QTest::newRow("backwards after a silence: a new run") << 200 << 150 << 500 << true << 1500 << 0;
    // Frame 1 after frame 30, 1500 ms later, is taken as a new run at 2500.
    QTest::newRow("sender numbering from 1 again after a pause") << 30 << 1 << 1500 << true << 2500 << 0;
    // Each profile counts its own frames.
    QTest::newRow("object numbers ahead do not make cursor frames late") << 10 << 11 << 50 << true << 1050 << 60;
    // Cursor frame 10 repeated after object frame 60 keeps the cursor frame time of 1000.
    QTest::newRow("an object frame does not move the cursor frame time") << 10 << 10 << 50 << true << 1000 << 60;
}

void TestTuioFrames::frameAcceptance()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, elapsedMs);
    QFETCH(bool, accepted);
    QFETCH(int, frameTimeMs);
    QFETCH(int, objectFrame);

    FakeClock::set(1000);
    feed(TuioPacket().cursorSet(1, 0.1F, 0.1F).cursorAlive({1}).cursorFrame(first).bundle());
    FakeClock::advance(elapsedMs);
    // Fed before m_listener.clear(), so the object frame's own callbacks are not in the log being
    // checked.
    if (objectFrame != 0)
        feed(TuioPacket().objectAlive({}).objectFrame(objectFrame).bundle());
    m_listener.clear();

    // Session 2 gets finger 1, since session 1 still holds 0.
    feed(TuioPacket().cursorSet(2, 0.2F, 0.2F).cursorAlive({1, 2}).cursorFrame(second).bundle());
    const QStringList expected = accepted ? QStringList{"cursorAdded s2 f1", QStringLiteral("frame %1").arg(frameTimeMs)}
                                          : QStringList{};
    QCOMPARE(m_listener.log(), expected);

    // A late frame's records are gone: a later frame adds nothing.
    m_listener.clear();
    FakeClock::advance(elapsedMs);
    // Frame 1000 is ahead of every row's numbers. Session 2 is in its alive list but has no set
    // here: if the second frame was accepted it already exists, and if that frame was late its set
    // was dropped. Either way only the commit shows, at 1000 plus twice the elapsed time, for
    // example 1100 in the late row.
    feed(TuioPacket().cursorAlive({1, 2}).cursorFrame(1000).bundle());
    QCOMPARE(m_listener.log(), QStringList{QStringLiteral("frame %1").arg(1000 + 2 * elapsedMs)});
}

void TestTuioFrames::motionOfAChange_data()
{
    QTest::addColumn<float>("sentXSpeed");
    QTest::addColumn<float>("xSpeed");
    QTest::addColumn<int>("pathSize");

    // From x 0.1 to 0.2 between frames 250 ms apart.
    QTest::newRow("derived from the path when the source sends no speed") << 0.0F << 0.4F << 2;
    // A sent x speed of 0 makes the client derive 0.1 / 0.25 s = 0.4. A nonzero speed, 0.7, is
    // used as sent, and either way the path gains the new point.
    QTest::newRow("taken from the source") << 0.7F << 0.7F << 2;
}

void TestTuioFrames::motionOfAChange()
{
    QFETCH(float, sentXSpeed);
    QFETCH(float, xSpeed);
    QFETCH(int, pathSize);

    // FakeClock::set() gives the two frames the absolute times 1000 and 1250 ms.
    FakeClock::set(1000);
    feed(TuioPacket().cursorSet(5, 0.1F, 0.5F).cursorAlive({5}).cursorFrame(1).bundle());
    FakeClock::set(1250);
    feed(TuioPacket().cursorSet(5, 0.2F, 0.5F, sentXSpeed).cursorAlive({5}).cursorFrame(2).bundle());

    // Entries 0 and 1 are the first frame's add and commit.
    QCOMPARE(m_listener.log().at(2), QStringLiteral("cursorUpdated s5 f0"));
    const TUIO::TuioCursor listed = m_client->cursors().at(0);
    QCOMPARE(listed.x(), 0.2F);
    QCOMPARE(listed.xSpeed(), xSpeed);
    QCOMPARE(listed.time(), TUIO::TimeStamp(1, 250000));
    QCOMPARE(int(listed.path().size()), pathSize);
}

void TestTuioFrames::updateThenRemoveInOneFrame()
{
    feed(TuioPacket().cursorSet(7, 0.1F, 0.1F).cursorAlive({7}).cursorFrame(1).bundle());
    m_listener.clear();
    FakeClock::set(300);

    // The set and an alive list without session 7 come in one frame. The cursor is first updated
    // to the new position, then removed.
    feed(TuioPacket().cursorSet(7, 0.3F, 0.3F).cursorAlive({}).cursorFrame(2).bundle());

    QCOMPARE(m_listener.log(), (QStringList{"cursorUpdated s7 f0", "cursorRemoved s7 f0", "frame 300"}));
    // The removed cursor given to the listener keeps the new x and the Removed state, while
    // cursors() no longer lists it.
    QCOMPARE(m_listener.lastCursor()->state(), EntityState::Removed);
    QCOMPARE(m_listener.lastCursor()->x(), 0.3F);
    QVERIFY(m_client->cursors().empty());
}

void TestTuioFrames::newButNotAlive()
{
    // A set for an id the alive list leaves out still adds the cursor, and the cursor stays listed
    // until a later alive list.
    feed(TuioPacket().cursorSet(8, 0.1F, 0.1F).cursorAlive({}).cursorFrame(1).bundle());
    QCOMPARE(m_listener.log(), (QStringList{"cursorAdded s8 f0", "frame 0"}));
    QCOMPARE(m_client->cursors().size(), std::size_t{1});

    // The next frame's alive list lacks session 8, which removes it.
    feed(TuioPacket().cursorAlive({}).cursorFrame(2).bundle());
    QCOMPARE(m_listener.log().mid(2), (QStringList{"cursorRemoved s8 f0", "frame 0"}));
    QVERIFY(m_client->cursors().empty());
}

void TestTuioFrames::duplicateNewSetAddsOneCursor()
{
    // A source that repeats the set of a new touch within its first frame.
    feed(TuioPacket().cursorSet(9, 0.1F, 0.1F).cursorSet(9, 0.3F, 0.4F).cursorAlive({9}).cursorFrame(1).bundle());

    // Two sets for session 9 in its first frame give a single add, carrying the later set's
    // position.
    QCOMPARE(m_listener.log(), (QStringList{"cursorAdded s9 f0", "frame 0"}));
    const std::vector<TUIO::TuioCursor> listed = m_client->cursors();
    QCOMPARE(listed.size(), std::size_t{1});
    QCOMPARE(listed[0].x(), 0.3F);
    QCOMPARE(listed[0].y(), 0.4F);

    m_listener.clear();
    // Once session 9 lifts, finger 0 is free again, so session 10 gets it.
    feed(TuioPacket().cursorAlive({}).cursorFrame(2).bundle());
    feed(TuioPacket().cursorSet(10, 0.5F, 0.5F).cursorAlive({10}).cursorFrame(3).bundle());
    QCOMPARE(m_listener.log(), (QStringList{"cursorRemoved s9 f0", "frame 0", "cursorAdded s10 f0", "frame 0"}));
}

void TestTuioFrames::objectProfile()
{
    FakeClock::set(1000);
    // Cursor frame 7 comes first, at 1000 ms.
    feed(TuioPacket().cursorAlive({}).cursorFrame(7).bundle());
    FakeClock::set(1040);
    // Each profile numbers and times its own frames: the same number as the cursor frame is the object
    // profile's first, with a time of its own.
    feed(TuioPacket().objectSet(3, 12, 0.5F, 0.5F, 1.0F).objectSet(3, 13, 0.6F, 0.5F, 1.0F).objectAlive({3}).objectFrame(7).bundle());
    // The two sets for session 3 give one add with the later values: symbol 13 and x 0.6.
    QCOMPARE(m_listener.log(), (QStringList{"frame 1000", "objectAdded s3 sym13", "frame 1040"}));
    QCOMPARE(m_listener.lastObject()->x(), 0.6F);
    QCOMPARE(m_listener.lastObject()->angle(), 1.0F);

    // Turning in place with the source's rotation.
    m_listener.clear();
    FakeClock::set(1500);
    // Symbol 99 differs from 13 while x and y stay the same. Among the floats are angle 1.5 and
    // rotation speed 1.0, which the checks below read back.
    feed(TuioPacket().objectSet(3, 99, 0.6F, 0.5F, 1.5F, 0.0F, 0.0F, 1.0F, 0.0F, 2.0F).objectAlive({3}).objectFrame(8).bundle());
    // The log still names symbol 13, so the symbol taken at the add is kept.
    QCOMPARE(m_listener.log(), (QStringList{"objectUpdated s3 sym13", "frame 1500"}));
    const TUIO::TuioObject turned = m_client->objects().at(0);
    QCOMPARE(turned.angle(), 1.5F);
    QCOMPARE(turned.rotationSpeed(), 1.0F);
    QCOMPARE(turned.state(), EntityState::Rotating);

    // Moved without speeds: position and rotation derived over the 500 ms since.
    m_listener.clear();
    FakeClock::set(2000);
    // No speeds are sent. x going from 0.6 to 0.7 over 0.5 s gives 0.2 per second, and the angle
    // going from 1.5 to 2.0 gives 1.0 rad/s.
    feed(TuioPacket().objectSet(3, 13, 0.7F, 0.5F, 2.0F).objectAlive({3}).objectFrame(9).bundle());
    const TUIO::TuioObject moved = m_client->objects().at(0);
    QCOMPARE(moved.xSpeed(), 0.2F);
    QCOMPARE(moved.rotationSpeed(), 1.0F);

    m_listener.clear();
    feed(TuioPacket().objectAlive({}).objectFrame(10).bundle());
    // The clock has not moved since 2000 ms, so the frame time stays at 2000.
    QCOMPARE(m_listener.log(), (QStringList{"objectRemoved s3 sym13", "frame 2000"}));
    QCOMPARE(m_listener.lastObject()->state(), EntityState::Removed);
    QVERIFY(m_client->objects().empty());
}

void TestTuioFrames::blobProfile_data()
{
    QTest::addColumn<QList<QByteArray>>("datagrams");
    QTest::addColumn<QStringList>("changes"); // every callback but frameCommitted

    // A blob frame with one blob at the centre; the width can be varied so that a later frame
    // reports a change.
    const auto blob = [](int frameNumber, int sessionId, float width = 0.1F) {
        return TuioPacket().blobSet(sessionId, 0.5F, 0.5F, 0.0F, width, 0.2F, 0.02F).blobAlive({sessionId}).blobFrame(frameNumber).bundle();
    };
    const auto cursor = [](int frameNumber, const QList<int> &alive) {
        TuioPacket packet;
        for (int sessionId : alive)
            packet.cursorSet(sessionId, 0.5F, 0.5F);
        return packet.cursorAlive(alive).cursorFrame(frameNumber).bundle();
    };
    // A blob frame numbered 9 with an empty alive list, which removes every blob of the source.
    const QByteArray noBlobs = TuioPacket().blobAlive({}).blobFrame(9).bundle();

    // Session 7 has no cursor, so the blob reports finger -1.
    QTest::newRow("a blob of its own outlines no finger") << QList{blob(1, 7)} << QStringList{"blobAdded s7 f-1"};
    // Blob 5 arrives after cursor 5 of the same source and takes that cursor's finger 0.
    QTest::newRow("a blob with a finger's session id outlines that finger")
        << QList{cursor(1, {5}), blob(1, 5)} << QStringList{"cursorAdded s5 f0", "blobAdded s5 f0"};
    // Here the blob frame comes first in the bundle, before cursor 5 exists, so the blob gets -1.
    // Blob frame 2 repeats the same values yet reports an update, because its finger has become 0.
    QTest::newRow("a blob before its finger learns it at its next frame")
        << QList{TuioPacket()
                     .blobSet(5, 0.5F, 0.5F, 0.0F, 0.1F, 0.2F, 0.02F)
                     .blobAlive({5})
                     .blobFrame(1)
                     .cursorSet(5, 0.5F, 0.5F)
                     .cursorAlive({5})
                     .cursorFrame(1)
                     .bundle(),
                 blob(2, 5)}
        << QStringList{"blobAdded s5 f-1", "cursorAdded s5 f0", "blobUpdated s5 f0"};
    // blob(2, 7) repeats everything and reports nothing; blob(3, 7, 0.3) changes the width to 0.3
    // and reports an update.
    QTest::newRow("an unchanged blob says nothing, a new size does")
        << QList{blob(1, 7), blob(2, 7), blob(3, 7, 0.3F)} << QStringList{"blobAdded s7 f-1", "blobUpdated s7 f-1"};
    // 150 after 200 is late, so blob 8 is never added.
    QTest::newRow("a late blob frame is dropped") << QList{blob(200, 7), blob(150, 8)} << QStringList{"blobAdded s7 f-1"};
    // 50 after 200 starts a new run: blob 8 is added, and blob 7, missing from its alive list, is
    // then removed.
    QTest::newRow("a restarted numbering is taken")
        << QList{blob(200, 7), blob(50, 8)} << QStringList{"blobAdded s7 f-1", "blobAdded s8 f-1", "blobRemoved s7 f-1"};
    // The cursor lifts in cursor frame 2. Blob frame 2 then reports the blob updated to finger -1,
    // and the empty blob frame removes it.
    QTest::newRow("when its finger lifts the blob outlines no finger, until it goes")
        << QList{cursor(1, {5}), blob(1, 5), cursor(2, {}), blob(2, 5), noBlobs}
        << QStringList{"cursorAdded s5 f0", "blobAdded s5 f0", "cursorRemoved s5 f0", "blobUpdated s5 f-1",
                       "blobRemoved s5 f-1"};
    // Cursor 5 of source "left" and blob 5 of source "right" share a session id but not a source,
    // so the blob gets -1.
    QTest::newRow("another source's finger is not the blob's")
        << QList{TuioPacket().cursorSource("left").cursorSet(5, 0.5F, 0.5F).cursorAlive({5}).cursorFrame(1).bundle(),
                 TuioPacket().cursorSource("right").blobSet(5, 0.5F, 0.5F, 0.0F, 0.1F, 0.2F, 0.02F).blobAlive({5}).blobFrame(1).bundle()}
        << QStringList{"cursorAdded s5 f0", "blobAdded s5 f-1"};
}

// Blobs are assembled per source like the other profiles, and tell which finger of their source they outline.
void TestTuioFrames::blobProfile()
{
    QFETCH(QList<QByteArray>, datagrams);
    QFETCH(QStringList, changes);

    // Captures standard error, so the test can require that no row prints an error.
    StreamCapture errors(std::cerr);
    for (const QByteArray &datagram : datagrams)
        feed(datagram);
    QStringList seen = m_listener.log();
    // Frame lines are dropped, so the rows list only the entity changes.
    seen.removeIf([](const QString &line) { return line.startsWith(QLatin1String("frame ")); });
    QCOMPARE(seen, changes);
    QCOMPARE(errors.text(), QString());
}

// A tracker that sends both for one contact: the finger stays one touch, and its blob carries the size.
void TestTuioFrames::blobGivesItsFingerASize()
{
    // One bundle holding a cursor frame and then a blob frame, both for session 5.
    feed(TuioPacket()
             .cursorSet(5, 0.25F, 0.75F)
             .cursorAlive({5})
             .cursorFrame(1)
             .blobSet(5, 0.25F, 0.75F, 0.5F, 0.04F, 0.06F, 0.0019F)
             .blobAlive({5})
             .blobFrame(1)
             .bundle());
    QCOMPARE(m_client->cursors().size(), std::size_t{1});
    const std::optional<TUIO::TuioBlob> blob = m_listener.lastBlob();
    QVERIFY(blob);
    // The blob names the finger of the one cursor, so the two describe a single touch.
    QCOMPARE(blob->fingerId(), m_client->cursors().front().fingerId());
    QCOMPARE(blob->x(), 0.25F);
    QCOMPARE(blob->y(), 0.75F);
    // After x and y, the blob's floats are angle, width, height and area.
    QCOMPARE(blob->angle(), 0.5F);
    QCOMPARE(blob->width(), 0.04F);
    QCOMPARE(blob->height(), 0.06F);
    QCOMPARE(blob->area(), 0.0019F);
    QCOMPARE(m_client->blobs().size(), std::size_t{1});
}

void TestTuioFrames::listenerAddedTwice()
{
    // m_listener was registered in init(). Registering other and then m_listener again gives three
    // registrations.
    RecordingListener other;
    m_client->addListener(&other);
    m_client->addListener(&m_listener);

    feed(TuioPacket().cursorSet(5, 0.1F, 0.1F).cursorAlive({5}).cursorFrame(1).bundle());

    // The listener registered twice hears each event twice: both adds come before both commits.
    // other hears each event once.
    QCOMPARE(m_listener.log(),
             (QStringList{"cursorAdded s5 f0", "cursorAdded s5 f0", "frame 0", "frame 0"}));
    QCOMPARE(other.log(), (QStringList{"cursorAdded s5 f0", "frame 0"}));
}

void TestTuioFrames::messagesWithoutBundle()
{
    // Bare messages, one datagram each: the set and the alive list wait pending and nothing is
    // told.
    feed(TuioPacket::message("/tuio/2Dcur", [](osc::OutboundPacketStream &s) {
        s << "set" << osc::int32(4) << 0.1F << 0.2F << 0.0F << 0.0F << 0.0F;
    }));
    feed(TuioPacket::message("/tuio/2Dcur", [](osc::OutboundPacketStream &s) { s << "alive" << osc::int32(4); }));
    QVERIFY(m_listener.log().isEmpty());
    // The fseq ends the frame, and all three messages count as one frame.
    feed(TuioPacket::message("/tuio/2Dcur", [](osc::OutboundPacketStream &s) { s << "fseq" << osc::int32(1); }));

    QCOMPARE(m_listener.log(), (QStringList{"cursorAdded s4 f0", "frame 0"}));
}

void TestTuioFrames::nestedBundlesDepthFirst()
{
    const auto set = [](int sessionId) {
        return TuioPacket::message("/tuio/2Dcur", [sessionId](osc::OutboundPacketStream &s) {
            s << "set" << osc::int32(sessionId) << 0.5F << 0.5F << 0.0F << 0.0F << 0.0F;
        });
    };
    // Nests set 3 two levels deep. The outer bundle holds set 1, then a bundle of set 2 and the
    // innermost bundle, then set 4.
    const QByteArray inner = OscBytes::bundle({set(3)});
    const QByteArray middle = OscBytes::bundle({set(2), inner});
    feed(OscBytes::bundle({set(1), middle, set(4)}));
    // The sets stay pending across datagrams until this frame's fseq.
    feed(TuioPacket().cursorAlive({1, 2, 3, 4}).cursorFrame(1).bundle());

    // Cursors are added in the order their sets were read, depth first: 1, 2, 3, 4.
    QCOMPARE(m_listener.addedCursorSessions(), (QList<int>{1, 2, 3, 4}));
}

void TestTuioFrames::argumentErrorsKeepWhatWasRead()
{
    // Sessions 1 and 2, with fingers 0 and 1.
    feed(TuioPacket().cursorSet(1, 0.1F, 0.1F).cursorSet(2, 0.2F, 0.2F).cursorAlive({1, 2}).cursorFrame(1).bundle());
    m_listener.clear();

    StreamCapture errors(std::cerr);
    // The alive list keeps the ids before the float, so session 2 goes at the next frame.
    feed(TuioPacket::message("/tuio/2Dcur", [](osc::OutboundPacketStream &s) {
        // The float in the middle has the wrong type. Reading stops there, keeping id 1 before it
        // and losing id 2 after it.
        s << "alive" << osc::int32(1) << 2.0F << osc::int32(2);
    }));
    // The set waits for a frame end; the fseq without its number is no frame end.
    feed(TuioPacket().cursorSet(3, 0.3F, 0.3F).bundle());
    feed(TuioPacket::message("/tuio/2Dcur", [](osc::OutboundPacketStream &s) { s << "fseq"; }));
    QVERIFY(m_listener.log().isEmpty());

    // This fseq commits the frame: set 3 adds its cursor, and the pending alive list, holding only
    // 1, removes session 2.
    feed(TuioPacket::message("/tuio/2Dcur", [](osc::OutboundPacketStream &s) { s << "fseq" << osc::int32(2); }));
    // Session 3 comes while 2 is still listed, so it gets the next id above.
    QCOMPARE(m_listener.log(), (QStringList{"cursorAdded s3 f2", "cursorRemoved s2 f1", "frame 0"}));
    // One error line per unreadable message, in the order the messages came.
    QCOMPARE(errors.text(), QStringLiteral("error parsing TUIO message: /tuio/2Dcur - wrong argument type\n"
                                           "error parsing TUIO message: /tuio/2Dcur - missing argument\n"));
}

void TestTuioFrames::nonFiniteSetIsRefused_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<int>("argument"); // index among the set's floats
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("reason");

    // The names in each list follow the order of a set's floats and make up the expected reason
    // text.
    const QStringList cursorFloats{"x", "y", "x speed", "y speed", "motion acceleration"};
    const QStringList objectFloats{"x",       "y",       "angle", "x speed", "y speed", "rotation speed",
                                   "motion acceleration", "rotation acceleration"};
    // The three bad values, each with the name used in the row titles.
    const QList<std::pair<const char *, float>> values{{"NaN", std::numeric_limits<float>::quiet_NaN()},
                                                       {"+inf", std::numeric_limits<float>::infinity()},
                                                       {"-inf", -std::numeric_limits<float>::infinity()}};
    const QStringList blobFloats{"x",       "y",       "angle",          "width",
                                 "height",  "area",    "x speed",        "y speed",
                                 "rotation speed", "motion acceleration", "rotation acceleration"};
    for (const auto &[address, floats] : {std::pair{QByteArray("/tuio/2Dcur"), cursorFloats},
                                          std::pair{QByteArray("/tuio/2Dobj"), objectFloats},
                                          std::pair{QByteArray("/tuio/2Dblb"), blobFloats}}) {
        for (int i = 0; i < floats.size(); ++i) {
            // Every argument with one of the values, and x with all of them.
            for (int v = 0; v < values.size(); ++v) {
                // x gets all three values; argument i gets only value i % 3. Among the cursor's
                // floats, y therefore gets +inf, x speed -inf, y speed NaN and motion acceleration
                // +inf.
                if (i != 0 && v != i % values.size())
                    continue;
                // Row names read, for example, "/tuio/2Dcur y +inf", and the reason is "non-finite
                // y".
                QTest::addRow("%s %s %s", address.constData(), qPrintable(floats[i]), values[v].first)
                    << address << i << values[v].second << QStringLiteral("non-finite ") + floats[i];
            }
        }
    }
}

// NaN or infinity in any float of a set: one error line, no callback, and the entity keeps its last values.
void TestTuioFrames::nonFiniteSetIsRefused()
{
    QFETCH(QByteArray, address);
    QFETCH(int, argument);
    QFETCH(float, value);
    QFETCH(QString, reason);

    const bool object = address == "/tuio/2Dobj";
    const bool blob = address == "/tuio/2Dblb";
    // Finite values in each profile's order. For cursors, 0.25 and 0.5 are x and y and 0.1 is the
    // x speed.
    const QList<float> sound = blob     ? QList<float>{0.25F, 0.5F, 1.0F, 0.1F, 0.2F, 0.02F, 0.1F, 0.2F, 0.3F, 0.4F, 0.5F}
                               : object ? QList<float>{0.25F, 0.5F, 1.0F, 0.1F, 0.2F, 0.3F, 0.4F, 0.5F}
                                        : QList<float>{0.25F, 0.5F, 0.1F, 0.2F, 0.3F};
    // One frame: the set, an alive list holding session 5, and an fseq with the given number, all
    // in one bundle.
    const auto frame = [&](const QByteArray &set, int frameNumber) {
        feed(OscBytes::bundle({set, TuioPacket::message(address.constData(), [](auto &s) { s << "alive" << osc::int32(5); }),
                               fseqMessage(address.constData(), frameNumber)}));
    };
    // Reads x back from whichever list the profile fills; listedXSpeed below does the same for the
    // x speed.
    const auto listedX = [&] {
        return blob ? m_client->blobs().at(0).x() : object ? m_client->objects().at(0).x() : m_client->cursors().at(0).x();
    };
    const auto listedXSpeed = [&] {
        return blob     ? m_client->blobs().at(0).xSpeed()
               : object ? m_client->objects().at(0).xSpeed()
                        : m_client->cursors().at(0).xSpeed();
    };

    // Frame 1 adds session 5.
    frame(setWithFloats(address, 5, sound), 1);
    QList<float> changed = sound;
    changed[0] = 0.3F; // a change, so the set is not dropped as unchanged
    frame(setWithFloats(address, 5, changed), 2);
    // The values that a refused set must leave in place.
    const float x = listedX();
    const float xSpeed = listedXSpeed();
    m_listener.clear();

    QList<float> poisoned = changed;
    // A changed x besides the bad value, so that if the set were taken the listener would see an
    // update.
    poisoned[0] = 0.6F;
    poisoned[argument] = value;
    // Frames 1 and 2 ran at 0 ms, so frame 3 commits at 100.
    FakeClock::advance(100);
    {
        StreamCapture errors(std::cerr);
        frame(setWithFloats(address, 5, poisoned), 3);
        // Exactly one line, naming the address and the float that failed.
        QCOMPARE(errors.text(), QStringLiteral("error parsing TUIO message: %1 - %2\n").arg(QString::fromLatin1(address), reason));
    }
    // The commit is still told, but no update is.
    QCOMPARE(m_listener.log(), QStringList{"frame 100"});
    QCOMPARE(listedX(), x);
    QCOMPARE(listedXSpeed(), xSpeed);

    // A sound frame afterwards is processed as ever.
    changed[0] = 0.7F;
    frame(setWithFloats(address, 5, changed), 4);
    // After the clear before frame 3, the log holds frame 3's commit, then frame 4's update and
    // commit.
    QCOMPARE(m_listener.log().size(), 3);
    // Index 1 is frame 4's update; its callback name depends on the profile.
    QVERIFY2(m_listener.log().at(1).contains(QLatin1String("Updated s5")), qPrintable(m_listener.log().at(1)));
    QCOMPARE(listedX(), 0.7F);
}

void TestTuioFrames::fingerIds_data()
{
    QTest::addColumn<QStringList>("frames"); // the touches down in each frame, "session:x:y"
    QTest::addColumn<QList<int>>("addedIds");

    // Touches 1 to 4 get ids 0 to 3. Frame 2 lifts touches 2 and 3, freeing id 1 at x .3 and id 2
    // at x .5. Touch 5 at x .52 is nearer where id 2 was, so it gets 2, and touch 6 at x .31 gets
    // 1. Touch 7 finds no free id and gets 4, the next above the top id 3.
    QTest::newRow("nearest free id first, then the next above")
        << QStringList{"1:.1:.1 2:.3:.1 3:.5:.1 4:.7:.1",
                       "1:.1:.1 4:.7:.1",
                       "1:.1:.1 4:.7:.1 5:.52:.1",
                       "1:.1:.1 4:.7:.1 5:.52:.1 6:.31:.9",
                       "1:.1:.1 4:.7:.1 5:.52:.1 6:.31:.9 7:.9:.9"}
        << QList<int>{0, 1, 2, 3, 2, 1, 4};
    // Lifting touches 2 and 3 frees ids 1 and 2, each 0.25 away from (.5, .5). Touch 5 gets 1, the
    // earlier freed.
    QTest::newRow("equally near: the earlier freed")
        << QStringList{"1:.5:.1 2:.25:.5 3:.75:.5 4:.5:.9", "1:.5:.1 4:.5:.9", "1:.5:.1 4:.5:.9 5:.5:.5"}
        << QList<int>{0, 1, 2, 3, 1};
    // Lifting touch 3 frees id 2. Lifting touch 4 then frees id 3, the top, so the top becomes 1
    // and the free id 2 above it is forgotten. Touches 5 and 6 get 2 and 3 as the next ids above
    // the top. After touch 1 lifts, touch 7 gets its 0.
    QTest::newRow("lifting the top id forgets free ids above the new top")
        << QStringList{"1:.1:.1 2:.3:.1 3:.5:.1 4:.7:.1",
                       "1:.1:.1 2:.3:.1 4:.7:.1",
                       "1:.1:.1 2:.3:.1",
                       "1:.1:.1 2:.3:.1 5:.9:.9",
                       "1:.1:.1 2:.3:.1 5:.9:.9 6:.9:.5",
                       "2:.3:.1 5:.9:.9 6:.9:.5",
                       "2:.3:.1 5:.9:.9 6:.9:.5 7:.5:.1"}
        << QList<int>{0, 1, 2, 3, 2, 3, 0};
    // Touch 2 lifts, freeing id 1. Touch 4, holding the top id 3, lifts next, and the top drops to
    // 2 while the free id 1 below it is kept. Touch 5 gets 1 and touch 6 gets 3.
    QTest::newRow("lifting the top id keeps free ids below it")
        << QStringList{"1:.1:.1 2:.3:.1 3:.5:.1 4:.7:.1", "1:.1:.1 3:.5:.1 4:.7:.1", "1:.1:.1 3:.5:.1",
                       "1:.1:.1 3:.5:.1 5:.9:.9", "1:.1:.1 3:.5:.1 5:.9:.9 6:.9:.9"}
        << QList<int>{0, 1, 2, 3, 1, 3};
    // Touch 2 lifts, freeing id 1, and then every touch lifts. Touch 4 therefore gets 0, not the
    // freed 1, and later touches number up as from a fresh start. When touch 5 lifts, its id 1
    // goes to touch 7.
    QTest::newRow("after the last lift the next touch gets 0 and no old id comes back")
        << QStringList{"1:.2:.2 2:.4:.4 3:.6:.6", "1:.2:.2 3:.6:.6", "", "4:.4:.4", "4:.4:.4 5:.5:.5",
                       "4:.4:.4 5:.5:.5 6:.8:.8", "4:.4:.4 6:.8:.8", "4:.4:.4 6:.8:.8 7:.2:.25"}
        << QList<int>{0, 1, 2, 0, 1, 2, 1};
}

void TestTuioFrames::fingerIds()
{
    QFETCH(QStringList, frames);
    QFETCH(QList<int>, addedIds);

    // Frames are numbered from 1.
    for (int i = 0; i < frames.size(); ++i)
        feedTouches(i + 1, frames[i]);
    // addedFingerIds() lists the finger id of each add, in order.
    QCOMPARE(m_listener.addedFingerIds(), addedIds);
}

void TestTuioFrames::sources_data()
{
    // Each step: "[+ms] SENDER [name=SOURCE] FSEQ [session:x:y ...]", a cursor frame from sender A, B or C
    // (three addresses) after ms more, optionally naming its source, with the touches as its sets and alive
    // list. (While nothing arrives the receive loop releases silent sources: tst_tuioudp.)
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QStringList>("changes"); // every callback but frameCommitted
    QTest::addColumn<int>("cursorsLeft");

    // Session 1 from A and session 1 from B are two cursors, with fingers 0 and 1.
    QTest::newRow("two sources with the same session id give two cursors")
        << QStringList{"A 1 1:.1:.1", "B 1 1:.9:.9"} << 0 << QStringList{"cursorAdded s1 f0", "cursorAdded s1 f1"} << 2;
    // A numbers its frames from 100 and B from 5, and each source's frames are judged only against
    // its own. The empty frames, B's 7 and A's 102, each remove only their own source's cursor.
    QTest::newRow("interleaved frame numbers are never late for each other")
        << QStringList{"A 100 1:.1:.1", "B 5 2:.5:.5", "A 101 1:.2:.2", "B 6 2:.6:.6", "B 7", "A 102"} << 0
        << QStringList{"cursorAdded s1 f0", "cursorAdded s2 f1", "cursorUpdated s1 f0", "cursorUpdated s2 f1",
                       "cursorRemoved s2 f1", "cursorRemoved s1 f0"}
        << 0;
    // B's frame 2 with no touches removes only B's session 1; A's session 1 stays, leaving one
    // cursor.
    QTest::newRow("a source's empty alive list removes only its own cursors")
        << QStringList{"A 1 1:.1:.1", "B 1 1:.9:.9", "B 2"} << 0
        << QStringList{"cursorAdded s1 f0", "cursorAdded s1 f1", "cursorRemoved s1 f1"} << 1;
    // C's frame 150 with an empty alive list belongs to a source of its own, so it neither makes
    // A's frame 51 late nor removes A's cursor.
    QTest::newRow("a stranger's frame number plus 100 and empty alive change nothing")
        << QStringList{"A 50 1:.1:.1", "C 150", "A 51 1:.2:.2"} << 0
        << QStringList{"cursorAdded s1 f0", "cursorUpdated s1 f0"} << 1;
    // Two names on sender A are two sources. The left source's empty frame removes only its own
    // session 1, finger 0.
    QTest::newRow("two named sources on one sender with the same session id")
        << QStringList{"A name=left 1 1:.1:.1", "A name=right 1 1:.9:.9", "A name=left 2"} << 0
        << QStringList{"cursorAdded s1 f0", "cursorAdded s1 f1", "cursorRemoved s1 f0"} << 1;
    // A named source heard first from A and then from B stays one source, and B's later datagram
    // without a name still reaches it: one cursor, updated twice.
    QTest::newRow("a named source is one source from any port, also where a datagram leaves the name out")
        << QStringList{"A name=wall 1 1:.1:.1", "B name=wall 2 1:.2:.2", "B 3 1:.3:.3"} << 0
        << QStringList{"cursorAdded s1 f0", "cursorUpdated s1 f0", "cursorUpdated s1 f0"} << 1;
    // A and B are heard at 0, then B again at 600 and 1200. By 1200 A has been silent for 1200 ms,
    // over the 1000 ms timeout, so its touch is released before B's update.
    QTest::newRow("the timeout releases a silent source's touches")
        << QStringList{"A 1 1:.1:.1", "B 1 2:.9:.9", "+600 B 2 2:.8:.8", "+600 B 3 2:.7:.7"} << 1000
        << QStringList{"cursorAdded s1 f0", "cursorAdded s2 f1", "cursorUpdated s2 f1", "cursorRemoved s1 f0",
                       "cursorUpdated s2 f1"}
        << 1;
    // A timeout of 0 releases nothing.
    QTest::newRow("without a timeout a silent source keeps its touches")
        << QStringList{"A 1 1:.1:.1", "B 1 2:.9:.9", "+600 B 2 2:.8:.8", "+600 B 3 2:.7:.7"} << 0
        << QStringList{"cursorAdded s1 f0", "cursorAdded s2 f1", "cursorUpdated s2 f1", "cursorUpdated s2 f1"} << 2;
    // A is heard again at 900 and B at 1800, so A has been silent only 900 ms, within 1000.
    QTest::newRow("a source heard within the timeout keeps its touches")
        << QStringList{"A 1 1:.1:.1", "+900 A 2 1:.1:.1", "+900 B 1 2:.5:.5"} << 1000
        << QStringList{"cursorAdded s1 f0", "cursorAdded s2 f1"} << 2;
    // "@MS": the datagram arrived at MS on its source's clock (a recording's), whatever the machine's says.
    QTest::newRow("the timeout is judged by the datagrams' arrival, not the machine's clock")
        << QStringList{"@5000 A 1 1:.1:.1", "@5000 B 1 2:.9:.9", "@5600 B 2 2:.8:.8", "@6200 B 3 2:.7:.7"} << 1000
        << QStringList{"cursorAdded s1 f0", "cursorAdded s2 f1", "cursorUpdated s2 f1", "cursorRemoved s1 f0",
                       "cursorUpdated s2 f1"}
        << 1;
    // The fake clock moves 5000 ms between the datagrams, but both arrived at 5000, so A has not
    // been silent at all.
    QTest::newRow("datagrams that arrived together keep a source, however long they take to read")
        << QStringList{"@5000 A 1 1:.1:.1", "+5000 @5000 B 1 2:.9:.9"} << 1000
        << QStringList{"cursorAdded s1 f0", "cursorAdded s2 f1"} << 2;
}

void TestTuioFrames::sources()
{
    QFETCH(QStringList, steps);
    QFETCH(int, timeoutMs);
    QFETCH(QStringList, changes);
    QFETCH(int, cursorsLeft);

    constexpr std::uint32_t firstAddress = 0x0A000001; // 10.0.0.1 for A, 10.0.0.2 for B, ...
    constexpr std::uint16_t senderPort = 50000;
    m_client->setSourceTimeout(timeoutMs);
    for (const QString &step : steps) {
        QStringList words = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A "+ms" word advances the fake clock before the datagram.
        if (words.first().startsWith(QLatin1Char('+')))
            FakeClock::advance(words.takeFirst().mid(1).toInt());
        std::optional<std::int64_t> arrivalUs;
        // An "@ms" word gives the arrival in microseconds, which is passed to onPacket with a wall
        // time of 0.
        if (words.first().startsWith(QLatin1Char('@')))
            arrivalUs = std::int64_t{1000} * words.takeFirst().mid(1).toInt();
        const QString sender = words.takeFirst();
        TuioPacket packet;
        if (words.first().startsWith(QLatin1String("name=")))
            packet.cursorSource(words.takeFirst().mid(5).toLatin1().constData());
        const int frameNumber = words.takeFirst().toInt();
        QList<int> alive;
        for (const QString &touch : words) {
            const QStringList parts = touch.split(QLatin1Char(':'));
            packet.cursorSet(parts[0].toInt(), parts[1].toFloat(), parts[2].toFloat());
            alive.append(parts[0].toInt());
        }
        const QByteArray datagram = packet.cursorAlive(alive).cursorFrame(frameNumber).bundle();
        // Every sender uses port 50000, so the letters differ only in the address.
        const datagram::Endpoint from{firstAddress + std::uint32_t(sender.at(0).toLatin1() - 'A'), senderPort};
        if (arrivalUs)
            m_client->onPacket(datagram.constData(), int(datagram.size()), from, *arrivalUs, 0);
        else
            m_client->onPacket(datagram.constData(), int(datagram.size()), from);
    }

    QStringList seen = m_listener.log();
    seen.removeIf([](const QString &line) { return line.startsWith(QLatin1String("frame ")); });
    QCOMPARE(seen, changes);
    QCOMPARE(int(m_client->cursors().size()), cursorsLeft);
}

void TestTuioFrames::allowedSenders()
{
    const QByteArray frame = TuioPacket().cursorSet(1, 0.5F, 0.5F).cursorAlive({1}).cursorFrame(1).bundle();
    // The list containing "tracker.local" is refused and returns false; the list of two numeric
    // addresses is accepted.
    QVERIFY(!m_client->setAllowedSenders({"10.0.0.1", "tracker.local"}));
    QVERIFY(m_client->setAllowedSenders({"10.0.0.2", "10.0.0.1"}));

    m_client->onPacket(frame.constData(), int(frame.size()), datagram::Endpoint{0x0A000003, 3333});
    QVERIFY(m_listener.log().isEmpty());
    m_client->onPacket(frame.constData(), int(frame.size()), datagram::Endpoint{0x0A000001, 3333});
    QCOMPARE(m_listener.addedCursorSessions(), QList<int>{1});
}

// A trusted sender (one the allow list names) that makes up a new port for every datagram cannot make the
// client hold ever more sources, and a source with touches down is never pushed out by one.
void TestTuioFrames::sourcesAreBounded()
{
    constexpr std::uint32_t address = 0x0A000001;
    QVERIFY(m_client->setAllowedSenders({"10.0.0.1"}));
    constexpr int sourceCap = 64;
    constexpr int manyPorts = 5000;
    // Sends frame 1 from the given port; a session id of 0 sends an empty alive list, with no
    // touch.
    const auto frameFrom = [this](int port, int sessionId) {
        TuioPacket packet;
        if (sessionId > 0)
            packet.cursorSet(sessionId, 0.5F, 0.5F).cursorAlive({sessionId});
        else
            packet.cursorAlive({});
        const QByteArray datagram = packet.cursorFrame(1).bundle();
        m_client->onPacket(datagram.constData(), int(datagram.size()), datagram::Endpoint{address, std::uint16_t(port)});
    };

    StreamCapture errors(std::cerr);
    // 5000 ports, each sending a frame with no touch down, print no error.
    for (int port = 1; port <= manyPorts; ++port)
        frameFrom(port, 0);
    QCOMPARE(errors.text(), QString());

    // 64 ports each put session 1 down, giving one cursor per source.
    for (int port = 1; port <= sourceCap; ++port)
        frameFrom(port, 1);
    QCOMPARE(int(m_client->cursors().size()), sourceCap);
    // The 65th port finds every place held by a source with a touch down, so its frame is dropped
    // with one error line.
    frameFrom(sourceCap + 1, 1);
    QCOMPARE(errors.text(), QStringLiteral("too many TUIO sources, dropping what comes from 10.0.0.1:%1\n").arg(sourceCap + 1));
    QCOMPARE(int(m_client->cursors().size()), sourceCap);

    // Once one of them has lifted its touch there is room again.
    FakeClock::advance(datagram::FaultReporter::windowMs);
    // Port 1 lifts its touch, so the 65th port's next frame is taken: the count stays at 64, and
    // 65 adds have been seen in all.
    frameFrom(1, 0);
    frameFrom(sourceCap + 1, 1);
    QCOMPARE(int(m_client->cursors().size()), sourceCap);
    QCOMPARE(m_listener.addedCursorSessions().size(), sourceCap + 1);
}

void TestTuioFrames::sourcesGiveWay_data()
{
    // Each sender: "ADDRESS:PORT", "ADDRESS:PORT:NAME" or either with "@SECONDS", its datagram's arrival (else
    // the one before's), from 10.0.ADDRESS.1; it sends one frame with the touch of its source, which never
    // lifts. Touches are numbered by source (name, or else address and port) in the order the sources first
    // appear; a source heard again sends its touch again.
    QTest::addColumn<QStringList>("senders");
    QTest::addColumn<QList<int>>("released"); // touches whose source gave way, in order
    QTest::addColumn<bool>("lastTaken");      // the last sender's touch was taken

    // Builds count senders on consecutive ports of one address, each optionally with a name and an
    // arrival in seconds.
    const auto ports = [](int address, int first, int count, const QString &name = {}, const QString &at = {}) {
        QStringList senders;
        for (int port = first; port < first + count; ++port)
            senders.append(QStringLiteral("%1:%2").arg(address).arg(port) + (name.isEmpty() ? QString() : ':' + name)
                           + (at.isEmpty() ? QString() : '@' + at));
        return senders;
    };
    // The source table's size, which the rows fill.
    constexpr int table = int(TUIO::SourceTable::maxSources);

    // Exactly table sources from one address fit without any giving way.
    QTest::newRow("one address fills the whole table") << ports(1, 1, table) << QList<int>{} << true;
    QTest::newRow("full of newcomers: the address with the most gives way, its least recently heard first")
        << ports(1, 1, table - 2) + ports(2, 1, 2) + ports(1, 1, 1) + ports(3, 1, 1) << QList<int>{2} << true;
    QTest::newRow("an established source keeps its place, newcomers give way to newcomers")
        << ports(2, 1, 1, {}, "0") + ports(2, 1, 1, {}, "1.5") + ports(1, 1, table) + ports(3, 1, 2)
        << QList<int>{2, 3, 4} << true;
    // Every port of address 1 is heard at 0 and at 1 s, so every place is established. The
    // newcomer from address 2 is dropped, with the error line.
    QTest::newRow("every place established: a newcomer is dropped")
        << ports(1, 1, table, {}, "0") + ports(1, 1, table, {}, "1") + ports(2, 1, 1) << QList<int>{} << false;
    // All places are established by 1.5 s. Ports 2 onwards are heard again at 5 s but port 1 is
    // not, so at 12 s port 1 has been silent 10.5 s against the others' 7 s, and the newcomer
    // takes port 1's place.
    QTest::newRow("established but silent for long gives way")
        << ports(1, 1, table, {}, "0") + ports(1, 1, table, {}, "1.5") + ports(1, 2, table - 1, {}, "5")
               + ports(2, 1, 1, {}, "12")
        << QList<int>{1} << true;
    // Ports 2 onwards are heard at 6 and 11.5 s, port 1 only at 0 and 1 s and then again at 11.5 s
    // after 10.5 s of silence. Heard again, port 1 counts as a newcomer, so the newcomer from
    // address 2 pushes out its touch 1.
    QTest::newRow("a steady run starts again after a long silence")
        << ports(1, 1, table, {}, "0") + ports(1, 1, table, {}, "1") + ports(1, 2, table - 1, {}, "6")
               + ports(1, 2, table - 1, {}, "11.5") + ports(1, 1, 1) + ports(2, 1, 1)
        << QList<int>{1} << true;
    QStringList names;
    // table + 1 names, all from port 1 of address 1, each name a source of its own.
    for (int i = 1; i <= table + 1; ++i)
        names += ports(1, 1, 1, QStringLiteral("name%1").arg(i));
    // The last name finds the table full, and the first name, touch 1, gives way.
    QTest::newRow("names count as sources of the address that made them") << names << QList<int>{1} << true;
    QStringList wall;
    // Four addresses each bring maxSenders / 4 ports, all named "wall". Together they are one
    // source with touch 1, but they fill the sender table.
    for (int address = 1; address <= 4; ++address)
        wall += ports(address, 1, int(TUIO::SourceTable::maxSenders) / 4, QStringLiteral("wall"));
    QTest::newRow("a sender table full of one source's ports takes a new sender") << wall + ports(99, 1, 1)
                                                                                   << QList<int>{} << true;
}

// Without an allow list nobody can fill the tables and shut out a tracker at work: a source heard steadily for
// a second keeps its place, a newcomer takes the place of one long silent or of another newcomer, its touches
// released, and none when every place is established.
void TestTuioFrames::sourcesGiveWay()
{
    QFETCH(QStringList, senders);
    QFETCH(QList<int>, released);
    QFETCH(bool, lastTaken);

    StreamCapture errors(std::cerr);
    QHash<QString, int> touchOf;
    std::int64_t arrivalUs = 0;
    int lastTouch = 0;
    for (const QString &sender : senders) {
        // The part before '@', split on ':' into address, port and an optional name.
        QStringList parts = sender.section(QLatin1Char('@'), 0, 0).split(QLatin1Char(':'));
        if (sender.contains(QLatin1Char('@')))
            arrivalUs = std::llround(sender.section(QLatin1Char('@'), 1).toDouble() * 1e6);
        // The source key is the name when one is given, otherwise "address:port", so the same key
        // always gets the same touch number.
        const QString source = parts.size() > 2 ? parts[2] : parts.join(QLatin1Char(':'));
        // A known source keeps its number, and a new one gets the next number, starting from 1.
        lastTouch = touchOf.value(source, int(touchOf.size()) + 1);
        touchOf.insert(source, lastTouch);
        TuioPacket packet;
        if (parts.size() > 2)
            packet.cursorSource(parts[2].toLatin1().constData());
        const QByteArray datagram = packet.cursorSet(lastTouch, 0.5F, 0.5F).cursorAlive({lastTouch}).cursorFrame(1).bundle();
        // Address n becomes 10.0.n.1 by placing n in the third byte.
        const datagram::Endpoint from{0x0A000001U | (parts[0].toUInt() << 8), std::uint16_t(parts[1].toUInt())};
        m_client->onPacket(datagram.constData(), int(datagram.size()), from, arrivalUs, 0);
    }
    QList<int> gone;
    for (const QString &line : m_listener.log().filter(QStringLiteral("cursorRemoved")))
        gone.append(line.section(QLatin1Char(' '), 1, 1).mid(1).toInt());
    QCOMPARE(gone, released);
    // Whether the last sender's touch was ever added.
    QCOMPARE(m_listener.addedCursorSessions().contains(lastTouch), lastTaken);
    // Every source's touch is still down unless it was released, or unless it belonged to the last
    // sender and was dropped.
    QCOMPARE(int(m_client->cursors().size()), int(touchOf.size()) - int(released.size()) - (lastTaken ? 0 : 1));
    // The error line appears exactly when the last sender was dropped.
    QCOMPARE(errors.text().contains(QLatin1String("too many TUIO sources")), !lastTaken);
}

void TestTuioFrames::stopDropsEverythingSilently()
{
    feed(TuioPacket().cursorSet(1, 0.1F, 0.1F).cursorAlive({1}).cursorFrame(1).bundle());
    feed(TuioPacket().objectSet(2, 5, 0.1F, 0.1F, 0.0F).objectAlive({2}).objectFrame(1).bundle());
    // A set without an fseq, left pending.
    feed(TuioPacket().cursorSet(3, 0.3F, 0.3F).bundle()); // pending
    m_listener.clear();

    // stop() empties both lists and tells the listener nothing, not even the removals.
    m_client->stop();
    QVERIFY(m_client->cursors().empty());
    QVERIFY(m_client->objects().empty());
    QVERIFY(m_listener.log().isEmpty());

    // Nothing of before the stop comes back; ids start again at 0.
    feed(TuioPacket().cursorSet(4, 0.4F, 0.4F).cursorAlive({4}).cursorFrame(2).bundle());
    // Session 4 gets finger 0 although session 1 held 0 before the stop, and the pending set for
    // session 3 does not come back.
    QCOMPARE(m_listener.log(), (QStringList{"cursorAdded s4 f0", "frame 0"}));
    // A second stop acts the same way on the new state.
    m_client->stop();
    QVERIFY(m_client->cursors().empty());
}

void TestTuioFrames::pendingRecordsAreCapped_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QString>("addedCallback");
    QTest::newRow("cursors") << QByteArray("/tuio/2Dcur") << QStringLiteral("cursorAdded");
    QTest::newRow("objects") << QByteArray("/tuio/2Dobj") << QStringLiteral("objectAdded");
    QTest::newRow("blobs") << QByteArray("/tuio/2Dblb") << QStringLiteral("blobAdded");
}

// A sender that never sends "fseq" must not make the client hold ever more: records beyond the cap are
// dropped, with one line for each frame that hit it, and the first ones are kept.
void TestTuioFrames::pendingRecordsAreCapped()
{
    QFETCH(QByteArray, address);
    QFETCH(QString, addedCallback);
    const QString capLine = QStringLiteral("too many records in one TUIO frame, keeping the first 1024 of ")
                            + QString::fromLatin1(address) + QLatin1Char('\n');
    // Two frames, each checked on its own, so the cap applies to each frame anew.
    for (int frame = 1; frame <= 2; ++frame) {
        m_listener.clear();
        StreamCapture errors(std::cerr);
        // 2048 bare set messages, twice the cap, each in its own datagram and all pending before
        // the fseq.
        for (int i = 0; i < 2 * pendingRecordCap; ++i)
            feed(setMessage(address.constData(), frame * manyCursors + i, 0.5F));
        feed(fseqMessage(address.constData(), frame));
        // One cap line per frame, not one per dropped record.
        QCOMPARE(errors.text(), capLine);
        const QStringList added = m_listener.log().filter(addedCallback);
        QCOMPARE(added.size(), pendingRecordCap);
        // The first record kept is the first one sent, session frame * 10000.
        QVERIFY2(added.first().contains(QStringLiteral(" s%1").arg(frame * manyCursors)), qPrintable(added.first()));
    }
}

// Ten thousand cursors are no real surface, but a sender may name them; every frame must stay cheap.
void TestTuioFrames::tenThousandCursorsKeepTheCap()
{
    const char *cursors = "/tuio/2Dcur";
    QList<int> alive;
    int frame = 1;
    // Ten frames of 1000 new cursors each, numbered 1 to 10. Each frame's alive list names every
    // cursor so far, up to 10000 ids.
    for (int first = 0; first < manyCursors; first += newCursorsPerFrame, ++frame) {
        QList<QByteArray> elements;
        for (int id = first; id < first + newCursorsPerFrame; ++id) {
            alive.append(id);
            elements.append(setMessage(cursors, id, 0.5F));
        }
        // The alive messages are built from raw bytes, since the list is too long for the packet
        // builder.
        feed(OscBytes::bundle(elements + QList<QByteArray>{cursorAliveMessage(alive), fseqMessage(cursors, frame)}));
    }
    QCOMPARE(m_client->cursors().size(), std::size_t(manyCursors));
    m_listener.clear();

    QList<QByteArray> naming;
    // A set for every cursor, each with a new x of 0.6, all in one frame numbered 11.
    for (int id : alive)
        naming.append(setMessage(cursors, id, 0.6F));
    naming += {cursorAliveMessage(alive), fseqMessage(cursors, frame++)};
    const QByteArray namingAll = OscBytes::bundle(naming);
    // Frame 12 lifts every cursor.
    const QByteArray liftingAll = OscBytes::bundle({cursorAliveMessage({}), fseqMessage(cursors, frame)});

    {
        // Captures, and so keeps out of the output, the cap's error line.
        StreamCapture errors(std::cerr); // the cap's line
        feed(namingAll);
    }
    feed(liftingAll);

    // Only the first 1024 sets are kept, giving 1024 updates, while the lifting frame still
    // removes all 10000 cursors.
    QCOMPARE(m_listener.log().filter(QStringLiteral("cursorUpdated")).size(), pendingRecordCap);
    QCOMPARE(m_listener.log().filter(QStringLiteral("cursorRemoved")).size(), manyCursors);
    QVERIFY(m_client->cursors().empty());
}

QTEST_GUILESS_MAIN(TestTuioFrames)
#include "tst_tuioframes.moc"
