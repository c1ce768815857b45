#include "datagram/UdpSource.h"

#include "datagram/FaultReporter.h"

#include <algorithm>
#include <iostream>

namespace datagram {

namespace {

// One byte more than the largest datagram, so that nothing is ever cut unseen.
constexpr std::size_t receiveBufferBytes = maxDatagramBytes + 1;

} // namespace

UdpSource::UdpSource() = default;

UdpSource::~UdpSource()
{
    // Wake, join, then destroy: closing the socket while its loop runs would pull it from under the receive.
    stop();
}

bool UdpSource::bind(std::uint32_t address, int port, std::string &error)
{
    return m_receiver.bind(address, port, error);
}

bool UdpSource::setAllowedSenders(const std::vector<std::string> &addresses)
{
    return Endpoint::parseSortedAddresses(addresses, m_allowed);
}

bool UdpSource::admit(const Datagram &datagram)
{
    if (!m_allowed.empty() && datagram.sender
        && !std::binary_search(m_allowed.begin(), m_allowed.end(), datagram.sender->address)) {
        m_dropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    if (m_loopGuard && m_loopGuard->cameBack(datagram)) {
        m_echoes.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    if (m_tap)
        m_tap(datagram);
    return true;
}

bool UdpSource::start(DatagramSink &sink, bool runOnCallerThread)
{
    if (!m_receiver.isBound())
        return true;
    {
        std::lock_guard lock(m_loopMutex);
        if (m_loopState != LoopState::Idle)
            return true;
        // The last stop shut the socket down.
        if (!m_receiver.rearm(m_error))
            return false;
        // A socket bound afresh counts from 0.
        m_socketDropped = m_receiver.droppedCount();
        if (m_tickMs > 0)
            m_receiver.setReceiveTimeout(m_tickMs);
        m_stopFromSink = false;
        m_loopState = LoopState::Running;
        if (!runOnCallerThread) {
            m_thread = std::thread(&UdpSource::runLoop, this, std::ref(sink));
            m_loopThreadId = m_thread.get_id();
            return true;
        }
        m_loopThreadId = std::this_thread::get_id();
    }
    runLoop(sink);
    std::unique_lock lock(m_loopMutex);
    // A stop from another thread releases the loop itself once it sees it ended; one from the sink cannot.
    if (m_stopFromSink && m_loopState == LoopState::Ended)
        releaseEndedLoop();
    return true;
}

bool UdpSource::run(DatagramSink &sink)
{
    return start(sink, true);
}

void UdpSource::stop()
{
    if (!m_receiver.isBound()) {
        if (m_ended)
            m_ended();
        return;
    }
    std::unique_lock lock(m_loopMutex);
    switch (m_loopState) {
    case LoopState::Idle:
        if (m_ended)
            m_ended();
        return;
    case LoopState::Running:
        if (std::this_thread::get_id() == m_loopThreadId) {
            // From the sink: the loop can end only once this call has returned, so it is released when it has
            // (the blocking start, or the next stop or the destructor when threaded).
            m_receiver.wake();
            m_stopFromSink = true;
            return;
        }
        // The wake holds even when the receiving thread has not reached its receive yet.
        m_receiver.wake();
        m_loopEnded.wait(lock, [this] { return m_loopState != LoopState::Running; });
        if (m_loopState == LoopState::Ended)
            releaseEndedLoop();
        return;
    case LoopState::Ended:
        releaseEndedLoop();
        return;
    }
}

bool UdpSource::isIdle() const
{
    std::lock_guard lock(m_loopMutex);
    return m_loopState == LoopState::Idle;
}

void UdpSource::runLoop(DatagramSink &sink)
{
    m_buffer.resize(receiveBufferBytes);
    for (;;) {
        int size = 0;
        Endpoint sender;
        std::string error;
        const UdpReceiver::Outcome outcome = m_receiver.receive(m_buffer.data(), m_buffer.size(), size, sender, error);
        if (outcome == UdpReceiver::Outcome::Woken)
            break;
        if (outcome == UdpReceiver::Outcome::TimedOut) {
            sink.tick(ArrivalClock::steadyUs());
            continue;
        }
        if (outcome == UdpReceiver::Outcome::Failed) {
            FaultReporter::writeLine(std::cerr, m_failureLine + error);
            break;
        }
        // The socket's count wraps: the difference does not.
        const std::uint32_t socketDropped = m_receiver.droppedCount();
        const std::uint32_t newlyDropped = socketDropped - m_socketDropped;
        m_socketDropped = socketDropped;
        const std::uint64_t droppedHere = m_droppedHere.load(std::memory_order_relaxed) + newlyDropped;
        m_droppedHere.store(droppedHere, std::memory_order_relaxed);
        const Datagram datagram{m_buffer.data(), static_cast<std::size_t>(size), sender, transport::udp,
                                ArrivalClock::steadyUs(), ArrivalClock::wallUs(), droppedHere};
        try {
            if (admit(datagram))
                sink.datagram(datagram);
        } catch (const std::exception &failure) {
            // The sink catches what bad input throws; this keeps anything else (out of memory) from ending
            // the thread with the program.
            FaultReporter::writeLine(std::cerr, m_failureLine + std::string(failure.what()));
            break;
        }
    }
    std::lock_guard lock(m_loopMutex);
    m_loopState = LoopState::Ended;
    m_loopEnded.notify_all();
}

void UdpSource::releaseEndedLoop()
{
    // The caller holds the loop lock: the loop has ended and nothing else is handed out now.
    if (m_thread.joinable())
        m_thread.join();
    m_loopThreadId = std::thread::id();
    m_stopFromSink = false;
    m_loopState = LoopState::Idle;
    if (m_ended)
        m_ended();
}

} // namespace datagram
