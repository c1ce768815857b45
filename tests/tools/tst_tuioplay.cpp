/*
 * Tests the tuio-play tool in two ways. The built program at TUIO_PLAY_PATH is run as a child
 * process and aimed at a UdpProbe bound to a loopback port. Its library parts (TuioFramePlayer,
 * RecordingReplay, SenderSockets) are also driven in-process, with send, wait and clock callbacks
 * that capture what they get instead of using the network or real time. Datagrams are taken apart
 * with oscpack into DecodedFrame or OscMessage values, and objects are checked through a real
 * TuioClient feeding an ObjectTrail listener. Recording files are built byte by byte with the
 * big-endian helpers, so headers, cut tails and sparse large files can be shaped exactly.
 */
#include "tools/GestureScript.h"
#include "tools/ObjectScript.h"
#include "tools/RecordingReplay.h"
#include "tools/SenderSockets.h"
#include "tools/TuioFramePlayer.h"
#include "tuio/TuioClient.h"
#include "tuio/TuioListener.h"
#include "datagram/RecordingSource.h"

#include <oscpack/ip/IpEndpointName.h>
#include <oscpack/osc/OscReceivedElements.h>

#include <QElapsedTimer>
#include <QMap>
#include <QSet>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <array>
#include <arpa/inet.h>
#include <cmath>
#include <iterator>
#include <map>
#include <numbers>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using TurnsByClass = QMap<int, double>;
// Declared for posix_spawn in runChild, which hands the child this process's environment
// unchanged.
extern char **environ;

namespace {

// A bound loopback UDP socket on an ephemeral port, to see whether anything was sent to it.
class UdpProbe
{
public:
    // Binding with port 0 lets the kernel choose a free port, which getsockname then reads back,
    // so tests running side by side do not collide on a fixed port.
    UdpProbe()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        // Value-initialising zeroes sin_port, and that zero is what asks bind for an ephemeral
        // port.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        // The port comes back in network byte order; ntohs gives the number that is passed to the
        // program with --port.
        m_port = ntohs(a.sin_port);
    }
    ~UdpProbe() { ::close(m_fd); }
    int port() const { return m_port; }
    // Polls for readability without reading, so a datagram that arrived stays queued and a later
    // call or receive still sees it; waitMs 0 only checks what is already there.
    bool received(int waitMs) const
    {
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, waitMs) > 0;
    }
    // Up to count datagrams, waiting at most waitMs for each; with senders, the port each came from.
    QList<QByteArray> receive(qsizetype count, int waitMs, QList<int> *senders = nullptr) const
    {
        QList<QByteArray> datagrams;
        // One buffer sized to the largest datagram a recording can hold is reused for every read,
        // so any replayed datagram fits whole; left(n) copies out just the bytes received.
        QByteArray buffer(datagram::TuioRecording::largestDatagramBytes, '\0');
        // Stops once count datagrams are in, or once one wait of waitMs passes with nothing; the
        // wait restarts for every datagram, so a long steady stream is read to its end and then
        // waitMs of silence closes it.
        while (datagrams.size() < count && received(waitMs)) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = ::recvfrom(m_fd, buffer.data(), std::size_t(buffer.size()), 0,
                                         reinterpret_cast<sockaddr *>(&from), &fromLength);
            // A failed read ends the collection with what was gathered so far rather than
            // retrying.
            if (n < 0)
                break;
            datagrams.append(buffer.left(n));
            // The sender list stays index-aligned with the datagrams, which
            // replayKeepsEachRecordedSenderApart relies on to group datagrams by port.
            if (senders)
                senders->append(ntohs(from.sin_port));
        }
        return datagrams;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// One cursor frame as read back: the ids of its alive message, the x and y of each set by session
// id, and its frame number (0 when no fseq came).
struct DecodedFrame
{
    std::vector<int> alive;
    std::map<int, std::pair<float, float>> positions;
    int fseq = 0;
};

// Expects the datagram to be an OSC bundle of TUIO messages whose first argument is the command
// string; commands other than alive, set and fseq are skipped.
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
            // A set must carry exactly id, x, y, X, Y and m; reading osc::EndMessage makes oscpack
            // throw if more arguments follow, so a longer set fails the test. Only x and y are
            // kept.
            args >> id >> x >> y >> X >> Y >> m2 >> osc::EndMessage;
            // A second set for the same id in one frame overwrites the first.
            f.positions[id] = {x, y};
        } else if (std::strcmp(command, "fseq") == 0) {
            osc::int32 n;
            args >> n;
            f.fseq = n;
        }
    }
    return f;
}

// Every message of a datagram, in order, with its arguments by type.
struct OscMessage
{
    // The OSC address pattern, such as /tuio/2Dcur or /tuio/2Dblb.
    std::string address;
    // The message's string argument; if a message had several strings, the last one read would
    // stay.
    std::string command;
    // Int and float arguments are kept in separate lists, each in order, so their interleaving is
    // lost; other argument types are dropped.
    std::vector<int> ints;
    std::vector<float> floats;

    // Compares all four fields, which is what lets blobsGoBesideEveryFinger demand that cursor
    // messages match exactly with and without blobs.
    friend bool operator==(const OscMessage &, const OscMessage &) = default;
};

std::vector<OscMessage> messagesOf(const std::vector<char> &datagram)
{
    std::vector<OscMessage> messages;
    osc::ReceivedPacket packet(datagram.data(), datagram.size());
    osc::ReceivedBundle bundle(packet);
    for (auto e = bundle.ElementsBegin(); e != bundle.ElementsEnd(); ++e) {
        osc::ReceivedMessage m(*e);
        // The three argument lists start empty and are filled by the loop below.
        OscMessage message{m.AddressPattern(), {}, {}, {}};
        for (auto a = m.ArgumentsBegin(); a != m.ArgumentsEnd(); ++a) {
            if (a->IsString())
                message.command = a->AsString();
            else if (a->IsInt32())
                message.ints.push_back(a->AsInt32());
            else if (a->IsFloat())
                message.floats.push_back(a->AsFloat());
        }
        messages.push_back(std::move(message));
    }
    return messages;
}

// The sets of one address in a datagram, by session id.
std::map<int, OscMessage> setsOf(const std::vector<OscMessage> &messages, const std::string &address)
{
    // Keyed by the first int argument of each set, the session id; a later set with the same id
    // replaces an earlier one.
    std::map<int, OscMessage> sets;
    for (const OscMessage &m : messages)
        if (m.address == address && m.command == "set")
            sets[m.ints.front()] = m;
    return sets;
}

// Returns the first message with that address and command, or nullptr when none matches; the
// pointer is only valid while the vector lives.
const OscMessage *find(const std::vector<OscMessage> &messages, const std::string &address, const char *command)
{
    for (const OscMessage &m : messages)
        if (m.address == address && m.command == command)
            return &m;
    return nullptr;
}

// The tagged objects a client reports: each one's class and every pose it was given, in order.
class ObjectTrail : public TUIO::TuioListener
{
public:
    // Everything the client reported for one session id.
    struct Trail
    {
        // Stays -1 for a session that was only ever removed, since objectRemoved creates the entry
        // through operator[] without a class.
        int classId = -1;
        std::vector<std::array<float, 3>> poses; // x, y, angle
        // Set by objectRemoved; objectScriptsReachTheClient requires it for every object, since
        // the script's last frame must take them all away.
        bool removed = false;
    };
    std::map<int, Trail> trails; // by session id
    // Counts every cursor callback of any kind; object scripts must leave it at 0.
    int cursorCalls = 0;

