/*
 * Wraps a TuioFrameWriter in a chainable builder: the constructor opens a bundle, each setter
 * appends one TUIO message for its profile, and bundle() closes it and copies the bytes out.
 * message() instead uses a short-lived writer of its own to produce a lone OSC message whose
 * arguments a callback writes.
 */
#include "TuioPacket.h"

#include <span>

using TUIO::TuioProfile;

namespace {

constexpr std::size_t messageBufferBytes = 1024;

// A view over the list's own storage, with no copy: it lasts only as long as the list, which here
// outlives the one writer call it is passed to.
std::span<const std::int32_t> ids(const QList<int> &sessionIds)
{
    return {sessionIds.constData(), static_cast<std::size_t>(sessionIds.size())};
}

} // namespace

TuioPacket::TuioPacket()
{
    m_writer.beginBundle();
}

TuioPacket &TuioPacket::cursorSource(const char *name)
{
    m_writer.source(TuioProfile::Cursor2D, name);
    return *this;
}

TuioPacket &TuioPacket::cursorSet(int sessionId, float x, float y, float xSpeed, float ySpeed, float motionAccel)
{
    m_writer.cursorSet(sessionId, x, y, xSpeed, ySpeed, motionAccel);
    return *this;
}

TuioPacket &TuioPacket::cursorAlive(const QList<int> &sessionIds)
{
    m_writer.alive(TuioProfile::Cursor2D, ids(sessionIds));
    return *this;
}

TuioPacket &TuioPacket::cursorFrame(int frameNumber)
{
    m_writer.fseq(TuioProfile::Cursor2D, frameNumber);
    return *this;
}

TuioPacket &TuioPacket::objectSet(int sessionId, int symbolId, float x, float y, float angle, float xSpeed,
                                  float ySpeed, float rotationSpeed, float motionAccel, float rotationAccel)
{
    m_writer.objectSet(sessionId, symbolId, x, y, angle, xSpeed, ySpeed, rotationSpeed, motionAccel, rotationAccel);
    return *this;
}

TuioPacket &TuioPacket::objectAlive(const QList<int> &sessionIds)
{
    m_writer.alive(TuioProfile::Object2D, ids(sessionIds));
    return *this;
}

TuioPacket &TuioPacket::objectFrame(int frameNumber)
{
    m_writer.fseq(TuioProfile::Object2D, frameNumber);
    return *this;
}

TuioPacket &TuioPacket::blobSet(int sessionId, float x, float y, float angle, float width, float height, float area)
{
    m_writer.blobSet(sessionId, x, y, angle, width, height, area);
    return *this;
}

TuioPacket &TuioPacket::blobAlive(const QList<int> &sessionIds)
{
    m_writer.alive(TuioProfile::Blob2D, ids(sessionIds));
    return *this;
}

TuioPacket &TuioPacket::blobFrame(int frameNumber)
{
    m_writer.fseq(TuioProfile::Blob2D, frameNumber);
    return *this;
}

QByteArray TuioPacket::bundle()
{
    // The bytes are copied out, so the returned array stays valid after the packet is destroyed.
    m_writer.endBundle();
    return QByteArray(m_writer.data(), static_cast<qsizetype>(m_writer.size()));
}

QByteArray TuioPacket::message(const char *address, const std::function<void(osc::OutboundPacketStream &)> &arguments)
{
    // Each call makes a fresh writer, so no bundle is begun and the bytes hold only this message.
    // The writer's buffer is 1024 bytes.
    TUIO::TuioFrameWriter writer(messageBufferBytes);
    osc::OutboundPacketStream &stream = writer.stream();
    stream << osc::BeginMessage(address);
    arguments(stream);
    stream << osc::EndMessage;
    return QByteArray(writer.data(), static_cast<qsizetype>(writer.size()));
}
