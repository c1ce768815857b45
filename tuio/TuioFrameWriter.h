#pragma once

#include "tuio/TuioProfile.h"
#include "datagram/Datagram.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include <oscpack/osc/OscOutboundPacketStream.h>

namespace TUIO {

// Writes TUIO 1.1 datagrams with oscpack's encoder, the one way tools, tests, benchmarks and fuzz seeds build
// them. Calls append in the order given, so a caller can write a sound frame or a deliberately odd one:
//     TuioFrameWriter w;
//     w.beginBundle().alive(TuioProfile::Cursor2D, {5}).cursorSet(5, 0.25F, 0.5F)
//      .fseq(TuioProfile::Cursor2D, 1).endBundle();
//     socket.Send(w.data(), w.size());
// Speeds and accelerations default to 0, as a source that sends positions only. Writing past the capacity
// throws osc::OutOfBufferMemoryException; the datagram is then unusable until clear().
class TuioFrameWriter
{
public:
    static constexpr std::size_t largestDatagramBytes = datagram::maxDatagramBytes;

    explicit TuioFrameWriter(std::size_t capacityBytes = largestDatagramBytes);
    TuioFrameWriter(const TuioFrameWriter &) = delete;
    TuioFrameWriter &operator=(const TuioFrameWriter &) = delete;

    // The OSC time tag that means "immediately" (an NTP time: seconds since 1900 in the high 32 bits, their
    // fraction in the low 32).
    static constexpr std::uint64_t immediately = 1;

    static const char *address(TuioProfile profile);
    // The time tag of a moment given in microseconds since the Unix epoch.
    static std::uint64_t timeTagOf(std::int64_t unixMicroseconds);

    // Bundles nest; each begin needs its end before the bytes are read. A sender stamps a bundle with the
    // time it sends it, so a receiver can measure the delay; without one it is "immediately".
    TuioFrameWriter &beginBundle(std::uint64_t timeTag = immediately);
    TuioFrameWriter &endBundle();

    TuioFrameWriter &source(TuioProfile profile, const std::string &name);
    TuioFrameWriter &alive(TuioProfile profile, std::span<const std::int32_t> sessionIds);
    TuioFrameWriter &alive(TuioProfile profile, std::initializer_list<std::int32_t> sessionIds);
    TuioFrameWriter &cursorSet(std::int32_t sessionId, float x, float y, float xSpeed = 0.0F, float ySpeed = 0.0F,
                               float motionAccel = 0.0F);
    TuioFrameWriter &objectSet(std::int32_t sessionId, std::int32_t symbolId, float x, float y, float angle,
                               float xSpeed = 0.0F, float ySpeed = 0.0F, float rotationSpeed = 0.0F,
                               float motionAccel = 0.0F, float rotationAccel = 0.0F);
    TuioFrameWriter &blobSet(std::int32_t sessionId, float x, float y, float angle, float width, float height,
                             float area, float xSpeed = 0.0F, float ySpeed = 0.0F, float rotationSpeed = 0.0F,
                             float motionAccel = 0.0F, float rotationAccel = 0.0F);
    TuioFrameWriter &fseq(TuioProfile profile, std::int32_t frameNumber);

    // For messages outside the profiles' commands (other addresses, wrong argument types): the encoder itself.
    osc::OutboundPacketStream &stream() { return m_stream; }

    // The datagram so far; complete once every bundle is ended.
    const char *data() const { return m_stream.Data(); }
    std::size_t size() const { return m_stream.Size(); }
    std::vector<char> bytes() const { return {data(), data() + size()}; }

    // Starts the next datagram in the same buffer.
    void clear() { m_stream.Clear(); }

private:
    std::vector<char> m_buffer;
    osc::OutboundPacketStream m_stream;
};

} // namespace TUIO
