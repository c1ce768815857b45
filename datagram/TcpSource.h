#pragma once

#include "datagram/DatagramSource.h"
#include "datagram/StreamFramer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace datagram {

// OSC over TCP as a source, either way round: it listens for trackers that connect (each connection a sender
// of its own, at most maxConnections at once), or it connects to a tracker that listens and, when that goes
// away or is not there yet, connects again after a pause that grows. Each connection's stream is cut into
// packets by a StreamFramer of its own, so one connection may be size-prefixed and the next SLIP. A connection
// whose bytes fit no framing, that announces a packet over 1 MiB, or that holds part of a packet for longer
// than incompletePacketMs ends with one line naming its peer; the others go on. The loop runs on a thread of
// its own and is stopped from any thread.
class TcpSource final : public DatagramSource
{
public:
    static constexpr int maxConnections = 64;
    // A tracker sends a frame many times a second: a packet begun this long ago and still not whole is a
    // sender that stalled or a half-open stream holding a place.
    static constexpr int incompletePacketMs = 10'000;
    static constexpr int firstReconnectPauseMs = 250;
    static constexpr int longestReconnectPauseMs = 8'000;

    // Takes each console line, without its end, on the loop's thread.
    using Say = std::function<void(const std::string &line)>;

    explicit TcpSource(Say say);
    TcpSource(const TcpSource &) = delete;
    TcpSource &operator=(const TcpSource &) = delete;
    ~TcpSource() override;

    // Listens on address (host order, 0 for every interface) and port (0 for a free one). False with the
    // reason when it cannot.
    bool listen(std::uint32_t address, int port, std::string &error);
    // Connects to address:port once started, again after every loss. description names the peer in lines
    // and in status ("tcp://tracker.local:3333").
    void connectTo(Endpoint peer, std::string description);

    // 0, the default: no ticks. Set before start.
    void setTickInterval(int milliseconds) { m_tickMs = milliseconds; }

    // The listening port, 0 when not listening.
    int port() const { return m_port; }

    // Runs the loop on a thread of its own; returns at once.
    void start(DatagramSink &sink);
    // Ends the loop, and waits for it when start() began it; closes every connection. A second stop does
    // nothing. The source may run again afterwards.
    void stop() override;
    // The loop on the caller's thread until stop().
    bool run(DatagramSink &sink) override;
    const std::string &error() const override { return m_error; }
    // "TCP port 3334: 2 connections (SLIP)", "tcp://10.0.0.7:3333: connected (size-prefixed)" or
    // "tcp://10.0.0.7:3333: waiting for the tracker".
    std::string describe() const override;

    // For the status, from any thread.
    struct Status
    {
        int connections = 0;        // open now
        std::uint64_t accepted = 0; // connections taken since start
        std::uint64_t refused = 0;  // connections turned away: too many at once
        std::uint64_t ended = 0;    // connections ended for a fault
        bool connecting = false;    // connectTo: true while waiting for the tracker
        std::string framing;        // the newest connection's framing
    };
    Status status() const;

private:
    struct Connection;

    void loop(DatagramSink &sink);
    void acceptAll(std::int64_t nowUs);
    void readFrom(Connection &connection, DatagramSink &sink, std::int64_t nowUs);
    void beginConnect(std::int64_t nowUs);
    void finishConnect(Connection &connection, std::int64_t nowUs);
    void lose(Connection &connection, const std::string &why, std::int64_t nowUs);
    void line(const std::string &text);
    void updateStatus();

    Say m_say;
    int m_tickMs = 0;
    int m_listenFd = -1;
    int m_port = 0;
    int m_wakeFd = -1;
    std::string m_error;

    bool m_connectMode = false;
    Endpoint m_peer;
    std::string m_peerDescription;
    int m_pauseMs = firstReconnectPauseMs;
    std::int64_t m_nextAttemptUs = 0;
    bool m_saidWaiting = false;

    std::vector<std::unique_ptr<Connection>> m_connections;
    std::vector<char> m_buffer;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    mutable std::mutex m_statusMutex;
    Status m_status;
};

} // namespace datagram
