// The real program and the real tuio-play, talking over UDP port 3333: what a user sees, read from the
// program's touch and gesture traces.

#include "app/ProgramUnderTest.h"
#include "datagram/TuioRecording.h"
#include "tuio/TuioFrameWriter.h"

#include <oscpack/ip/IpEndpointName.h>
#include <oscpack/ip/UdpSocket.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int tuioPort = 3333;
constexpr int traceTimeoutMs = 10000;
constexpr int readoutHoldWaitMs = 1000; // the readout's hold (800 ms) and a margin
const QString listeningLine = QStringLiteral("listening to TUIO messages on UDP port 3333");

// Holds a UDP port the way another program would.
class PortHolder
{
public:
    explicit PortHolder(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons(port);
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~PortHolder() { ::close(m_fd); }
    bool bound() const { return m_bound; }

private:
    int m_fd = -1;
    bool m_bound = false;
};

// The program on port 3333, with the touch and gesture traces on unless told otherwise.
class Program : public ProgramUnderTest
{
public:
    bool start(const QStringList &arguments = {},
               const QString &loggingRules = QStringLiteral("scrivana.touch.debug=true;scrivana.gesture.debug=true"))
    {
        return ProgramUnderTest::start(arguments, loggingRules);
    }

    bool waitForListening() { return ProgramUnderTest::waitForListening(tuioPort); }
};

bool play(const QStringList &args)
{
    QProcess p;
    p.start(TUIO_PLAY_PATH, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void sendObjectFrame(int frame)
{
    TUIO::TuioFrameWriter out;
    out.beginBundle()
        .alive(TUIO::TuioProfile::Object2D, {41})
        .objectSet(41, 3, 0.4F, 0.6F, 1.0F)
        .fseq(TUIO::TuioProfile::Object2D, frame)
        .endBundle();
    UdpTransmitSocket socket(IpEndpointName("127.0.0.1", tuioPort));
    socket.Send(out.data(), out.size());
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cursorDrawsPressedMovedReleased();
    void objectsDrawNothing();
    void gesturesNamedAtEveryRate();
    void startsWithPortTaken();
    void closesCleanlyUnderLoad();
    void stopSignalRightAfterListening();
    void replayMatchesTheLiveRun_data();
    void replayMatchesTheLiveRun();
    void recordingIsReplayedAsReceived();
    void allowListDropsOthers_data();
    void allowListDropsOthers();
    void sameTracesOverEveryTransport_data();
    void sameTracesOverEveryTransport();
};

void TestEndToEnd::init()
{
    // Fail fast and clearly, rather than time out, when something else holds the port.
    PortHolder probe(tuioPort);
    QVERIFY2(probe.bound(), "UDP port 3333 is in use by another program; the end-to-end tests need it free");
}

void TestEndToEnd::cursorDrawsPressedMovedReleased()
{
    Program program;
    QVERIFY(program.start());
    QVERIFY2(program.waitForListening(), qPrintable(program.trace().join('\n')));
    QVERIFY(play({"drag"}));
    QTRY_VERIFY_WITH_TIMEOUT(program.traceOf("scrivana.touch").filter("released").size() == 1, traceTimeoutMs);

    const QStringList touch = program.traceOf("scrivana.touch");
    QVERIFY2(touch.first().startsWith("pressed 0 "), qPrintable(touch.join('\n')));
    QCOMPARE(touch.last(), QStringLiteral("released 0"));
    const QStringList moves = touch.mid(1, touch.size() - 2);
    QVERIFY(moves.size() > 10);
    for (const QString &m : moves)
        QVERIFY2(QRegularExpression("^moved 0 \\d+ \\d+$").match(m).hasMatch(), qPrintable(m));
    QCOMPARE(program.output().count(listeningLine), 1);
    QCOMPARE(program.close(), 0);
}

void TestEndToEnd::objectsDrawNothing()
{
    Program program;
    QVERIFY(program.start());
    QVERIFY(program.waitForListening());
    sendObjectFrame(1);
    // A cursor gesture afterwards: once its lines are in, anything the object caused would be in too.
    QVERIFY(play({"tap"}));
    QTRY_VERIFY_WITH_TIMEOUT(program.traceOf("scrivana.touch").contains("released 0"), traceTimeoutMs);
    const QStringList touch = program.traceOf("scrivana.touch");
    QVERIFY2(touch.first().startsWith("pressed 0 "), qPrintable(touch.join('\n')));
    QCOMPARE(touch.filter("pressed").size(), 1);
    QCOMPARE(program.close(), 0);
}

namespace {

// A tuio-play gesture, the name every readout line of it starts with, and one line that must be shown.
struct NamedGesture
{
    QString gesture;
    QString name;
    QString readout;
};

QList<NamedGesture> namedGestures()
{
    QList<NamedGesture> all{
        {"tap", "tap", "tap"},
        {"drag", "drag", "drag"},
        {"press", "press", "press"},
        {"two-finger-tap", "two finger tap", "two finger tap"},
        {"press-and-tap", "press and tap", "press and tap"},
        {"zoom-spread", "zoom", "zoom (spread)"},
        {"zoom-pinch", "zoom", "zoom (pinch)"},
        {"rotate-cw", "rotate", "rotate (clockwise)"},
        {"rotate-ccw", "rotate", "rotate (anti-clockwise)"},
        {"two-finger-drag", "two finger drag", "two finger drag"},
    };
    for (const QString direction : {"left", "right", "up", "down"}) {
        all.append({"swipe3-" + direction, "three finger swipe", "three finger swipe (" + direction + ")"});
        all.append({"swipe4-" + direction, "four finger swipe", "four finger swipe (" + direction + ")"});
    }
    all.append({"hand-spread", "four or five finger", "four or five finger spread"});
    all.append({"hand-pinch", "four or five finger", "four or five finger pinch"});
    return all;
}

// The readout lines shown from the first press of each gesture on, until the next gesture's first press: a
// gesture starts when a finger goes down while none is.
QList<QStringList> shownPerGesture(const QStringList &trace)
{
    const QRegularExpression pressed("^scrivana\\.touch: pressed ");
    const QRegularExpression released("^scrivana\\.touch: released ");
    const QString shownPrefix = QStringLiteral("scrivana.gesture: shown Current gesture: ");
    QList<QStringList> gestures;
    int down = 0;
    for (const QString &line : trace) {
        if (pressed.match(line).hasMatch()) {
            if (down++ == 0)
                gestures.append(QStringList());
        } else if (released.match(line).hasMatch()) {
            down = std::max(0, down - 1);
        } else if (line.startsWith(shownPrefix) && !gestures.isEmpty()) {
            gestures.last().append(line.mid(shownPrefix.size()));
        }
    }
    return gestures;
}

} // namespace

// Every tuio-play gesture at tracker rates from 30 to 1000 frames a second, played one after another to one
// program: recognition depends on how far and how fast the fingers move, not on how often they are reported.
void TestEndToEnd::gesturesNamedAtEveryRate()
{
    const QList<NamedGesture> gestures = namedGestures();
    const QList<int> frameRates{30, 60, 200, 1000};

    Program program;
    QVERIFY(program.start());
    QVERIFY(program.waitForListening());
    for (const int fps : frameRates) {
        for (const NamedGesture &g : gestures) {
            const int pressesBefore = program.traceOf("scrivana.touch").filter(QRegularExpression("^pressed ")).size();
            QVERIFY(play({"--fps", QString::number(fps), g.gesture}));
            // The program has taken the whole gesture once its last finger is up.
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    const QStringList touch = program.traceOf("scrivana.touch");
                    const int presses = touch.filter(QRegularExpression("^pressed ")).size();
                    return presses > pressesBefore
                        && touch.filter(QRegularExpression("^released ")).size() == presses;
                }(),
                traceTimeoutMs);
        }
    }
    QTest::qWait(readoutHoldWaitMs);

    const QList<QStringList> shown = shownPerGesture(program.trace());
    QCOMPARE(shown.size(), gestures.size() * frameRates.size());
    QStringList wrong;
    for (int i = 0; i < shown.size(); ++i) {
        const NamedGesture &g = gestures[i % gestures.size()];
        const QStringList &lines = shown[i];
        const bool named = lines.contains(g.readout)
            && std::all_of(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(g.name); });
        if (!named)
            wrong << QStringLiteral("%1 at %2 fps: %3")
                         .arg(g.gesture)
                         .arg(frameRates[i / gestures.size()])
                         .arg(lines.join(QStringLiteral(" | ")));
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    QCOMPARE(program.close(), 0);
}

void TestEndToEnd::startsWithPortTaken()
{
    PortHolder other(tuioPort);
    QVERIFY(other.bound());
    Program program;
    QVERIFY(program.start());
    QTRY_VERIFY_WITH_TIMEOUT(program.trace().contains("could not bind to UDP port 3333"),
                             ProgramUnderTest::startTimeoutMs);
    QTest::qWait(300);
    QVERIFY(!program.output().contains(listeningLine));
    QCOMPARE(program.close(), 0); // it was still running, and ends normally
}

void TestEndToEnd::closesCleanlyUnderLoad()
{
    constexpr int rounds = 10;
    constexpr int streamMs = 300;
    for (int i = 0; i < rounds; ++i) {
        Program program;
        QVERIFY(program.start());
        QVERIFY(program.waitForListening());
        QProcess stream; // five cursors at 200 frames per second
        stream.start(TUIO_PLAY_PATH, {"--fps", "200", "hand-spread", "hand-pinch", "hand-spread"});
        QVERIFY(stream.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(program.traceOf("scrivana.touch").size() > 20, traceTimeoutMs);
        QTest::qWait(streamMs);
        QCOMPARE(program.close(), 0);
        stream.kill();
        stream.waitForFinished();
    }
}

// The listening line comes from the window's TUIO client; a stop signal on its heels must find the handler.
void TestEndToEnd::stopSignalRightAfterListening()
{
    constexpr int rounds = 10;
    for (int i = 0; i < rounds; ++i) {
        Program program;
        QVERIFY(program.start());
        QVERIFY(program.waitForListening());
        QVERIFY2(program.close() == 0, qPrintable(QStringLiteral("round %1").arg(i + 1)));
    }
}

namespace {

// What a run showed: the touch trace, and each readout the gesture trace shows.
struct Traces
{
    QStringList touch;
    QStringList shown;
    QStringList errors; // the other lines on standard error
};

// Starts the program, has tuio-play send to it, and collects the traces once the last touch is up and the
// readout gone.
bool runAndTrace(const QStringList &playArguments, Traces &traces, const QStringList &programArguments = {})
{
    Program program;
    if (!program.start(programArguments) || !program.waitForListening() || !play(playArguments))
        return false;
    QElapsedTimer t;
    t.start();
    while (!program.traceOf("scrivana.gesture").contains("cleared")) {
        if (t.elapsed() > traceTimeoutMs)
            return false;
        QTest::qWait(50);
    }
    traces.touch = program.traceOf("scrivana.touch");
    traces.shown = program.traceOf("scrivana.gesture").filter(QRegularExpression("^shown "));
    for (const QString &line : program.trace())
        if (!line.startsWith("scrivana."))
            traces.errors << line;
    return program.close() == 0;
}

QString recording(const QString &name)
{
    return QStringLiteral(RECORDINGS_DIR "/%1.tuiorec").arg(name);
}

} // namespace

void TestEndToEnd::replayMatchesTheLiveRun_data()
{
    QTest::addColumn<QString>("gesture");
    // Made with: scrivana --record tests/data/recordings/GESTURE.tuiorec, then tuio-play GESTURE.
    for (const char *gesture : {"drag", "rotate-cw", "two-finger-tap"})
        QTest::newRow(gesture) << QString::fromLatin1(gesture);
}

void TestEndToEnd::replayMatchesTheLiveRun()
{
    QFETCH(QString, gesture);
    Traces live;
    QVERIFY(runAndTrace({gesture}, live));
    Traces replayed;
    QVERIFY(runAndTrace({"--replay", recording(gesture)}, replayed));

    QVERIFY(live.touch.size() > 2);
    QVERIFY(!live.shown.isEmpty());
    QCOMPARE(replayed.touch, live.touch);
    QCOMPARE(replayed.shown, live.shown);
}

// Recorded: a datagram cut short, then tuio-play tap. The replay brings the fault line back, and the tap.
void TestEndToEnd::recordingIsReplayedAsReceived()
{
    Traces replayed;
    QVERIFY(runAndTrace({"--replay", recording("tap-after-garbage")}, replayed));
    QCOMPARE(replayed.errors.filter("malformed"),
             QStringList{"malformed OSC bundle: bundle size is not a multiple of four"});
    QCOMPARE(replayed.shown, QStringList{"shown Current gesture: tap"});

    // Recorded again by the program, the replay's datagrams come back byte for byte.
    QTemporaryDir dir;
    const QString again = dir.filePath("again.tuiorec");
    Traces rerecorded;
    QVERIFY(runAndTrace({"--replay", recording("tap-after-garbage")}, rerecorded, {"--record", again}));
    const datagram::TuioRecording::Contents original = datagram::TuioRecording::read(recording("tap-after-garbage").toStdString());
    const datagram::TuioRecording::Contents copy = datagram::TuioRecording::read(again.toStdString());
    QVERIFY2(original.ok() && copy.ok(), (original.error + copy.error).c_str());
    QCOMPARE(copy.datagrams.size(), original.datagrams.size());
    for (std::size_t i = 0; i < copy.datagrams.size(); ++i)
        QCOMPARE(copy.datagrams[i].bytes, original.datagrams[i].bytes);
}

void TestEndToEnd::allowListDropsOthers_data()
{
    QTest::addColumn<QString>("allowed");
    QTest::addColumn<bool>("drawn");

    QTest::addRow("sender listed") << "10.9.9.9,127.0.0.1" << true;
    QTest::addRow("sender not listed") << "10.9.9.9" << false;
}

void TestEndToEnd::allowListDropsOthers()
{
    QFETCH(QString, allowed);
    QFETCH(bool, drawn);

    Program program;
    QVERIFY(program.start({"--allow", allowed}, "scrivana.touch.debug=true;scrivana.tuio.debug=true"));
    QVERIFY(program.waitForListening());
    QVERIFY(play({"tap"}));
    // The status trace, once a second, shows the last sender or the datagrams dropped.
    const QRegularExpression dropped("([1-9]\\d*) datagrams from senders not allowed");
    const QRegularExpression fromPlayer("^sender: 127\\.0\\.0\\.1:\\d+; ");
    QTRY_VERIFY_WITH_TIMEOUT(!program.traceOf("scrivana.tuio").filter(drawn ? fromPlayer : dropped).isEmpty(),
                             traceTimeoutMs);
    const QStringList touch = program.traceOf("scrivana.touch");
    if (drawn) {
        QTRY_VERIFY_WITH_TIMEOUT(program.traceOf("scrivana.touch").contains("released 0"), traceTimeoutMs);
        QVERIFY(program.traceOf("scrivana.tuio").filter(dropped).isEmpty());
    } else {
        QVERIFY2(touch.isEmpty(), qPrintable(touch.join('\n')));
        QVERIFY(program.traceOf("scrivana.tuio").filter(fromPlayer).isEmpty());
    }
    QCOMPARE(program.close(), 0);
}


void TestEndToEnd::sameTracesOverEveryTransport_data()
{
    QTest::addColumn<QStringList>("programArguments");
    QTest::addColumn<QStringList>("playArguments");
    // tuio-play serving: it waits for the program to connect, so it is started first.
    QTest::addColumn<bool>("playServes");
    const QString tcpPort = QStringLiteral("3336");
    QTest::newRow("TCP, size-prefixed, tracker connects")
        << QStringList{"--tcp", tcpPort} << QStringList{"--tcp", "127.0.0.1:" + tcpPort} << false;
    QTest::newRow("TCP, SLIP, tracker connects")
        << QStringList{"--tcp", tcpPort} << QStringList{"--tcp", "127.0.0.1:" + tcpPort, "--framing", "slip"} << false;
    QTest::newRow("TCP, SLIP, program connects")
        << QStringList{"--connect", "tcp://127.0.0.1:" + tcpPort} << QStringList{"--serve-tcp", tcpPort, "--framing", "slip"}
        << true;
    QTest::newRow("WebSocket, program connects")
        << QStringList{"--connect", "ws://127.0.0.1:" + tcpPort + "/tuio"} << QStringList{"--serve-ws", tcpPort} << true;
}

// What a tracker sends over TCP, in either framing and either way round, or over WebSocket, is drawn and named
// exactly as the same frames over UDP are.
void TestEndToEnd::sameTracesOverEveryTransport()
{
    QFETCH(QStringList, programArguments);
    QFETCH(QStringList, playArguments);
    QFETCH(bool, playServes);
    const QStringList gestures{"zoom-spread", "swipe3-left", "two-finger-tap"};

    // Settled: every finger lifted and each gesture's readout gone.
    const auto traced = [&](const QStringList &arguments, bool serves, const QStringList &player, Traces &traces) {
        QProcess serving;
        if (serves)
            serving.start(TUIO_PLAY_PATH, player + gestures);
        Program program;
        if (!program.start(arguments) || !program.waitForListening())
            return false;
        if (serves ? !(serving.waitForFinished(60000) && serving.exitCode() == 0) : !play(player + gestures))
            return false;
        QElapsedTimer t;
        t.start();
        while (true) {
            const QStringList touch = program.traceOf("scrivana.touch");
            const auto presses = touch.filter(QRegularExpression("^pressed ")).size();
            if (presses > 0 && touch.filter(QRegularExpression("^released ")).size() == presses
                && program.traceOf("scrivana.gesture").count("cleared") >= gestures.size())
                break;
            if (t.elapsed() > traceTimeoutMs)
                return false;
            QTest::qWait(50);
        }
        traces.touch = program.traceOf("scrivana.touch");
        traces.shown = program.traceOf("scrivana.gesture").filter(QRegularExpression("^shown "));
        return program.close() == 0;
    };
    // The same for every row: taken once.
    static Traces overUdp;
    if (overUdp.touch.isEmpty())
        QVERIFY(traced({}, false, {}, overUdp));
    Traces overStream;
    QVERIFY(traced(programArguments, playServes, playArguments, overStream));

    QVERIFY(overUdp.touch.size() > 20);
    QCOMPARE(overStream.touch, overUdp.touch);
    QCOMPARE(overStream.shown, overUdp.shown);
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
