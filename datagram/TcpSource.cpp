/*
 * Runs a poll loop that either accepts TCP connections on a listening socket or keeps one outgoing
 * connection to a tracker. Each connection's bytes go through its own StreamFramer, and every
 * completed packet reaches the sink as a Datagram. Each pass rebuilds the poll set: the eventfd
 * that stop() writes to comes first, then the listener if there is one, then one entry per
 * connection. lose() and finishConnect close a failed connection and set its fd to -1, and the
 * pass erases it only at its end, so references stay valid throughout. Status is kept under
 * m_statusMutex for readers on other threads. The reconnect pause starts at firstReconnectPauseMs,
 * doubles on each failure up to longestReconnectPauseMs and resets on success.
 */
#include "datagram/TcpSource.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace datagram {

namespace {

// Each recv takes at most this much into the one shared m_buffer; more waiting bytes are read on
// later passes, as poll reports the socket ready again.
constexpr std::size_t readBytes = 64 * 1024;
constexpr int listenBacklog = 16;
constexpr std::int64_t usPerMs = 1000;
// A peer that vanished without a word (power cut, cable pulled) is found by keepalive probes: the first after
// this long idle, then every interval, given up after the count.
constexpr int keepIdleSeconds = 10;
constexpr int keepIntervalSeconds = 5;
// With these values a silent dead peer is dropped roughly 10 + 3 × 5 = 25 s after its last
// traffic.
constexpr int keepCount = 3;

std::string systemError()
{
    // errno is read here, so this must be called right after the failing call, before anything
    // else can change it.
    return std::strerror(errno);
}

// Endpoint keeps address and port in host order; sockaddr_in needs them in network order.
sockaddr_in socketAddress(Endpoint endpoint)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(endpoint.address);
    address.sin_port = htons(endpoint.port);
    return address;
}

// The results of setsockopt are not checked: a socket without these options still carries data, it
// only misses dead-peer detection.
void keepAlive(int fd)
{
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &keepIdleSeconds, sizeof keepIdleSeconds);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &keepIntervalSeconds, sizeof keepIntervalSeconds);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &keepCount, sizeof keepCount);
}

} // namespace

struct TcpSource::Connection
{
    int fd = -1;
    Endpoint peer;
    std::string name;    // for lines: "tcp 10.0.0.7:51234"
    bool connecting = false; // connectTo: the connect has not completed
    StreamFramer framer;
    // Set by readFrom and compared against incompletePacketMs by the loop's stall check.
    std::int64_t incompleteSinceUs = -1; // when the packet still pending began to arrive; -1 none

    // lose() and finishConnect set fd to -1 after closing it, so a descriptor is never closed
    // twice.
    ~Connection()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

TcpSource::TcpSource(Say say) : m_say(std::move(say)), m_buffer(readBytes)
{
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

TcpSource::~TcpSource()
{
    // The loop must end before its descriptors are closed, since it may still be polling them.
    stop();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

bool TcpSource::listen(std::uint32_t address, int port, std::string &error)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = systemError();
        return false;
    }
    const int on = 1;
    // This lets a restarted program bind the port while old connections linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local = socketAddress({address, static_cast<std::uint16_t>(port)});
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 || ::listen(fd, listenBacklog) != 0) {
        error = systemError();
        ::close(fd);
        return false;
    }
    socklen_t length = sizeof local;
    // Reads back the port the kernel chose when port was 0.
    getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length);
    m_listenFd = fd;
    m_port = ntohs(local.sin_port);
    return true;
}

void TcpSource::connectTo(Endpoint peer, std::string description)
{
    // Only records the peer. The loop makes the first attempt at once because m_nextAttemptUs
    // starts at 0.
    m_connectMode = true;
    m_peer = peer;
    m_peerDescription = std::move(description);
}

void TcpSource::start(DatagramSink &sink)
{
    if (m_thread.joinable())
        return;
    m_thread = std::thread([this, &sink] { loop(sink); });
}

void TcpSource::stop()
{
    m_stop = true;
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        // Adding 1 to the eventfd counter makes it readable, so the loop's poll returns at once.
        [[maybe_unused]] const auto written = ::write(m_wakeFd, &one, sizeof one);
    }
    // A stop from the loop's own thread, such as from a sink callback, skips the join: a thread
    // cannot join itself.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}


bool TcpSource::run(DatagramSink &sink)
{
    loop(sink);
    // m_error is set only when poll fails.
    return m_error.empty();
}

std::string TcpSource::describe() const
{
    const Status now = status();
    const std::string framing = now.framing.empty() ? std::string() : " (" + now.framing + ")";
    if (m_connectMode)
        return m_peerDescription + (now.connections > 0 ? ": connected" + framing : ": waiting for the tracker");
    return "TCP port " + std::to_string(m_port) + ": " + std::to_string(now.connections)
           + (now.connections == 1 ? " connection" : " connections") + framing;
}

TcpSource::Status TcpSource::status() const
{
    std::lock_guard lock(m_statusMutex);
    return m_status;
}

