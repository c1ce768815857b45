#pragma once

#include "datagram/Datagram.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tuioinspect {

// Writes a classic pcap file (microsecond times) in memory, packet by packet, with the frames built here: IPv4
// or IPv6 UDP datagrams in the link layer of the file's link type. For tests and fuzz seeds, so that captures
// with known contents and known faults need no capturing tool.
class PacketCaptureWriter
{
public:
    // The link type is a libpcap DLT_ value; the header says the corresponding LINKTYPE_ value.
    explicit PacketCaptureWriter(int linkType, std::uint32_t snapLength = 65535);

    // A UDP datagram over IPv4 from sender to port, framed for the file's link type.
    void udp(std::int64_t timeUs, const datagram::Endpoint &sender, std::uint16_t port, const char *data, std::size_t size);

    // A packet as given. wireLength above the frame's size marks it cut by the snap length.
    void packet(std::int64_t timeUs, const std::vector<unsigned char> &frame, std::uint32_t wireLength = 0);

    // An IPv4 packet carrying payload with the given protocol (17: UDP) and fragment field (flags and offset).
    static std::vector<unsigned char> ipv4(std::uint32_t from, std::uint8_t protocol,
                                           const std::vector<unsigned char> &payload, std::uint16_t fragment = 0);
    static std::vector<unsigned char> udpHeaderAndData(std::uint16_t fromPort, std::uint16_t toPort, const char *data,
                                                       std::size_t size);
    static std::vector<unsigned char> ipv6Udp(std::uint16_t toPort, const char *data, std::size_t size);
    // The link-layer frame of an IP packet (IPv4 or IPv6, by its version) for linkType.
    static std::vector<unsigned char> frame(int linkType, const std::vector<unsigned char> &ipPacket);

    const std::vector<char> &bytes() const { return m_bytes; }
    bool save(const std::string &path) const;

private:
    void put32(std::uint32_t value);
    void put16(std::uint16_t value);

    int m_linkType;
    std::vector<char> m_bytes;
};

} // namespace tuioinspect