    // Adding and updating both append a pose, so the first pose in a trail is the one the object
    // was added with.
    void objectAdded(TUIO::TuioObject *o) override { note(o); }
    void objectUpdated(TUIO::TuioObject *o) override { note(o); }
    void objectRemoved(TUIO::TuioObject *o) override { trails[o->sessionId()].removed = true; }
    void cursorAdded(TUIO::TuioCursor *) override { ++cursorCalls; }
    void cursorUpdated(TUIO::TuioCursor *) override { ++cursorCalls; }
    void cursorRemoved(TUIO::TuioCursor *) override { ++cursorCalls; }
    // Frame boundaries are not needed: poses are ordered by the callback order alone.
    void frameCommitted(TUIO::TimeStamp) override {}

private:
    // Reads the object's state at the moment of the callback; classId is rewritten each time, so
    // the last reported symbol id wins.
    void note(TUIO::TuioObject *o)
    {
        Trail &t = trails[o->sessionId()];
        t.classId = o->symbolId();
        t.poses.push_back({o->x(), o->y(), o->angle()});
    }
};

// Used both as the open upper bound of a valid angle, [0, 2π), and as the period for wrapping
// angle differences with std::remainder.
constexpr double fullTurn = 2.0 * std::numbers::pi;

// Waits that long for the next datagram of a replay: far beyond the recorded gaps of the tests.
constexpr int replayWaitMs = 2000;
// How long a test waits for the program to exit once it has read what it wanted from the probe.
constexpr int processWaitMs = 5000;

// The path is returned whether or not the file could be opened, and bytes are written as given,
// with nothing added.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// The decoders and the TuioFramePlayer callbacks work on std::vector<char>, so datagrams read from
// the probe are copied into that form.
std::vector<char> bytesOf(const QByteArray &bytes)
{
    return {bytes.begin(), bytes.end()};
}

// Emits the lowest bytes bytes of value, most significant first: bigEndian(3333, 2) gives 0x0D
// 0x05, and bigEndian(0x01020304, 4) gives 01 02 03 04. Higher bits beyond the count are dropped.
QByteArray bigEndian(std::uint64_t value, int bytes)
{
    QByteArray out;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.append(char(value >> shift));
    return out;
}

// Lays out the recording mark, the version as four bytes and four zero bytes; for any version but
// 1 an eight-byte value follows, so a version 1 header is eight bytes shorter.
QByteArray recordingHeader(std::uint32_t version = datagram::TuioRecording::formatVersion)
{
    const QByteArray first = QByteArray(datagram::TuioRecording::mark, sizeof datagram::TuioRecording::mark)
                             + bigEndian(version, 4) + QByteArray(4, '\0');
    return version == 1 ? first : first + bigEndian(1'765'800'000'000'000, 8);
}

// Lays out one record in front of its datagram: arrival time (8 bytes), claimed length (4), sender
// address (4), sender port (2), two zero bytes and a zero count (4), 24 bytes in all. Because the
// length is a separate argument, a record can claim more bytes than follow it, which the damaged
// and sparse-file tests need.
QByteArray recordOf(std::uint64_t arrivalUs, const QByteArray &bytes, std::uint32_t length,
                    const datagram::Endpoint &sender = {})
{
    // The current version's record: no drops before it.
    return bigEndian(arrivalUs, 8) + bigEndian(length, 4) + bigEndian(sender.address, 4) + bigEndian(sender.port, 2)
           + QByteArray(2, '\0') + bigEndian(0, 4) + bytes;
}

QByteArray recordOf(std::uint64_t arrivalUs, const QByteArray &bytes, const datagram::Endpoint &sender = {})
{
    // The usual case: the claimed length is the real one.
    return recordOf(arrivalUs, bytes, std::uint32_t(bytes.size()), sender);
}

// A version 1 record is just the arrival time and the length, 12 bytes, with no sender and no
// count.
QByteArray versionOneRecordOf(std::uint64_t arrivalUs, const QByteArray &bytes)
{
    return bigEndian(arrivalUs, 8) + bigEndian(std::uint64_t(bytes.size()), 4) + bytes;
}

// The OSC time tag of a bundle.
std::uint64_t timeTagOf(const std::vector<char> &datagram)
{
    // oscpack reads the datagram as a bundle, so this only works on bundles.
    osc::ReceivedPacket packet(datagram.data(), datagram.size());
    return osc::ReceivedBundle(packet).TimeTag();
}

// The latest arrival time the format holds: 2^63 - 1 microseconds, 292,000 years.
constexpr std::uint64_t latestArrivalUs = 0x7fffffffffffffff;

// A child's exit code and the most memory it ever held.
struct ChildRun
{
    // Stays -1 when the spawn fails or the child ends by a signal rather than by exiting.
    int exitCode = -1;
    // The largest VmHWM seen while polling, in kB; 0 if no reading was ever made.
    long peakKilobytes = 0;
};

// The most resident memory the process has held so far (VmHWM), in kB; 0 once it has ended.
long highWaterKilobytes(pid_t pid)
{
    // Once the child has been reaped its /proc entry is gone, the open fails and 0 comes back,
    // which is why runChild keeps the maximum rather than the last reading.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmHWM:   12345 kB" gives "12345 kB" after the label is cut and trimmed, and
    // its first word, 12345, is the value.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

ChildRun runChild(const QStringList &arguments)
{
    // Holds the argument bytes alive for as long as argv points into them.
    std::vector<QByteArray> storage;
    std::vector<char *> argv;
    storage.push_back(QByteArray(TUIO_PLAY_PATH));
    for (const QString &a : arguments)
        storage.push_back(a.toLocal8Bit());
    // Pointers are taken only after storage has stopped growing, so no push_back can move the
    // elements they point into.
    for (QByteArray &a : storage)
        argv.push_back(a.data());
    // posix_spawn needs argv ended by a null pointer; argv[0] is the program path itself.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stderr goes to /dev/null, while stdout is inherited from the test.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ChildRun run;
    // posix_spawn reports failure through its return value, not through errno, and in that case no
    // child exists to wait for.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    // Read from the child's status while it runs, not from its rusage: the kernel counts a spawned child's
    // peak from the memory of the process it was spawned from, so this test's own memory would be measured.
    int status = 0;
    pid_t ended = 0;
    // Polling with WNOHANG every millisecond lets /proc/<pid>/status be read while the child still
    // runs; the loop ends once the child is reaped or waitpid fails.
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0) {
        run.peakKilobytes = std::max(run.peakKilobytes, highWaterKilobytes(pid));
        ::usleep(1000);
    }
    // Only a normal exit gives an exit code; a child killed by a signal leaves -1, which fails the
    // exit-code check.
    if (ended == pid && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

} // namespace

// Each private slot is one test; a slot with a _data partner is run once for each row that the
// _data slot adds.
class TestTuioPlay : public QObject
{
    Q_OBJECT

private slots:
    void listsTheGestures();
    void rejectsBadArguments_data();
    void rejectsBadArguments();
    void playsEveryGestureAsWellFormedFrames();
    void blobsGoBesideEveryFinger();
    void blobsTurnWithTheMotion_data();
    void blobsTurnWithTheMotion();
    void objectScriptsReachTheClient_data();
    void objectScriptsReachTheClient();
    void sendsObjectsAndBlobsInTheOrderGiven();
    void replaySendsTheRecordingByteForByte();
    void badRecordingsSendNothing_data();
    void badRecordingsSendNothing();
    void cutOrDamagedRecordingSendsWhatCameBefore_data();
    void cutOrDamagedRecordingSendsWhatCameBefore();
    void replayKeepsTheRecordedTiming_data();
    void replayKeepsTheRecordedTiming();
    void longWaitsAreShortened();
    void replayOfALargeRecordingHoldsOneDatagram();
    void replayKeepsEachRecordedSenderApart();
    void senderSocketsAreBounded();
    void framesCarryTheTimeTheyAreSent();
};

void TestTuioPlay::listsTheGestures()
{
    // --list should print every gesture and object script name, one per line, in this exact order,
    // and exit 0.
    QProcess p;
    p.start(TUIO_PLAY_PATH, {"--list"});
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitCode(), 0);
    const QStringList expected{
        "tap", "drag", "press", "two-finger-tap", "press-and-tap", "zoom-spread", "zoom-pinch", "rotate-cw",
        "rotate-ccw", "two-finger-drag", "swipe3-left", "swipe3-right", "swipe3-up", "swipe3-down",
        "swipe4-left", "swipe4-right", "swipe4-up", "swipe4-down", "hand-spread", "hand-pinch",
        "objects-turn", "objects-slide", "objects-place"};
    // Splitting with SkipEmptyParts ignores the trailing newline, so the comparison is of names
    // and order only.
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts), expected);
}

