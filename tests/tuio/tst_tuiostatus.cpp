// The TUIO client's status snapshot and datagram tap, driven by bytes through onPacket with a fake clock.

#include "FakeClock.h"
#include "OscBytes.h"
#include "RecordingListener.h"
#include "StreamCapture.h"
#include "TuioPacket.h"

#include "tuio/TuioClient.h"

#include <QTest>

#include <iostream>

namespace {

const datagram::Endpoint tracker{0x0A000001, 4000}; // 10.0.0.1:4000
// Same port as the tracker but a different address, which lies outside the allow list set in later
// tests.
const datagram::Endpoint stranger{0x0A000063, 4000};

// A complete one-cursor frame: a set for session 1 at x, alive and fseq.
QByteArray cursorFrame(int frameNumber, float x)
{
    return TuioPacket().cursorSet(1, x, 0.5F).cursorAlive({1}).cursorFrame(frameNumber).bundle();
}

} // namespace

class TestTuioStatus : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void beforeAnything();
    void framesPerSecond_data();
    void framesPerSecond();
    void counters();
    void sourceName();
    void datagramTapSeesEveryDatagramAsReceived();

private:
    // The sender defaults to the tracker, so most feeds come from the allowed address.
    void feed(const QByteArray &datagram, const datagram::Endpoint &sender = tracker)
    {
        m_client->onPacket(datagram.constData(), int(datagram.size()), sender);
    }

    RecordingListener m_listener;
    // Rebuilt in init, so every test starts with a client that has empty counters and status.
    std::unique_ptr<TUIO::TuioClient> m_client;
};

void TestTuioStatus::init()
{
    FakeClock::install();
    // The listener is a member that outlives each test, so its log is emptied by hand.
    m_listener.clear();
    m_client = std::make_unique<TUIO::TuioClient>();
    m_client->addListener(&m_listener);
}

void TestTuioStatus::beforeAnything()
{
    const TrackerStatus status = m_client->status();
    QCOMPARE(status.sender, std::string());
    QCOMPARE(status.source, std::string());
    QCOMPARE(status.framesPerSecond, 0.0);
    QCOMPARE(status.cursors, 0);
    // -1 marks that no frame has been seen yet.
    QCOMPARE(status.msSinceLastFrame, std::int64_t{-1});
}

void TestTuioStatus::framesPerSecond_data()
{
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<int>("frames");
    QTest::addColumn<double>("expected"); // right after the last frame

    // 49 intervals of 20 ms span 980 ms, so all 50 frames fall in the last second.
    QTest::newRow("50 a second for a second") << 20 << 50 << 50.0;
    // 400 frames span 1995 ms, and only the 200 in the last second count.
    QTest::newRow("200 a second for two seconds") << 5 << 400 << 200.0;
    // 30 frames span 2900 ms, and only the 10 in the last second are counted.
    QTest::newRow("10 a second, three seconds: only the last second counts") << 100 << 30 << 10.0;
    // With a single frame the interval is never used.
    QTest::newRow("one frame") << 0 << 1 << 1.0;
}

void TestTuioStatus::framesPerSecond()
{
    QFETCH(int, intervalMs);
    QFETCH(int, frames);
    QFETCH(double, expected);

    for (int frame = 1; frame <= frames; ++frame) {
        if (frame > 1)
            FakeClock::advance(intervalMs);
        feed(cursorFrame(frame, 0.001F * float(frame)));
    }
    QCOMPARE(m_client->status().framesPerSecond, expected);
    QCOMPARE(m_client->status().msSinceLastFrame, std::int64_t{0});

    constexpr int quietMs = 250;
    FakeClock::advance(quietMs);
    QCOMPARE(m_client->status().msSinceLastFrame, std::int64_t{quietMs});
    // After 1250 ms of quiet no frame lies in the last second, so the rate drops to 0.
    FakeClock::advance(1000);
    QCOMPARE(m_client->status().framesPerSecond, 0.0);
}

