#pragma once

#include <cstdint>

class CursorFrames;
class LatencyLog;

// Sends prebuilt frames over loopback UDP from the calling thread at a steady rate, and stamps each frame's
// send time in a log just before its first datagram leaves.
class FrameSender
{
public:
    FrameSender();
    ~FrameSender();
    FrameSender(const FrameSender &) = delete;
    FrameSender &operator=(const FrameSender &) = delete;

    // Frames first..first+count-1 to 127.0.0.1:port, one every 1/framesPerSecond s. A sender that falls
    // behind does not catch up with a burst; it goes on at the rate from where it is.
    void send(const CursorFrames &frames, int first, int count, double framesPerSecond, int port, LatencyLog &log);
    void sendDatagram(const char *data, int size, int port);

private:
    int m_socket = -1;
};
