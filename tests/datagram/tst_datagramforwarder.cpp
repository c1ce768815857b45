// The relay on real UDP sockets on the loopback interface: what a client receives goes on to each target
// unchanged and in order, and a target that is gone or full never holds up the receiving thread.

#include "LoopbackSocket.h"
#include "StreamCapture.h"
#include "TuioPacket.h"

#include "datagram/DatagramForwarder.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioFrameWriter.h"

#include <QElapsedTimer>
#include <QTest>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <iostream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Datagram = std::vector<char>;

// What a typical forward may take on a loaded two-core machine: a send that waited for the network, or for
// the target's answer, would take far longer. The slowest single call says more about the scheduler.
constexpr qint64 typicalForwardUs = 200;
// 5000 forwards must finish within 1000 ms, which is 200 us each on average, the same bound the
// median is held to.
constexpr int burstDatagrams = 5000;
constexpr qint64 burstMs = 1000;
// The bound for each QTRY wait; each receive is given a quarter of it, because by that point the
// datagrams should already be queued.
constexpr int waitMs = 2000;
// 2000 datagrams of 1000 bytes, about 2 MB, sent to a socket nobody reads. The test needs at least
// one drop, so this must exceed what the socket pair buffers.
constexpr int fullSocketDatagrams = 2000;
constexpr std::size_t fullSocketDatagramBytes = 1000;

Datagram bytesOf(const QByteArray &bytes)
{
    return {bytes.begin(), bytes.end()};
}

// Sound frames, broken ones and the largest payload: the relay passes on bytes, not TUIO.
std::vector<Datagram> mixedDatagrams()
{
    // The twenty good frames come first, then four odd datagrams are inserted at fixed places.
    // Each insertion shifts the later ones, for 24 datagrams in all.
    std::vector<Datagram> datagrams;
    for (int frame = 1; frame <= 20; ++frame)
        datagrams.push_back(
            bytesOf(TuioPacket().cursorSet(1, float(frame) / 40.0F, 0.5F).cursorAlive({1}).cursorFrame(frame).bundle()));
    // Twelve bytes that open with the bundle marker and carry no elements.
    datagrams.insert(datagrams.begin() + 3, bytesOf(QByteArray("#bundle\0\0\0\0", 12)));
    datagrams.insert(datagrams.begin() + 7, Datagram{'x', '\0', '\xff'});
    datagrams.insert(datagrams.begin() + 9, Datagram{});
    // A datagram of exactly the largest size the receiver takes. Its bytes follow i * 7 + 3, so a
    // truncated or reordered copy compares unequal.
    Datagram largest(datagram::UdpReceiver::maxDatagramBytes);
    for (std::size_t i = 0; i < largest.size(); ++i)
        largest[i] = char(i * 7 + 3);
    datagrams.insert(datagrams.begin() + 12, largest);
    return datagrams;
}

