/*
 * Connects to a WebSocket URL from a Qt thread of its own and passes each binary message to a
 * datagram sink as one datagram, counting text messages and reconnecting after a pause that
 * doubles up to a cap. start() creates the thread and moves a Worker onto it. The thread's started
 * signal calls begin(), which builds the socket and timers there; its finished signal calls end()
 * and deletes the worker. run() calls start() and blocks until stop() sets m_stopAsked, then ends
 * the thread itself. The connected flag and message counts are shared across threads under
 * m_statusMutex.
 */
#include "websocket/WebSocketSource.h"

#include "datagram/TcpSource.h"

#include <QHostAddress>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>

namespace {

std::string text(const QString &s)
{
    return s.toStdString();
}

} // namespace

// Lives on the source's thread: the socket, the reconnect timer and the tick.
class WebSocketSource::Worker : public QObject
{
public:
    Worker(WebSocketSource &source, datagram::DatagramSink &sink) : m_source(source), m_sink(sink) {}

    void begin()
    {
        // Created in begin() rather than the constructor so the socket belongs to the worker's
        // thread; parenting it to the worker deletes it with the worker.
        m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        m_socket->setMaxAllowedIncomingMessageSize(maxMessageBytes);
        m_socket->setMaxAllowedIncomingFrameSize(maxMessageBytes);
        connect(m_socket, &QWebSocket::connected, this, [this] { connected(); });
        connect(m_socket, &QWebSocket::disconnected, this, [this] { lost(); });
        connect(m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &message) { received(message); });
        connect(m_socket, &QWebSocket::textMessageReceived, this, [this] {
            std::lock_guard lock(m_source.m_statusMutex);
            ++m_source.m_status.textMessages;
        });
        m_retry.setSingleShot(true);
        // Single-shot, so each lost() schedules exactly one new attempt at the same URL.
        connect(&m_retry, &QTimer::timeout, this, [this] { m_socket->open(m_source.m_url); });
        // The interval is read only here, so changing it after start() does not affect a running
        // thread.
        if (m_source.m_tickMs > 0) {
            connect(&m_tick, &QTimer::timeout, this, [this] { tickIfQuiet(); });
            m_tick.start(m_source.m_tickMs);
        }
        m_socket->open(m_source.m_url);
    }

    void end()
    {
        m_retry.stop();
        m_tick.stop();
        // Set before abort() so that a disconnected signal from the abort is ignored by lost() and
        // no retry is scheduled.
        m_ending = true;
        m_socket->abort();
    }

