/*
 * Builds a capture file in m_bytes: the constructor writes the header for the chosen format, and
 * each packet() appends one record, either a classic pcap record or a pcapng enhanced packet
 * block. udp() builds its packets itself through udpHeaderAndData, ipv4 and frame, and cuts them
 * into IPv4 fragments when an MTU is set. Fields of the file go through put16 and put32 in the
 * file's byte order, while fields inside packets go through append16 and append32 in network
 * order. Nothing reaches disk until save().
 */
#include "tools/PacketCaptureWriter.h"

#include <pcap/pcap.h>

#include <algorithm>
#include <cstdio>

namespace tuioinspect {

namespace {

constexpr std::uint32_t pcapMagic = 0xA1B2C3D4;
constexpr std::uint32_t pcapNanosecondMagic = 0xA1B23C4D;
constexpr std::uint32_t sectionHeaderBlock = 0x0A0D0D0A;
constexpr std::uint32_t byteOrderMagic = 0x1A2B3C4D;
constexpr std::uint32_t interfaceDescriptionBlock = 1;
constexpr std::uint32_t enhancedPacketBlock = 6;
constexpr std::uint32_t sectionHeaderBytes = 28;
constexpr std::uint32_t interfaceDescriptionBytes = 20;
constexpr std::uint32_t enhancedPacketHeaderBytes = 32; // without the packet's bytes
constexpr std::uint32_t unknownSectionLength = 0xFFFFFFFF;
constexpr std::int64_t nsPerUs = 1000;
constexpr std::size_t ipv4HeaderBytes = 20;
constexpr std::size_t fragmentUnitBytes = 8;
constexpr std::uint16_t moreFragments = 0x2000;
constexpr std::uint16_t versionMajor = 2;
constexpr std::uint16_t versionMinor = 4;
constexpr std::int64_t usPerS = 1'000'000;
constexpr std::uint8_t defaultTtl = 64;
constexpr std::uint8_t udpProtocol = 17;
constexpr std::uint16_t etherTypeIpv4 = 0x0800;
constexpr std::uint16_t etherTypeIpv6 = 0x86DD;
constexpr std::uint32_t familyIpv4 = 2;
constexpr std::uint32_t familyIpv6 = 24;
constexpr std::uint16_t cookedReceived = 0; // "sent to us"
constexpr std::uint16_t arphrdEther = 1;
// The file's LINKTYPE_ for raw IP; libpcap's DLT_RAW differs between systems. The others used here are equal.
constexpr int linkTypeRaw = 101;

// Appends value most significant byte first, the order of IP and UDP header fields on any machine:
// 0x0800 becomes 08 00.
void append16(std::vector<unsigned char> &v, std::uint16_t value)
{
    v.push_back(static_cast<unsigned char>(value >> 8));
    v.push_back(static_cast<unsigned char>(value));
}

void append32(std::vector<unsigned char> &v, std::uint32_t value)
{
    append16(v, static_cast<std::uint16_t>(value >> 16));
    append16(v, static_cast<std::uint16_t>(value));
}

} // namespace

PacketCaptureWriter::PacketCaptureWriter(int linkType, std::uint32_t snapLength, Format format)
    : m_linkType(linkType), m_format(format)
{
    // DLT_RAW is replaced by linkTypeRaw so the header carries the file's number; every other DLT_
    // value is written as given.
    const auto fileLinkType = static_cast<std::uint32_t>(linkType == DLT_RAW ? linkTypeRaw : linkType);
    // A section header block, then one interface description block, which packet() refers to as
    // interface 0; each block starts with its type and length and ends with its length again.
    if (format == Format::Pcapng) {
        put32(sectionHeaderBlock);
        put32(sectionHeaderBytes);
        put32(byteOrderMagic);
        put16(1); // version 1.0
        put16(0);
        put32(unknownSectionLength);
        put32(unknownSectionLength);
        put32(sectionHeaderBytes);
        put32(interfaceDescriptionBlock);
        put32(interfaceDescriptionBytes);
        put16(static_cast<std::uint16_t>(fileLinkType));
        put16(0);
        put32(snapLength);
        put32(interfaceDescriptionBytes);
        return;
    }
    // In this machine's byte order, as tcpdump does, unless told otherwise; readers tell the order from the magic.
    put32(format == Format::Nanoseconds ? pcapNanosecondMagic : pcapMagic);
    put16(versionMajor);
    put16(versionMinor);
    put32(0); // time zone
    put32(0); // accuracy
    put32(snapLength);
    put32(fileLinkType);
}

void PacketCaptureWriter::put32(std::uint32_t value)
{
    // The swap turns every header field, magic included, to the other order; packet bytes appended
    // directly are left as they are.
    if (m_format == Format::OtherByteOrder)
        value = __builtin_bswap32(value);
    const auto *bytes = reinterpret_cast<const char *>(&value);
    m_bytes.insert(m_bytes.end(), bytes, bytes + sizeof value);
}

void PacketCaptureWriter::put16(std::uint16_t value)
{
    if (m_format == Format::OtherByteOrder)
        value = __builtin_bswap16(value);
    const auto *bytes = reinterpret_cast<const char *>(&value);
    m_bytes.insert(m_bytes.end(), bytes, bytes + sizeof value);
}

void PacketCaptureWriter::packet(std::int64_t timeUs, const std::vector<unsigned char> &frame, std::uint32_t wireLength)
{
    // onTheWire is never smaller than the bytes stored, so the default wireLength of 0 records the
    // packet as not cut.
    const auto captured = static_cast<std::uint32_t>(frame.size());
    const std::uint32_t onTheWire = std::max(wireLength, captured);
    if (m_format == Format::Pcapng) {
        // The data is padded to a multiple of four bytes: 13 captured bytes become 16, and total
        // is 32 + 16 = 48, the 32 counting the block's header fields and its trailing length.
        const std::uint32_t padded = (captured + 3) & ~3U;
        const std::uint32_t total = enhancedPacketHeaderBytes + padded;
        const auto ticks = static_cast<std::uint64_t>(timeUs);
        put32(enhancedPacketBlock);
        put32(total);
        put32(0); // the interface
        // The 64-bit time goes high word first, then low word, in the interface's default
        // microsecond units.
        put32(static_cast<std::uint32_t>(ticks >> 32));
        put32(static_cast<std::uint32_t>(ticks));
        put32(captured);
        put32(onTheWire);
        m_bytes.insert(m_bytes.end(), frame.begin(), frame.end());
        m_bytes.resize(m_bytes.size() + (padded - captured), 0);
        put32(total);
        return;
    }
    // Classic records split the time into whole seconds and the rest: 1,500,000 us gives 1 s and
    // 500000, written as 500000000 in a nanosecond file.
    const std::int64_t fraction = timeUs % usPerS;
    put32(static_cast<std::uint32_t>(timeUs / usPerS));
    put32(static_cast<std::uint32_t>(m_format == Format::Nanoseconds ? fraction * nsPerUs : fraction));
    put32(captured);
    put32(onTheWire);
    m_bytes.insert(m_bytes.end(), frame.begin(), frame.end());
}

void PacketCaptureWriter::udp(std::int64_t timeUs, const datagram::Endpoint &sender, std::uint16_t port, const char *data,
                              std::size_t size)
{
    const std::vector<unsigned char> datagram = udpHeaderAndData(sender.port, port, data, size);
    // Counts up by one per datagram, starting at 1 and wrapping from 65535 to 0; all fragments of
    // one datagram share it so a reader can join them.
    const std::uint16_t identification = ++m_identification;
    // Without an MTU, or when the 20-byte IPv4 header plus the UDP datagram fits it, the datagram
    // goes as one unfragmented packet.
    if (m_mtu == 0 || ipv4HeaderBytes + datagram.size() <= m_mtu) {
        packet(timeUs, frame(m_linkType, ipv4(sender.address, udpProtocol, datagram, 0, identification)));
        return;
    }
    // Every piece but the last is whole eight-byte units, as the offset field counts them.
    const std::size_t piece = (m_mtu - ipv4HeaderBytes) / fragmentUnitBytes * fragmentUnitBytes;
    // With MTU 1500, piece is (1500 - 20) / 8 * 8 = 1480: a 3000-byte datagram goes as offsets 0
    // and 185 with more-fragments set, then offset 370 with the last 40 bytes and the flag clear.
    for (std::size_t begin = 0; begin < datagram.size(); begin += piece) {
        const std::size_t end = std::min(begin + piece, datagram.size());
        const auto offset = static_cast<std::uint16_t>(begin / fragmentUnitBytes);
        const std::uint16_t field = end < datagram.size() ? offset | moreFragments : offset;
        const std::vector<unsigned char> part(datagram.begin() + static_cast<std::ptrdiff_t>(begin),
                                              datagram.begin() + static_cast<std::ptrdiff_t>(end));
        packet(timeUs, frame(m_linkType, ipv4(sender.address, udpProtocol, part, field, identification)));
    }
}

std::vector<unsigned char> PacketCaptureWriter::udpHeaderAndData(std::uint16_t fromPort, std::uint16_t toPort,
                                                                 const char *data, std::size_t size)
{
    std::vector<unsigned char> udp;
    append16(udp, fromPort);
    append16(udp, toPort);
    append16(udp, static_cast<std::uint16_t>(8 + size));
    append16(udp, 0); // no checksum
    udp.insert(udp.end(), data, data + size);
    return udp;
}

std::vector<unsigned char> PacketCaptureWriter::ipv4(std::uint32_t from, std::uint8_t protocol,
                                                     const std::vector<unsigned char> &payload, std::uint16_t fragment,
                                                     std::uint16_t identification)
{
    constexpr std::uint32_t loopback = 0x7F000001;
    std::vector<unsigned char> ip;
    ip.push_back(0x45); // version 4, 5 words of header
    ip.push_back(0);
    // Total length is the 20-byte header plus the payload, which for a fragment is only its own
    // piece.
    append16(ip, static_cast<std::uint16_t>(20 + payload.size()));
    append16(ip, identification);
    append16(ip, fragment);
    ip.push_back(defaultTtl);
    ip.push_back(protocol);
    append16(ip, 0); // header checksum, not checked by readers of captures
    append32(ip, from);
    append32(ip, loopback);
    ip.insert(ip.end(), payload.begin(), payload.end());
    return ip;
}

std::vector<unsigned char> PacketCaptureWriter::ipv6Udp(std::uint16_t toPort, const char *data, std::size_t size)
{
    // Source port 50000, source :: and destination ::1; the payload length counts only the UDP
    // part, since IPv6 leaves its 40-byte fixed header out of it.
    const std::vector<unsigned char> udp = udpHeaderAndData(50000, toPort, data, size);
    std::vector<unsigned char> ip{0x60, 0, 0, 0};
    append16(ip, static_cast<std::uint16_t>(udp.size()));
    ip.push_back(udpProtocol);
    ip.push_back(defaultTtl);
    ip.resize(ip.size() + 32, 0); // source and destination ::
    ip.back() = 1;                // to ::1
    ip.insert(ip.end(), udp.begin(), udp.end());
    return ip;
}

std::vector<unsigned char> PacketCaptureWriter::frame(int linkType, const std::vector<unsigned char> &ipPacket)
{
    // The version in the first byte's top four bits chooses the ethertype or family; an empty
    // packet counts as IPv4.
    const bool v6 = !ipPacket.empty() && (ipPacket[0] >> 4) == 6;
    std::vector<unsigned char> f;
    switch (linkType) {
    case DLT_EN10MB:
        // Ethernet: destination and source addresses of six bytes each, all 0x02, then the
        // ethertype, 14 bytes in all.
        f.resize(12, 0x02); // locally administered addresses
        append16(f, v6 ? etherTypeIpv6 : etherTypeIpv4);
        break;
    case DLT_LINUX_SLL:
        // Linux cooked header: packet type, hardware type, address length 6, an eight-byte address
        // field of 0x02 and the protocol, 16 bytes in all.
        append16(f, cookedReceived);
        append16(f, arphrdEther);
        append16(f, 6);
        f.resize(f.size() + 8, 0x02);
        append16(f, v6 ? etherTypeIpv6 : etherTypeIpv4);
        break;
    case DLT_NULL: {
        // Host byte order, like the capturing machine.
        const std::uint32_t family = v6 ? familyIpv6 : familyIpv4;
        const auto *bytes = reinterpret_cast<const unsigned char *>(&family);
        for (std::size_t i = 0; i < sizeof family; ++i)
            f.push_back(bytes[i]);
        break;
    }
    default: // raw IP, and foreign link types given raw IP to carry
        break;
    }
    f.insert(f.end(), ipPacket.begin(), ipPacket.end());
    return f;
}

bool PacketCaptureWriter::save(const std::string &path) const
{
    // False when the file cannot be opened, fewer bytes are written or closing fails; once opened,
    // the file is closed in each case.
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(m_bytes.data(), 1, m_bytes.size(), file) == m_bytes.size();
    return std::fclose(file) == 0 && written;
}

} // namespace tuioinspect