QStringList lines(const std::ostringstream &stream)
{
    // Skipping empty parts drops the empty piece that follows the final newline.
    return QString::fromStdString(stream.str()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

class TestDatagramForwarder : public QObject
{
    Q_OBJECT

private slots:
    void parsesTargets_data();
    void parsesTargets();
    void localPort_data();
    void localPort();
    void forwardsWhatTheClientReceives();
    void refusingTargetIsSaidOnceAndNeverWaitedFor();
    void fullTargetDropsAndCountsWithoutWaiting();
    void echoesAreDropped_data();
    void echoesAreDropped();
};

// Results are compared in their resolved form, so "localhost" appears as 127.0.0.1. Two items that
// resolve to the same endpoint are kept once. For a refusal, only the start of the reason is
// checked.
void TestDatagramForwarder::parsesTargets_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("endpoints"); // resolved, in order; empty when refused
    QTest::addColumn<QString>("badTarget");
    QTest::addColumn<QString>("reasonStart");

    QTest::newRow("address") << "127.0.0.1:4000" << QStringList{"127.0.0.1:4000"} << "" << "";
    QTest::newRow("host name") << "localhost:3334" << QStringList{"127.0.0.1:3334"} << "" << "";
    QTest::newRow("two") << "127.0.0.1:1,10.0.0.7:65535" << QStringList{"127.0.0.1:1", "10.0.0.7:65535"} << ""
                         << "";
    QTest::newRow("same target twice, kept once")
        << "127.0.0.1:4000,localhost:4000" << QStringList{"127.0.0.1:4000"} << "" << "";
    QTest::newRow("empty") << "" << QStringList{} << "" << "HOST:PORT";
    QTest::newRow("empty item") << "127.0.0.1:4000," << QStringList{} << "" << "HOST:PORT";
    QTest::newRow("no port") << "127.0.0.1" << QStringList{} << "127.0.0.1" << "HOST:PORT";
    QTest::newRow("no host") << ":4000" << QStringList{} << ":4000" << "HOST:PORT";
    QTest::newRow("empty port") << "127.0.0.1:" << QStringList{} << "127.0.0.1:" << "port 1 to 65535";
    QTest::newRow("port zero") << "127.0.0.1:0" << QStringList{} << "127.0.0.1:0" << "port 1 to 65535";
    QTest::newRow("port too big") << "127.0.0.1:65536" << QStringList{} << "127.0.0.1:65536" << "port 1 to 65535";
    QTest::newRow("port not a number") << "127.0.0.1:33a" << QStringList{} << "127.0.0.1:33a" << "port 1 to 65535";
    QTest::newRow("port signed") << "127.0.0.1:+33" << QStringList{} << "127.0.0.1:+33" << "port 1 to 65535";
    QTest::newRow("second item bad") << "127.0.0.1:4000,127.0.0.1:x" << QStringList{} << "127.0.0.1:x"
                                     << "port 1 to 65535";
    QTest::newRow("short address") << "127.1:4000" << QStringList{} << "127.1:4000" << "not an IPv4 address";
    QTest::newRow("part too big") << "10.0.0.256:4000" << QStringList{} << "10.0.0.256:4000"
                                  << "not an IPv4 address";
    QTest::newRow("IPv6") << "[::1]:4000" << QStringList{} << "[::1]:4000" << "an IPv4 address or a host name";
    // The .invalid top-level domain is reserved and never resolves.
    QTest::newRow("unknown host") << "no-such-host.invalid:4000" << QStringList{} << "no-such-host.invalid:4000"
                                  << "cannot resolve no-such-host.invalid";
}

void TestDatagramForwarder::parsesTargets()
{
    QFETCH(QString, list);
    QFETCH(QStringList, endpoints);
    QFETCH(QString, badTarget);
    QFETCH(QString, reasonStart);

    // The vector starts with one marker entry. A refusal must leave that entry alone, as the size
    // check below requires. A success must replace it, since the resolved list below holds no
    // marker.
    std::vector<datagram::ForwardTarget> targets{{"kept on failure", {}}};
    std::string bad;
    std::string reason;
    const bool ok = datagram::DatagramForwarder::parseTargets(list.toStdString(), targets, bad, reason);
    // Success is expected exactly when the row gives no reason.
    QCOMPARE(ok, reasonStart.isEmpty());
    if (!ok) {
        QCOMPARE(QString::fromStdString(bad), badTarget);
        QVERIFY2(QString::fromStdString(reason).startsWith(reasonStart), reason.c_str());
        QCOMPARE(targets.size(), std::size_t(1));
        return;
    }
    QStringList resolved;
    for (const datagram::ForwardTarget &t : targets)
        resolved << QString::fromStdString(t.endpoint.toString());
    QCOMPARE(resolved, endpoints);
}

// When the ports match, the rows count the whole 127 range, the any address, multicast groups and
// broadcast as local. Another port, or another unicast host, is never local.
void TestDatagramForwarder::localPort_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("local");
    QTest::newRow("loopback, own port") << "127.0.0.1" << 3333 << true;
    QTest::newRow("other loopback address") << "127.0.0.2" << 3333 << true;
    QTest::newRow("any address") << "0.0.0.0" << 3333 << true;
    QTest::newRow("loopback, other port") << "127.0.0.1" << 3334 << false;
    QTest::newRow("another host") << "192.0.2.1" << 3333 << false;
    QTest::newRow("all hosts multicast, own port") << "224.0.0.1" << 3333 << true;
    QTest::newRow("another multicast group, own port") << "239.1.2.3" << 3333 << true;
    QTest::newRow("multicast, other port") << "224.0.0.1" << 3334 << false;
    QTest::newRow("broadcast, own port") << "255.255.255.255" << 3333 << true;
}

