#pragma once

#include "tuio/TuioFrameWriter.h"

#include <QByteArray>
#include <QList>

#include <functional>

// Builds TUIO datagrams for tests as QByteArrays: the messages added form one bundle, e.g.
//     TuioPacket().cursorSet(5, 0.25F, 0.5F).cursorAlive({5}).cursorFrame(1).bundle()
// Speeds and accelerations default to 0, as a source that sends positions only.
class TuioPacket
{
public:
    TuioPacket();
    TuioPacket(const TuioPacket &) = delete;
    TuioPacket &operator=(const TuioPacket &) = delete;

    TuioPacket &cursorSource(const char *name);
    TuioPacket &cursorSet(int sessionId, float x, float y, float xSpeed = 0.0F, float ySpeed = 0.0F,
                          float motionAccel = 0.0F);
    TuioPacket &cursorAlive(const QList<int> &sessionIds);
    TuioPacket &cursorFrame(int frameNumber);
    TuioPacket &objectSet(int sessionId, int symbolId, float x, float y, float angle, float xSpeed = 0.0F,
                          float ySpeed = 0.0F, float rotationSpeed = 0.0F, float motionAccel = 0.0F,
                          float rotationAccel = 0.0F);
    TuioPacket &objectAlive(const QList<int> &sessionIds);
    TuioPacket &objectFrame(int frameNumber);
    TuioPacket &blobSet(int sessionId, float x, float y, float angle, float width, float height, float area);
    TuioPacket &blobAlive(const QList<int> &sessionIds);
    TuioPacket &blobFrame(int frameNumber);

    // Ends the bundle; call once.
    QByteArray bundle();

    // One message without a bundle; arguments writes what follows the address.
    static QByteArray message(const char *address, const std::function<void(osc::OutboundPacketStream &)> &arguments);

private:
    static constexpr std::size_t bufferBytes = 8192; // room for bundles beyond what oscpack receives
    TUIO::TuioFrameWriter m_writer{bufferBytes};
};