void TestTuioPlay::rejectsBadArguments_data()
{
    // Each row gives the command line and how the single stderr line must begin.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("errorStart");
    QTest::newRow("unknown gesture") << QStringList{"tap", "wave"} << "tuio-play: unknown gesture 'wave'";
    QTest::newRow("port zero") << QStringList{"--port", "0", "tap"} << "tuio-play: bad port '0'";
    QTest::newRow("port too big") << QStringList{"--port=70000", "tap"} << "tuio-play: bad port '70000'";
    QTest::newRow("port not a number") << QStringList{"--port", "33a", "tap"} << "tuio-play: bad port '33a'";
    // A --port with nothing after it is reported with an empty value between the quotes.
    QTest::newRow("port missing") << QStringList{"tap", "--port"} << "tuio-play: bad port ''";
    QTest::newRow("fps zero") << QStringList{"--fps", "0", "tap"} << "tuio-play: bad frame rate '0'";
    QTest::newRow("fps too high") << QStringList{"--fps", "1001", "tap"} << "tuio-play: bad frame rate '1001'";
    QTest::newRow("negative fps") << QStringList{"--fps", "-5", "tap"} << "tuio-play: bad frame rate '-5'";
    QTest::newRow("unknown option") << QStringList{"--loud", "tap"} << "tuio-play: unknown option '--loud'";
    QTest::newRow("no gesture") << QStringList{} << "tuio-play: no gesture given";
    QTest::newRow("replay without file") << QStringList{"--replay"} << "tuio-play: --replay needs a file";
    QTest::newRow("replay and gesture") << QStringList{"--replay", "x.tuiorec", "tap"}
                                        << "tuio-play: --replay plays a recording, not gestures";
    QTest::newRow("replay and objects") << QStringList{"--replay", "x.tuiorec", "objects-turn"}
                                        << "tuio-play: --replay plays a recording, not gestures";
    QTest::newRow("replay and blobs") << QStringList{"--blobs", "--replay", "x.tuiorec"}
                                      << "tuio-play: --blobs does not apply to --replay";
    // --blobs is a modifier, so on its own it still leaves no gesture to play.
    QTest::newRow("blobs alone") << QStringList{"--blobs"} << "tuio-play: no gesture given";
    QTest::newRow("unknown object script") << QStringList{"objects-juggle"}
                                           << "tuio-play: unknown gesture 'objects-juggle'";
    QTest::newRow("replay and fps") << QStringList{"--fps", "30", "--replay", "x.tuiorec"}
                                    << "tuio-play: --fps does not apply to --replay";
    QTest::newRow("speed without replay") << QStringList{"--speed", "2", "tap"}
                                          << "tuio-play: --speed applies to --replay only";
    // Only the start of the line is compared, so rows such as speed too high need not repeat the
    // range text that follows the value.
    QTest::newRow("speed zero") << QStringList{"--replay", "x.tuiorec", "--speed", "0"}
                                << "tuio-play: bad speed '0' (0.01 to 100)";
    QTest::newRow("speed too high") << QStringList{"--replay", "x.tuiorec", "--speed=101"}
                                    << "tuio-play: bad speed '101'";
    QTest::newRow("speed negative") << QStringList{"--replay", "x.tuiorec", "--speed", "-1"}
                                    << "tuio-play: bad speed '-1'";
    QTest::newRow("speed not a number") << QStringList{"--replay", "x.tuiorec", "--speed", "2x"}
                                        << "tuio-play: bad speed '2x'";
    // nan and inf parse as numbers, so they must be refused as values rather than as text.
    QTest::newRow("speed nan") << QStringList{"--replay", "x.tuiorec", "--speed", "nan"}
                               << "tuio-play: bad speed 'nan'";
    QTest::newRow("speed missing") << QStringList{"--replay", "x.tuiorec", "--speed"} << "tuio-play: bad speed ''";
    QTest::newRow("gap negative") << QStringList{"--replay", "x.tuiorec", "--max-gap", "-1"}
                                  << "tuio-play: bad gap '-1' (seconds, 0 to 86400)";
    QTest::newRow("gap beyond a day") << QStringList{"--replay", "x.tuiorec", "--max-gap=86401"}
                                      << "tuio-play: bad gap '86401'";
    QTest::newRow("gap infinite") << QStringList{"--replay", "x.tuiorec", "--max-gap", "inf"}
                                  << "tuio-play: bad gap 'inf'";
    QTest::newRow("gap without replay") << QStringList{"--max-gap", "5", "tap"}
                                        << "tuio-play: --max-gap applies to --replay only";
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
    // Exit code 2 is kept for bad command lines, apart from the 1 that badRecordingsSendNothing
    // expects for unreadable recordings.
    QCOMPARE(p.exitCode(), 2);
    const QStringList lines = QString::fromUtf8(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(errorStart), qPrintable(lines.first()));
    QVERIFY(p.readAllStandardOutput().isEmpty());
    // Waits up to 100 ms for a datagram that should never come.
    QVERIFY(!probe.received(100));
}

