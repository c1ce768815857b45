#include "LoopbackSocket.h"

#include "datagram/UdpReceiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

// 8 MiB is requested so that a whole test burst queues until it is read; the kernel may grant less
// than this.
constexpr int receiveBufferBytes = 8 << 20;

} // namespace

LoopbackSocket::LoopbackSocket()
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Value-initialising leaves sin_port at zero, so bind lets the system choose the port, and
    // getsockname below reads that choice back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &length);
    m_port = ntohs(a.sin_port);
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
}

LoopbackSocket::~LoopbackSocket()
{
    close();
}

void LoopbackSocket::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

datagram::ForwardTarget LoopbackSocket::target() const
{
    return {"127.0.0.1:" + std::to_string(m_port), {INADDR_LOOPBACK, static_cast<std::uint16_t>(m_port)}};
}

int LoopbackSocket::unusedPort()
{
    // The socket is bound only for the length of this call; its destructor releases the port
    // before the number is returned.
    const LoopbackSocket socket;
    return socket.port();
}

void LoopbackSocket::sendTo(int port, const Bytes &bytes) const
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
}

std::vector<LoopbackSocket::Bytes> LoopbackSocket::receive(std::size_t count, int waitForEachMs) const
{
    std::vector<Bytes> datagrams;
    // One byte over the largest datagram, so a longer datagram shows up as maxDatagramBytes + 1
    // bytes instead of looking like a full-sized one.
    Bytes buffer(datagram::UdpReceiver::maxDatagramBytes + 1);
    pollfd p{m_fd, POLLIN, 0};
    // Each poll waits afresh, so the loop ends at count datagrams, at the first wait of
    // waitForEachMs with nothing arriving, or at a poll error.
    while (datagrams.size() < count && ::poll(&p, 1, waitForEachMs) > 0) {
        const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        if (n < 0)
            break;
        datagrams.emplace_back(buffer.begin(), buffer.begin() + n);
    }
    return datagrams;
}
