// The TUIO client on real UDP sockets on the loopback interface: receiving, binding, and stopping while
// datagrams arrive. Ports are chosen by the system, so these tests run beside anything else.

#include "FakeClock.h"
#include "RecordingListener.h"
#include "StreamCapture.h"
#include "TuioPacket.h"

#include "tuio/TuioClient.h"
#include "tuio/TuioFrameWriter.h"

#include <lo/lo.h>
#include <oscpack/ip/UdpSocket.h>

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <iostream>
#include <numeric>
#include <thread>
#include <vector>

namespace {

// What "returns at once" and "promptly" allow on a loaded two-core machine.
constexpr qint64 promptMs = 1000;
// Long enough for a receiving thread that outlived stop to call a listener.
constexpr int afterStopWatchMs = 100;
constexpr int startStopRounds = 20;
constexpr int statusReadsWhileFlooded = 1000;
// As many sets as come near the largest UDP payload: about 60 kB in one datagram.
constexpr int largeSetCount = 1000;
constexpr int nearlyLargestDatagramBytes = 60000;

// Sends cursor frames, one moving touch, to a loopback port from a thread of its own until stopped, or until
// its bounds run out; with no interval it floods the port.
class FrameSender
{
public:
    static constexpr int maxDatagrams = 200000;
    static constexpr std::chrono::seconds maxDuration{10};

    FrameSender(int port, std::chrono::milliseconds interval)
        : m_thread([this, port, interval] { run(port, interval); })
    {
    }
    ~FrameSender() { stop(); }

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void run(int port, std::chrono::milliseconds interval)
    {
        UdpTransmitSocket socket(IpEndpointName("127.0.0.1", port));
        const auto deadline = std::chrono::steady_clock::now() + maxDuration;
        for (int frame = 1; frame <= maxDatagrams && !m_stop && std::chrono::steady_clock::now() < deadline; ++frame) {
            const float x = float(frame % 100) / 100.0F;
            const QByteArray datagram = TuioPacket().cursorSet(1, x, 0.5F).cursorAlive({1}).cursorFrame(frame).bundle();
            socket.Send(datagram.constData(), std::size_t(datagram.size()));
            if (interval.count() > 0)
                std::this_thread::sleep_for(interval);
        }
    }

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Keeps the frame numbers of one address's frames, from frameInfo.
class AddressFrames : public RecordingListener
{
public:
    explicit AddressFrames(std::string address)
        : m_prefix(std::move(address) + ':')
    {
    }

    void frameInfo(const TUIO::TuioFrameInfo &info) override
    {
        if (info.source.rfind(m_prefix, 0) != 0)
            return;
        std::lock_guard lock(m_mutex);
        m_frameNumbers.push_back(info.frameNumber);
    }
    std::vector<std::int32_t> frameNumbers() const
    {
        std::lock_guard lock(m_mutex);
        return m_frameNumbers;
    }

private:
    std::string m_prefix;
    mutable std::mutex m_mutex;
    std::vector<std::int32_t> m_frameNumbers;
};

// The drops at the socket the newest frame came with.
class DropsSeen : public RecordingListener
{
public:
    void frameInfo(const TUIO::TuioFrameInfo &info) override { m_newest = info.droppedHere; }
    std::uint64_t newest() const { return m_newest.load(); }

private:
    std::atomic<std::uint64_t> m_newest{0};
};

// Waits without an event loop, in short sleeps: the datagrams are many and the receiving thread is quick.
bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Ends a blocking receive loop from inside the first frame's callback.
class StoppingListener : public RecordingListener
{
public:
    TUIO::TuioClient *client = nullptr;

    void frameCommitted(TUIO::TimeStamp frameTime) override
    {
        RecordingListener::frameCommitted(frameTime);
        client->stop();
    }
};

} // namespace

class TestTuioUdp : public QObject
{
    Q_OBJECT

private slots:
    void init() { FakeClock::install(); }