void TcpSource::updateStatus()
{
    std::lock_guard lock(m_statusMutex);
    // Connections whose connect is still pending are not counted as open.
    m_status.connections = static_cast<int>(std::count_if(m_connections.begin(), m_connections.end(),
                                                          [](const auto &c) { return !c->connecting; }));
    m_status.connecting = m_connectMode && m_status.connections == 0;
}

void TcpSource::line(const std::string &text)
{
    if (m_say)
        m_say(text);
}

void TcpSource::loop(DatagramSink &sink)
{
    std::vector<pollfd> fds;
    while (!m_stop) {
        std::int64_t now = ArrivalClock::steadyUs();
        if (m_connectMode && m_connections.empty() && now >= m_nextAttemptUs)
            beginConnect(now);

        fds.clear();
        fds.push_back({m_wakeFd, POLLIN, 0});
        if (m_listenFd >= 0)
            fds.push_back({m_listenFd, POLLIN, 0});
        const std::size_t firstConnection = fds.size();
        for (const auto &c : m_connections)
            fds.push_back({c->fd, static_cast<short>(c->connecting ? POLLOUT : POLLIN), 0});

        // Wake for the tick, for the next connect attempt and to look at stalled packets.
        int timeoutMs = m_tickMs > 0 ? m_tickMs : incompletePacketMs;
        if (m_connectMode && m_connections.empty())
            timeoutMs = static_cast<int>(std::clamp<std::int64_t>((m_nextAttemptUs - now) / usPerMs + 1, 1, timeoutMs));
        const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
        // EINTR only repeats the pass.
        if (ready < 0 && errno != EINTR) {
            m_error = "the TCP loop ended: " + systemError();
            line(m_error);
            break;
        }
        if (m_stop)
            break;
        now = ArrivalClock::steadyUs();
        // Ticks come only from poll timeouts, so a stream that keeps poll busy gets none.
        if (ready == 0 && m_tickMs > 0)
            sink.tick(now);

        // Index 1 holds the listener only when one exists, since it is pushed right after the wake
        // fd.
        if (m_listenFd >= 0 && (fds[1].revents & POLLIN))
            acceptAll(now);
        // Connections may end below: walk the ones polled, by the descriptor polled.
        for (std::size_t i = firstConnection; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            const auto it = std::find_if(m_connections.begin(), m_connections.end(),
                                         [fd = fds[i].fd](const auto &c) { return c->fd == fd; });
            if (it == m_connections.end())
                continue;
            Connection &connection = **it;
            if (connection.connecting)
                finishConnect(connection, now);
            else
                readFrom(connection, sink, now);
        }
        for (const auto &c : m_connections) {
            // Example: a packet begun at 1,000,000 µs and still pending at 11,000,001 µs is
            // 10,000,001 µs old, more than 10,000 × 1000, so the connection is lost.
            if (c->incompleteSinceUs >= 0 && now - c->incompleteSinceUs > incompletePacketMs * usPerMs)
                lose(*c, "it began a packet " + std::to_string(incompletePacketMs / 1000) + " s ago and did not end it",
                     now);
        }
        // This is the only place connections are erased, after every use of them in this pass.
        std::erase_if(m_connections, [](const auto &c) { return c->fd < 0; });
        updateStatus();
    }
    // Destroying each Connection closes its descriptor.
    m_connections.clear();
    updateStatus();
    // Ready to run again: the stop that ended this loop is used up.
    std::uint64_t count = 0;
    // The eventfd is nonblocking, so this read returns even when nothing was written. Resetting
    // the counter keeps the next run's poll from waking at once.
    [[maybe_unused]] const auto drained = ::read(m_wakeFd, &count, sizeof count);
    m_stop = false;
}

void TcpSource::acceptAll(std::int64_t nowUs)
{
    (void)nowUs;
    for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const int fd = accept4(m_listenFd, reinterpret_cast<sockaddr *>(&from), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // accept4 makes the socket nonblocking, so readFrom's recv never stalls the loop.
        if (fd < 0)
            return; // EAGAIN: all taken; anything else is the peer's trouble, not the listener's
        const Endpoint peer{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
        // A connection over the limit is accepted and closed at once, rather than left waiting in
        // the backlog.
        if (static_cast<int>(m_connections.size()) >= maxConnections) {
            ::close(fd);
            bool first = false;
            {
                std::lock_guard lock(m_statusMutex);
                // refused counts every refusal and is never reset, so only the first since
                // construction is said.
                first = m_status.refused++ == 0;
            }
            // The first refusal is said; a flood of them would drown the console.
            if (first)
                line("TCP connection from " + peer.toString() + " refused: " + std::to_string(maxConnections)
                     + " connections are open already");
            continue;
        }
        keepAlive(fd);
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->peer = peer;
        connection->name = "tcp " + peer.toString();
        m_connections.push_back(std::move(connection));
        std::lock_guard lock(m_statusMutex);
        ++m_status.accepted;
    }
}

void TcpSource::beginConnect(std::int64_t nowUs)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        // A failed socket() waits the current pause without doubling it.
        m_nextAttemptUs = nowUs + m_pauseMs * usPerMs;
        return;
    }
    keepAlive(fd);
    const sockaddr_in address = socketAddress(m_peer);
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->peer = m_peer;
    connection->name = m_peerDescription;
    connection->connecting = true;
    // A nonblocking connect usually gives EINPROGRESS. The loop then polls for POLLOUT and
    // finishConnect reads the outcome.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        connection->connecting = false;
    else if (errno != EINPROGRESS) {
        m_nextAttemptUs = nowUs + m_pauseMs * usPerMs;
        m_pauseMs = std::min(m_pauseMs * 2, longestReconnectPauseMs);
        return; // connection's destructor closes fd
    }
    m_connections.push_back(std::move(connection));
    // A connect that succeeded at once still goes through finishConnect, so the pause resets and
    // the line is said.
    if (!m_connections.back()->connecting)
        finishConnect(*m_connections.back(), nowUs);
}