private:
    void connected()
    {
        // A successful connection resets the backoff and lets the next failed wait be reported
        // again.
        m_pauseMs = datagram::TcpSource::firstReconnectPauseMs;
        m_saidWaiting = false;
        {
            std::lock_guard lock(m_source.m_statusMutex);
            m_source.m_status.connected = true;
        }
        say("connected to the tracker at " + text(m_source.m_url.toString()));
    }

    void lost()
    {
        if (m_ending)
            return;
        bool wasConnected = false;
        {
            std::lock_guard lock(m_source.m_statusMutex);
            wasConnected = m_source.m_status.connected;
            m_source.m_status.connected = false;
        }
        // A drop from a live connection is always reported, with the close reason or, if that is
        // empty, the error string; among failed attempts in a row only the first is reported.
        if (wasConnected)
            say("the tracker at " + text(m_source.m_url.toString()) + " closed the connection ("
                + text(m_socket->closeReason().isEmpty() ? m_socket->errorString() : m_socket->closeReason())
                + "); connecting again");
        else if (!m_saidWaiting)
            say("waiting for the tracker at " + text(m_source.m_url.toString()) + ": " + text(m_socket->errorString()));
        m_saidWaiting = true;
        m_retry.start(m_pauseMs);
        // Each failure doubles the next pause: P, 2P, 4P, and so on, until it reaches the longest
        // pause.
        m_pauseMs = std::min(m_pauseMs * 2, datagram::TcpSource::longestReconnectPauseMs);
    }

    void received(const QByteArray &message)
    {
        m_heard = true;
        {
            std::lock_guard lock(m_source.m_statusMutex);
            ++m_source.m_status.binaryMessages;
        }
        datagram::Datagram datagram;
        // Points into message's buffer, which is only sure to be alive while this call runs.
        datagram.data = message.constData();
        datagram.size = static_cast<std::size_t>(message.size());
        // toIPv4Address() gives 0 for a peer that is not IPv4.
        datagram.sender = datagram::Endpoint{m_socket->peerAddress().toIPv4Address(), m_socket->peerPort()};
        datagram.transport = datagram::transport::websocket;
        datagram.steadyUs = datagram::ArrivalClock::steadyUs();
        datagram.wallUs = datagram::ArrivalClock::wallUs();
        m_sink.datagram(datagram);
    }

    // A tick says what time it is when nothing arrived since the last one.
    void tickIfQuiet()
    {
        // received() sets m_heard. A tick is sent only when a whole interval passed with no
        // message, and the flag is then cleared for the next interval.
        if (!m_heard)
            m_sink.tick(datagram::ArrivalClock::steadyUs());
        m_heard = false;
    }

    void say(const std::string &line)
    {
        if (m_source.m_say)
            m_source.m_say(line);
    }

    WebSocketSource &m_source;
    datagram::DatagramSink &m_sink;
    QWebSocket *m_socket = nullptr;
    QTimer m_retry{this};
    QTimer m_tick{this};
    int m_pauseMs = datagram::TcpSource::firstReconnectPauseMs;
    bool m_saidWaiting = false;
    bool m_heard = false;
    bool m_ending = false;
};

WebSocketSource::WebSocketSource(QUrl url, Say say) : m_url(std::move(url)), m_say(std::move(say)) {}

WebSocketSource::~WebSocketSource()
{
    stop();
}

void WebSocketSource::start(datagram::DatagramSink &sink)
{
    // A second start() while the thread exists is ignored.
    if (m_thread)
        return;
    m_thread = std::make_unique<QThread>();
    auto *worker = new Worker(*this, sink);
    worker->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::started, worker, [worker] { worker->begin(); });
    QObject::connect(m_thread.get(), &QThread::finished, worker, [worker] {
        worker->end();
        delete worker;
    });
    m_thread->start();
}

void WebSocketSource::stopThread()
{
    if (!m_thread)
        return;
    m_thread->quit();
    // Blocks until the finished handler has ended and deleted the worker, so the thread is not
    // destroyed under it.
    m_thread->wait();
    m_thread.reset();
    // lost() ignored the abort, so the flag is cleared here.
    std::lock_guard lock(m_statusMutex);
    m_status.connected = false;
}

void WebSocketSource::stop()
{
    {
        std::lock_guard lock(m_runMutex);
        m_stopAsked = true;
        // A run() ends the thread it began itself, on its own thread.
        if (m_inRun) {
            m_stopAskedChanged.notify_all();
            return;
        }
    }
    stopThread();
}

bool WebSocketSource::run(datagram::DatagramSink &sink)
{
    std::unique_lock lock(m_runMutex);
    m_inRun = true;
    // If stop() came before run(), nothing is started and run() returns at once.
    if (!m_stopAsked) {
        start(sink);
        // The predicate re-checks m_stopAsked under the lock, which covers spurious wakeups.
        m_stopAskedChanged.wait(lock, [this] { return m_stopAsked; });
    }
    stopThread();
    m_inRun = false;
    // Cleared so that a later run() works again.
    m_stopAsked = false;
    return true;
}

std::string WebSocketSource::describe() const
{
    return text(m_url.toString()) + (status().connected ? ": connected" : ": waiting for the tracker");
}

WebSocketSource::Status WebSocketSource::status() const
{
    std::lock_guard lock(m_statusMutex);
    return m_status;
}