void TestTuioPlay::playsEveryGestureAsWellFormedFrames()
{
    for (const tuioplay::GestureScript &g : tuioplay::builtInGestures()) {
        std::vector<DecodedFrame> frames;
        // At 60 fps with frame numbers starting at 1000; the wait callback does nothing, so the
        // whole gesture plays at once without real time passing.
        tuioplay::TuioFramePlayer player(
            60.0, 1000, [&](const std::vector<char> &d) { frames.push_back(decode(d)); }, [](double) {});
        player.play(g);
        const QByteArray name = QByteArray::fromStdString(g.name);
        // A gesture needs at least a touch, a move or hold, and a lift, so two frames or fewer
        // would mean a broken script.
        QVERIFY2(frames.size() > 2, name);
        std::set<int> seen;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const DecodedFrame &f = frames[i];
            // Frame numbers rise by one per frame from the start value with no gaps: frame i
            // carries 1000 + i.
            QCOMPARE(f.fseq, int(1000 + i));
            QCOMPARE(f.positions.size(), f.alive.size()); // one set per live cursor
            for (const auto &[id, pos] : f.positions) {
                // TUIO positions are normalised, so every finger must stay within 0 to 1 on both
                // axes.
                QVERIFY2(pos.first >= 0.0f && pos.first <= 1.0f && pos.second >= 0.0f && pos.second <= 1.0f,
                         name);
                seen.insert(id);
            }
        }
        QCOMPARE(int(seen.size()), int(g.fingers.size())); // one session per finger
        QVERIFY2(frames.back().alive.empty(), name);        // the last frame lifts every finger
    }
}

void TestTuioPlay::blobsGoBesideEveryFinger()
{
    constexpr const char *blb = "/tuio/2Dblb";
    constexpr const char *cur = "/tuio/2Dcur";
    for (const tuioplay::GestureScript &g : tuioplay::builtInGestures()) {
        std::vector<std::vector<char>> plain;
        std::vector<std::vector<char>> withBlobs;
        // A temporary player plays the gesture without blobs, to give the frames the blob frames
        // are compared against.
        tuioplay::TuioFramePlayer(60.0, 1000, [&](const std::vector<char> &d) { plain.push_back(d); },
                                  [](double) {})
            .play(g);
        tuioplay::TuioFramePlayer player(
            60.0, 1000, [&](const std::vector<char> &d) { withBlobs.push_back(d); }, [](double) {});
        player.setBlobs(true);
        player.play(g);
        const QByteArray name = QByteArray::fromStdString(g.name);
        // Blobs add messages to each frame but must not add or remove frames.
        QCOMPARE(withBlobs.size(), plain.size());
        for (std::size_t i = 0; i < plain.size(); ++i) {
            const std::vector<OscMessage> messages = messagesOf(withBlobs[i]);
            // The cursor messages are the same with or without blobs: a receiver that ignores blobs sees no change.
            std::vector<OscMessage> cursorMessages;
            std::copy_if(messages.begin(), messages.end(), std::back_inserter(cursorMessages),
                         [&](const OscMessage &m) { return m.address == cur; });
            QVERIFY2(cursorMessages == messagesOf(plain[i]), name);
            // A whole blob frame with the cursor frame's number comes first, so its sizes are known by the time
            // the cursors are read.
            QCOMPARE(messages.front().address, std::string(blb));
            QCOMPARE(messages.front().command, std::string("alive"));
            // The blob frame's own fseq is looked for among all messages, not at a fixed index.
            const auto blobFseq = std::find_if(messages.begin(), messages.end(), [&](const OscMessage &m) {
                return m.address == blb && m.command == "fseq";
            });
            QVERIFY2(blobFseq != messages.end(), name);
            // Both frames carry the same frame number, so a receiver can pair a blob frame with
            // its cursor frame.
            QCOMPARE(blobFseq->ints, find(messages, cur, "fseq")->ints);
            // The message right after the blob fseq is a cursor message, so the blob frame is
            // complete before any cursor message starts.
            QCOMPARE((blobFseq + 1)->address, std::string(cur));
            // Blob alive ids are the cursor alive ids in the same order: each finger's blob shares
            // its session id.
            QCOMPARE(messages.front().ints, find(messages, cur, "alive")->ints);

            const std::map<int, OscMessage> cursors = setsOf(messages, cur);
            const std::map<int, OscMessage> blobs = setsOf(messages, blb);
            // Together with the id check below, this makes blobs and cursors match one to one.
            QCOMPARE(blobs.size(), cursors.size());
            for (const auto &[id, blob] : blobs) {
                QVERIFY2(cursors.count(id) == 1, name);
                const std::vector<float> &c = cursors.at(id).floats; // x y X Y m
                const std::vector<float> &b = blob.floats;           // x y a w h f X Y A m r
                // A TUIO 2Dblb set carries 11 floats after the session id, in the order noted
                // above.
                QCOMPARE(b.size(), std::size_t(11));
                QCOMPARE(b[0], c[0]);
                QCOMPARE(b[1], c[1]);
                // The blob angle lies in [0, 2π), never exactly a full turn.
                QVERIFY2(b[2] >= 0.0F && b[2] < float(fullTurn), name);
                QCOMPARE(b[3], float(tuioplay::TuioFramePlayer::blobWidth));
                QCOMPARE(b[4], float(tuioplay::TuioFramePlayer::blobHeight));
                // The area is that of an ellipse with axes blobWidth and blobHeight: π·(w/2)·(h/2)
                // = π/4·w·h.
                QCOMPARE(b[5], float(std::numbers::pi / 4.0 * tuioplay::TuioFramePlayer::blobWidth
                                     * tuioplay::TuioFramePlayer::blobHeight));
                // The blob's velocity (X, Y) matches the cursor's; its acceleration and rotation
                // values are not checked.
                QCOMPARE(b[6], c[2]);
                QCOMPARE(b[7], c[3]);
            }
        }
    }
}

void TestTuioPlay::blobsTurnWithTheMotion_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<double>("motionRadians"); // NaN: the fingers are held, not moved
    // atan2 takes y first, so this is the direction of a move of 0.35 in x and 0.06 in y, about
    // 0.170 rad.
    QTest::newRow("drag") << "drag" << std::atan2(0.06, 0.35);
    // Up is expected at -π/2, so y is expected to fall as the fingers rise.
    QTest::newRow("swipe up") << "swipe3-up" << -std::numbers::pi / 2.0;
    QTest::newRow("swipe left") << "swipe4-left" << std::numbers::pi;
    QTest::newRow("press, held with a tremor") << "press" << std::nan("");
    QTest::newRow("two-finger tap") << "two-finger-tap" << std::nan("");
}

void TestTuioPlay::blobsTurnWithTheMotion()
{
    QFETCH(QString, gesture);
    QFETCH(double, motionRadians);
    std::vector<std::map<int, OscMessage>> blobFrames;
    // Frame numbers start at 1 here; only the blob sets of each frame are kept, one map per frame.
    tuioplay::TuioFramePlayer player(
        60.0, 1, [&](const std::vector<char> &d) { blobFrames.push_back(setsOf(messagesOf(d), "/tuio/2Dblb")); },
        [](double) {});
    player.setBlobs(true);
    player.play(*tuioplay::findGesture(gesture.toStdString()));

    // Distance between two angles around the circle, in [0, π]: for angle 0.1 and expected 2π −
    // 0.05 it gives 0.15, not 6.13.
    const auto turnedFrom = [](float angle, double expected) {
        return std::abs(std::remainder(double(angle) - expected, fullTurn));
    };
    if (std::isnan(motionRadians)) {
        // A resting fingertip's tremor does not turn its blob.
        for (const auto &frame : blobFrames)
            for (const auto &[id, blob] : frame)
                QCOMPARE(blob.floats[2], 0.0F);
        return;
    }
    // Halfway through, every finger moves: its blob's height lies along the motion.
    const auto &middle = blobFrames[blobFrames.size() / 2];
    QVERIFY(!middle.empty());
    for (const auto &[id, blob] : middle)
        QVERIFY2(turnedFrom(blob.floats[2], motionRadians + std::numbers::pi / 2.0) < 0.02,
                 qPrintable(QString::number(blob.floats[2])));
}

