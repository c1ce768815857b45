#include "tools/GestureScript.h"
#include "tools/TuioFramePlayer.h"

#include <oscpack/osc/OscReceivedElements.h>

#include <QProcess>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A bound loopback UDP socket on an ephemeral port, to see whether anything was sent to it.
class UdpProbe
{
public:
    UdpProbe()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~UdpProbe() { ::close(m_fd); }
    int port() const { return m_port; }
    bool received(int waitMs) const
    {
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, waitMs) > 0;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

struct DecodedFrame
{
    std::vector<int> alive;
    std::map<int, std::pair<float, float>> positions;
    int fseq = 0;
};

DecodedFrame decode(const std::vector<char> &datagram)
{
    DecodedFrame f;
    osc::ReceivedPacket packet(datagram.data(), datagram.size());
    osc::ReceivedBundle bundle(packet);
    for (auto e = bundle.ElementsBegin(); e != bundle.ElementsEnd(); ++e) {
        osc::ReceivedMessage m(*e);
        auto args = m.ArgumentStream();
        const char *command;
        args >> command;
        if (std::strcmp(command, "alive") == 0) {
            while (!args.Eos()) {
                osc::int32 id;
                args >> id;
                f.alive.push_back(id);
            }
        } else if (std::strcmp(command, "set") == 0) {
            osc::int32 id;
            float x, y, X, Y, m2;
            args >> id >> x >> y >> X >> Y >> m2 >> osc::EndMessage;
            f.positions[id] = {x, y};
        } else if (std::strcmp(command, "fseq") == 0) {
            osc::int32 n;
            args >> n;
            f.fseq = n;
        }
    }
    return f;
}

} // namespace

class TestTuioPlay : public QObject
{
    Q_OBJECT

private slots:
    void listsTheGestures();
    void rejectsBadArguments_data();
    void rejectsBadArguments();
    void playsEveryGestureAsWellFormedFrames();
};

void TestTuioPlay::listsTheGestures()
{
    QProcess p;
    p.start(TUIO_PLAY_PATH, {"--list"});
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitCode(), 0);
    const QStringList expected{
        "tap", "drag", "press", "two-finger-tap", "press-and-tap", "zoom-spread", "zoom-pinch", "rotate-cw",
        "rotate-ccw", "two-finger-drag", "swipe3-left", "swipe3-right", "swipe3-up", "swipe3-down",
        "swipe4-left", "swipe4-right", "swipe4-up", "swipe4-down", "hand-spread", "hand-pinch"};
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts), expected);
}

void TestTuioPlay::rejectsBadArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("errorStart");
    QTest::newRow("unknown gesture") << QStringList{"tap", "wave"} << "tuio-play: unknown gesture 'wave'";
    QTest::newRow("port zero") << QStringList{"--port", "0", "tap"} << "tuio-play: bad port '0'";
    QTest::newRow("port too big") << QStringList{"--port=70000", "tap"} << "tuio-play: bad port '70000'";
    QTest::newRow("port not a number") << QStringList{"--port", "33a", "tap"} << "tuio-play: bad port '33a'";
    QTest::newRow("port missing") << QStringList{"tap", "--port"} << "tuio-play: bad port ''";
    QTest::newRow("fps zero") << QStringList{"--fps", "0", "tap"} << "tuio-play: bad frame rate '0'";
    QTest::newRow("fps too high") << QStringList{"--fps", "1001", "tap"} << "tuio-play: bad frame rate '1001'";
    QTest::newRow("negative fps") << QStringList{"--fps", "-5", "tap"} << "tuio-play: bad frame rate '-5'";
    QTest::newRow("unknown option") << QStringList{"--loud", "tap"} << "tuio-play: unknown option '--loud'";
    QTest::newRow("no gesture") << QStringList{} << "tuio-play: no gesture given";
}

void TestTuioPlay::rejectsBadArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, errorStart);
    UdpProbe probe;
    // Every row aims at the probe unless it sets its own port, so a sent frame would be seen.
    if (!args.join(' ').contains("--port"))
        args = QStringList{"--port", QString::number(probe.port())} + args;
    QProcess p;
    p.start(TUIO_PLAY_PATH, args);
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitCode(), 2);
    const QStringList lines = QString::fromUtf8(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(errorStart), qPrintable(lines.first()));
    QVERIFY(p.readAllStandardOutput().isEmpty());
    QVERIFY(!probe.received(100));
}

void TestTuioPlay::playsEveryGestureAsWellFormedFrames()
{
    for (const tuioplay::GestureScript &g : tuioplay::builtInGestures()) {
        std::vector<DecodedFrame> frames;
        tuioplay::TuioFramePlayer player(
            60.0, 1000, [&](const std::vector<char> &d) { frames.push_back(decode(d)); }, [](double) {});
        player.play(g);
        const QByteArray name = QByteArray::fromStdString(g.name);
        QVERIFY2(frames.size() > 2, name);
        std::set<int> seen;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const DecodedFrame &f = frames[i];
            QCOMPARE(f.fseq, int(1000 + i));
            QCOMPARE(f.positions.size(), f.alive.size()); // one set per live cursor
            for (const auto &[id, pos] : f.positions) {
                QVERIFY2(pos.first >= 0.0f && pos.first <= 1.0f && pos.second >= 0.0f && pos.second <= 1.0f,
                         name);
                seen.insert(id);
            }
        }
        QCOMPARE(int(seen.size()), int(g.fingers.size())); // one session per finger
        QVERIFY2(frames.back().alive.empty(), name);        // the last frame lifts every finger
    }
}

QTEST_GUILESS_MAIN(TestTuioPlay)
#include "tst_tuioplay.moc"
