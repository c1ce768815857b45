/*
 * Tests a WebSocketSource against a local QWebSocketServer that stands in for the tracker. The
 * source passes each binary message to a DatagramSink. Collected records these under a mutex, and
 * Lines gathers the source's log lines through the Say callback. The first test checks that binary
 * messages arrive as packets, in order, while text messages are only counted. The second checks
 * that the source waits for a server that is not there yet, and dials again after the server
 * closes the connection.
 */
#include "websocket/WebSocketSource.h"

#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// What the source handed out, from its thread.
class Collected : public datagram::DatagramSink
{
public:
    // Called from the source's thread while the test reads, so both vectors are filled under the
    // one mutex.
    void datagram(const datagram::Datagram &d) override
    {
        std::lock_guard lock(mutex);
        // Builds the string from pointer and length, so the zero bytes inside the OSC packets are
        // kept.
        packets.emplace_back(d.data, d.size);
        transports.emplace_back(d.transport);
    }
    std::vector<std::string> taken()
    {
        std::lock_guard lock(mutex);
        return packets;
    }
    std::mutex mutex;
    std::vector<std::string> packets;
    std::vector<std::string> transports;
};

class Lines
{
public:
    // The returned callback captures this, so the Lines object must outlive the source; each test
    // declares it first for that reason.
    WebSocketSource::Say say()
    {
        return [this](const std::string &line) {
            std::lock_guard lock(mutex);
            text += line + '\n';
        };
    }
    std::string str()
    {
        std::lock_guard lock(mutex);
        return text;
    }

private:
    std::mutex mutex;
    std::string text;
};

// Each packet is a 12-byte OSC message carrying the int 1 or 2. The explicit length keeps the
// embedded zero bytes that a plain literal would cut off.
const QByteArray packetA("/a\0\0,i\0\0\0\0\0\x01", 12);
const QByteArray packetB("/b\0\0,i\0\0\0\0\0\x02", 12);

} // namespace

class TestWebSocketSource : public QObject
{
    Q_OBJECT

private slots:
    void binaryMessagesArePacketsAndTextIsCounted();
    void connectsAgainWhenTheTrackerComesBack();
};

void TestWebSocketSource::binaryMessagesArePacketsAndTextIsCounted()
{
    QWebSocketServer server(QStringLiteral("tracker"), QWebSocketServer::NonSecureMode);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    Lines lines;
    WebSocketSource source(QUrl(QStringLiteral("ws://127.0.0.1:%1/tuio").arg(server.serverPort())), lines.say());
    Collected sink;
    source.start(sink);

    QTRY_VERIFY(server.hasPendingConnections());
    const std::unique_ptr<QWebSocket> client(server.nextPendingConnection());
    QCOMPARE(client->requestUrl().path(), QStringLiteral("/tuio"));
    client->sendBinaryMessage(packetA);
    client->sendTextMessage(QStringLiteral("hello"));
    client->sendBinaryMessage(packetB);
    // The text message sent between the two packets must not reach the sink: exactly two packets,
    // compared in order below.
    QTRY_COMPARE(sink.taken().size(), std::size_t{2});
    QTRY_COMPARE(source.status().textMessages, std::uint64_t{1});
    QVERIFY(source.status().connected);
    QCOMPARE(sink.taken(), (std::vector<std::string>{packetA.toStdString(), packetB.toStdString()}));
    QCOMPARE(sink.transports.front(), std::string("websocket"));
    source.stop();
    QVERIFY(lines.str().find("connected to the tracker at ws://127.0.0.1:") != std::string::npos);
}

void TestWebSocketSource::connectsAgainWhenTheTrackerComesBack()
{
    // A port nobody listens on yet.
    quint16 port = 0;
    {
        QWebSocketServer probe(QStringLiteral("probe"), QWebSocketServer::NonSecureMode);
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    Lines lines;
    WebSocketSource source(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)), lines.say());
    Collected sink;
    source.start(sink);
    QTRY_VERIFY(lines.str().find("waiting for the tracker") != std::string::npos);

    QWebSocketServer server(QStringLiteral("tracker"), QWebSocketServer::NonSecureMode);
    QVERIFY(server.listen(QHostAddress::LocalHost, port));
    // Waits up to 10 s, longer than QTRY's default, for the source to dial again after its failed
    // attempts.
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 10000);
    const std::unique_ptr<QWebSocket> first(server.nextPendingConnection());
    first->sendBinaryMessage(packetA);
    QTRY_COMPARE(sink.taken().size(), std::size_t{1});
    // Closing from the server side makes the source log the close and connect once more; the
    // second pending connection shows that it did.
    first->close();
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 10000);
    const std::unique_ptr<QWebSocket> second(server.nextPendingConnection());
    second->sendBinaryMessage(packetB);
    QTRY_COMPARE(sink.taken().size(), std::size_t{2});
    source.stop();
    QVERIFY(lines.str().find("closed the connection") != std::string::npos);
}

QTEST_GUILESS_MAIN(TestWebSocketSource)
#include "tst_websocketsource.moc"
