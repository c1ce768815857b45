#include "tuio/TuioFrameWriter.h"

namespace TUIO {

TuioFrameWriter::TuioFrameWriter(std::size_t capacityBytes)
    : m_buffer(capacityBytes)
    , m_stream(m_buffer.data(), m_buffer.size())
{
}

const char *TuioFrameWriter::address(TuioProfile profile)
{
    return addressOf(profile);
}

TuioFrameWriter &TuioFrameWriter::beginBundle()
{
    m_stream << osc::BeginBundleImmediate;
    return *this;
}

TuioFrameWriter &TuioFrameWriter::beginBundle(std::uint64_t oscTimeTag)
{
    m_stream << osc::BeginBundle(oscTimeTag);
    return *this;
}

TuioFrameWriter &TuioFrameWriter::endBundle()
{
    m_stream << osc::EndBundle;
    return *this;
}

TuioFrameWriter &TuioFrameWriter::source(TuioProfile profile, const std::string &name)
{
    m_stream << osc::BeginMessage(address(profile)) << "source" << name.c_str() << osc::EndMessage;
    return *this;
}

TuioFrameWriter &TuioFrameWriter::alive(TuioProfile profile, std::span<const std::int32_t> sessionIds)
{
    m_stream << osc::BeginMessage(address(profile)) << "alive";
    for (std::int32_t id : sessionIds)
        m_stream << osc::int32(id);
    m_stream << osc::EndMessage;
    return *this;
}

TuioFrameWriter &TuioFrameWriter::alive(TuioProfile profile, std::initializer_list<std::int32_t> sessionIds)
{
    return alive(profile, std::span<const std::int32_t>(sessionIds.begin(), sessionIds.size()));
}

TuioFrameWriter &TuioFrameWriter::cursorSet(std::int32_t sessionId, float x, float y, float xSpeed, float ySpeed,
                                            float motionAccel)
{
    m_stream << osc::BeginMessage(addressOf(TuioProfile::Cursor2D)) << "set" << osc::int32(sessionId) << x << y << xSpeed << ySpeed
             << motionAccel << osc::EndMessage;
    return *this;
}

TuioFrameWriter &TuioFrameWriter::objectSet(std::int32_t sessionId, std::int32_t symbolId, float x, float y,
                                            float angle, float xSpeed, float ySpeed, float rotationSpeed,
                                            float motionAccel, float rotationAccel)
{
    m_stream << osc::BeginMessage(addressOf(TuioProfile::Object2D)) << "set" << osc::int32(sessionId) << osc::int32(symbolId) << x << y
             << angle << xSpeed << ySpeed << rotationSpeed << motionAccel << rotationAccel << osc::EndMessage;
    return *this;
}

TuioFrameWriter &TuioFrameWriter::blobSet(std::int32_t sessionId, float x, float y, float angle, float width,
                                          float height, float area, float xSpeed, float ySpeed, float rotationSpeed,
                                          float motionAccel, float rotationAccel)
{
    m_stream << osc::BeginMessage(addressOf(TuioProfile::Blob2D)) << "set" << osc::int32(sessionId) << x << y << angle
             << width << height << area << xSpeed << ySpeed << rotationSpeed << motionAccel << rotationAccel
             << osc::EndMessage;
    return *this;
}

TuioFrameWriter &TuioFrameWriter::fseq(TuioProfile profile, std::int32_t frameNumber)
{
    m_stream << osc::BeginMessage(address(profile)) << "fseq" << osc::int32(frameNumber) << osc::EndMessage;
    return *this;
}

} // namespace TUIO
