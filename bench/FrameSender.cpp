/*
 * Paces prebuilt cursor frames over a loopback UDP socket on the calling thread, logging each
 * frame's send time before its datagrams go out; a separate call sends one unpaced datagram.
 */
#include "bench/FrameSender.h"

#include "bench/CursorFrames.h"
#include "bench/LatencyLog.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

constexpr double nanosecondsPerSecond = 1e9;

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

} // namespace

FrameSender::FrameSender()
    : m_socket(::socket(AF_INET, SOCK_DGRAM, 0))
{
    // Without a socket the sender cannot send, so construction fails instead.
    if (m_socket < 0)
        throw std::runtime_error("frame sender: no UDP socket");
}

FrameSender::~FrameSender()
{
    ::close(m_socket);
}

void FrameSender::send(const CursorFrames &frames, int first, int count, double framesPerSecond, int port,
                       LatencyLog &log)
{
    using Clock = std::chrono::steady_clock;
    // Truncated to whole nanoseconds: 1000 frames per second gives a period of 1,000,000 ns.
    const auto period = std::chrono::nanoseconds(static_cast<std::int64_t>(nanosecondsPerSecond / framesPerSecond));
    const sockaddr_in target = loopback(port);
    // The schedule starts at now, so the first frame leaves at once.
    auto due = Clock::now();
    for (int frame = first; frame < first + count; ++frame) {
        std::this_thread::sleep_until(due);
        log.sent(frame, LatencyLog::nowNs());
        for (int part = 0; part < frames.partCount(frame); ++part)
            ::sendto(m_socket, frames.partData(frame, part), static_cast<std::size_t>(frames.partSize(frame, part)),
                     0, reinterpret_cast<const sockaddr *>(&target), sizeof(target));
        due += period;
        const auto now = Clock::now();
        // A late sender restarts the schedule from now instead of sending the missed frames back
        // to back.
        if (due < now)
            due = now;
    }
}

void FrameSender::sendDatagram(const char *data, int size, int port)
{
    const sockaddr_in target = loopback(port);
    ::sendto(m_socket, data, static_cast<std::size_t>(size), 0, reinterpret_cast<const sockaddr *>(&target),
             sizeof(target));
}
