/*
 * Drives TcpSource over real loopback TCP sockets. Each test either makes it listen on a port the
 * system picks or points it at a tracker port, starts it with a sink, then connects or accepts
 * with plain POSIX sockets and writes size-prefixed or SLIP streams. Collected and Lines are
 * filled from the source's own thread, so each locks its mutex, and the tests poll them with
 * QTRY_* macros because delivery is asynchronous. Every test calls listen or connectTo before
 * start, and reads the sink's vectors directly only after stop.
 */
#include "datagram/TcpSource.h"

#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using datagram::TcpSource;

namespace {

constexpr std::uint32_t loopback = 0x7F000001;
// Two 12-byte packets of whole 4-byte units, holding neither 0xC0 nor 0xDB, so slip() here needs
// no escaping; their last bytes differ so they can be told apart.
const std::string packetA = std::string("/a\0\0,i\0\0\0\0\0\x01", 12);
const std::string packetB = std::string("/b\0\0,i\0\0\0\0\0\x02", 12);

// What the source handed out, from its thread.
class Collected : public datagram::DatagramSink
{
public:
    // Runs on the source's thread; a datagram with no sender is recorded with port 0, and the
    // transport is copied into a string.
    void datagram(const datagram::Datagram &d) override
    {
        std::lock_guard lock(mutex);
        packets.emplace_back(d.data, d.size);
        senders.push_back(d.sender ? d.sender->port : 0);
        transports.emplace_back(d.transport);
    }
    // Locked, because the test thread polls this while the source may still be delivering.
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return packets.size();
    }
    std::mutex mutex;
    std::vector<std::string> packets;
    std::vector<int> senders;
    std::vector<std::string> transports;
};

// htonl puts the size in big-endian order before it is copied, e.g. 12 gives 00 00 00 0C, followed
// by the packet.
std::string sized(const std::string &packet)
{
    const std::uint32_t size = htonl(static_cast<std::uint32_t>(packet.size()));
    return std::string(reinterpret_cast<const char *>(&size), 4) + packet;
}

std::string slip(const std::string &packet)
{
    return "\xC0" + packet + "\xC0"; // these packets hold no byte to escape
}