void TestDatagramForwarder::localPort()
{
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(bool, local);
    datagram::Endpoint target;
    QVERIFY(datagram::Endpoint::parseAddress(address.toStdString(), target.address));
    // The target's port stays fixed at 3333; each row's port is the program's own port, which
    // isLocalPort checks against it.
    target.port = 3333;
    QCOMPARE(datagram::DatagramForwarder::isLocalPort(target, port), local);
}

void TestDatagramForwarder::forwardsWhatTheClientReceives()
{
    LoopbackSocket first;
    LoopbackSocket second;
    std::ostringstream reports;
    datagram::DatagramForwarder forwarder(reports);
    std::string error;
    QVERIFY(forwarder.addTarget(first.target(), error));
    QVERIFY(forwarder.addTarget(second.target(), error));

    StreamCapture faults(std::cerr); // the malformed datagrams' lines
    // The client's port is read back below with client.port() and used as the destination for the
    // test's sends.
    TUIO::TuioClient client(0, "127.0.0.1");
    QVERIFY(client.isBound());
    std::mutex mutex;
    std::vector<Datagram> received;
    // The tap runs on the client's receiving thread while the test thread polls received, so the
    // vector is used only under the mutex. The forward runs first, outside the lock.
    client.setDatagramTap([&](const char *data, int size, const datagram::Endpoint &) {
        forwarder.forward(data, std::size_t(size));
        const std::lock_guard lock(mutex);
        received.emplace_back(data, data + size);
    });
    const auto receivedCount = [&] {
        const std::lock_guard lock(mutex);
        return received.size();
    };
    client.start(false);

    // One at a time, so that the client's own buffer never overflows and each one sent is received.
    const std::vector<Datagram> sent = mixedDatagrams();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(std::uint16_t(client.port()));
    // Each datagram is sent from a fresh socket, and the loop waits until it has been counted
    // before sending the next.
    for (std::size_t i = 0; i < sent.size(); ++i) {
        int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        ::sendto(fd, sent[i].data(), sent[i].size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        ::close(fd);
        QTRY_COMPARE_WITH_TIMEOUT(receivedCount(), i + 1, waitMs);
    }
    client.stop();

    // Every datagram arrives unchanged, including the empty one and the malformed ones.
    QCOMPARE(received, sent);
    // Asking for one more than was sent makes any extra or duplicate datagram show up as a
    // mismatch.
    QCOMPARE(first.receive(sent.size() + 1, waitMs / 4), sent);
    QCOMPARE(second.receive(sent.size() + 1, waitMs / 4), sent);
    // Two targets times 24 datagrams gives 48 sends.
    QCOMPARE(forwarder.sentCount(), 2 * sent.size());
    QCOMPARE(forwarder.droppedCount() + forwarder.failedCount(), 0U);
    QVERIFY(reports.str().empty());
}

void TestDatagramForwarder::refusingTargetIsSaidOnceAndNeverWaitedFor()
{
    // The target is taken while the socket is open and then closed, so its port has nothing bound
    // to it and sends to it meet refusals.
    LoopbackSocket gone;
    const datagram::ForwardTarget goneTarget = gone.target();
    gone.close();
    LoopbackSocket alive;
    std::ostringstream reports;
    datagram::DatagramForwarder forwarder(reports);
    std::string error;
    QVERIFY(forwarder.addTarget(goneTarget, error));

    const Datagram datagram = bytesOf(TuioPacket().cursorSet(1, 0.5F, 0.5F).cursorAlive({1}).cursorFrame(1).bundle());
    std::vector<qint64> callNs;
    callNs.reserve(burstDatagrams);
    QElapsedTimer burst;
    burst.start();
    for (int i = 0; i < burstDatagrams; ++i) {
        QElapsedTimer one;
        one.start();
        forwarder.forward(datagram.data(), datagram.size());
        callNs.push_back(one.nsecsElapsed());
    }
    const qint64 burstNs = burst.nsecsElapsed();
    std::sort(callNs.begin(), callNs.end());
    // The callNs vector is sorted, so its middle entry is the median and entry size * 99 / 100,
    // 4950 here, is the 99th percentile.
    const qint64 medianNs = callNs[callNs.size() / 2];
    qDebug("%d forwards to a refusing target in %.1f ms: median %.1f us, 99th percentile %.1f us, slowest %.1f us",
           burstDatagrams, double(burstNs) / 1e6, double(medianNs) / 1e3, double(callNs[callNs.size() * 99 / 100]) / 1e3,
           double(callNs.back()) / 1e3);
    // Integer division truncates, so this holds only when the burst took under 1000 ms.
    QVERIFY(burstNs / 1'000'000 < burstMs);
    QVERIFY(medianNs / 1000 < typicalForwardUs);
    // Each forward to the single target lands in exactly one of the three counters.
    QCOMPARE(forwarder.sentCount() + forwarder.droppedCount() + forwarder.failedCount(),
             std::uint64_t(burstDatagrams));
    QVERIFY(forwarder.failedCount() > 0);

    // Said once, naming the target; a target that listens, added beside it, still gets every datagram.
    QVERIFY(forwarder.addTarget(alive.target(), error));
    constexpr int afterwards = 50;
    for (int i = 0; i < afterwards; ++i)
        forwarder.forward(datagram.data(), datagram.size());
    // One line in total, despite thousands of failures and the 50 forwards that follow.
    const QStringList said = lines(reports);
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().startsWith(QString::fromStdString("forwarding to " + goneTarget.text + ": ")),
             qPrintable(said.first()));
    QVERIFY2(said.first().contains("refused"), qPrintable(said.first()));
    // Asking for 51 makes an extra datagram visible; the live target must get exactly 50.
    QCOMPARE(alive.receive(afterwards + 1, waitMs / 4).size(), std::size_t(afterwards));
}

