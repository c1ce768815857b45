/*
 * Keeps one UDP transmit socket per recorded sender in a map keyed by address and port, making
 * sockets on first use and closing the least recently used one when maxSockets are open.
 */
#include "tools/SenderSockets.h"

#include <oscpack/ip/IpEndpointName.h>
#include <oscpack/ip/UdpSocket.h>

#include <algorithm>

namespace tuioplay {

namespace {

constexpr int portBits = 16;

std::uint64_t keyOf(const datagram::Endpoint &endpoint)
{
    // The address sits above the 16-bit port, so each address and port pair gets a key of its own.
    return (std::uint64_t(endpoint.address) << portBits) | endpoint.port;
}

} // namespace

SenderSockets::SenderSockets(const IpEndpointName &receiver)
    : m_receiver(std::make_unique<IpEndpointName>(receiver))
{
}

SenderSockets::~SenderSockets() = default;

void SenderSockets::send(const datagram::Endpoint &recordedSender, const char *data, std::size_t size)
{
    const std::uint64_t key = keyOf(recordedSender);
    auto it = m_sockets.find(key);
    if (it == m_sockets.end()) {
        if (m_sockets.size() >= maxSockets) {
            // A scan only when a new sender meets a full table: rare, and 256 entries.
            const auto oldest = std::min_element(m_sockets.begin(), m_sockets.end(), [](const auto &a, const auto &b) {
                return a.second.lastUse < b.second.lastUse;
            });
            m_sockets.erase(oldest);
        }
        it = m_sockets.emplace(key, Socket{std::make_unique<UdpTransmitSocket>(*m_receiver), 0}).first;
    }
    // m_sends only grows, so the smallest lastUse marks the socket that sent longest ago.
    it->second.lastUse = ++m_sends;
    it->second.socket->Send(data, size);
}

} // namespace tuioplay
