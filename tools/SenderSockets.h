#pragma once

#include "datagram/Datagram.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

class IpEndpointName;
class UdpTransmitSocket;

namespace tuioplay {

// One sending socket per recorded sender, all aimed at the one receiver, so that a replay of several trackers
// reaches it as several senders (each socket has a port of its own) and each sender's datagrams keep their
// order. Records without a sender (format version 1) share one socket. A recording of a flood from thousands
// of ports must not run out of file descriptors: beyond maxSockets the least recently used socket is closed
// and its sender gets a fresh one (a new port) when it sends again.
class SenderSockets
{
public:
    static constexpr std::size_t maxSockets = 256;

    explicit SenderSockets(const IpEndpointName &receiver);
    ~SenderSockets();
    SenderSockets(const SenderSockets &) = delete;
    SenderSockets &operator=(const SenderSockets &) = delete;

    // Throws what oscpack throws when a socket cannot be made.
    void send(const datagram::Endpoint &recordedSender, const char *data, std::size_t size);
    std::size_t socketCount() const { return m_sockets.size(); }

private:
    struct Socket
    {
        std::unique_ptr<UdpTransmitSocket> socket;
        std::uint64_t lastUse = 0;
    };

    std::unique_ptr<IpEndpointName> m_receiver;
    std::unordered_map<std::uint64_t, Socket> m_sockets; // by address and port
    std::uint64_t m_sends = 0;
};

} // namespace tuioplay
