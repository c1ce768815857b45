// The TUIO frame writer: what it writes is what the client reads, and it fails loudly when full.

#include "FakeClock.h"
#include "RecordingListener.h"

#include "tuio/TuioClient.h"
#include "tuio/TuioFrameWriter.h"

#include <oscpack/osc/OscReceivedElements.h>

#include <QTest>

#include <functional>

using TUIO::TuioFrameWriter;
using TUIO::TuioProfile;

namespace {

using Write = std::function<void(TuioFrameWriter &)>;

// Chosen so that the loop in fullBufferThrows runs out of room before all ten cursor sets fit into
// the open bundle.
constexpr std::size_t smallCapacityBytes = 64;

} // namespace

// QTest can only hold a data column whose type is a declared metatype, so without this
// addColumn<Write> and QFETCH on the std::function would not compile.
Q_DECLARE_METATYPE(Write)

class TestTuioFrameWriter : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init before every test function, so each test starts with FakeClock installed.
    void init();

    void clientReadsWhatIsWritten_data();
    void clientReadsWhatIsWritten();
    void sourceNamesTheSender();
    void clearStartsTheNextDatagram();
    void fullBufferThrows();
};

void TestTuioFrameWriter::init()
{
    FakeClock::install();
}

void TestTuioFrameWriter::clientReadsWhatIsWritten_data()
{
    QTest::addColumn<Write>("write");
    QTest::addColumn<QStringList>("expected");

    constexpr auto cursor = TuioProfile::Cursor2D;
    constexpr auto object = TuioProfile::Object2D;
    // One alive session, one set and an fseq make a committed frame, and the listener's log lines
    // are compared in order.
    QTest::addRow("cursor frame") << Write([=](TuioFrameWriter &w) {
        w.beginBundle().alive(cursor, {5}).cursorSet(5, 0.25F, 0.5F).fseq(cursor, 1).endBundle();
    }) << QStringList{"cursorAdded s5 f0", "frame 0"};
    QTest::addRow("object frame") << Write([=](TuioFrameWriter &w) {
        w.beginBundle().alive(object, {3}).objectSet(3, 12, 0.25F, 0.5F, 1.0F).fseq(object, 1).endBundle();
    }) << QStringList{"objectAdded s3 sym12", "frame 0"};
    // The first statement closes only the inner bundle, which holds just the alive. The second
    // keeps writing sets and fseq into the still-open outer bundle and then closes it, so the
    // client must join state across bundle levels.
    QTest::addRow("nested bundles") << Write([=](TuioFrameWriter &w) {
        w.beginBundle().beginBundle().alive(cursor, {7, 8}).endBundle();
        w.cursorSet(7, 0.75F, 0.5F).cursorSet(8, 0.25F, 0.5F).fseq(cursor, 1).endBundle();
    }) << QStringList{"cursorAdded s7 f0", "cursorAdded s8 f1", "frame 0"};
    // The writer adds nothing of its own: a frame without "fseq" is not committed.
    QTest::addRow("no frame number") << Write([=](TuioFrameWriter &w) {
        w.beginBundle().alive(cursor, {5}).cursorSet(5, 0.25F, 0.5F).endBundle();
    }) << QStringList{};
}

void TestTuioFrameWriter::clientReadsWhatIsWritten()
{
    QFETCH(Write, write);
    QFETCH(QStringList, expected);

    // The bytes passed to onPacket are exactly what the lambda wrote, with nothing added by the
    // test.
    TuioFrameWriter writer;
    write(writer);
    RecordingListener listener;
    TUIO::TuioClient client;
    client.addListener(&listener);
    client.onPacket(writer.data(), static_cast<int>(writer.size()));

    QCOMPARE(listener.log(), expected);
    // These checks run only when the listener recorded a cursor or object. In the nested row the
    // last cursor is session 8 at (0.25, 0.5), so the check holds even though session 7 was set at
    // 0.75.
    if (const auto cursor = listener.lastCursor()) {
        QCOMPARE(cursor->x(), 0.25F);
        QCOMPARE(cursor->y(), 0.5F);
    }
    if (const auto object = listener.lastObject()) {
        QCOMPARE(object->x(), 0.25F);
        QCOMPARE(object->angle(), 1.0F);
    }
}

void TestTuioFrameWriter::sourceNamesTheSender()
{
    TuioFrameWriter writer;
    // Written outside any bundle, the datagram is a single message, so oscpack's parser reads it
    // directly instead of the client.
    writer.source(TuioProfile::Object2D, "tracker@10.0.0.2");

    const osc::ReceivedPacket packet(writer.data(), writer.size());
    QVERIFY(packet.IsMessage());
    const osc::ReceivedMessage message(packet);
    QCOMPARE(message.AddressPattern(), "/tuio/2Dobj");
    auto arguments = message.ArgumentStream();
    const char *command = nullptr;
    const char *name = nullptr;
    // oscpack's EndMessage throws if further arguments follow, so exactly the two strings are
    // accepted.
    arguments >> command >> name >> osc::EndMessage;
    QCOMPARE(command, "source");
    QCOMPARE(name, "tracker@10.0.0.2");
}

void TestTuioFrameWriter::clearStartsTheNextDatagram()
{
    TuioFrameWriter writer;
    writer.beginBundle().alive(TuioProfile::Cursor2D, {1, 2, 3}).fseq(TuioProfile::Cursor2D, 1).endBundle();
    // The first datagram is copied out before clear, because the writer's own bytes change
    // afterwards.
    const std::vector<char> first = writer.bytes();
    writer.clear();
    writer.fseq(TuioProfile::Cursor2D, 2);

    TuioFrameWriter fresh;
    fresh.fseq(TuioProfile::Cursor2D, 2);
    // Equal to a fresh writer given the same call, so nothing of the earlier bundle survives
    // clear. The check on the next line keeps this from passing if clear had no effect.
    QCOMPARE(writer.bytes(), fresh.bytes());
    QVERIFY(first != writer.bytes());
}

void TestTuioFrameWriter::fullBufferThrows()
{
    TuioFrameWriter writer(smallCapacityBytes);
    writer.beginBundle();
    // The exception comes from oscpack's outbound stream when a write would pass the capacity. The
    // bundle is left open.
    QVERIFY_THROWS_EXCEPTION(osc::OutOfBufferMemoryException, {
        for (int id = 1; id <= 10; ++id)
            writer.cursorSet(id, 0.5F, 0.5F);
    });
}

QTEST_GUILESS_MAIN(TestTuioFrameWriter)
#include "tst_tuioframewriter.moc"