// Returns the connected descriptor, or -1 after closing the socket when connect fails.
int connectTo(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(loopback);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// MSG_NOSIGNAL makes a write to a connection the peer has closed fail with an error instead of
// raising SIGPIPE, which would end the test process.
void sendAll(int fd, const std::string &bytes)
{
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// The client's ephemeral port, which the source reports as the sender port of that connection's
// packets.
int localPort(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

// The source's lines, taken on its thread.
class Lines
{
public:
    // The callback keeps a pointer to this Lines, so the Lines must outlive the source that calls
    // it; each test declares it first for that reason.
    TcpSource::Say say()
    {
        return [this](const std::string &line) {
            std::lock_guard lock(mutex);
            // Every line gets its own newline, so the tests count lines by counting '\n'.
            text += line + '\n';
        };
    }
    std::string str()
    {
        std::lock_guard lock(mutex);
        return text;
    }

private:
    std::mutex mutex;
    std::string text;
};

} // namespace

class TestTcpSource : public QObject
{
    Q_OBJECT

private slots:
    void connectionsAreSendersOfTheirOwn();
    void aFaultEndsOnlyItsConnection();
    void tooManyConnectionsAreTurnedAway();
    void connectsAgainWhenTheTrackerComesBack();
};

// Each connection has its own framing and its own sender; packets cut across reads arrive whole.
void TestTcpSource::connectionsAreSendersOfTheirOwn()
{
    Lines lines;
    TcpSource source(lines.say());
    std::string error;
    // Port 0 lets the system choose a free port, which port() then reports.
    QVERIFY2(source.listen(loopback, 0, error), error.c_str());
    Collected sink;
    source.start(sink);

    const int sizedFd = connectTo(source.port());
    const int slipFd = connectTo(source.port());
    QVERIFY(sizedFd >= 0 && slipFd >= 0);
    const std::string sizedStream = sized(packetA) + sized(packetB);
    // The first write holds the 4-byte size and only 3 bytes of packetA; the 20 ms pause makes the
    // rest likely to arrive in a later read.
    sendAll(sizedFd, sizedStream.substr(0, 7));
    QTest::qWait(20);
    sendAll(sizedFd, sizedStream.substr(7));
    sendAll(slipFd, slip(packetB));
    // Three packets in all: two from the sized connection and one from the SLIP one.
    QTRY_COMPARE(sink.count(), std::size_t{3});
    source.stop();

    std::vector<std::string> fromSized, fromSlip;
    // Packets from different connections may interleave in any order, so they are split by sender
    // port and only the order within one connection is checked.
    for (std::size_t i = 0; i < sink.packets.size(); ++i) {
        QCOMPARE(sink.transports[i], std::string("tcp"));
        (sink.senders[i] == localPort(sizedFd) ? fromSized : fromSlip).push_back(sink.packets[i]);
    }
    QCOMPARE(fromSized, (std::vector<std::string>{packetA, packetB}));
    QCOMPARE(fromSlip, std::vector<std::string>{packetB});
    ::close(sizedFd);
    ::close(slipFd);
}

void TestTcpSource::aFaultEndsOnlyItsConnection()
{
    Lines lines;
    TcpSource source(lines.say());
    std::string error;
    QVERIFY(source.listen(loopback, 0, error));
    Collected sink;
    source.start(sink);

    const int good = connectTo(source.port());
    const int bad = connectTo(source.port());
    // packetA goes first, so the fault comes after a good packet on the same connection.
    sendAll(bad, sized(packetA));
    const std::uint32_t huge = htonl(0x80000000u);
    // A size of 2^31 ends only this connection, and status().ended counts it.
    sendAll(bad, std::string(reinterpret_cast<const char *>(&huge), 4));
    QTRY_COMPARE(source.status().ended, std::uint64_t{1});
    sendAll(good, sized(packetB));
    QTRY_COMPARE(sink.count(), std::size_t{2});
    // The two packets are packetA from before the fault and packetB from the good connection,
    // which stays open.
    QCOMPARE(source.status().connections, 1);
    source.stop();

    const std::string said = lines.str();
    QVERIFY2(said.find("127.0.0.1:" + std::to_string(localPort(bad)) + " ended") != std::string::npos, said.c_str());
    QVERIFY2(said.find("2147483648") != std::string::npos, said.c_str());
    // The fault gives exactly one line, naming the peer as address and port and the refused size
    // 2147483648.
    QCOMPARE(std::count(said.begin(), said.end(), '\n'), 1L);
    ::close(good);
    ::close(bad);
}

void TestTcpSource::tooManyConnectionsAreTurnedAway()
{
    Lines lines;
    TcpSource source(lines.say());
    std::string error;
    QVERIFY(source.listen(loopback, 0, error));
    Collected sink;
    source.start(sink);

    std::vector<int> fds;
    // Ten more connections than maxConnections: status().refused must reach exactly 10 while
    // connections settles at maxConnections.
    for (int i = 0; i < TcpSource::maxConnections + 10; ++i)
        fds.push_back(connectTo(source.port()));
    QTRY_COMPARE(source.status().refused, std::uint64_t{10});
    QTRY_COMPARE(source.status().connections, TcpSource::maxConnections);
    // One line for the flood, not one per connection.
    const std::string said = lines.str();
    QCOMPARE(std::count(said.begin(), said.end(), '\n'), 1L);
    // The connections that got in still work.
    sendAll(fds.front(), sized(packetA));
    // fds.front() connected first, so it is among those let in, and its packet must still arrive.
    QTRY_COMPARE(sink.count(), std::size_t{1});
    source.stop();
    for (int fd : fds)
        ::close(fd);
}

void TestTcpSource::connectsAgainWhenTheTrackerComesBack()
{
    // A tracker that listens, found by port, not yet there.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(loopback);
    // Binding port 0 makes the system pick a free port; closing the probe without listening leaves
    // nothing accepting there, so the source's first attempts fail.
    QVERIFY(::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    const int port = localPort(probe);
    ::close(probe);

    Lines lines;
    TcpSource source(lines.say());
    // The second argument is the text the source uses in its lines, as the final check of
    // "connected to the tracker at" shows.
    source.connectTo({loopback, static_cast<std::uint16_t>(port)}, "tcp://127.0.0.1:" + std::to_string(port));
    Collected sink;
    source.start(sink);
    // While no tracker listens, the source says it is waiting, and status().connecting is true.
    QTRY_VERIFY(lines.str().find("waiting for the tracker") != std::string::npos);
    QVERIFY(source.status().connecting);

    const int tracker = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(tracker, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    QVERIFY(::bind(tracker, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    QVERIFY(::listen(tracker, 4) == 0);
    std::size_t expected = 0;
    // Each packet comes over a new accepted connection: closing receiver after the first packet
    // means the second accept returns only once the source has connected again.
    for (const std::string &packet : {packetA, packetB}) {
        const int receiver = ::accept(tracker, nullptr, nullptr); // blocks until the source tries again
        QVERIFY(receiver >= 0);
        sendAll(receiver, slip(packet));
        ++expected;
        QTRY_COMPARE(sink.count(), expected);
        ::close(receiver); // the tracker goes away; the source comes back
    }
    source.stop();
    ::close(tracker);
    // Both packets arrive in order, one from each connection.
    QCOMPARE(sink.packets, (std::vector<std::string>{packetA, packetB}));
    QVERIFY(lines.str().find("connected to the tracker at tcp://127.0.0.1:" + std::to_string(port)) != std::string::npos);
}

QTEST_GUILESS_MAIN(TestTcpSource)
#include "tst_tcpsource.moc"