void TestDatagramForwarder::fullTargetDropsAndCountsWithoutWaiting()
{
    // A local datagram socket that nobody reads fills up and would block; loopback UDP never does.
    int pair[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_DGRAM, 0, pair), 0);
    std::ostringstream reports;
    datagram::DatagramForwarder forwarder(reports);
    forwarder.addSocket(pair[0], "full");

    std::vector<Datagram> sent;
    QElapsedTimer burst;
    burst.start();
    for (int i = 0; i < fullSocketDatagrams; ++i) {
        // Every byte of datagram i is char(i), so its content shows which send it came from.
        sent.emplace_back(fullSocketDatagramBytes, char(i));
        forwarder.forward(sent.back().data(), sent.back().size());
    }
    QVERIFY(burst.elapsed() < burstMs);
    QVERIFY(forwarder.droppedCount() > 0);
    QCOMPARE(forwarder.sentCount() + forwarder.droppedCount(), std::uint64_t(fullSocketDatagrams));
    // A full buffer counts as a drop, never as a failure.
    QCOMPARE(forwarder.failedCount(), 0U);
    QVERIFY(reports.str().empty()); // a full buffer is counted, not said

    // What went through is the first datagrams, in order, unchanged.
    Datagram buffer(fullSocketDatagramBytes + 1);
    std::size_t read = 0;
    ssize_t n;
    // MSG_DONTWAIT makes recv fail once the queue is empty, which ends the loop without waiting.
    while ((n = ::recv(pair[1], buffer.data(), buffer.size(), MSG_DONTWAIT)) >= 0) {
        QCOMPARE(Datagram(buffer.begin(), buffer.begin() + n), sent[read]);
        ++read;
    }
    // Exactly the sent count was read, so every counted send arrived and no dropped datagram did.
    QCOMPARE(read, std::size_t(forwarder.sentCount()));
    ::close(pair[1]);
}