void TestTuioPlay::objectScriptsReachTheClient_data()
{
    QTest::addColumn<QString>("script");
    // A type alias is needed because addColumn and QFETCH are macros, and the comma in QMap<int,
    // double> would split their arguments.
    QTest::addColumn<TurnsByClass>("turnDegrees"); // by class id
    QTest::addColumn<double>("travel");                 // the least distance each object moves
    // Turns are signed degrees, with negative values for the opposite direction; objects that only
    // turn have no minimum travel.
    QTest::newRow("turn") << "objects-turn" << TurnsByClass{{3, 120.0}, {12, -90.0}} << 0.0;
    QTest::newRow("slide") << "objects-slide" << TurnsByClass{{7, 45.0}, {21, -30.0}} << 0.3;
    QTest::newRow("place") << "objects-place" << TurnsByClass{{0, 0.0}, {1, 0.0}, {2, 0.0}} << 0.0;
}

void TestTuioPlay::objectScriptsReachTheClient()
{
    QFETCH(QString, script);
    QFETCH(TurnsByClass, turnDegrees);
    QFETCH(double, travel);

    TUIO::TuioClient client;
    ObjectTrail trail;
    client.addListener(&trail);
    // Each frame goes straight into TuioClient::onPacket, so the client's own parsing is exercised
    // without a socket.
    tuioplay::TuioFramePlayer player(
        60.0, 1, [&](const std::vector<char> &d) { client.onPacket(d.data(), int(d.size())); }, [](double) {});
    const tuioplay::ObjectScript *played = tuioplay::findObjectScript(script.toStdString());
    QVERIFY(played);
    // play returns the number of frames sent.
    QVERIFY(player.play(*played) > 2);

    QCOMPARE(trail.cursorCalls, 0);
    // By the end the client must hold no object, because the script's last frame removes them all.
    QCOMPARE(client.objects().size(), std::size_t(0)); // the last frame takes every object away
    QMap<int, double> turned;
    for (const auto &[session, t] : trail.trails) {
        QVERIFY(t.removed);
        QVERIFY(t.poses.size() > 2);
        double radians = 0.0;
        for (std::size_t i = 0; i < t.poses.size(); ++i) {
            const auto &[x, y, angle] = t.poses[i];
            QVERIFY(x >= 0.0F && x <= 1.0F && y >= 0.0F && y <= 1.0F);
            // The client reports angles normalised to [0, 2π).
            QVERIFY(angle >= 0.0F && angle < float(fullTurn));
            if (i > 0)
                radians += std::remainder(double(angle) - double(t.poses[i - 1][2]), fullTurn);
        }
        // Results are keyed by class, so two objects of one class would hide each other; the check
        // turns that into a failure.
        QVERIFY2(!turned.contains(t.classId), "one object per class");
        turned[t.classId] = radians * 180.0 / std::numbers::pi;
        // Straight-line distance from the first pose to the last, compared with the least travel
        // the row asks for.
        const double moved = std::hypot(t.poses.back()[0] - t.poses.front()[0], t.poses.back()[1] - t.poses.front()[1]);
        QVERIFY(moved >= travel);
    }
    // Exactly the classes the row names must appear, no more and no fewer.
    QCOMPARE(turned.keys(), turnDegrees.keys());
    for (auto it = turnDegrees.cbegin(); it != turnDegrees.cend(); ++it)
        QVERIFY2(std::abs(turned[it.key()] - it.value()) < 1.0,
                 qPrintable(QString("class %1 turned %2 degrees").arg(it.key()).arg(turned[it.key()])));
}

void TestTuioPlay::sendsObjectsAndBlobsInTheOrderGiven()
{
    UdpProbe probe;
    QProcess p;
    // An object script and a gesture on one command line, at 100 fps, so the run is short.
    p.start(TUIO_PLAY_PATH, {"--port", QString::number(probe.port()), "--fps", "100", "--blobs", "objects-place",
                             "tap"});
    // The large count means "everything"; reading stops after replayWaitMs without a datagram,
    // after the program has sent its last frame.
    const QList<QByteArray> received = probe.receive(100000, replayWaitMs);
    QVERIFY(p.waitForFinished(processWaitMs));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(!received.isEmpty());

    // The objects first, then the tap's finger with its blob.
    qsizetype lastObjectFrame = -1;
    qsizetype firstBlob = -1;
    for (qsizetype i = 0; i < received.size(); ++i) {
        const std::vector<OscMessage> messages = messagesOf(bytesOf(received[i]));
        // Tracks the last frame that still carried an object set.
        if (!setsOf(messages, "/tuio/2Dobj").empty())
            lastObjectFrame = i;
        // Tracks the first frame that carried a blob set.
        if (firstBlob < 0 && !setsOf(messages, "/tuio/2Dblb").empty())
            firstBlob = i;
    }
    QVERIFY(lastObjectFrame >= 0);
    // Every blob comes after the last object frame: the two scripts play one after the other, in
    // the order given.
    QVERIFY(firstBlob > lastObjectFrame);
    // The very first message sent is an object message, so no cursor or blob frame precedes the
    // objects.
    QVERIFY(messagesOf(bytesOf(received.front())).front().address == "/tuio/2Dobj");
}

void TestTuioPlay::replaySendsTheRecordingByteForByte()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("session.tuiorec");
    std::int64_t nowUs = 0;
    std::string error;
    // The clock callback returns nowUs, so each record's arrival time is whatever the loop below
    // set just before recording it.
    auto recording = datagram::TuioRecording::create(path.toStdString(), datagram::TuioRecording::Overwrite::Refuse,
                                                 error, [&nowUs] { return nowUs; });
    QVERIFY2(recording, error.c_str());
    // A sound frame, a malformed datagram (replayed as it came) and an empty one.
    std::vector<std::vector<char>> sent;
    tuioplay::TuioFramePlayer player(
        100.0, 1, [&](const std::vector<char> &d) { sent.push_back(d); }, [](double) {});
    player.play(*tuioplay::findGesture("tap"));
    // Inserted after the first frame so the malformed datagram sits among sound ones, not at
    // either end.
    sent.insert(sent.begin() + 1, bytesOf(QByteArray("#bundle\0\0\0\0", 12)));
    // A zero-length datagram is recorded and must be replayed as one too.
    sent.push_back({});
    for (const std::vector<char> &d : sent) {
        // Records arrive 10 ms apart; at --speed 5 they replay 2 ms apart, well inside the probe's
        // wait.
        nowUs += 10'000;
        recording->record(d.data(), d.size(), datagram::Endpoint{0x7F000001, 40000});
    }
    // The recording object is destroyed here, before the program is started on its file.
    recording.reset();

    UdpProbe probe;
    QProcess p;
    p.start(TUIO_PLAY_PATH, {"--port", QString::number(probe.port()), "--replay", path, "--speed", "5"});
    const QList<QByteArray> received = probe.receive(qsizetype(sent.size()), replayWaitMs);
    QVERIFY(p.waitForFinished(processWaitMs));
    // Checked after the program has exited: a datagram still queued would mean more was sent than
    // recorded.
    QVERIFY(!probe.received(0)); // nothing beyond the recording
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(p.readAllStandardError().isEmpty());
    QCOMPARE(received.size(), qsizetype(sent.size()));
    for (qsizetype i = 0; i < received.size(); ++i)
        QCOMPARE(bytesOf(received[i]), sent[std::size_t(i)]);
}