    void receivesFramesEncodedByLiblo();
    void secondClientOnTheSamePortCannotBind();
    void largeDatagramArrivesWhole();
    void silentSourceReleasedWhileNothingArrives();
    void listenAddress_data();
    void listenAddress();
    void stopWhileFlooded();
    void stopRightAfterStart();
    void blockingLoopStoppedFromAnotherThread();
    void blockingLoopStoppedFromAListener();
    void strangerCannotLockTrackersOut_data();
    void strangerCannotLockTrackersOut();
    void trackersOnOneHost_data();
    void trackersOnOneHost();
    void dropsAtTheSocketAreCounted();
};

void TestTuioUdp::receivesFramesEncodedByLiblo()
{
    TUIO::TuioClient client(0);
    QVERIFY(client.isBound());
    RecordingListener listener;
    client.addListener(&listener);
    client.start(false);

    // liblo is a second, independent OSC encoder: what it writes must decode the same.
    lo_address target = lo_address_new("127.0.0.1", QByteArray::number(client.port()).constData());
    const auto sendFrame = [target](int frameNumber, float x, float xSpeed) {
        lo_bundle bundle = lo_bundle_new(LO_TT_IMMEDIATE);
        lo_message set = lo_message_new();
        lo_message_add_string(set, "set");
        lo_message_add_int32(set, 12);
        lo_message_add_float(set, x);
        lo_message_add_float(set, 0.75F);
        lo_message_add_float(set, xSpeed);
        lo_message_add_float(set, 0.0F);
        lo_message_add_float(set, 0.0F);
        lo_message alive = lo_message_new();
        lo_message_add_string(alive, "alive");
        lo_message_add_int32(alive, 12);
        lo_message fseq = lo_message_new();
        lo_message_add_string(fseq, "fseq");
        lo_message_add_int32(fseq, frameNumber);
        lo_bundle_add_message(bundle, "/tuio/2Dcur", set);
        lo_bundle_add_message(bundle, "/tuio/2Dcur", alive);
        lo_bundle_add_message(bundle, "/tuio/2Dcur", fseq);
        const int sent = lo_send_bundle(target, bundle);
        lo_bundle_free_recursive(bundle);
        return sent;
    };

    QVERIFY(sendFrame(1, 0.25F, 0.0F) > 0);
    QTRY_COMPARE(listener.log(), (QStringList{"cursorAdded s12 f0", "frame 0"}));
    // The status names where it came from.
    QVERIFY2(QString::fromStdString(client.status().sender).startsWith(QLatin1String("127.0.0.1:")),
             client.status().sender.c_str());
    QVERIFY(sendFrame(2, 0.5F, 1.5F) > 0);
    QTRY_COMPARE(listener.log().size(), 4);
    QCOMPARE(listener.log().at(2), QStringLiteral("cursorUpdated s12 f0"));
    const TUIO::TuioCursor moved = *listener.lastCursor();
    QCOMPARE(moved.x(), 0.5F);
    QCOMPARE(moved.y(), 0.75F);
    QCOMPARE(moved.xSpeed(), 1.5F);

    lo_address_free(target);
    client.stop();
    QVERIFY(client.cursors().empty());
}

void TestTuioUdp::secondClientOnTheSamePortCannotBind()
{
    StreamCapture output(std::cout);
    TUIO::TuioClient first(0);
    QCOMPARE(output.text(), QStringLiteral("listening to TUIO messages on UDP port %1\n").arg(first.port()));

    for (const int port : {first.port(), 70000}) {
        StreamCapture errors(std::cerr);
        TUIO::TuioClient second(port);
        QCOMPARE(errors.text(), QStringLiteral("could not bind to UDP port %1\n").arg(port));
        QVERIFY(!second.isBound());

        QElapsedTimer timer;
        timer.start();
        second.start(true); // an inert client has no loop to block in
        second.start(false);
        second.stop();
        QVERIFY(timer.elapsed() < promptMs);
    }
    QCOMPARE(output.text(), QStringLiteral("listening to TUIO messages on UDP port %1\n").arg(first.port()));
}

void TestTuioUdp::largeDatagramArrivesWhole()
{
    TUIO::TuioClient client(0);
    RecordingListener listener;
    client.addListener(&listener);
    UdpTransmitSocket socket(IpEndpointName("127.0.0.1", client.port()));
    TUIO::TuioFrameWriter writer; // room for the largest datagram
    std::vector<std::int32_t> alive;
    writer.beginBundle();
    for (std::int32_t sessionId = 1; sessionId <= largeSetCount; ++sessionId) {
        writer.cursorSet(sessionId, 0.5F, 0.5F);
        alive.push_back(sessionId);
    }
    writer.alive(TUIO::TuioProfile::Cursor2D, alive).fseq(TUIO::TuioProfile::Cursor2D, 1).endBundle();
    const QByteArray large(writer.data(), qsizetype(writer.size()));
    QVERIFY(large.size() > nearlyLargestDatagramBytes);
    QVERIFY(std::size_t(large.size()) <= datagram::UdpReceiver::maxDatagramBytes);

    StreamCapture errors(std::cerr);
    client.start(false);
    socket.Send(large.constData(), std::size_t(large.size()));
    QTRY_COMPARE(listener.log().size(), largeSetCount + 1);
    client.stop();
    QCOMPARE(listener.addedCursorSessions().size(), largeSetCount);
    QCOMPARE(listener.log().last(), QStringLiteral("frame 0"));
    QCOMPARE(errors.text(), QString());
}

// The receive loop wakes now and then to look for silent sources, so a crashed tracker's touch goes even
// when no other datagram ever arrives. The session clock is the fake one: only the wake-ups take real time.
void TestTuioUdp::silentSourceReleasedWhileNothingArrives()
{
    constexpr int timeoutMs = 400;
    TUIO::TuioClient client(0);
    RecordingListener listener;
    client.addListener(&listener);
    client.setSourceTimeout(timeoutMs);
    client.start(false);
    UdpTransmitSocket socket(IpEndpointName("127.0.0.1", client.port()));
    const QByteArray frame = TuioPacket().cursorSet(4, 0.1F, 0.1F).cursorAlive({4}).cursorFrame(1).bundle();
    socket.Send(frame.constData(), std::size_t(frame.size()));
    QTRY_COMPARE(listener.addedCursorSessions(), QList<int>{4});

    FakeClock::advance(timeoutMs - 1);
    QTest::qWait(timeoutMs); // several wake-ups, each finding the source not yet silent for long enough
    QCOMPARE(client.cursors().size(), std::size_t{1});
    FakeClock::advance(1);
    QTRY_VERIFY(listener.log().contains(QStringLiteral("cursorRemoved s4 f0")));
    QVERIFY(client.cursors().empty());
    client.stop();
}

void TestTuioUdp::listenAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("bound");
    QTest::newRow("loopback only") << QStringLiteral("127.0.0.1") << true;
    QTest::newRow("every interface, spelled out") << QStringLiteral("0.0.0.0") << true;
    QTest::newRow("a name, not an address") << QStringLiteral("localhost") << false;
    QTest::newRow("a short form") << QStringLiteral("127.1") << false;
    QTest::newRow("not this machine's") << QStringLiteral("192.0.2.1") << false; // documentation range
}

