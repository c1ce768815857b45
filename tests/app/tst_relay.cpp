// The real program between a tracker and the application the tracker was meant for: every datagram it lets
// in goes on to the targets unchanged and in order, and into the recording alike; a target that is gone is said
// once while the drawing goes on.

#include "LoopbackSocket.h"
#include "app/ProgramUnderTest.h"
#include "datagram/TuioRecording.h"
#include "datagram/UdpReceiver.h"
#include "tuio/TuioFrameWriter.h"

#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

using Datagram = std::vector<char>;

// Runs the real program as a relay. A loopback "tracker" socket sends it datagrams, and loopback
// "application" sockets receive what it forwards. Datagrams come from cursorFrame, which moves
// session 7, and liftFrame, which ends it. The tests check byte-exact, in-order forwarding and
// recording, including datagrams that are not TUIO. They also check that a refusing target is
// logged once while touches keep being drawn, and that relays forwarding in a ring deliver each
// datagram to every application once and then fall quiet. Results are read from the sockets, the
// recording file, the program's output and its logging trace. Upper bound for every receive and
// QTRY wait.
constexpr int waitMs = 5000;
// Number of cursor frames sent before the lift.
constexpr int frames = 120;
// Pause between sends.
constexpr auto frameGap = std::chrono::milliseconds(2);

// One bundle: session 7 alive at (x, 0.5), closed by the given frame number.
Datagram cursorFrame(int frame, float x)
{
    TUIO::TuioFrameWriter out;
    out.beginBundle()
        .alive(TUIO::TuioProfile::Cursor2D, {7})
        .cursorSet(7, x, 0.5F)
        .fseq(TUIO::TuioProfile::Cursor2D, frame)
        .endBundle();
    return out.bytes();
}

// An empty alive list ends every cursor, so this lifts session 7.
Datagram liftFrame(int frame)
{
    TUIO::TuioFrameWriter out;
    out.beginBundle().alive(TUIO::TuioProfile::Cursor2D, {}).fseq(TUIO::TuioProfile::Cursor2D, frame).endBundle();
    return out.bytes();
}

} // namespace

class TestRelay : public QObject
{
    Q_OBJECT

private slots:
    void forwardsWhatItLetsIn();
    void goneTargetIsSaidOnce();
    void ringOfRelaysDiesOut_data();
    void ringOfRelaysDiesOut();
};

void TestRelay::forwardsWhatItLetsIn()
{
    LoopbackSocket application;
    LoopbackSocket tracker;
    const int port = LoopbackSocket::unusedPort();
    QTemporaryDir dir;
    const QString recording = dir.filePath("relay.tuiorec");
    ProgramUnderTest program;
    const QString target = QStringLiteral("localhost:%1").arg(application.port());
    // The second argument carries logging filter rules, and there are none here.
    QVERIFY(program.start({"--port", QString::number(port), "--listen", "127.0.0.1", "--forward", target, "--record",
                           recording},
                          QString()));
    QVERIFY2(program.waitForListening(port), qPrintable(program.everything()));
    // Sending starts only after the program announces its forwarding target.
    QTRY_VERIFY(program.output().contains("forwarding received datagrams to " + target));

    // Frames, a malformed datagram, an empty one and a large one: the relay passes bytes on, not TUIO.
    std::vector<Datagram> sent;
    for (int frame = 1; frame <= 30; ++frame)
        sent.push_back(cursorFrame(frame, float(frame) / 40.0F));
    sent.push_back(liftFrame(31));
    // Each insert position counts the earlier inserts. The 60000-byte datagram still fits within
    // UDP's maximum payload of 65507 bytes.
    sent.insert(sent.begin() + 5, Datagram{'#', 'b', 'u', 'n'});
    sent.insert(sent.begin() + 9, Datagram{});
    sent.insert(sent.begin() + 12, Datagram(60000, 'x'));
    for (const Datagram &d : sent) {
        tracker.sendTo(port, d);
        std::this_thread::sleep_for(frameGap);
    }
    // Waits for as many datagrams as were sent, up to waitMs.
    const std::vector<Datagram> forwarded = application.receive(sent.size(), waitMs);
    QVERIFY(application.receive(1, 100).empty()); // nothing more
    QCOMPARE(program.close(), 0);

    QCOMPARE(forwarded.size(), sent.size());
    // Vector equality checks count, order and every byte together.
    QVERIFY(forwarded == sent);
    const datagram::TuioRecording::Contents recorded = datagram::TuioRecording::read(recording.toStdString());
    QVERIFY2(recorded.ok(), recorded.error.c_str());
    std::vector<Datagram> recordedBytes;
    for (const datagram::TuioRecording::Datagram &d : recorded.datagrams)
        recordedBytes.push_back(d.bytes);
    QVERIFY(recordedBytes == sent);
    // A reachable target must cause no forwarding complaint in the output.
    QVERIFY2(!program.everything().contains("forwarding to"), qPrintable(program.everything()));
}