void TestTuioPlay::badRecordingsSendNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("errorAfterName");

    QTest::addRow("empty") << QByteArray() << " is empty, not a TUIO recording";
    QTest::addRow("foreign") << QByteArray("GIF89a, not a recording")
                             << " is not a TUIO recording (it does not start with the recording mark)";
    QTest::addRow("header cut") << recordingHeader().chopped(2) << " is truncated: its header is cut short";
    // The first record claims 70000 bytes, more than one UDP datagram can hold, so the file is
    // refused before anything is sent.
    QTest::addRow("damaged first record") << recordingHeader() + recordOf(0, "abcd", 70000)
                                          << " is damaged: datagram 1 claims 70000 bytes, more than a UDP datagram "
                                             "holds; the 0 datagrams before it were sent";
    // The bytes are unused: this row is recognised by its tag and points at a file that is never
    // written.
    QTest::addRow("missing") << QByteArray() << ": No such file or directory";
}

void TestTuioPlay::badRecordingsSendNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, errorAfterName);

    QTemporaryDir dir;
    const bool missing = QByteArray(QTest::currentDataTag()) == "missing";
    const QString path = missing ? dir.filePath("not-there.tuiorec") : writeFile(dir, "bad.tuiorec", bytes);
    UdpProbe probe;
    QProcess p;
    p.start(TUIO_PLAY_PATH, {"--port", QString::number(probe.port()), "--replay", path});
    QVERIFY(p.waitForFinished(processWaitMs));
    // Exit code 1 marks a recording that could not be played, as opposed to the 2 for bad
    // arguments.
    QCOMPARE(p.exitCode(), 1);
    const QStringList lines = QString::fromUtf8(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    // A missing file gets a "cannot read" prefix, and the system's error text follows the name.
    const QString expected = (missing ? "tuio-play: cannot read " : "tuio-play: ") + path + errorAfterName;
    QCOMPARE(lines, QStringList{expected});
    QVERIFY(!probe.received(100));
}

void TestTuioPlay::cutOrDamagedRecordingSendsWhatCameBefore_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("lineAfterName");

    QByteArray sound = recordingHeader();
    for (int i = 0; i < 3; ++i)
        sound += recordOf(std::uint64_t(i) * 1000, QByteArray("frame ") + char('1' + i));
    // What a kill or a full disk leaves: the replay succeeds with what was complete.
    QTest::addRow("last record cut") << sound + recordOf(4000, "frame 4").chopped(3) << 3 << 0
                                     << " is truncated: datagram 4 is cut short; the 3 complete datagrams before it "
                                        "were sent";
    // Only 5 of the fourth record's 24 header bytes are present, which counts as cut short just
    // the same.
    QTest::addRow("last record header cut") << sound + recordOf(4000, "frame 4").left(5) << 3 << 0
                                            << " is truncated: datagram 4 is cut short; the 3 complete datagrams "
                                               "before it were sent";
    // An arrival time with all 64 bits set is above latestArrivalUs (2^63 − 1), so the record is
    // damaged rather than cut, and the exit code is 1.
    QTest::addRow("damage after sound records") << sound + recordOf(~std::uint64_t(0), "frame 4") << 3 << 1
                                                << " is damaged: datagram 4 has no valid arrival time; the 3 "
                                                   "datagrams before it were sent";
}

void TestTuioPlay::cutOrDamagedRecordingSendsWhatCameBefore()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, sent);
    QFETCH(int, exitCode);
    QFETCH(QString, lineAfterName);

    QTemporaryDir dir;
    const QString path = writeFile(dir, "cut.tuiorec", bytes);
    UdpProbe probe;
    QProcess p;
    p.start(TUIO_PLAY_PATH, {"--port", QString::number(probe.port()), "--replay", path});
    // Asking for one more than expected, with a 500 ms wait, catches a datagram sent beyond the
    // complete records.
    const QList<QByteArray> received = probe.receive(sent + 1, 500);
    QVERIFY(p.waitForFinished(processWaitMs));
    QCOMPARE(p.exitCode(), exitCode);
    QCOMPARE(received.size(), qsizetype(sent));
    for (int i = 0; i < sent; ++i)
        QCOMPARE(received[i], QByteArray("frame ") + char('1' + i));
    const QStringList lines = QString::fromUtf8(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines, QStringList{"tuio-play: " + path + lineAfterName});
}

void TestTuioPlay::replayKeepsTheRecordedTiming_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<double>("maxGapMs");
    QTest::addColumn<QList<qint64>>("arrivalsUs");
    QTest::addColumn<QList<double>>("dueMs");
    QTest::addColumn<int>("notes");

    // The first datagram came 3 s into the recording: the replay starts with it, not with 3 s of silence.
    const QList<qint64> steady{3'000'000, 3'016'000, 3'016'500, 4'000'000};
    const double defaultGapMs = tuioplay::RecordingReplay::defaultMaxGapMs;
    QTest::addRow("speed 1") << 1.0 << defaultGapMs << steady << QList<double>{0.0, 16.0, 16.5, 1000.0} << 0;
    // Speed 2 halves every gap: 0, 8, 8.25 and 500 ms.
    QTest::addRow("speed 2") << 2.0 << defaultGapMs << steady << QList<double>{0.0, 8.0, 8.25, 500.0} << 0;
    // Speed 0.5 doubles every gap: 0, 32, 33 and 2000 ms.
    QTest::addRow("speed 0.5") << 0.5 << defaultGapMs << steady << QList<double>{0.0, 32.0, 33.0, 2000.0} << 0;
    // A time at the end of the format's range waits 10 s, at any speed, and the pace goes on after it.
    const QList<qint64> huge{0, 1000, qint64(latestArrivalUs), qint64(latestArrivalUs) - 5, qint64(latestArrivalUs)};
    for (double speed : {1.0, 100.0})
        QTest::addRow("latest time at speed %g", speed)
            << speed << defaultGapMs << huge
            << QList<double>{0.0, 1.0 / speed, 1.0 / speed + defaultGapMs, 1.0 / speed + defaultGapMs,
                             1.0 / speed + defaultGapMs + 0.005 / speed}
            << 1;
    // A one-hour gap with a 2 s maximum is due at 2000 ms; the 10 ms after it keep their pace, so
    // the last send is due at 2010 ms.
    QTest::addRow("an hour's pause, 2 s at most") << 1.0 << 2000.0 << QList<qint64>{0, 3'600'000'000, 3'600'010'000}
                                                 << QList<double>{0.0, 2000.0, 2010.0} << 1;
    // A maximum gap of 0 shortens both 10 ms waits to nothing, so there are two notes and every
    // send is due at 0.
    QTest::addRow("no waits") << 1.0 << 0.0 << QList<qint64>{0, 10'000, 20'000} << QList<double>{0.0, 0.0, 0.0} << 2;
}