void TestTuioUdp::listenAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, bound);

    StreamCapture errors(std::cerr);
    TUIO::TuioClient client(0, address.toStdString());
    QCOMPARE(client.isBound(), bound);
    if (!bound) {
        QCOMPARE(errors.text(), QStringLiteral("could not bind to UDP port 0\n"));
        return;
    }
    RecordingListener listener;
    client.addListener(&listener);
    client.start(false);
    UdpTransmitSocket socket(IpEndpointName("127.0.0.1", client.port()));
    const QByteArray frame = TuioPacket().cursorSet(3, 0.1F, 0.1F).cursorAlive({3}).cursorFrame(1).bundle();
    socket.Send(frame.constData(), std::size_t(frame.size()));
    QTRY_COMPARE(listener.addedCursorSessions(), QList<int>{3});
    client.stop();
}

void TestTuioUdp::stopWhileFlooded()
{
    TUIO::TuioClient client(0);
    RecordingListener listener;
    client.addListener(&listener);
    client.start(false);
    FrameSender flood(client.port(), std::chrono::milliseconds(0));
    QTRY_VERIFY(listener.log().size() > 100);
    // The status is read from this thread while the receiving thread changes what it reports.
    for (int read = 0; read < statusReadsWhileFlooded; ++read) {
        const TrackerStatus status = client.status();
        QVERIFY(status.cursors <= 1);
        QVERIFY(status.framesPerSecond > 0.0);
        QVERIFY(QString::fromStdString(status.sender).startsWith(QLatin1String("127.0.0.1:")));
    }

    QElapsedTimer timer;
    timer.start();
    client.stop();
    const qint64 stopMs = timer.elapsed();
    listener.forbidCalls();

    QTest::qWait(afterStopWatchMs); // the flood goes on meanwhile
    flood.stop();
    QVERIFY2(stopMs < promptMs, qPrintable(QStringLiteral("stop took %1 ms").arg(stopMs)));
    QCOMPARE(listener.forbiddenCalls(), 0);
    QVERIFY(client.cursors().empty());
}