void TestRelay::goneTargetIsSaidOnce()
{
    LoopbackSocket tracker;
    const int port = LoopbackSocket::unusedPort();
    // No one listens on this port, so the sends to it are refused.
    const int gone = LoopbackSocket::unusedPort();
    ProgramUnderTest program;
    QVERIFY(program.start({"--port", QString::number(port), "--forward", QStringLiteral("127.0.0.1:%1").arg(gone)},
                          QStringLiteral("scrivana.touch.debug=true")));
    QVERIFY2(program.waitForListening(port), qPrintable(program.everything()));

    // x runs from 0.105 to 0.7 in steps of 0.005.
    for (int frame = 1; frame <= frames; ++frame) {
        tracker.sendTo(port, cursorFrame(frame, 0.1F + float(frame) / 200.0F));
        std::this_thread::sleep_for(frameGap);
    }
    tracker.sendTo(port, liftFrame(frames + 1));

    // Every frame drawn, the refusal said once.
    QTRY_VERIFY_WITH_TIMEOUT(program.traceOf("scrivana.touch").contains("released 0"), waitMs);
    const QStringList touch = program.traceOf("scrivana.touch");
    // The first frame presses the touch, and each of the other 119 moves it.
    QCOMPARE(touch.filter(QRegularExpression("^moved 0 ")).size(), frames - 1);
    const QStringList said = program.trace().filter(QStringLiteral("forwarding to 127.0.0.1:%1").arg(gone));
    // A single line for all 121 refused sends.
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().contains("refused"), qPrintable(said.first()));
    QCOMPARE(program.close(), 0);
}

void TestRelay::ringOfRelaysDiesOut_data()
{
    QTest::addColumn<int>("relays");
    QTest::newRow("two relays forwarding to each other") << 2;
    QTest::newRow("a ring of three") << 3;
}

// Programs that forward in a ring, each also to an application of its own: a tracker's datagrams reach every
// application once, unchanged and in order, and within a second nothing more comes round.
void TestRelay::ringOfRelaysDiesOut()
{
    QFETCH(int, relays);
    constexpr int quietMs = 1000;
    LoopbackSocket tracker;
    std::vector<std::unique_ptr<LoopbackSocket>> applications;
    std::vector<int> ports;
    // All ports are chosen before any program starts, because each program's forward list names
    // the next program's port.
    for (int i = 0; i < relays; ++i) {
        applications.push_back(std::make_unique<LoopbackSocket>());
        ports.push_back(LoopbackSocket::unusedPort());
    }
    std::vector<std::unique_ptr<ProgramUnderTest>> programs;
    for (int i = 0; i < relays; ++i) {
        // Relay i forwards to relay (i + 1) % relays and to its own application; with three
        // relays: 0 to 1, 1 to 2, 2 to 0.
        const QString next = QStringLiteral("127.0.0.1:%1").arg(ports[std::size_t((i + 1) % relays)]);
        const QString application = QStringLiteral("127.0.0.1:%1").arg(applications[std::size_t(i)]->port());
        programs.push_back(std::make_unique<ProgramUnderTest>());
        QVERIFY(programs.back()->start({"--port", QString::number(ports[std::size_t(i)]), "--listen", "127.0.0.1",
                                        "--forward", next + ',' + application},
                                       QString()));
    }
    // All relays must listen before sending starts, or the ring would have a gap.
    for (int i = 0; i < relays; ++i)
        QVERIFY2(programs[std::size_t(i)]->waitForListening(ports[std::size_t(i)]), qPrintable(programs[std::size_t(i)]->everything()));

    std::vector<Datagram> sent;
    for (int frame = 1; frame <= frames; ++frame)
        sent.push_back(cursorFrame(frame, float(frame) / float(frames + 1)));
    sent.push_back(liftFrame(frames + 1));
    for (const Datagram &d : sent) {
        // Only the first relay hears the tracker; the others get its datagrams through the ring.
        tracker.sendTo(ports.front(), d);
        std::this_thread::sleep_for(frameGap);
    }
    for (int i = 0; i < relays; ++i) {
        const LoopbackSocket &application = *applications[std::size_t(i)];
        // Each application must get the sent list exactly once. The second receive then requires a
        // full second with nothing more, so a datagram that comes round the ring must not be
        // delivered again.
        QVERIFY2(application.receive(sent.size(), waitMs) == sent, qPrintable(QStringLiteral("application %1").arg(i)));
        QVERIFY2(application.receive(1, quietMs).empty(), qPrintable(QStringLiteral("application %1 got more").arg(i)));
    }
    for (const std::unique_ptr<ProgramUnderTest> &program : programs)
        QCOMPARE(program->close(), 0);
}

QTEST_GUILESS_MAIN(TestRelay)
#include "tst_relay.moc"
