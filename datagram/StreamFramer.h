#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace datagram {

// Cuts a TCP byte stream into OSC packets. Senders in the wild use either OSC 1.0's stream framing (each packet
// after its size as a big-endian int32; one sender writes the size little-endian) or OSC 1.1's SLIP (a packet
// ends with END, many senders put an END before it too). The framing is told from the stream's first bytes and
// kept for the stream. Memory is bounded by one packet of the largest size accepted.
class StreamFramer
{
public:
    // Larger packets end the stream: no tracker sends them, and a size read from the wrong bytes would make
    // the receiver wait for gigabytes.
    static constexpr std::size_t maxPacketBytes = std::size_t{1} << 20;

    enum class Framing {
        Unknown,            // not enough bytes yet to tell
        SizeBigEndian,      // OSC 1.0
        SizeLittleEndian,   // the same with the size's bytes reversed
        Slip,               // OSC 1.1
    };

    // Takes the next bytes of the stream and appends each packet they complete to packets (as offsets into
    // packetBytes(), valid until the next feed). False once the stream fits no framing or carries a packet
    // over maxPacketBytes: error() says which in a phrase, and the stream cannot go on; the packets before the
    // fault are still in packets().
    bool feed(const char *data, std::size_t size);

    struct Packet
    {
        std::size_t offset = 0;
        std::size_t size = 0;
    };
    // The packets the last feed completed, in stream order, and the bytes they point into.
    const std::vector<Packet> &packets() const { return m_packets; }
    const char *packetBytes() const { return m_out.data(); }

    // One packet as a sender writes it in each framing (SLIP with an END before and after, as most do).
    static std::string encodeSized(const char *data, std::size_t size);
    static std::string encodeSlip(const char *data, std::size_t size);

    Framing framing() const { return m_framing; }
    // "size-prefixed (big-endian)", "SLIP", ...: for the status and the console.
    static std::string_view name(Framing framing);
    const std::string &error() const { return m_error; }
    // Bytes held for a packet not yet complete: a stream that stops with some is cut.
    std::size_t pendingBytes() const;

private:
    bool detect();
    bool feedSized();
    bool feedSlip(const char *data, std::size_t size);
    bool fail(std::string reason);

    Framing m_framing = Framing::Unknown;
    std::vector<char> m_in;  // size framing, and the first bytes while the framing is unknown
    std::size_t m_inStart = 0;
    std::vector<char> m_out; // the packets completed by the current feed
    std::vector<Packet> m_packets;
    std::vector<char> m_slipPacket; // the SLIP packet being read
    bool m_slipEscape = false;
    bool m_failed = false;
    std::string m_error;
};

} // namespace datagram