void TestTuioPlay::replayKeepsTheRecordedTiming()
{
    QFETCH(double, speed);
    QFETCH(double, maxGapMs);
    QFETCH(QList<qint64>, arrivalsUs);
    QFETCH(QList<double>, dueMs);
    QFETCH(int, notes);

    QByteArray file = recordingHeader();
    for (qsizetype i = 0; i < arrivalsUs.size(); ++i)
        file += recordOf(std::uint64_t(arrivalsUs[i]), QByteArray(i + 1, char('a' + i)));
    datagram::RecordingSource reader;
    QVERIFY(reader.openBytes(file.constData(), std::size_t(file.size()), "timing"));

    std::vector<std::pair<double, std::vector<char>>> sends;
    QStringList lines;
    double waitedUntilMs = -1.0;
    // Each send is stamped with the argument of the latest wait call. Because the first send must
    // read 0 rather than the initial -1, the replay has to call wait before every send, including
    // the first, with the time since the replay began.
    tuioplay::RecordingReplay replay(
        speed, maxGapMs, [&](const datagram::Datagram &d) { sends.emplace_back(waitedUntilMs, std::vector<char>(d.data, d.data + d.size)); },
        [&](double ms) { waitedUntilMs = ms; }, [&](const std::string &line) { lines << QString::fromStdString(line); });
    // play returns how many datagrams it sent.
    QCOMPARE(replay.play(reader), std::size_t(arrivalsUs.size()));
    // The reader must have reached the clean end of the data, not an error.
    QCOMPARE(reader.reader().status(), datagram::TuioRecordingReader::Status::End);

    QCOMPARE(sends.size(), std::size_t(arrivalsUs.size()));
    for (std::size_t i = 0; i < sends.size(); ++i) {
        QVERIFY2(qAbs(sends[i].first - dueMs[qsizetype(i)]) < 1e-6,
                 qPrintable(QStringLiteral("datagram %1 at %2 ms, not %3").arg(i + 1).arg(sends[i].first).arg(dueMs[qsizetype(i)])));
        QCOMPARE(sends[i].second, std::vector<char>(i + 1, char('a' + i)));
    }
    // The first shortened wait gets a line, and the count of all of them follows when there were more.
    QCOMPARE(lines.size(), qMin(notes, 1) + (notes > 1 ? 1 : 0));
    if (notes > 0)
        QVERIFY2(lines.first().startsWith("the wait of ")
                     && lines.first().endsWith(QStringLiteral(" is shortened to %1 s (--max-gap)").arg(maxGapMs / 1000.0)),
                 qPrintable(lines.first()));
    if (notes > 1)
        QCOMPARE(lines.last(), QStringLiteral("%1 waits in all were shortened to %2 s (--max-gap)")
                                   .arg(notes)
                                   .arg(maxGapMs / 1000.0));
}

