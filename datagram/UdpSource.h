#pragma once

#include "datagram/DatagramSource.h"
#include "datagram/RelayLoopGuard.h"
#include "datagram/UdpReceiver.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace datagram {

// The UDP socket as a source: a receive loop on a thread of its own or on the caller's, stopped from any
// thread (also from within the sink), an allow list of sender addresses, and a tap that sees every datagram
// let in before the sink does (for the relay and the recording). Datagrams are stamped with ArrivalClock.
// While nothing arrives the sink gets a tick every tick interval, when one is set.
class UdpSource final : public DatagramSource
{
public:
    using Tap = std::function<void(const Datagram &datagram)>;
    // Called once a stopped loop has ended and nothing is handed out any more, on the thread that saw it end.
    using Ended = std::function<void()>;

    UdpSource();
    UdpSource(const UdpSource &) = delete;
    UdpSource &operator=(const UdpSource &) = delete;
    // Stops a running loop first.
    ~UdpSource() override;

    // See UdpReceiver::bind.
    bool bind(std::uint32_t address, int port, std::string &error);
    bool isBound() const { return m_receiver.isBound(); }
    int port() const { return m_receiver.port(); }

    // Dotted IPv4 addresses allowed to send, any port; empty (the default) for everyone. False, changing
    // nothing, when one is not an address. Set before start.
    bool setAllowedSenders(const std::vector<std::string> &addresses);
    void setTap(Tap tap) { m_tap = std::move(tap); }
    // For a program that forwards what it lets in: a datagram that came back round a loop of relays
    // (RelayLoopGuard) is dropped before the tap and counted, so that the loop ends after one round and the
    // tracker's datagrams are not read twice. Off by default. Set before start.
    void setDropRelayEchoes(bool drop) { m_loopGuard = drop ? std::make_unique<RelayLoopGuard>() : nullptr; }
    // 0, the default: no ticks. Set before start.
    void setTickInterval(int milliseconds) { m_tickMs = milliseconds; }
    void setEnded(Ended ended) { m_ended = std::move(ended); }
    // The first words of the console line when the system ends the loop.
    void setFailureLine(std::string line) { m_failureLine = std::move(line); }

    // Whether the allow list lets datagram in: if so the tap has seen it; if not it was counted. The loop
    // calls it for each datagram; a caller that hands datagrams on by itself calls it the same way.
    bool admit(const Datagram &datagram);
    // Datagrams the allow list dropped. Safe from any thread.
    std::uint64_t droppedSenderDatagrams() const { return m_dropped.load(std::memory_order_relaxed); }
    // Datagrams the system dropped at the socket since the source was made (see Datagram::droppedHere), as of
    // the newest datagram read. Safe from any thread.
    std::uint64_t droppedHere() const { return m_droppedHere.load(std::memory_order_relaxed); }
    // Datagrams dropped as echoes of a relay loop. Safe from any thread.
    std::uint64_t relayEchoes() const { return m_echoes.load(std::memory_order_relaxed); }

    // Threaded (false): returns at once. Blocking (true): runs the loop here until stop(). False when the
    // socket could not be bound afresh after the last stop (the port was taken meanwhile).
    bool start(DatagramSink &sink, bool runOnCallerThread);
    // Ends the loop and waits until it has ended. From within the sink it only asks: the loop ends once that
    // call has returned. A second stop does nothing.
    void stop();
    // Not started, or stopped and released.
    bool isIdle() const;
    // The blocking start.
    bool run(DatagramSink &sink) override;
    const std::string &error() const override { return m_error; }

private:
    enum class LoopState {
        Idle,    // not started, or stopped
        Running, // start was called and the loop has not returned
        Ended,   // the loop has returned; the thread is not yet joined
    };

    void runLoop(DatagramSink &sink);
    void releaseEndedLoop();

    UdpReceiver m_receiver;
    std::vector<char> m_buffer; // kept from one start to the next
    std::vector<std::uint32_t> m_allowed; // sorted; empty for everyone
    Tap m_tap;
    std::unique_ptr<RelayLoopGuard> m_loopGuard;
    Ended m_ended;
    int m_tickMs = 0;
    std::string m_failureLine = "receive loop ended: ";
    std::string m_error;
    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<std::uint64_t> m_echoes{0};
    std::atomic<std::uint64_t> m_droppedHere{0};
    std::uint32_t m_socketDropped = 0; // the receiving thread's: the socket's count at the newest datagram

    mutable std::mutex m_loopMutex; // the members below
    std::condition_variable m_loopEnded;
    LoopState m_loopState = LoopState::Idle;
    std::thread m_thread;
    std::thread::id m_loopThreadId;
    bool m_stopFromSink = false;
};

} // namespace datagram
