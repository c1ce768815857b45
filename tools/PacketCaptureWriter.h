#pragma once

#include "datagram/Datagram.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tuioinspect {

// Writes a packet capture in memory, packet by packet, with the frames built here: IPv4 or IPv6 UDP datagrams in
// the link layer of the file's link type. For tests and fuzz seeds, so that captures with known contents and
// known faults need no capturing tool.
class PacketCaptureWriter
{
public:
    // The forms tcpdump, Wireshark and other systems write.
    enum class Format {
        Microseconds,   // classic pcap in this machine's byte order, as tcpdump writes by default
        Nanoseconds,    // classic pcap with nanosecond times (tcpdump --time-stamp-precision nano)
        OtherByteOrder, // classic pcap written on a machine of the other byte order
        Pcapng,         // one section and one interface, enhanced packet blocks, microsecond times
    };

    // The link type is a libpcap DLT_ value; the header says the corresponding LINKTYPE_ value.
    explicit PacketCaptureWriter(int linkType, std::uint32_t snapLength = 65535, Format format = Format::Microseconds);

    // From now on udp() cuts a datagram whose IPv4 packet is larger than bytes into fragments, in order, as a
    // sending host on a link of that MTU does (1500 for Ethernet). 0, the default, never cuts.
    void setMtu(std::size_t bytes) { m_mtu = bytes; }

    // A UDP datagram over IPv4 from sender to port, framed for the file's link type.
    void udp(std::int64_t timeUs, const datagram::Endpoint &sender, std::uint16_t port, const char *data, std::size_t size);

    // A packet as given. wireLength above the frame's size marks it cut by the snap length. In a pcapng file
    // the time is written as the 64 bits of timeUs, so that the largest times can be written too.
    void packet(std::int64_t timeUs, const std::vector<unsigned char> &frame, std::uint32_t wireLength = 0);

    // An IPv4 packet carrying payload with the given protocol (17: UDP), fragment field (flags and offset) and
    // identification.
    static std::vector<unsigned char> ipv4(std::uint32_t from, std::uint8_t protocol,
                                           const std::vector<unsigned char> &payload, std::uint16_t fragment = 0,
                                           std::uint16_t identification = 0);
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
    Format m_format;
    std::size_t m_mtu = 0;
    std::uint16_t m_identification = 0;
    std::vector<char> m_bytes;
};

} // namespace tuioinspect