void TestTuioUdp::stopRightAfterStart()
{
    // A stop that comes before the receiving thread has entered its loop must still end it.
    TUIO::TuioClient client(0);
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; round < startStopRounds; ++round) {
        client.start(false);
        client.stop();
    }
    for (int round = 0; round < startStopRounds; ++round) {
        TUIO::TuioClient destroyedRunning(0);
        destroyedRunning.start(false);
    }
    QVERIFY(timer.elapsed() < startStopRounds * promptMs);
}

void TestTuioUdp::blockingLoopStoppedFromAnotherThread()
{
    TUIO::TuioClient client(0);
    RecordingListener listener;
    client.addListener(&listener);
    std::atomic<bool> returned{false};
    std::thread loop([&] {
        client.start(true);
        returned = true;
    });
    FrameSender sender(client.port(), std::chrono::milliseconds(1));
    QTRY_VERIFY(!listener.log().isEmpty());
    QVERIFY(!returned);

    QElapsedTimer timer;
    timer.start();
    client.stop();
    listener.forbidCalls();
    QTRY_VERIFY(returned);
    loop.join();
    QVERIFY(timer.elapsed() < promptMs);
    QTest::qWait(afterStopWatchMs);
    sender.stop();
    QCOMPARE(listener.forbiddenCalls(), 0);
    QVERIFY(client.cursors().empty());
}

void TestTuioUdp::blockingLoopStoppedFromAListener()
{
    TUIO::TuioClient client(0);
    StoppingListener listener;
    listener.client = &client;
    client.addListener(&listener);
    FrameSender sender(client.port(), std::chrono::milliseconds(5));

    client.start(true); // returns once the first frame's listener has stopped the client
    sender.stop();

    QCOMPARE(listener.log().mid(0, 2), (QStringList{"cursorAdded s1 f0", "frame 0"}));
    QCOMPARE(listener.log().size(), 2);
    QVERIFY(client.cursors().empty());
}

void TestTuioUdp::strangerCannotLockTrackersOut_data()
{
    QTest::addColumn<int>("strangerAddresses");
    QTest::newRow("one address") << 1;
    QTest::newRow("4 addresses") << 4;
    QTest::newRow("49 addresses") << 49;
}

