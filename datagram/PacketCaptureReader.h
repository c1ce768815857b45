#pragma once

#include "datagram/Datagram.h"
#include "datagram/Ipv4Reassembly.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct pcap;

namespace datagram {

// Reads the IPv4 UDP datagrams to one port out of a packet capture (pcap or pcapng, as tcpdump and Wireshark
// write them) with libpcap, one packet at a time: memory is bounded by one packet, whatever the file's size.
//
// Link types read: Ethernet (with up to two VLAN tags), Linux cooked (v1 and v2), raw IP, BSD and OpenBSD
// loopback. A capture of another link type is refused when opened. Packets that cannot hold a datagram for
// the port are skipped and counted, not fatal, since a capture usually holds other traffic too: not IP, IPv6,
// other protocols than UDP, other ports, packets the capture cut short (snap length) or whose headers are
// broken, and packets stamped with a time no clock gives. IPv4 fragments are put together again, as the
// receiving host does, so that a datagram larger than the link's MTU arrives whole; what cannot be rebuilt
// (a piece missing or overlapping, beyond the size or time limit, or crowded out) is counted apart. A file
// cut in the middle of a packet (a capture that was killed) or otherwise unreadable for libpcap ends the
// reading with an error; cutShort() tells the two apart.
class PacketCaptureReader
{
public:
    struct Datagram
    {
        std::int64_t captureUs = 0; // capture time, microseconds since the Unix epoch
        Endpoint sender;
        const char *data = nullptr; // valid until the next call to next()
        std::size_t size = 0;
    };

    // Counts of packets passed over.
    struct Skipped
    {
        std::uint64_t notIp = 0;
        std::uint64_t ipv6 = 0;
        std::uint64_t fragments = 0; // IPv4 fragments that could not be rebuilt into a datagram
        std::uint64_t notUdp = 0;
        std::uint64_t otherPort = 0;
        std::uint64_t cut = 0;     // shorter in the capture than on the wire
        std::uint64_t damaged = 0; // headers that contradict themselves
        std::uint64_t badTime = 0; // stamped before 1970 or after the year 9999

        std::uint64_t total() const
        {
            return notIp + ipv6 + fragments + notUdp + otherPort + cut + damaged + badTime;
        }
    };

    // Datagrams that travelled in IPv4 fragments and were rebuilt, and the fragment packets they took.
    struct Rebuilt
    {
        std::uint64_t datagrams = 0;
        std::uint64_t fragments = 0;
    };

    enum class Outcome { Datagram, End, Error };

    // nullptr with error set to one line naming the file (name) when it is no capture this reader takes.
    static std::unique_ptr<PacketCaptureReader> open(const std::string &path, int port, std::string &error);
    // The same from bytes in memory (fuzzing, tests); the bytes must outlive the reader.
    static std::unique_ptr<PacketCaptureReader> openMemory(const char *data, std::size_t size, const std::string &name,
                                                           int port, std::string &error);
    ~PacketCaptureReader();
    PacketCaptureReader(const PacketCaptureReader &) = delete;
    PacketCaptureReader &operator=(const PacketCaptureReader &) = delete;

    // The next datagram to the port; End after the last packet; Error with error() set to one line naming the
    // packet (counting from 1). Fragments still waiting for their other pieces at the end are counted as not
    // rebuilt.
    Outcome next(Datagram &datagram);
    const std::string &error() const { return m_error; }
    // After Error: true when the file ends inside a packet, which is how a capture that was killed ends.
    bool cutShort() const { return m_cutShort; }
    const Skipped &skipped() const { return m_skipped; }
    const Rebuilt &rebuilt() const { return m_rebuilt; }
    std::uint64_t packets() const { return m_packets; }
    // The capture's link type, as libpcap names it ("EN10MB").
    std::string linkTypeName() const;

    // True when bytes begin like a pcap or pcapng file.
    static bool looksLikeCapture(const char *data, std::size_t size);

private:
    PacketCaptureReader(pcap *handle, std::string name, int port);
    static std::unique_ptr<PacketCaptureReader> adopt(pcap *handle, const char *pcapError, const std::string &name,
                                                      int port, std::string &error);
    // The IPv4 packet within a link-layer frame; false (counted) when there is none.
    bool ipv4Payload(const unsigned char *&bytes, std::size_t &size);
    bool udpDatagram(const unsigned char *ip, std::size_t size, std::int64_t captureUs, Datagram &datagram);
    // The UDP datagram in an IP payload from source, which took this many packets.
    bool udpPayload(std::uint32_t source, const unsigned char *udp, std::size_t udpBytes, std::uint64_t packets,
                    Datagram &datagram);

    pcap *m_handle = nullptr;
    std::string m_name;
    int m_port = 0;
    int m_linkType = 0;
    std::string m_error;
    bool m_cutShort = false;
    Skipped m_skipped;
    Rebuilt m_rebuilt;
    std::uint64_t m_packets = 0;
    Ipv4Reassembly m_reassembly;
};

} // namespace datagram
