/*
 * Walks a capture one packet at a time through libpcap and strips each packet down layer by layer.
 * next() drops packets the snap length cut or whose stamp is out of range. ipv4Payload() then
 * removes the link header chosen by the capture's link type. udpDatagram() checks the IPv4 header
 * and hands fragments to the shared Ipv4Reassembly, and udpPayload() keeps only datagrams to
 * m_port. Each packet passed over raises one Skipped counter, and a rebuilt datagram counts every
 * fragment it took, so all counts stay in packets. A reader exists only after adopt() accepted its
 * handle and link type.
 */
#include "datagram/PacketCaptureReader.h"

#include <pcap/pcap.h>

#include <array>
#include <cstdio>
#include <cstring>

namespace datagram {

namespace {

constexpr std::size_t ethernetHeaderBytes = 14;
constexpr std::size_t vlanTagBytes = 4;
constexpr int vlanTagsFollowed = 2; // 802.1Q and 802.1ad (QinQ)
constexpr std::size_t cookedHeaderBytes = 16;
constexpr std::size_t cooked2HeaderBytes = 20;
constexpr std::size_t loopbackHeaderBytes = 4;
constexpr std::size_t ipv4HeaderBytes = 20;
constexpr std::size_t udpHeaderBytes = 8;

constexpr std::uint16_t etherTypeIpv4 = 0x0800;
constexpr std::uint16_t etherTypeIpv6 = 0x86DD;
constexpr std::uint16_t etherTypeVlan = 0x8100;
constexpr std::uint16_t etherTypeQinQ = 0x88A8;
constexpr std::uint32_t loopbackIpv4 = 2;
// IPv6 is 24, 28 or 30 in the loopback header, depending on the capturing system.
constexpr std::array<std::uint32_t, 3> loopbackIpv6{24, 28, 30};
constexpr std::uint8_t protocolUdp = 17;
// A packet with either the flag or any offset bit set is one piece of a larger datagram.
constexpr std::uint16_t moreFragmentsFlag = 0x2000;
constexpr std::uint16_t fragmentOffsetMask = 0x1FFF;
constexpr std::int64_t usPerS = 1'000'000;
// A packet stamped later (or before 1970) was stamped by no clock.
constexpr std::int64_t latestCaptureS = latestWallClockUs / usPerS;

// Each pcap magic is listed in both byte orders, so reading the first four bytes big-endian
// matches a file written in either order.
constexpr std::array<std::uint32_t, 4> pcapMagics{0xA1B2C3D4, 0xD4C3B2A1, 0xA1B23C4D, 0x4D3CB2A1};
constexpr std::uint32_t pcapngMagic = 0x0A0D0D0A;

// The caller must have checked the bounds: be16 reads 2 bytes, be32 and le32 read 4.
std::uint16_t be16(const unsigned char *p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t be32(const unsigned char *p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint32_t le32(const unsigned char *p)
{
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// Must accept exactly the link types ipv4Payload() has a case for, since its default drops a
// packet without counting it.
bool readLinkType(int linkType)
{
    switch (linkType) {
    case DLT_EN10MB:
    case DLT_LINUX_SLL:
    case DLT_LINUX_SLL2:
    case DLT_RAW:
    case DLT_IPV4:
    case DLT_NULL:
    case DLT_LOOP:
        return true;
    default:
        return false;
    }
}

} // namespace

PacketCaptureReader::PacketCaptureReader(pcap *handle, std::string name, int port)
    : m_handle(handle), m_name(std::move(name)), m_port(port), m_linkType(pcap_datalink(handle))
{
}

PacketCaptureReader::~PacketCaptureReader()
{
    pcap_close(m_handle);
}

bool PacketCaptureReader::looksLikeCapture(const char *data, std::size_t size)
{
    if (size < 4)
        return false;
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    const std::uint32_t magic = be32(bytes);
    for (std::uint32_t m : pcapMagics)
        if (magic == m)
            return true;
    return magic == pcapngMagic;
}

std::unique_ptr<PacketCaptureReader> PacketCaptureReader::adopt(pcap *handle, const char *pcapError,
                                                                const std::string &name, int port, std::string &error)
{
    if (!handle) {
        error = name + " is not a readable packet capture: " + pcapError;
        return nullptr;
    }
    // The reader owns the handle before the link type is checked, so returning nullptr below
    // destroys it and pcap_close runs on the refused capture too.
    std::unique_ptr<PacketCaptureReader> reader(new PacketCaptureReader(handle, name, port));
    if (!readLinkType(reader->m_linkType)) {
        error = name + " is a capture of link type " + reader->linkTypeName() +
                "; tuio-inspect reads Ethernet, Linux cooked, raw IP and loopback captures";
        return nullptr;
    }
    return reader;
}

std::unique_ptr<PacketCaptureReader> PacketCaptureReader::open(const std::string &path, int port, std::string &error)
{
    std::array<char, PCAP_ERRBUF_SIZE> pcapError{};
    // Microsecond precision makes ts.tv_usec a count of microseconds, which next() relies on when
    // it builds captureUs.
    pcap *handle =
        pcap_open_offline_with_tstamp_precision(path.c_str(), PCAP_TSTAMP_PRECISION_MICRO, pcapError.data());
    return adopt(handle, pcapError.data(), path, port, error);
}

std::unique_ptr<PacketCaptureReader> PacketCaptureReader::openMemory(const char *data, std::size_t size,
                                                                     const std::string &name, int port,
                                                                     std::string &error)
{
    // libpcap reads a FILE; fmemopen gives one over the bytes, and pcap_close closes it.
    std::FILE *file = size > 0 ? fmemopen(const_cast<char *>(data), size, "rb") : nullptr;
    // With size zero no FILE is made at all, so an empty buffer gets its own message instead of
    // one from libpcap.
    if (!file) {
        error = name + " is not a readable packet capture: it is empty";
        return nullptr;
    }
    std::array<char, PCAP_ERRBUF_SIZE> pcapError{};
    pcap *handle = pcap_fopen_offline_with_tstamp_precision(file, PCAP_TSTAMP_PRECISION_MICRO, pcapError.data());
    // No handle was made, so nothing else will close the FILE; adopt() then reports pcapError.
    if (!handle)
        std::fclose(file);
    return adopt(handle, pcapError.data(), name, port, error);
}

std::string PacketCaptureReader::linkTypeName() const
{
    const char *name = pcap_datalink_val_to_name(m_linkType);
    return name ? name : std::to_string(m_linkType);
}

PacketCaptureReader::Outcome PacketCaptureReader::next(Datagram &datagram)
{
    for (;;) {
        pcap_pkthdr *header = nullptr;
        const unsigned char *bytes = nullptr;
        // 1 is a packet and PCAP_ERROR_BREAK the end of the file; any other result is a failure to
        // read.
        const int result = pcap_next_ex(m_handle, &header, &bytes);
        if (result == PCAP_ERROR_BREAK) {
            // Fragments still waiting can no longer be completed: finish() gives them up, and the
            // skip count takes the final total from the reassembly.
            m_reassembly.finish();
            m_skipped.fragments = m_reassembly.givenUp();
            return Outcome::End;
        }
        if (result != 1) {
            m_reassembly.finish();
            m_skipped.fragments = m_reassembly.givenUp();
            // libpcap reads with stdio: a packet that ends with the file leaves it at its end.
            std::FILE *file = pcap_file(m_handle);
            m_cutShort = file && std::feof(file);
            // A cut packet is named by the number being read, damage by the last packet read
            // whole: after 41 packets a cut reads "packet 42 is cut short".
            m_error = m_cutShort ? m_name + " is truncated: packet " + std::to_string(m_packets + 1) + " is cut short"
                                 : m_name + " is damaged after packet " + std::to_string(m_packets) + ": " +
                                       pcap_geterr(m_handle);
            return Outcome::Error;
        }
        // Counted before any filtering, so packets() and the numbers in errors include skipped
        // packets.
        ++m_packets;
        std::size_t size = header->caplen;
        if (header->caplen < header->len) {
            // Cut by the snap length: whatever follows may be missing its end.
            ++m_skipped.cut;
            continue;
        }
        if (header->ts.tv_sec < 0 || header->ts.tv_sec > latestCaptureS || header->ts.tv_usec < 0 ||
            header->ts.tv_usec >= usPerS) {
            ++m_skipped.badTime;
            continue;
        }
        // For example tv_sec 1000 and tv_usec 250000 give captureUs 1000250000.
        const std::int64_t captureUs = static_cast<std::int64_t>(header->ts.tv_sec) * usPerS + header->ts.tv_usec;
        // ipv4Payload() advances bytes and shrinks size past the link header, so from here both
        // describe the IP packet alone.
        if (!ipv4Payload(bytes, size))
            continue;
        if (!udpDatagram(bytes, size, captureUs, datagram))
            continue;
        // The data that udpPayload() pointed to lies in libpcap's packet buffer or the
        // reassembly's payload, which the header keeps valid only until the next call.
        datagram.captureUs = captureUs;
        return Outcome::Datagram;
    }
}

bool PacketCaptureReader::ipv4Payload(const unsigned char *&bytes, std::size_t &size)
{
    auto fromEtherType = [this](std::uint16_t type) {
        if (type == etherTypeIpv6)
            ++m_skipped.ipv6;
        else if (type != etherTypeIpv4)
            ++m_skipped.notIp;
        return type == etherTypeIpv4;
    };
    auto skip = [&bytes, &size, this](std::size_t header) {
        if (size < header) {
            ++m_skipped.damaged;
            return false;
        }
        bytes += header;
        size -= header;
        return true;
    };

    switch (m_linkType) {
    case DLT_EN10MB: {
        if (size < ethernetHeaderBytes) {
            ++m_skipped.damaged;
            return false;
        }
        // The EtherType is the last two bytes of the 14-byte header, and each tag carries the next
        // one in its own last two: with one 802.1Q tag, 0x8100 sits at offset 12, the inner type
        // at 16, and the IP packet starts at 18.
        std::uint16_t type = be16(bytes + ethernetHeaderBytes - 2);
        std::size_t header = ethernetHeaderBytes;
        // A third tag is not followed; its type then counts as not IP.
        for (int tag = 0; tag < vlanTagsFollowed && (type == etherTypeVlan || type == etherTypeQinQ); ++tag) {
            if (size < header + vlanTagBytes) {
                ++m_skipped.damaged;
                return false;
            }
            type = be16(bytes + header + 2);
            header += vlanTagBytes;
        }
        return fromEtherType(type) && skip(header);
    }
    case DLT_LINUX_SLL:
        // The protocol field is the header's last two bytes; a frame too short for it goes
        // straight to skip(), which counts it damaged.
        return size >= cookedHeaderBytes ? fromEtherType(be16(bytes + cookedHeaderBytes - 2)) && skip(cookedHeaderBytes)
                                         : skip(cookedHeaderBytes);
    case DLT_LINUX_SLL2:
        // In the v2 header the protocol field comes first.
        return size >= cooked2HeaderBytes ? fromEtherType(be16(bytes)) && skip(cooked2HeaderBytes)
                                          : skip(cooked2HeaderBytes);
    case DLT_NULL:
    case DLT_LOOP: {
        if (size < loopbackHeaderBytes) {
            ++m_skipped.damaged;
            return false;
        }
        // DLT_NULL holds the family in the capturing machine's byte order, DLT_LOOP in network order.
        const std::uint32_t big = be32(bytes);
        const std::uint32_t little = le32(bytes);
        // For DLT_NULL the smaller of the two readings is the family, since families are small
        // numbers: bytes 02 00 00 00 read 0x02000000 big-endian and 2 little-endian, so 2, IPv4.
        const std::uint32_t family = m_linkType == DLT_LOOP ? big : (big < little ? big : little);
        for (std::uint32_t v6 : loopbackIpv6) {
            if (family == v6) {
                ++m_skipped.ipv6;
                return false;
            }
        }
        if (family != loopbackIpv4) {
            ++m_skipped.notIp;
            return false;
        }
        return skip(loopbackHeaderBytes);
    }
    case DLT_RAW:
    case DLT_IPV4:
        // Raw IP has no link header: bytes already point at the IP header.
        break;
    default:
        return false; // refused when opened
    }
    // Raw IP: the version tells.
    if (size == 0) {
        ++m_skipped.damaged;
        return false;
    }
    const int version = bytes[0] >> 4;
    if (version == 6)
        ++m_skipped.ipv6;
    else if (version != 4)
        ++m_skipped.notIp;
    return version == 4;
}

bool PacketCaptureReader::udpDatagram(const unsigned char *ip, std::size_t size, std::int64_t captureUs,
                                      Datagram &datagram)
{
    // The version is checked again because the link-layer cases only read a type field and never
    // looked at the IP header itself.
    if (size < ipv4HeaderBytes || (ip[0] >> 4) != 4) {
        ++m_skipped.damaged;
        return false;
    }
    // The header length counts 4-byte words: a first byte of 0x45 gives 5 words, 20 bytes; below 5
    // is refused.
    const std::size_t headerBytes = std::size_t{ip[0] & 0x0Fu} * 4;
    // totalBytes, not size, bounds the packet from here on, so captured bytes after it, such as
    // link padding, are left out.
    const std::size_t totalBytes = be16(ip + 2);
    if (headerBytes < ipv4HeaderBytes || totalBytes < headerBytes || totalBytes > size) {
        // A total length beyond the captured bytes: cut, since caplen == len was checked, means damaged.
        ++m_skipped.damaged;
        return false;
    }
    if (ip[9] != protocolUdp) {
        ++m_skipped.notUdp;
        return false;
    }
    const std::uint32_t source = be32(ip + 12);
    const std::uint16_t fragment = be16(ip + 6);
    // A first piece (More Fragments) and a later one (an offset) both go to the reassembly instead
    // of being read as a whole datagram.
    if ((fragment & moreFragmentsFlag) != 0 || (fragment & fragmentOffsetMask) != 0) {
        const bool whole = m_reassembly.add(ip, headerBytes, totalBytes, captureUs);
        // Copied after every piece, since add() may give up several datagrams at once, ones that
        // timed out or were crowded out.
        m_skipped.fragments = m_reassembly.givenUp();
        if (!whole)
            return false;
        const std::vector<unsigned char> &payload = m_reassembly.payload();
        // The rebuilt payload passes its fragment count on, so when the UDP header or port rejects
        // it, every packet it took is counted.
        if (!udpPayload(source, payload.data(), payload.size(), m_reassembly.payloadFragments(), datagram))
            return false;
        ++m_rebuilt.datagrams;
        m_rebuilt.fragments += m_reassembly.payloadFragments();
        return true;
    }
    return udpPayload(source, ip + headerBytes, totalBytes - headerBytes, 1, datagram);
}

bool PacketCaptureReader::udpPayload(std::uint32_t source, const unsigned char *udp, std::size_t udpBytes,
                                     std::uint64_t packets, Datagram &datagram)
{
    if (udpBytes < udpHeaderBytes) {
        m_skipped.damaged += packets;
        return false;
    }
    // The UDP length covers header and payload and may not exceed what IP carried; it sets the
    // datagram's size, so a length of 8 gives size 0.
    const std::size_t udpLength = be16(udp + 4);
    if (udpLength < udpHeaderBytes || udpLength > udpBytes) {
        m_skipped.damaged += packets;
        return false;
    }
    if (be16(udp + 2) != m_port) {
        m_skipped.otherPort += packets;
        return false;
    }
    datagram.sender.address = source;
    datagram.sender.port = be16(udp);
    datagram.data = reinterpret_cast<const char *>(udp + udpHeaderBytes);
    datagram.size = udpLength - udpHeaderBytes;
    return true;
}

} // namespace datagram
