/*
 * Sends datagrams over TCP, either as a client of one receiver (connectTcp) or as a server that
 * accepts any number of them (serveTcp). Each datagram is framed with a size prefix or SLIP before
 * writing, and writeAll keeps writing until the whole frame is out. A receiver whose write fails
 * is closed: the client then ignores later sends, while the server drops that one and goes on with
 * the rest. serveTcp returns only once a first receiver has connected.
 */
#include "tools/StreamOutput.h"

#include "datagram/StreamFramer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace tuioplay {

namespace {

constexpr int listenBacklog = 16;

std::string framed(const char *data, std::size_t size, StreamOutput::Framing framing)
{
    return framing == StreamOutput::Framing::Size ? datagram::StreamFramer::encodeSized(data, size)
                                                  : datagram::StreamFramer::encodeSlip(data, size);
}

// Writes all of bytes; false when the receiver has gone.
bool writeAll(int fd, const std::string &bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        // MSG_NOSIGNAL makes a write to a closed connection fail with an error rather than raise
        // SIGPIPE; a send may write only part, so the loop goes on from where it stopped, and an
        // interrupted one is tried again.
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

void noDelay(int fd)
{
    // A frame is small and must go at once, not wait for the next.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

class TcpConnection final : public StreamOutput
{
public:
    TcpConnection(int fd, Framing framing) : m_fd(fd), m_framing(framing) {}
    ~TcpConnection() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    void send(const char *data, std::size_t size) override
    {
        // After a failed write the descriptor is closed and set to -1, so every later send does
        // nothing.
        if (m_fd >= 0 && !writeAll(m_fd, framed(data, size, m_framing))) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd;
    Framing m_framing;
};

class TcpServer final : public StreamOutput
{
public:
    TcpServer(int listenFd, Framing framing, Say say) : m_listen(listenFd), m_framing(framing), m_say(std::move(say)) {}
    ~TcpServer() override
    {
        for (int fd : m_receivers)
            ::close(fd);
        ::close(m_listen);
    }

    void waitForFirst()
    {
        // Blocks in poll until the listener has a connection waiting; acceptNew then takes all
        // that are pending.
        pollfd p{m_listen, POLLIN, 0};
        while (m_receivers.empty()) {
            ::poll(&p, 1, -1);
            acceptNew();
        }
    }

    void send(const char *data, std::size_t size) override
    {
        // New receivers are taken in before the frame is written, so they get it; each receiver
        // whose write fails is closed and removed.
        acceptNew();
        const std::string bytes = framed(data, size, m_framing);
        std::erase_if(m_receivers, [&](int fd) {
            if (writeAll(fd, bytes))
                return false;
            ::close(fd);
            return true;
        });
    }

private:
    void acceptNew()
    {
        for (;;) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const int fd = accept4(m_listen, reinterpret_cast<sockaddr *>(&from), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
            // The listening socket is non-blocking, so accept4 fails once no connection is waiting
            // and the loop ends.
            if (fd < 0)
                return;
            // Sends block: a receiver that stops reading holds the player up rather than losing frames.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            noDelay(fd);
            m_receivers.push_back(fd);
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            if (m_say)
                m_say("receiver connected from " + std::string(text) + ":" + std::to_string(ntohs(from.sin_port)));
        }
    }

    int m_listen;
    Framing m_framing;
    Say m_say;
    std::vector<int> m_receivers;
};

} // namespace

std::unique_ptr<StreamOutput> StreamOutput::connectTcp(std::uint32_t address, int port, Framing framing,
                                                       std::string &error)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        // errno is read before close, so the error reported is that of socket or connect.
        error = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    noDelay(fd);
    return std::make_unique<TcpConnection>(fd, framing);
}

std::unique_ptr<StreamOutput> StreamOutput::serveTcp(int port, Framing framing, const Say &say, std::string &error)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    // local's zeroed address listens on all IPv4 interfaces; SO_REUSEADDR lets the port be bound
    // again while old connections to it linger.
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 || ::listen(fd, listenBacklog) != 0) {
        error = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    auto server = std::make_unique<TcpServer>(fd, framing, say);
    if (say)
        say("waiting for a receiver on TCP port " + std::to_string(port));
    server->waitForFirst();
    return server;
}

} // namespace tuioplay