// A stranger sends from ever new ports, on one or many addresses, each with a touch that never lifts, with and
// without source names: far more than both tables hold. A tracker that starts meanwhile has every frame drawn,
// and its touch goes down once and stays down.
void TestTuioUdp::strangerCannotLockTrackersOut()
{
    QFETCH(int, strangerAddresses);
    constexpr int strangerPorts = 1100; // beyond the whole sender table
    constexpr int strangerNames = 100;  // beyond the whole source table
    constexpr int pacingDatagrams = 32; // sent before waiting until they are read: loopback drops no more
    constexpr int trackerFrames = 300;
    // More new sources between two tracker frames than the table holds: a flood.
    constexpr int strangerDatagramsPerTrackerFrame = int(TUIO::SourceTable::maxSources) + 6;
    constexpr std::int32_t trackerSession = 1000000;
    // 127.0.0.2 and on: loopback too, on Linux.
    const auto strangerAddress = [strangerAddresses](int datagram) {
        return QStringLiteral("127.0.0.%1").arg(2 + datagram % strangerAddresses).toStdString();
    };

    TUIO::TuioClient client(0); // every interface
    AddressFrames tracker("127.0.0.1");
    client.addListener(&tracker);
    std::atomic<int> read{0};
    client.setDatagramTap([&read](const char *, int, const datagram::Endpoint &) { ++read; });
    StreamCapture errors(std::cerr);
    client.start(false);
    const IpEndpointName to("127.0.0.1", client.port());

    int sent = 0;
    std::int32_t strangerSession = 0;
    const auto fromStranger = [&](bool named) {
        UdpSocket socket; // a new port every time
        socket.Bind(IpEndpointName(strangerAddress(strangerSession).c_str(), IpEndpointName::ANY_PORT));
        ++strangerSession;
        TuioPacket packet;
        const QByteArray name = "stranger-" + QByteArray::number(strangerSession % strangerNames);
        if (named)
            packet.cursorSource(name.constData());
        const QByteArray datagram =
            packet.cursorSet(strangerSession, 0.9F, 0.9F).cursorAlive({strangerSession}).cursorFrame(1).bundle();
        socket.SendTo(to, datagram.constData(), std::size_t(datagram.size()));
        ++sent;
    };
    try {
        for (int i = 0; i < strangerPorts + strangerNames; ++i) {
            fromStranger(i >= strangerPorts);
            if (sent % pacingDatagrams == 0)
                QVERIFY2(waitUntil([&] { return read.load() == sent; }), qPrintable(QStringLiteral("%1 of %2 read").arg(read.load()).arg(sent)));
        }
    } catch (const std::runtime_error &failure) {
        client.stop();
        QSKIP(qPrintable(QStringLiteral("cannot send from 127.0.0.x: %1").arg(failure.what())));
    }
    QVERIFY(waitUntil([&] { return read.load() == sent; }));

    UdpTransmitSocket trackerSocket(to);
    for (int frame = 1; frame <= trackerFrames; ++frame) {
        const float x = float(frame) / float(trackerFrames);
        const QByteArray datagram =
            TuioPacket().cursorSet(trackerSession, x, 0.5F).cursorAlive({trackerSession}).cursorFrame(frame).bundle();
        trackerSocket.Send(datagram.constData(), std::size_t(datagram.size()));
        ++sent;
        for (int i = 0; i < strangerDatagramsPerTrackerFrame; ++i) {
            fromStranger(frame % 2 == 0);
            if (sent % pacingDatagrams == 0)
                QVERIFY(waitUntil([&] { return read.load() == sent; }));
        }
        QVERIFY2(waitUntil([&] { return tracker.frameNumbers().size() == std::size_t(frame); }),
                 qPrintable(QStringLiteral("frame %1 of the tracker was not drawn").arg(frame)));
    }
    QVERIFY2(waitUntil([&] { return read.load() == sent; }), qPrintable(QStringLiteral("%1 of %2 read").arg(read.load()).arg(sent)));
    client.stop();

    std::vector<std::int32_t> every(trackerFrames);
    std::iota(every.begin(), every.end(), 1);
    QCOMPARE(tracker.frameNumbers(), every);
    const QStringList trackerRemoved = tracker.log().filter(QStringLiteral("cursorRemoved s%1 ").arg(trackerSession));
    QVERIFY2(trackerRemoved.isEmpty(), qPrintable(trackerRemoved.join('\n')));
    QCOMPARE(tracker.addedCursorSessions().count(trackerSession), 1);
    QCOMPARE(tracker.log().filter(QStringLiteral("cursorUpdated s%1 ").arg(trackerSession)).size(), trackerFrames - 1);
    // The stranger's touches were released as its sources gave way: it holds no more than the table.
    const int strangerTouches = int(tracker.log().filter(QStringLiteral("cursorAdded")).size())
                                - int(tracker.log().filter(QStringLiteral("cursorRemoved")).size()) - 1;
    QVERIFY2(strangerTouches < int(TUIO::SourceTable::maxSources), qPrintable(QString::number(strangerTouches)));
}

