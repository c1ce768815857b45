/*
 * Checks a UDP datagram source bound to loopback on a port the system picks, with a locking sink
 * that records datagrams and ticks on the receiving thread and a tap callback that counts what it
 * sees. sendTo fires one datagram from a fresh socket. The first test expects ticks during
 * silence, ordered and not ahead of ArrivalClock, and expects the tap to run before the sink gets
 * the datagram. The second expects an allow-list with an unparsable entry to be refused, and a
 * sender missing from an accepted list to be counted as dropped without reaching tap or sink.
 */
#include "datagram/UdpSource.h"

#include <QTest>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// In host byte order; sendTo converts it with htonl.
constexpr std::uint32_t loopback = 0x7F000001;

// Counts what the loop hands out; called on the receiving thread.
class CountingSink : public datagram::DatagramSink
{
public:
    void datagram(const datagram::Datagram &d) override
    {
        std::lock_guard lock(mutex);
        received.emplace_back(d.data, d.size);
        // Taken as the sink sees the datagram, so 1 here shows the tap ran first.
        sawTap = tapped.load();
    }
    void tick(std::int64_t steadyUs) override
    {
        std::lock_guard lock(mutex);
        ticks.push_back(steadyUs);
    }
    std::size_t tickCount()
    {
        std::lock_guard lock(mutex);
        return ticks.size();
    }
    std::size_t receivedCount()
    {
        std::lock_guard lock(mutex);
        return received.size();
    }

    std::mutex mutex;
    std::vector<std::string> received;
    std::vector<std::int64_t> ticks;
    // Atomic because the tap increments it outside the mutex while the test thread reads it.
    std::atomic<int> tapped{0};
    int sawTap = 0;
};

// The datagram comes from loopback, which the second test's allow-list does not contain.
void sendTo(int port, const std::string &bytes)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(loopback);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
    ::close(fd);
}

} // namespace

class TestUdpSource : public QObject
{
    Q_OBJECT

private slots:
    void ticksWhileSilentAndTapsFirst();
    void allowListDropsStrangersBeforeTheTap();
};

void TestUdpSource::ticksWhileSilentAndTapsFirst()
{
    datagram::UdpSource source;
    std::string error;
    // Port 0 lets the system choose a free port, read back through source.port().
    QVERIFY2(source.bind(loopback, 0, error), error.c_str());
    CountingSink sink;
    source.setTap([&sink](const datagram::Datagram &) { ++sink.tapped; });
    source.setTickInterval(10);
    QVERIFY(source.start(sink, false));
    // Silence gives ticks on the arrival clock, so that rules about silence need no clock of their own.
    QTRY_VERIFY(sink.tickCount() >= 2);
    {
        // The receiving thread may still be appending ticks, so the mutex is held while indexing.
        std::lock_guard lock(sink.mutex);
        QVERIFY(sink.ticks[1] > sink.ticks[0]);
        QVERIFY(sink.ticks[1] <= datagram::ArrivalClock::steadyUs());
    }
    sendTo(source.port(), "hello");
    QTRY_COMPARE(sink.receivedCount(), std::size_t{1});
    // Once stopped and idle, received and sawTap are read below without the lock.
    source.stop();
    QVERIFY(source.isIdle());
    QCOMPARE(sink.received.front(), std::string("hello"));
    QCOMPARE(sink.sawTap, 1); // the relay and the recording see it before the decoder does
}

void TestUdpSource::allowListDropsStrangersBeforeTheTap()
{
    datagram::UdpSource source;
    std::string error;
    QVERIFY2(source.bind(loopback, 0, error), error.c_str());
    // One bad entry makes the call fail; the list with only the valid address then succeeds.
    QVERIFY(!source.setAllowedSenders({"10.0.0.21", "not an address"}));
    QVERIFY(source.setAllowedSenders({"10.0.0.21"}));
    CountingSink sink;
    source.setTap([&sink](const datagram::Datagram &) { ++sink.tapped; });
    QVERIFY(source.start(sink, false));
    sendTo(source.port(), "stranger");
    // Polled because the drop is counted on the receiving thread.
    QTRY_COMPARE(source.droppedSenderDatagrams(), std::uint64_t{1});
    source.stop();
    QCOMPARE(sink.receivedCount(), std::size_t{0});
    QCOMPARE(sink.tapped.load(), 0);
}

QTEST_GUILESS_MAIN(TestUdpSource)
#include "tst_udpsource.moc"