void TcpSource::finishConnect(Connection &connection, std::int64_t nowUs)
{
    int failure = 0;
    socklen_t length = sizeof failure;
    // SO_ERROR holds the result of the pending connect, 0 on success.
    getsockopt(connection.fd, SOL_SOCKET, SO_ERROR, &failure, &length);
    if (failure != 0) {
        ::close(connection.fd);
        // The entry stays in the list until the pass erases it; only then may beginConnect run
        // again.
        connection.fd = -1;
        // Only the first failure in a row is said; a success clears m_saidWaiting.
        if (!m_saidWaiting)
            line("waiting for the tracker at " + m_peerDescription + ": " + std::strerror(failure));
        m_saidWaiting = true;
        m_nextAttemptUs = nowUs + m_pauseMs * usPerMs;
        m_pauseMs = std::min(m_pauseMs * 2, longestReconnectPauseMs);
        return;
    }
    connection.connecting = false;
    m_pauseMs = firstReconnectPauseMs;
    m_saidWaiting = false;
    line("connected to the tracker at " + m_peerDescription);
}

void TcpSource::readFrom(Connection &connection, DatagramSink &sink, std::int64_t nowUs)
{
    const ssize_t got = ::recv(connection.fd, m_buffer.data(), m_buffer.size(), 0);
    // The socket was reported ready but had nothing to read yet; the next pass tries again.
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // 0 means the peer closed it; a negative result is a socket error. A close between packets
    // passes an empty reason, which lose() treats as quiet.
    if (got <= 0) {
        const std::string why = got == 0 ? std::string("it closed the connection") : systemError();
        if (connection.framer.pendingBytes() > 0)
            lose(connection, why + " in the middle of a packet", nowUs);
        else
            lose(connection, {}, nowUs);
        return;
    }
    // The packets before a fault in the same read are sound: they go on before the connection ends.
    const bool sound = connection.framer.feed(m_buffer.data(), static_cast<std::size_t>(got));
    {
        std::lock_guard lock(m_statusMutex);
        // The status shows the framing of whichever connection was read last.
        m_status.framing = StreamFramer::name(connection.framer.framing());
    }
    const std::int64_t wallUs = ArrivalClock::wallUs();
    // Packets point into the framer's buffer, which the next feed overwrites, so the sink must
    // copy what it keeps before returning.
    for (const StreamFramer::Packet &packet : connection.framer.packets()) {
        Datagram datagram;
        datagram.data = connection.framer.packetBytes() + packet.offset;
        datagram.size = packet.size;
        datagram.sender = connection.peer;
        datagram.transport = transport::tcp;
        datagram.steadyUs = nowUs;
        datagram.wallUs = wallUs;
        sink.datagram(datagram);
    }
    if (!sound) {
        lose(connection, connection.framer.error(), nowUs);
        return;
    }
    // The start time resets when a packet completed in this read, because the pending bytes then
    // begin a new packet. Otherwise the earlier start stays, so a sender that trickles one byte at
    // a time still reaches the limit.
    if (connection.framer.pendingBytes() == 0)
        connection.incompleteSinceUs = -1;
    else if (connection.incompleteSinceUs < 0 || !connection.framer.packets().empty())
        connection.incompleteSinceUs = nowUs;
}

void TcpSource::lose(Connection &connection, const std::string &why, std::int64_t nowUs)
{
    // A second lose on the same connection does nothing, for example when the stall check follows
    // a read that already lost it.
    if (connection.fd < 0)
        return;
    ::close(connection.fd);
    connection.fd = -1;
    // A quiet close between packets is not counted in ended.
    if (!why.empty()) {
        line("TCP connection from " + (m_connectMode ? m_peerDescription : connection.peer.toString()) + " ended: " + why);
        std::lock_guard lock(m_statusMutex);
        ++m_status.ended;
    } else if (m_connectMode) {
        line("the tracker at " + m_peerDescription + " closed the connection; connecting again");
    }
    if (m_connectMode) {
        // Example: after a success the pause is 250 ms. The first loss retries in 250 ms, and
        // failures then wait 500, 1000 and so on, capped at 8000 ms.
        m_nextAttemptUs = nowUs + m_pauseMs * usPerMs;
        m_pauseMs = std::min(m_pauseMs * 2, longestReconnectPauseMs);
    }
}

} // namespace datagram
