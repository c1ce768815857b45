/*
 * Receives TUIO cursor datagrams on a loopback UDP port of its own, on a thread started in the
 * constructor and joined in the destructor. Each cursor set is posted to the target object as a
 * FloorTouchEvent. When the first session's set is posted, its time is kept. When the last
 * session's set arrives, the frame tag decoded from its position is logged with that time. Each
 * fseq adds one to a frame counter.
 */
#include "bench/FloorReceiver.h"

#include "bench/FloorTouchEvent.h"
#include "bench/FrameTag.h"
#include "bench/LatencyLog.h"

#include <oscpack/osc/OscReceivedElements.h>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <stdexcept>

namespace {

constexpr std::size_t receiveBufferBytes = 64 * 1024; // the largest UDP datagram
constexpr const char *cursorAddress = "/tuio/2Dcur";
constexpr const char *setCommand = "set";
constexpr const char *frameCommand = "fseq";

} // namespace

FloorReceiver::FloorReceiver(QObject *target, LatencyLog &log, std::int32_t firstSessionId,
                             std::int32_t lastSessionId)
    : m_target(target)
    , m_log(log)
    , m_firstSessionId(firstSessionId)
    , m_lastSessionId(lastSessionId)
{
    // The socket binds to loopback only, so the receiver accepts datagrams from this machine
    // alone.
    m_socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0; // any free port
    socklen_t length = sizeof(address);
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
        || ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("floor receiver: no UDP socket");
    // Port 0 let the system choose, and getsockname reads back the port that was actually bound,
    // for senders to use.
    m_port = ntohs(address.sin_port);
    // The thread starts last, after the socket and port are ready, because run reads both.
    m_thread = std::thread(&FloorReceiver::run, this);
}

FloorReceiver::~FloorReceiver()
{
    // A datagram to itself wakes the blocking receive, which then sees the request to stop.
    m_stopping.store(true);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    self.sin_port = htons(static_cast<std::uint16_t>(m_port));
    const char wake = 0;
    ::sendto(m_socket, &wake, sizeof(wake), 0, reinterpret_cast<sockaddr *>(&self), sizeof(self));
    // The thread is joined before the socket closes, so run never receives on a closed descriptor.
    m_thread.join();
    ::close(m_socket);
}

void FloorReceiver::run()
{
    std::array<char, receiveBufferBytes> buffer{};
    while (!m_stopping.load(std::memory_order_relaxed)) {
        const ssize_t size = ::recv(m_socket, buffer.data(), buffer.size(), 0);
        // Failed or empty receives are skipped, and so is the wake byte, because the stop flag is
        // checked again after it arrives.
        if (size <= 0 || m_stopping.load(std::memory_order_relaxed))
            continue;
        m_cpuClock.captureCurrentThread();
        try {
            // oscpack throws osc::Exception on malformed or short input, which is caught below, so
            // the datagram is dropped.
            const osc::ReceivedPacket packet(buffer.data(), static_cast<osc::osc_bundle_element_size_t>(size));
            if (!packet.IsBundle()) {
                handleMessage(osc::ReceivedMessage(packet));
                continue;
            }
            const osc::ReceivedBundle bundle(packet);
            // Only messages directly inside the bundle are handled; nested bundles are passed
            // over.
            for (auto element = bundle.ElementsBegin(); element != bundle.ElementsEnd(); ++element) {
                if (element->IsMessage())
                    handleMessage(osc::ReceivedMessage(*element));
            }
        } catch (const osc::Exception &) {
            // The stream is well formed; a bad datagram is simply not counted.
        }
    }
}

void FloorReceiver::handleMessage(const osc::ReceivedMessage &message)
{
    // Only /tuio/2Dcur messages count; alive and all other profiles are ignored.
    if (std::strcmp(message.AddressPattern(), cursorAddress) != 0)
        return;
    osc::ReceivedMessageArgumentStream arguments = message.ArgumentStream();
    const char *command = nullptr;
    arguments >> command;
    if (std::strcmp(command, setCommand) == 0) {
        osc::int32 sessionId = 0;
        float x = 0.0F;
        float y = 0.0F;
        float xSpeed = 0.0F;
        float ySpeed = 0.0F;
        float motionAccel = 0.0F;
        // All six set arguments are read. A shorter message throws, and run catches it before the
        // event is posted.
        arguments >> sessionId >> x >> y >> xSpeed >> ySpeed >> motionAccel;
        // This time is taken before posting, so it marks when the frame's first cursor event left
        // this thread.
        if (sessionId == m_firstSessionId)
            m_firstPostNs = LatencyLog::nowNs();
        // Qt's postEvent takes ownership of the event and delivers it on the target's thread.
        QCoreApplication::postEvent(m_target, new FloorTouchEvent(sessionId, x, y));
        // The last cursor carries the frame tag in its position, so the frame is logged only once
        // all of its sets have been posted.
        if (sessionId == m_lastSessionId)
            m_log.firstPosted(FrameTag::decode(x, y), m_firstPostNs);
    } else if (std::strcmp(command, frameCommand) == 0) {
        // Release ordering publishes this thread's earlier writes to a reader that loads the count
        // with acquire.
        m_frames.fetch_add(1, std::memory_order_release);
    }
}
