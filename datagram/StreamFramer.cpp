/*
 * Splits a byte stream into OSC packets under one of two framings, a 4-byte size before each
 * packet or SLIP, and writes either framing. feed() takes bytes in any chunks. Until the framing
 * is known they wait in m_in and detect() decides from the first bytes; after that, sized data
 * goes through feedSized() and SLIP through feedSlip(). Each feed() replaces m_out and m_packets
 * with the packets it completed, given as offsets and sizes into m_out. A failure is final: every
 * later feed() returns false.
 */
#include "datagram/StreamFramer.h"

#include <cstring>

namespace datagram {

namespace {

constexpr unsigned char slipEnd = 0xC0;
constexpr unsigned char slipEscape = 0xDB;
constexpr unsigned char slipEscapedEnd = 0xDC;
constexpr unsigned char slipEscapedEscape = 0xDD;
constexpr std::size_t sizeBytes = 4;
// Every OSC packet is a whole number of 4-byte units: a size that is not cannot be one.
constexpr std::size_t oscAlignment = 4;

bool beginsPacket(char c)
{
    return c == '#' || c == '/'; // a bundle or a message
}

std::uint32_t readBigEndian(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (std::uint32_t{u[0]} << 24) | (std::uint32_t{u[1]} << 16) | (std::uint32_t{u[2]} << 8) | u[3];
}

std::uint32_t readLittleEndian(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (std::uint32_t{u[3]} << 24) | (std::uint32_t{u[2]} << 16) | (std::uint32_t{u[1]} << 8) | u[0];
}

bool plausibleSize(std::uint32_t size)
{
    return size > 0 && size <= StreamFramer::maxPacketBytes && size % oscAlignment == 0;
}

} // namespace

std::string StreamFramer::encodeSized(const char *data, std::size_t size)
{
    // Most significant byte first: a 20-byte packet gets 00 00 00 14.
    std::string out(sizeBytes, '\0');
    for (std::size_t i = 0; i < sizeBytes; ++i)
        out[i] = static_cast<char>((size >> (8 * (sizeBytes - 1 - i))) & 0xFF);
    return out.append(data, size);
}

std::string StreamFramer::encodeSlip(const char *data, std::size_t size)
{
    std::string out(1, static_cast<char>(slipEnd));
    // Room for the two ENDs and about one escape per eight bytes; more escapes only grow the
    // string.
    out.reserve(size + size / 8 + 2);
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte == slipEnd) {
            out += static_cast<char>(slipEscape);
            out += static_cast<char>(slipEscapedEnd);
        } else if (byte == slipEscape) {
            out += static_cast<char>(slipEscape);
            out += static_cast<char>(slipEscapedEscape);
        } else {
            out += static_cast<char>(byte);
        }
    }
    out += static_cast<char>(slipEnd);
    return out;
}

std::string_view StreamFramer::name(Framing framing)
{
    switch (framing) {
    case Framing::Unknown:
        return "unknown framing";
    case Framing::SizeBigEndian:
        return "size-prefixed";
    case Framing::SizeLittleEndian:
        return "size-prefixed (little-endian)";
    case Framing::Slip:
        return "SLIP";
    }
    return {};
}

std::size_t StreamFramer::pendingBytes() const
{
    if (m_framing == Framing::Slip)
        return m_slipPacket.size() + (m_slipEscape ? 1 : 0);
    return m_in.size() - m_inStart;
}

bool StreamFramer::fail(std::string reason)
{
    m_failed = true;
    m_error = std::move(reason);
    // The buffers are dropped, but m_failed stays set, so feed() refuses any later input.
    m_in.clear();
    m_inStart = 0;
    m_slipPacket.clear();
    return false;
}

bool StreamFramer::feed(const char *data, std::size_t size)
{
    // The previous call's packets are cleared first, so the caller must take them before feeding
    // again.
    m_out.clear();
    m_packets.clear();
    if (m_failed)
        return false;
    if (m_framing == Framing::Slip)
        return feedSlip(data, size);
    m_in.insert(m_in.end(), data, data + size);
    if (m_framing == Framing::Unknown) {
        // Undecided: false only when detect() failed, otherwise the bytes wait in m_in for more.
        if (!detect())
            return !m_failed;
        if (m_framing == Framing::Slip) {
            // The bytes held for detection are moved out and replayed through the SLIP decoder,
            // which keeps its own buffer from then on.
            std::vector<char> first;
            first.swap(m_in);
            m_inStart = 0;
            return feedSlip(first.data(), first.size());
        }
    }
    return feedSized();
}