void TestTuioUdp::trackersOnOneHost_data()
{
    QTest::addColumn<int>("trackers");
    QTest::newRow("17 trackers") << 17;
    QTest::newRow("64 trackers") << int(TUIO::SourceTable::maxSources);
}

// Trackers on one machine, each on a port of its own and none allowed by name, take turns with a frame each:
// every one keeps its touch down from its first frame to its last, and every frame moves it.
void TestTuioUdp::trackersOnOneHost()
{
    QFETCH(int, trackers);
    constexpr int frames = 30;

    TUIO::TuioClient client(0);
    RecordingListener listener;
    client.addListener(&listener);
    std::atomic<int> read{0};
    client.setDatagramTap([&read](const char *, int, const TUIO::Endpoint &) { ++read; });
    client.start(false);
    const IpEndpointName to("127.0.0.1", client.port());
    std::vector<std::unique_ptr<UdpTransmitSocket>> sockets;
    for (int i = 0; i < trackers; ++i)
        sockets.push_back(std::make_unique<UdpTransmitSocket>(to));

    int sent = 0;
    for (int frame = 1; frame <= frames; ++frame) {
        for (int i = 0; i < trackers; ++i) {
            const float x = float(frame) / float(frames);
            const QByteArray datagram = TuioPacket().cursorSet(i + 1, x, float(i) / float(trackers))
                                            .cursorAlive({i + 1}).cursorFrame(frame).bundle();
            sockets[std::size_t(i)]->Send(datagram.constData(), std::size_t(datagram.size()));
            ++sent;
        }
        QVERIFY2(waitUntil([&] { return read.load() == sent; }), qPrintable(QStringLiteral("%1 of %2 read").arg(read.load()).arg(sent)));
    }
    client.stop();

    QCOMPARE(listener.log().filter(QStringLiteral("cursorRemoved")), QStringList());
    QCOMPARE(listener.addedCursorSessions().size(), trackers);
    QCOMPARE(listener.log().filter(QStringLiteral("cursorUpdated")).size(), trackers * (frames - 1));
}

// Frames sent faster than they are read (the receive loop not running yet) fill the socket's buffer and the
// system drops the rest. Those drops are counted as this machine's own, exactly, in the status and with the
// frames that come after them.
void TestTuioUdp::dropsAtTheSocketAreCounted()
{
    // Far more than any receive buffer the system grants holds.
    constexpr int flood = 60000;
    TUIO::TuioClient client(0);
    DropsSeen listener;
    client.addListener(&listener);
    std::atomic<int> read{0};
    client.setDatagramTap([&read](const char *, int, const TUIO::Endpoint &) { ++read; });
    UdpTransmitSocket socket(IpEndpointName("127.0.0.1", client.port()));
    const auto send = [&socket](int frame) {
        const QByteArray datagram = TuioPacket().cursorSet(1, 0.5F, 0.5F).cursorAlive({1}).cursorFrame(frame).bundle();
        socket.Send(datagram.constData(), std::size_t(datagram.size()));
    };
    for (int frame = 1; frame <= flood; ++frame)
        send(frame);
    client.start(false);
    // Read what the buffer held, then one more: it brings the count of what was dropped before it.
    int before = -1;
    while (before != read.load()) {
        before = read.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    send(flood + 1);
    QVERIFY(waitUntil([&] { return read.load() == before + 1; }));
    client.stop();

    const std::uint64_t dropped = std::uint64_t(flood + 1 - read.load());
    QVERIFY2(dropped > 0, "nothing was dropped: the flood did not fill the buffer");
    QCOMPARE(client.status().droppedHere, dropped);
    QCOMPARE(listener.newest(), dropped);
}

QTEST_GUILESS_MAIN(TestTuioUdp)
#include "tst_tuioudp.moc"