void TestTuioStatus::counters()
{
    QVERIFY(m_client->setAllowedSenders({"10.0.0.1"}));
    // Frame 100 sets the mark that the later lower frame numbers are compared against.
    feed(TuioPacket().cursorSet(1, 0.1F, 0.1F).cursorSet(2, 0.2F, 0.2F).cursorAlive({1, 2}).cursorFrame(100).bundle());
    feed(TuioPacket().objectSet(7, 3, 0.5F, 0.5F, 0.0F).objectAlive({7}).objectFrame(100).bundle());
    {
        StreamCapture errors(std::cerr);
        // Frame numbers 60 and 61 are below 100, so these frames count as late and their cursor
        // state is not applied.
        feed(cursorFrame(60, 0.3F));             // late
        feed(cursorFrame(61, 0.3F));             // late
        feed(OscBytes::string("#bundle"));      // malformed
        feed(TuioPacket::message("/tuio/2Dcur", [](auto &s) { s << "fseq"; })); // a missing argument
    }
    // Both datagrams from the stranger count as dropped senders, even the malformed one. The
    // malformed count stays at 2, the "#bundle" and the fseq with no number.
    feed(cursorFrame(101, 0.4F), stranger); // not allowed
    feed(OscBytes::string("#bundle"), stranger);

    const TrackerStatus status = m_client->status();
    QCOMPARE(status.sender, std::string("10.0.0.1:4000"));
    // Still the two sessions from frame 100, since the late frames were not applied.
    QCOMPARE(status.cursors, 2);
    QCOMPARE(status.objects, 1);
    QCOMPARE(status.lateFrames, std::uint64_t{2});
    QCOMPARE(status.malformedDatagrams, std::uint64_t{2});
    QCOMPARE(status.droppedSenderDatagrams, std::uint64_t{2});
}

void TestTuioStatus::sourceName()
{
    const auto namedFrame = [](const char *name, int frameNumber) {
        // Source, an empty alive and fseq, all in one bundle.
        return OscBytes::bundle({TuioPacket::message("/tuio/2Dcur", [name](auto &s) { s << "source" << name; }),
                                 TuioPacket::message("/tuio/2Dcur", [](auto &s) { s << "alive"; }),
                                 TuioPacket::message("/tuio/2Dcur", [frameNumber](auto &s) { s << "fseq" << osc::int32(frameNumber); })});
    };
    feed(namedFrame("left@10.0.0.1", 1));
    QCOMPARE(m_client->status().source, std::string("left@10.0.0.1"));
    // Frame number 1 is sent again, yet the source name is still replaced.
    feed(namedFrame("right@10.0.0.1", 1));
    QCOMPARE(m_client->status().source, std::string("right@10.0.0.1"));
    // Another sender that names no source.
    feed(cursorFrame(1, 0.5F), datagram::Endpoint{0x0A000002, 5000});
    // A new sender that names no source clears the source name, and the sender is shown as
    // address:port.
    QCOMPARE(m_client->status().source, std::string());
    QCOMPARE(m_client->status().sender, std::string("10.0.0.2:5000"));
}

void TestTuioStatus::datagramTapSeesEveryDatagramAsReceived()
{
    QList<QByteArray> tapped;
    QVERIFY(m_client->setAllowedSenders({"10.0.0.1"}));
    const QByteArray sound = cursorFrame(1, 0.5F);
    // Dropping 3 bytes leaves a size that is not a multiple of four.
    const QByteArray cut = sound.left(sound.size() - 3);
    // Each is seen before it is parsed: the tap has it before the listener hears of it.
    m_client->setDatagramTap([&](const char *data, int size, const datagram::Endpoint &sender) {
        tapped.append(QByteArray(data, size));
        // This also fails if a datagram from the stranger ever reaches the tap.
        QCOMPARE(sender, tracker); // recorded with each datagram
        QCOMPARE(m_listener.log().size(), 0);
    });

    {
        StreamCapture errors(std::cerr);
        feed(sound);
        // Without this the log holds the first frame's entries, and the tap's empty-log check
        // would fail for the next datagrams.
        m_listener.clear();
        feed(cut);
        feed(QByteArray());
    }
    feed(sound, stranger);

    // The stranger's datagram is absent, so the tap sees only allowed senders, including malformed
    // and empty datagrams.
    QCOMPARE(tapped, (QList<QByteArray>{sound, cut, QByteArray()}));
}

QTEST_GUILESS_MAIN(TestTuioStatus)
#include "tst_tuiostatus.moc"