// The PROTOCOLS rule: an END first is SLIP; a size that reads as a packet's is size framing; a packet's own
// first byte is SLIP with only the END after each packet.
bool StreamFramer::detect()
{
    if (m_in.empty())
        return false;
    const auto first = static_cast<unsigned char>(m_in[0]);
    if (first == slipEnd || beginsPacket(m_in[0])) {
        m_framing = Framing::Slip;
        return true;
    }
    // A size framing is judged on the 4 size bytes plus the packet's first byte.
    if (m_in.size() < sizeBytes + 1)
        return false;
    if (beginsPacket(m_in[sizeBytes])) {
        // For example 00 00 00 10 then '/' reads 16 big-endian, which is plausible; big-endian is
        // tried first, so it wins when both orders read plausibly.
        if (plausibleSize(readBigEndian(m_in.data()))) {
            m_framing = Framing::SizeBigEndian;
            return true;
        }
        if (plausibleSize(readLittleEndian(m_in.data()))) {
            m_framing = Framing::SizeLittleEndian;
            return true;
        }
    }
    return fail("its first bytes fit no OSC stream framing");
}

bool StreamFramer::feedSized()
{
    const bool bigEndian = m_framing == Framing::SizeBigEndian;
    // With 31 bytes held and a first size of 20, 24 bytes are taken; a next size of 12 has only 3
    // of its bytes, so the loop stops and the 7 bytes left move to the front.
    while (m_in.size() - m_inStart >= sizeBytes) {
        const char *at = m_in.data() + m_inStart;
        const std::uint32_t packetSize = bigEndian ? readBigEndian(at) : readLittleEndian(at);
        // Once framing is known only the limit is checked; a size of zero is passed over below.
        if (packetSize > maxPacketBytes)
            return fail("it announced a packet of " + std::to_string(packetSize) + " bytes, over the limit of "
                        + std::to_string(maxPacketBytes));
        // The packet is not all here yet; its size bytes stay for the next feed().
        if (m_in.size() - m_inStart - sizeBytes < packetSize)
            break;
        if (packetSize > 0) { // an empty packet carries nothing
            m_packets.push_back({m_out.size(), packetSize});
            m_out.insert(m_out.end(), at + sizeBytes, at + sizeBytes + packetSize);
        }
        m_inStart += sizeBytes + packetSize;
    }
    // Keep only the unfinished packet, so the buffer never holds more than one.
    if (m_inStart == m_in.size()) {
        m_in.clear();
        m_inStart = 0;
    } else if (m_inStart > 0) {
        m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(m_inStart));
        m_inStart = 0;
    }
    return true;
}

bool StreamFramer::feedSlip(const char *data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        // An escape may end one chunk and its second byte begin the next; m_slipEscape carries it
        // between calls.
        if (m_slipEscape) {
            m_slipEscape = false;
            // RFC 1055 leaves any other escaped byte as it is.
            m_slipPacket.push_back(static_cast<char>(byte == slipEscapedEnd      ? slipEnd
                                                     : byte == slipEscapedEscape ? slipEscape
                                                                                 : byte));
        } else if (byte == slipEnd) {
            // Two ENDs in a row (one after a packet, one before the next) frame nothing.
            if (!m_slipPacket.empty()) {
                m_packets.push_back({m_out.size(), m_slipPacket.size()});
                m_out.insert(m_out.end(), m_slipPacket.begin(), m_slipPacket.end());
                m_slipPacket.clear();
            }
            continue;
        } else if (byte == slipEscape) {
            m_slipEscape = true;
            continue;
        } else {
            m_slipPacket.push_back(static_cast<char>(byte));
        }
        // Checked after each byte, so a stream that never sends END cannot grow the packet past
        // the limit.
        if (m_slipPacket.size() > maxPacketBytes)
            return fail("it sent a SLIP packet of over " + std::to_string(maxPacketBytes) + " bytes without an end");
    }
    return true;
}

} // namespace datagram
