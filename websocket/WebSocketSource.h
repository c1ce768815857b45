#pragma once

#include "datagram/DatagramSource.h"

#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QThread;

// OSC over WebSocket as a datagram source: it connects to a tracker that serves WebSocket (as trackers do so
// that several receivers, web pages among them, can share one) and takes each binary message as one OSC
// packet. Text messages carry no OSC: they are counted and dropped. When the tracker goes away, or is not
// there yet, it connects again after a pause that grows, as the TCP source does. Qt's WebSocket runs in an
// event loop of its own thread, so the sink is called there.
class WebSocketSource final : public datagram::DatagramSource
{
public:
    // A message larger than any OSC packet a tracker sends ends the connection.
    static constexpr qint64 maxMessageBytes = qint64{1} << 20;

    using Say = std::function<void(const std::string &line)>;

    WebSocketSource(QUrl url, Say say);
    WebSocketSource(const WebSocketSource &) = delete;
    WebSocketSource &operator=(const WebSocketSource &) = delete;
    ~WebSocketSource() override;

    // 0, the default: no ticks. Set before start.
    void setTickInterval(int milliseconds) { m_tickMs = milliseconds; }

    // Connects from a thread of its own; returns at once.
    void start(datagram::DatagramSink &sink);
    // Closes the connection and ends the thread. A second stop does nothing; the source may run again.
    void stop() override;
    // Connects as start() does and returns once stop() is called from another thread.
    bool run(datagram::DatagramSink &sink) override;
    const std::string &error() const override { return m_error; }
    // "ws://table.local:3333/tuio: connected" or "...: waiting for the tracker".
    std::string describe() const override;

    struct Status
    {
        bool connected = false;
        std::uint64_t binaryMessages = 0;
        std::uint64_t textMessages = 0; // counted and dropped
    };
    Status status() const;

private:
    class Worker;
    friend class Worker;

    QUrl m_url;
    Say m_say;
    int m_tickMs = 0;
    std::string m_error;
    std::unique_ptr<QThread> m_thread;

    void stopThread();
    std::mutex m_runMutex; // run() and stop(): the two below
    std::condition_variable m_stopAskedChanged;
    bool m_inRun = false;
    bool m_stopAsked = false;

    mutable std::mutex m_statusMutex;
    Status m_status;
};
