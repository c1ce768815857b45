#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace datagram {

// Puts IPv4 fragments together again into the payload they were cut from, as the receiving host does: a TUIO
// frame of 40 fingers is larger than an Ethernet frame holds, and travels in pieces. A datagram is known by
// its sender, receiver, protocol and identification. Bounded whatever a capture holds: a datagram is at
// most largestPayloadBytes, it is given up when its pieces take longer than timeLimitUs on the capture's
// clock, and at most inProgressLimit are put together at once (64 of the largest fill the 4 MiB a Linux host
// allows by default), the oldest giving way to a new one. Overlapping pieces give the datagram up, since the
// two differ in what they say (an identical piece again is passed over); so does a piece that contradicts the
// datagram's end.
class Ipv4Reassembly
{
public:
    static constexpr std::int64_t timeLimitUs = 30'000'000; // Linux's default (ipfrag_time)
    static constexpr std::size_t inProgressLimit = 64;
    static constexpr std::size_t largestPayloadBytes = 65'515; // a UDP header and the largest UDP payload

    // One fragment (the More Fragments flag set or an offset): an IPv4 packet of totalBytes, headerBytes of them
    // its header, both checked by the caller. True when it completed its datagram: payload() then holds the
    // whole IP payload and payloadFragments() the packets it took.
    bool add(const unsigned char *ip, std::size_t headerBytes, std::size_t totalBytes, std::int64_t captureUs);
    const std::vector<unsigned char> &payload() const { return m_payload; }
    std::uint64_t payloadFragments() const { return m_payloadFragments; }

    // Fragment packets given up so far, counted once each: pieces of datagrams that could not be rebuilt.
    std::uint64_t givenUp() const { return m_givenUp; }
    std::size_t inProgress() const { return m_inProgress.size(); }
    // Gives up every datagram still waiting for pieces: the capture ended.
    void finish();

private:
    struct InProgress
    {
        std::uint32_t source = 0;
        std::uint32_t destination = 0;
        std::uint16_t identification = 0;
        std::uint8_t protocol = 0;
        std::int64_t firstUs = 0; // when its first piece came
        std::vector<unsigned char> bytes;
        std::vector<std::pair<std::size_t, std::size_t>> pieces; // [begin, end) of what came, in order
        std::size_t receivedBytes = 0;
        std::size_t totalBytes = 0; // known once the last piece came
        std::uint64_t packets = 0;
    };

    void giveUp(std::size_t index);
    void expire(std::int64_t nowUs);

    std::vector<InProgress> m_inProgress; // oldest first
    std::vector<unsigned char> m_payload;
    std::uint64_t m_payloadFragments = 0;
    std::uint64_t m_givenUp = 0;
};

} // namespace datagram