void TestTuioPlay::longWaitsAreShortened()
{
    // The real program, on a recording whose second datagram is due in 292,000 years.
    QTemporaryDir dir;
    // The first datagram is at 0, the second at latestArrivalUs, and the third at the same time,
    // with no wait after the second.
    const QString path = writeFile(dir, "far.tuiorec",
                                   recordingHeader() + recordOf(0, "now") + recordOf(latestArrivalUs, "then")
                                       + recordOf(latestArrivalUs, "right after"));
    UdpProbe probe;
    QElapsedTimer clock;
    clock.start();
    QProcess p;
    p.start(TUIO_PLAY_PATH, {"--port", QString::number(probe.port()), "--replay", path, "--max-gap", "0.2"});
    const QList<QByteArray> received = probe.receive(3, replayWaitMs);
    QVERIFY(p.waitForFinished(processWaitMs));
    QCOMPARE(received, (QList<QByteArray>{"now", "then", "right after"}));
    // The one shortened wait takes at least the 0.2 s of --max-gap, and the upper bound shows the
    // program did not wait out the recorded time.
    QVERIFY2(clock.elapsed() >= 200 && clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(p.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    // (2^63 − 1) µs is about 9.22337e12 s, printed in that short form.
    QVERIFY2(lines.first().startsWith("tuio-play: the wait of 9.22337e+12 s before datagram 2 is shortened to 0.2 s"),
             qPrintable(lines.first()));
}

void TestTuioPlay::replayOfALargeRecordingHoldsOneDatagram()
{
    // 300 MB of the largest datagrams, all due at once so the replay takes no longer than reading and sending.
    // The file is sparse: only the record headers are written, the datagrams' bytes are holes read as zeros.
    constexpr qint64 fileBytes = 300LL * 1024 * 1024;
    constexpr qint64 largestBytes = datagram::TuioRecording::largestDatagramBytes;
    constexpr qint64 recordBytes = qint64(datagram::TuioRecording::recordHeaderBytes) + largestBytes;
    // Whole records that fit after the file header; the integer division drops any remainder.
    constexpr qint64 records = (fileBytes - qint64(datagram::TuioRecording::headerBytes)) / recordBytes;
    // Far below the file's size; the whole program holds a few megabytes beside the one datagram.
    constexpr long mostKilobytes = 48 * 1024;

    QTemporaryDir dir;
    const QString path = dir.filePath("large.tuiorec");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(recordingHeader());
        // Each header claims the largest datagram but carries none; the gap up to the next header
        // is left as a hole.
        const QByteArray header = recordOf(0, QByteArray(), std::uint32_t(largestBytes));
        for (qint64 i = 0; i < records; ++i) {
            // Seeking past the end before each write is what leaves the holes, and it places each
            // header at its record's offset.
            QVERIFY(file.seek(qint64(datagram::TuioRecording::headerBytes) + i * recordBytes));
            QCOMPARE(file.write(header), header.size());
        }
        // Extends the file so the last record's claimed bytes exist, as zeros, rather than making
        // the record look cut short.
        QVERIFY(file.resize(qint64(datagram::TuioRecording::headerBytes) + records * recordBytes));
    }
    // The file can fall short of 300 MiB by less than one record, the part dropped by the division
    // above.
    QVERIFY(QFileInfo(path).size() >= fileBytes - recordBytes);

    UdpProbe probe; // unread: the kernel drops what does not fit its buffer, the sender goes on
    QElapsedTimer clock;
    clock.start();
    // runChild rather than QProcess, because the peak memory of the child has to be sampled while
    // it runs.
    const ChildRun run = runChild({"--port", QString::number(probe.port()), "--replay", path});
    qInfo("replayed %lld records (%lld MB) in %lld ms, peak memory %ld kB", records,
          (qint64(datagram::TuioRecording::headerBytes) + records * recordBytes) >> 20, clock.elapsed(),
          run.peakKilobytes);
    QCOMPARE(run.exitCode, 0);
    // At least one datagram reached the probe, even though most were dropped by its full buffer.
    QVERIFY(probe.received(0));
    // A peak of 0 means no reading was taken, so it fails as well as an oversized one.
    QVERIFY2(run.peakKilobytes > 0 && run.peakKilobytes < mostKilobytes, qPrintable(QString::number(run.peakKilobytes)));
}

void TestTuioPlay::replayKeepsEachRecordedSenderApart()
{
    // Two unnamed trackers and a third sender, interleaved, and after them a version 1 file's records (no
    // sender): each recorded sender reaches the receiver from a port of its own, and only from it.
    const datagram::Endpoint a{0x0A000015, 3333};
    const datagram::Endpoint b{0x0A000016, 3333};
    const datagram::Endpoint c{0x0A000015, 3334}; // a's address, another port: another sender
    const QList<datagram::Endpoint> senders{a, b, a, c, b, a};
    QByteArray bytes = recordingHeader();
    for (qsizetype i = 0; i < senders.size(); ++i)
        bytes += recordOf(std::uint64_t(i) * 1000, QByteArray::number(i), senders[i]);
    QTemporaryDir dir;
    UdpProbe probe;
    QProcess p;
    p.start(TUIO_PLAY_PATH, {"--port", QString::number(probe.port()), "--replay", writeFile(dir, "three.tuiorec", bytes)});
    QList<int> ports;
    const QList<QByteArray> received = probe.receive(senders.size(), replayWaitMs, &ports);
    QVERIFY(p.waitForFinished(processWaitMs));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(received.size(), senders.size());
    QMap<int, QList<qsizetype>> byPort; // which datagrams came from each port
    for (qsizetype i = 0; i < received.size(); ++i) {
        QCOMPARE(received[i], QByteArray::number(i));
        byPort[ports[i]].append(i);
    }
    // Three distinct senders must give exactly three ports.
    QCOMPARE(byPort.size(), 3);
    for (const QList<qsizetype> &indices : byPort)
        for (qsizetype i : indices)
            QCOMPARE(senders[i], senders[indices.first()]);

    // Version 1: one socket for all.
    QByteArray old = recordingHeader(1);
    for (int i = 0; i < 3; ++i)
        old += versionOneRecordOf(std::uint64_t(i) * 1000, QByteArray::number(i));
    QProcess q;
    q.start(TUIO_PLAY_PATH, {"--port", QString::number(probe.port()), "--replay", writeFile(dir, "old.tuiorec", old)});
    ports.clear();
    QCOMPARE(probe.receive(3, replayWaitMs, &ports), (QList<QByteArray>{"0", "1", "2"}));
    QVERIFY(q.waitForFinished(processWaitMs));
    QCOMPARE(q.exitCode(), 0);
    // All three datagrams arrive from one port.
    QCOMPARE(QSet<int>(ports.begin(), ports.end()).size(), 1);
}

void TestTuioPlay::senderSocketsAreBounded()
{
    // A recorded flood from more ports than the table holds: every datagram still goes out, the sockets stay
    // at the bound, and a sender still in the table keeps its socket.
    constexpr int senders = int(tuioplay::SenderSockets::maxSockets) + 44;
    UdpProbe probe;
    tuioplay::SenderSockets sockets(IpEndpointName(0x7F000001, probe.port())); // 127.0.0.1
    const datagram::Endpoint kept{0x0A000001, 1};
    QList<int> ports;
    for (int i = 0; i < senders; ++i) {
        // Sent just before each new sender, so it is the most recently used entry whenever a
        // socket has to go.
        sockets.send(kept, "kept", 4); // the most recently used, never the one closed
        const QByteArray datagram = QByteArray::number(i);
        // Each new sender differs only by port, counting up from 1.
        sockets.send(datagram::Endpoint{0x0A000002, quint16(i + 1)}, datagram.constData(), std::size_t(datagram.size()));
        // Both datagrams arrive in order, so no datagram is lost when a socket is replaced; the
        // ports list alternates between kept and the new sender.
        QCOMPARE(probe.receive(2, replayWaitMs, &ports), (QList<QByteArray>{"kept", datagram}));
        // The bound holds at every step, not only at the end.
        QVERIFY(sockets.socketCount() <= tuioplay::SenderSockets::maxSockets);
    }
    // After the flood the table is exactly full, which shows sockets were reused rather than all
    // closed.
    QCOMPARE(sockets.socketCount(), tuioplay::SenderSockets::maxSockets);
    QSet<int> keptPorts;
    // Even indices hold the port of each "kept" datagram.
    for (qsizetype i = 0; i < ports.size(); i += 2)
        keptPorts.insert(ports[i]);
    // One port for kept throughout means its socket was never closed.
    QCOMPARE(keptPorts.size(), 1);
}

void TestTuioPlay::framesCarryTheTimeTheyAreSent()
{
    // The time tag: seconds since 1900 above, the fraction of a second below.
    QCOMPARE(TUIO::TuioFrameWriter::timeTagOf(0), std::uint64_t(2'208'988'800) << 32);
    // 1.5 s adds one second, and the half second is 0x80000000, which is 2^31 out of 2^32.
    QCOMPARE(TUIO::TuioFrameWriter::timeTagOf(1'500'000), (std::uint64_t(2'208'988'801) << 32) | 0x80000000U);

    // Each frame is stamped when its wait is over, not when it was planned.
    std::uint64_t now = 1000;
    std::vector<std::uint64_t> tags;
    tuioplay::TuioFramePlayer player(
        60.0, 1, [&](const std::vector<char> &d) { tags.push_back(timeTagOf(d)); }, [&](double) { now += 7; },
        [&] { return now; });
    const int frames = player.play(*tuioplay::findGesture("tap"));
    QCOMPARE(int(tags.size()), frames);
    for (std::size_t i = 0; i < tags.size(); ++i)
        QCOMPARE(tags[i], 1000 + 7 * (i + 1));

    // The real program: every bundle's tag lies between the start and the end of the run, in order.
    const auto unixMicroseconds = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    UdpProbe probe;
    // Taken before the program starts, so every tag it sends must be at or after it.
    const std::uint64_t before = TUIO::TuioFrameWriter::timeTagOf(unixMicroseconds());
    QProcess p;
    // At 200 fps the tap plays quickly while still giving more than 10 frames.
    p.start(TUIO_PLAY_PATH, {"--port", QString::number(probe.port()), "--fps", "200", "tap"});
    const QList<QByteArray> received = probe.receive(1000, replayWaitMs);
    QVERIFY(p.waitForFinished(processWaitMs));
    const std::uint64_t after = TUIO::TuioFrameWriter::timeTagOf(unixMicroseconds());
    QVERIFY(received.size() > 10);
    std::uint64_t previous = before;
    for (const QByteArray &datagram : received) {
        const std::uint64_t tag = timeTagOf(bytesOf(datagram));
        // Tags never go backwards and never pass the time taken after the program ended.
        QVERIFY(tag >= previous && tag <= after);
        previous = tag;
    }
}

// Runs the tests under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(TestTuioPlay)
#include "tst_tuioplay.moc"
