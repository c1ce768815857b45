/*
 * Rebuilds IPv4 datagrams from fragments as a capture is read. add keys each fragment by source,
 * destination, identification and protocol, keeps its byte range in the entry's sorted pieces and
 * copies its payload into place. Once the last fragment has set the total and the received bytes
 * reach it, the payload moves to m_payload and add returns true. Entries that time out, hold
 * overlapping or contradicting fragments, or remain at finish are dropped, and their packets are
 * counted in m_givenUp.
 */
#include "datagram/Ipv4Reassembly.h"

#include <algorithm>
#include <cstring>

namespace datagram {

namespace {

constexpr std::uint16_t moreFragmentsFlag = 0x2000;
constexpr std::uint16_t fragmentOffsetMask = 0x1FFF;
constexpr std::size_t fragmentOffsetUnitBytes = 8;
constexpr std::size_t identificationOffset = 4;
constexpr std::size_t fragmentFieldOffset = 6;
constexpr std::size_t protocolOffset = 9;
constexpr std::size_t sourceOffset = 12;
constexpr std::size_t destinationOffset = 16;

std::uint16_t be16(const unsigned char *p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t be32(const unsigned char *p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

} // namespace

bool Ipv4Reassembly::add(const unsigned char *ip, std::size_t headerBytes, std::size_t totalBytes,
                         std::int64_t captureUs)
{
    // Expiry runs first, on the capture's time, so a late fragment of a timed-out datagram starts
    // a new entry.
    expire(captureUs);
    const std::uint16_t field = be16(ip + fragmentFieldOffset);
    const bool last = (field & moreFragmentsFlag) == 0;
    // The offset field counts eight-byte units: a field of 185 puts the piece at byte 1480.
    const std::size_t begin = static_cast<std::size_t>(field & fragmentOffsetMask) * fragmentOffsetUnitBytes;
    const std::size_t size = totalBytes - headerBytes;
    const std::size_t end = begin + size;
    const std::uint32_t source = be32(ip + sourceOffset);
    const std::uint32_t destination = be32(ip + destinationOffset);
    const std::uint16_t identification = be16(ip + identificationOffset);
    const std::uint8_t protocol = ip[protocolOffset];

    auto found = std::find_if(m_inProgress.begin(), m_inProgress.end(), [&](const InProgress &d) {
        return d.source == source && d.destination == destination && d.identification == identification &&
               d.protocol == protocol;
    });
    if (found == m_inProgress.end()) {
        // At the limit, the first entry, which is the oldest created, gives way.
        if (m_inProgress.size() >= inProgressLimit)
            giveUp(0);
        m_inProgress.push_back(InProgress{source, destination, identification, protocol, captureUs, {}, {}, 0, 0, 0});
        found = m_inProgress.end() - 1;
    }
    const auto index = static_cast<std::size_t>(found - m_inProgress.begin());
    InProgress &entry = *found;
    ++entry.packets;

    // Pieces are sorted by (begin, end), so next is the first piece not before this one.
    const auto next = std::lower_bound(entry.pieces.begin(), entry.pieces.end(), std::make_pair(begin, end));
    if ((next != entry.pieces.end() && *next == std::make_pair(begin, end))) {
        // The same piece again (a capture on two interfaces): the first one stands.
        --entry.packets;
        ++m_givenUp;
        return false;
    }
    // E.g. with pieces [0,1480) and [1480,2960), a piece at [2960,…) fits, but one starting at
    // 1000 overlaps.
    const bool overlaps = (next != entry.pieces.end() && next->first < end) ||
                          (next != entry.pieces.begin() && std::prev(next)->second > begin);
    // Every piece but the last is whole eight-byte units; none reaches past the datagram's end once the last
    // piece has said where that is.
    const bool contradicts = size == 0 || (!last && size % fragmentOffsetUnitBytes != 0) ||
                             end > largestPayloadBytes ||
                             (entry.totalBytes != 0 && (last || end > entry.totalBytes)) ||
                             (last && !entry.pieces.empty() && entry.pieces.back().second > end);
    // One bad piece abandons the whole datagram, counting all its packets so far, this one
    // included.
    if (overlaps || contradicts) {
        giveUp(index);
        return false;
    }
    entry.pieces.insert(next, {begin, end});
    if (entry.bytes.size() < end)
        entry.bytes.resize(end);
    std::memcpy(entry.bytes.data() + begin, ip + headerBytes, size);
    // Pieces never overlap, so receivedBytes reaches the total only when they cover the datagram
    // whole.
    entry.receivedBytes += size;
    if (last)
        entry.totalBytes = end;
    if (entry.totalBytes == 0 || entry.receivedBytes != entry.totalBytes)
        return false;

    // swap hands the bytes over without copying them, just before the entry is erased.
    m_payload.swap(entry.bytes);
    m_payloadFragments = entry.packets;
    m_inProgress.erase(found);
    return true;
}

void Ipv4Reassembly::expire(std::int64_t nowUs)
{
    // Times are those of a capture, checked by the reader: no difference of two overflows.
    for (std::size_t i = 0; i < m_inProgress.size();) {
        // Age is measured from the entry's first fragment, not its latest.
        if (nowUs - m_inProgress[i].firstUs > timeLimitUs)
            giveUp(i);
        else
            ++i;
    }
}

void Ipv4Reassembly::giveUp(std::size_t index)
{
    m_givenUp += m_inProgress[index].packets;
    m_inProgress.erase(m_inProgress.begin() + static_cast<std::ptrdiff_t>(index));
}

void Ipv4Reassembly::finish()
{
    // Erasing from the back means no entry has to move.
    while (!m_inProgress.empty())
        giveUp(m_inProgress.size() - 1);
}

} // namespace datagram
