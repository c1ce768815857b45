/*
 * Runs a Qt WebSocket server on a thread of its own and offers it as a StreamOutput. Every use of
 * the server and its sockets is queued onto m_context, which lives on that thread; the caller's
 * thread only posts packets and waits. takeNew counts receivers under a mutex and wakes
 * waitForFirst, which serveWebSocket calls after listening succeeds, so it returns once a receiver
 * has connected.
 */
#include "tools/WebSocketServeOutput.h"

#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace tuioplay {

namespace {

class WebSocketServer final : public StreamOutput
{
public:
    explicit WebSocketServer(Say say) : m_say(std::move(say)) {}

    ~WebSocketServer() override
    {
        // The last frames (the fingers' lifts) are still queued: written and closed properly before the thread
        // goes, or a receiver would keep those fingers down.
        QMetaObject::invokeMethod(&m_context, [this] {
            // m_server is null until listen has run its setup.
            if (!m_server)
                return;
            for (QWebSocket *receiver : m_server->findChildren<QWebSocket *>()) {
                receiver->flush();
                receiver->close();
            }
        }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool listen(int port, std::string &error)
    {
        // So every lambda queued to m_context runs on m_thread.
        m_context.moveToThread(&m_thread);
        m_thread.start();
        bool listening = false;
        // Blocking, so listening and error, captured by reference, are set before listen returns.
        QMetaObject::invokeMethod(&m_context, [&] {
            m_server = new QWebSocketServer(QStringLiteral("tuio-play"), QWebSocketServer::NonSecureMode, &m_context);
            listening = m_server->listen(QHostAddress::Any, static_cast<quint16>(port));
            if (!listening) {
                error = m_server->errorString().toStdString();
                return;
            }
            // Connected only after a successful listen; the context object keeps takeNew on the
            // server thread.
            QObject::connect(m_server, &QWebSocketServer::newConnection, &m_context, [this] { takeNew(); });
        }, Qt::BlockingQueuedConnection);
        return listening;
    }

    void waitForFirst()
    {
        std::unique_lock lock(m_mutex);
        // The predicate also covers a receiver that came before the wait began, and spurious
        // wakeups.
        m_firstCame.wait(lock, [this] { return m_receivers > 0; });
    }

    void send(const char *data, std::size_t size) override
    {
        // QByteArray copies the bytes, so the caller's buffer may go as soon as send returns.
        const QByteArray message(data, static_cast<qsizetype>(size));
        QMetaObject::invokeMethod(&m_context, [this, message] {
            for (QWebSocket *receiver : m_server->findChildren<QWebSocket *>())
                receiver->sendBinaryMessage(message);
        }, Qt::QueuedConnection);
    }

private:
    void takeNew()
    {
        while (QWebSocket *receiver = m_server->nextPendingConnection()) {
            // As the server's child it is found by findChildren in send and the destructor.
            receiver->setParent(m_server);
            QObject::connect(receiver, &QWebSocket::disconnected, receiver, &QObject::deleteLater);
            if (m_say)
                m_say("receiver connected from " + receiver->peerAddress().toString().toStdString() + ":"
                      + std::to_string(receiver->peerPort()));
            // m_receivers only rises: a receiver that disconnects is not subtracted, so
            // waitForFirst returns once any has connected.
            std::lock_guard lock(m_mutex);
            ++m_receivers;
            m_firstCame.notify_all();
        }
    }

    Say m_say;
    QThread m_thread;
    QObject m_context; // lives on m_thread; owns the server and its receivers
    QWebSocketServer *m_server = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_firstCame;
    int m_receivers = 0;
};

} // namespace

std::unique_ptr<StreamOutput> serveWebSocket(int port, const StreamOutput::Say &say, std::string &error)
{
    auto server = std::make_unique<WebSocketServer>(say);
    if (!server->listen(port, error))
        return nullptr;
    if (say)
        say("waiting for a receiver on WebSocket port " + std::to_string(port));
    server->waitForFirst();
    return server;
}

} // namespace tuioplay