// The rows show the rule: identical bytes from another sender within a short time of a taken copy
// are dropped. The first sender's own repeats pass. A copy 2001 ms later passes, and a copy 1 ms
// after that one is dropped.
void TestDatagramForwarder::echoesAreDropped_data()
{
    // Each datagram: "BYTES/SENDER@MS", bytes named by a letter (a frame of its own each), the sender by its
    // port, the arrival in ms; in order.
    QTest::addColumn<QStringList>("datagrams");
    // The relay-echo count must equal the datagrams given minus the letters taken.
    QTest::addColumn<QString>("letIn"); // the letters the client took, in order

    QTest::newRow("a tracker's frames, each once") << QStringList{"a/1@0", "b/1@16", "c/1@33"} << "abc";
    QTest::newRow("the same bytes back from a relay") << QStringList{"a/1@0", "a/2@1", "b/1@16", "b/2@17"} << "ab";
    QTest::newRow("back again from a second relay of a ring")
        << QStringList{"a/1@0", "a/2@1", "a/3@2", "a/2@3"} << "a";
    QTest::newRow("a tracker that sends each frame twice") << QStringList{"a/1@0", "a/1@1", "b/1@16", "b/1@17"}
                                                           << "aabb";
    QTest::newRow("the same bytes from another sender long after") << QStringList{"a/1@0", "a/2@2001", "a/3@2002"}
                                                                   << "aa";
}

// A program that forwards drops what comes back round a loop of relays: the same bytes from another sender
// soon after; a tracker's own repeats and anything later go through.
void TestDatagramForwarder::echoesAreDropped()
{
    QFETCH(QStringList, datagrams);
    QFETCH(QString, letIn);

    // Letter 'a' is frame 1 at x 1/40, 'b' is frame 2, and so on; these are the same frames that
    // mixedDatagrams builds.
    const auto frameOf = [](char letter) {
        const int frame = letter - 'a' + 1;
        return bytesOf(TuioPacket().cursorSet(1, float(frame) / 40.0F, 0.5F).cursorAlive({1}).cursorFrame(frame).bundle());
    };
    TUIO::TuioClient client;
    client.setDropRelayEchoes(true);
    QString taken;
    client.setDatagramTap([&](const char *data, int size, const TUIO::Endpoint &) {
        // Each datagram the client takes is matched against every letter's frame to recover its
        // letter.
        for (char letter = 'a'; letter <= 'z'; ++letter) {
            if (frameOf(letter) == Datagram(data, data + size))
                taken += QLatin1Char(letter);
        }
    });
    for (const QString &item : datagrams) {
        // For "a/2@1" this gives port 2 and an arrival of 1 ms, which is 1000 us.
        const int port = item.section('/', 1).section('@', 0, 0).toInt();
        const std::int64_t arrivalUs = item.section('@', 1).toLongLong() * 1000;
        const Datagram bytes = frameOf(item.at(0).toLatin1());
        client.onPacket(bytes.data(), int(bytes.size()), TUIO::Endpoint{0x7F000001, std::uint16_t(port)}, arrivalUs, 0);
    }
    QCOMPARE(taken, letIn);
    QCOMPARE(client.status().relayEchoes, std::uint64_t(datagrams.size() - letIn.size()));
}

QTEST_GUILESS_MAIN(TestDatagramForwarder)
#include "tst_datagramforwarder.moc"
