/*
 * Encodes TUIO 1.1 OSC packets into a buffer the writer owns, through an oscpack stream bound to
 * that buffer at construction. Each method appends one message or bundle marker and returns the
 * writer for chaining. Nothing checks that the calls form a sound frame. timeTagOf converts Unix
 * microseconds into the 64-bit NTP form that OSC bundles carry.
 */
#include "tuio/TuioFrameWriter.h"

#include <algorithm>

namespace TUIO {

namespace {

constexpr std::uint64_t microsecondsPerSecond = 1'000'000;
constexpr std::uint64_t secondsFrom1900To1970 = 2'208'988'800; // NTP's epoch to the Unix epoch
constexpr int fractionBits = 32;

} // namespace

TuioFrameWriter::TuioFrameWriter(std::size_t capacityBytes)
    : m_buffer(capacityBytes)
    , m_stream(m_buffer.data(), m_buffer.size())
{
}

const char *TuioFrameWriter::address(TuioProfile profile)
{
    return addressOf(profile);
}

std::uint64_t TuioFrameWriter::timeTagOf(std::int64_t unixMicroseconds)
{
    // Moments before the Unix epoch are clamped to it.
    const auto us = static_cast<std::uint64_t>(std::max<std::int64_t>(unixMicroseconds, 0));
    // For example, 1,500,000 µs gives 1 + 2,208,988,800 = 2,208,988,801 seconds. The remainder of
    // 500,000 µs becomes (500,000 << 32) / 1,000,000 = 2^31, half of the 32-bit fraction.
    const std::uint64_t seconds = us / microsecondsPerSecond + secondsFrom1900To1970;
    const std::uint64_t fraction = ((us % microsecondsPerSecond) << fractionBits) / microsecondsPerSecond;
    return (seconds << fractionBits) | fraction;
}

TuioFrameWriter &TuioFrameWriter::beginBundle(std::uint64_t timeTag)
{
    // The time tag goes into the bundle header. Every message until the matching endBundle belongs
    // to this bundle.
    m_stream << osc::BeginBundle(timeTag);
    return *this;
}

TuioFrameWriter &TuioFrameWriter::endBundle()
{
    m_stream << osc::EndBundle;
    return *this;
}

TuioFrameWriter &TuioFrameWriter::source(TuioProfile profile, const std::string &name)
{
    // Writes a "source" message: the name follows as an OSC string.
    m_stream << osc::BeginMessage(address(profile)) << "source" << name.c_str() << osc::EndMessage;
    return *this;
}

TuioFrameWriter &TuioFrameWriter::alive(TuioProfile profile, std::span<const std::int32_t> sessionIds)
{
    m_stream << osc::BeginMessage(address(profile)) << "alive";
    // Each id is written as an int32 argument after "alive". An empty span gives an "alive" with
    // no ids.
    for (std::int32_t id : sessionIds)
        m_stream << osc::int32(id);
    m_stream << osc::EndMessage;
    return *this;
}

TuioFrameWriter &TuioFrameWriter::alive(TuioProfile profile, std::initializer_list<std::int32_t> sessionIds)
{
    // The span views the initializer list's array, which lives until this call returns.
    return alive(profile, std::span<const std::int32_t>(sessionIds.begin(), sessionIds.size()));
}

TuioFrameWriter &TuioFrameWriter::cursorSet(std::int32_t sessionId, float x, float y, float xSpeed, float ySpeed,
                                            float motionAccel)
{
    // The session id is tagged int32 and the rest are floats, in the order session id, x, y, x
    // speed, y speed, acceleration.
    m_stream << osc::BeginMessage(addressOf(TuioProfile::Cursor2D)) << "set" << osc::int32(sessionId) << x << y << xSpeed << ySpeed
             << motionAccel << osc::EndMessage;
    return *this;
}

TuioFrameWriter &TuioFrameWriter::objectSet(std::int32_t sessionId, std::int32_t symbolId, float x, float y,
                                            float angle, float xSpeed, float ySpeed, float rotationSpeed,
                                            float motionAccel, float rotationAccel)
{
    // Object arguments: session id and symbol id as int32, then x, y, angle, both speeds, rotation
    // speed and the two accelerations as floats.
    m_stream << osc::BeginMessage(addressOf(TuioProfile::Object2D)) << "set" << osc::int32(sessionId) << osc::int32(symbolId) << x << y
             << angle << xSpeed << ySpeed << rotationSpeed << motionAccel << rotationAccel << osc::EndMessage;
    return *this;
}

TuioFrameWriter &TuioFrameWriter::blobSet(std::int32_t sessionId, float x, float y, float angle, float width,
                                          float height, float area, float xSpeed, float ySpeed, float rotationSpeed,
                                          float motionAccel, float rotationAccel)
{
    // Blob arguments: session id as int32, then x, y, angle, width, height, area, both speeds,
    // rotation speed and the two accelerations as floats.
    m_stream << osc::BeginMessage(addressOf(TuioProfile::Blob2D)) << "set" << osc::int32(sessionId) << x << y << angle
             << width << height << area << xSpeed << ySpeed << rotationSpeed << motionAccel << rotationAccel
             << osc::EndMessage;
    return *this;
}

TuioFrameWriter &TuioFrameWriter::fseq(TuioProfile profile, std::int32_t frameNumber)
{
    // The frame number is tagged int32 after "fseq".
    m_stream << osc::BeginMessage(address(profile)) << "fseq" << osc::int32(frameNumber) << osc::EndMessage;
    return *this;
}

} // namespace TUIO
