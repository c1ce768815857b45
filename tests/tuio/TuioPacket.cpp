#include "TuioPacket.h"

namespace {

constexpr const char *cursorAddress = "/tuio/2Dcur";
constexpr const char *objectAddress = "/tuio/2Dobj";
constexpr std::size_t messageBufferBytes = 1024;

} // namespace

TuioPacket::TuioPacket()
    : m_stream(m_buffer.data(), m_buffer.size())
{
    m_stream << osc::BeginBundleImmediate;
}

TuioPacket &TuioPacket::cursorSet(int sessionId, float x, float y, float xSpeed, float ySpeed, float motionAccel)
{
    m_stream << osc::BeginMessage(cursorAddress) << "set" << osc::int32(sessionId) << x << y << xSpeed << ySpeed
             << motionAccel << osc::EndMessage;
    return *this;
}

TuioPacket &TuioPacket::cursorAlive(const QList<int> &sessionIds)
{
    m_stream << osc::BeginMessage(cursorAddress) << "alive";
    for (int id : sessionIds)
        m_stream << osc::int32(id);
    m_stream << osc::EndMessage;
    return *this;
}

TuioPacket &TuioPacket::cursorFrame(int frameNumber)
{
    m_stream << osc::BeginMessage(cursorAddress) << "fseq" << osc::int32(frameNumber) << osc::EndMessage;
    return *this;
}

TuioPacket &TuioPacket::objectSet(int sessionId, int symbolId, float x, float y, float angle, float xSpeed,
                                  float ySpeed, float rotationSpeed, float motionAccel, float rotationAccel)
{
    m_stream << osc::BeginMessage(objectAddress) << "set" << osc::int32(sessionId) << osc::int32(symbolId) << x << y
             << angle << xSpeed << ySpeed << rotationSpeed << motionAccel << rotationAccel << osc::EndMessage;
    return *this;
}

TuioPacket &TuioPacket::objectAlive(const QList<int> &sessionIds)
{
    m_stream << osc::BeginMessage(objectAddress) << "alive";
    for (int id : sessionIds)
        m_stream << osc::int32(id);
    m_stream << osc::EndMessage;
    return *this;
}

TuioPacket &TuioPacket::objectFrame(int frameNumber)
{
    m_stream << osc::BeginMessage(objectAddress) << "fseq" << osc::int32(frameNumber) << osc::EndMessage;
    return *this;
}

QByteArray TuioPacket::bundle()
{
    m_stream << osc::EndBundle;
    return QByteArray(m_stream.Data(), static_cast<qsizetype>(m_stream.Size()));
}

QByteArray TuioPacket::message(const char *address, const std::function<void(osc::OutboundPacketStream &)> &arguments)
{
    std::array<char, messageBufferBytes> buffer{};
    osc::OutboundPacketStream stream(buffer.data(), buffer.size());
    stream << osc::BeginMessage(address);
    arguments(stream);
    stream << osc::EndMessage;
    return QByteArray(stream.Data(), static_cast<qsizetype>(stream.Size()));
}
