#pragma once

#include "datagram/DatagramForwarder.h"

#include <cstddef>
#include <vector>

// A UDP socket bound to the loopback interface on a port the system chose, for the tests that need a real
// one: a target to forward to, a tracker to send from, or, once closed, a port that nothing listens on. Its
// receive buffer holds every datagram a test sends before it reads them.
class LoopbackSocket
{
public:
    using Bytes = std::vector<char>;

    LoopbackSocket();
    ~LoopbackSocket();
    LoopbackSocket(const LoopbackSocket &) = delete;
    LoopbackSocket &operator=(const LoopbackSocket &) = delete;

    void close();
    int port() const { return m_port; }
    // The socket as a forwarding target, "127.0.0.1:PORT".
    datagram::ForwardTarget target() const;
    // A port that was free a moment ago and has nothing bound to it now.
    static int unusedPort();

    void sendTo(int port, const Bytes &bytes) const;
    // Up to count datagrams, waiting at most waitForEachMs for each.
    std::vector<Bytes> receive(std::size_t count, int waitForEachMs) const;

private:
    int m_fd = -1;
    int m_port = 0;
};
