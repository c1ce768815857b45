// The real program with several senders at once, over UDP on a port of the test's own choosing: trackers that
// share session ids and frame numbers, a stranger that injects empty frames, and the options that restrict
// who may send. What the program made of it is read from its touch and tracker status traces.

#include "app/ProgramUnderTest.h"
#include "tuio/TuioFrameWriter.h"

#include <QRegularExpression>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using TUIO::TuioProfile;

namespace {

// Bounds on waiting for lines that are due, not waits: the absence of a line is only read once a line that
// came after it is in.
constexpr int traceTimeoutMs = 5000;
constexpr int statusTimeoutMs = 4000; // a few of the status trace's lines, written once a second
const char *const loopback = "127.0.0.1";
const char *const otherLoopback = "127.0.0.2"; // also this machine: a second local sender address

// A UDP socket bound to one local address, or -1 when it cannot be.
int boundSocket(const char *address, int port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address, &a.sin_addr);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// A port that was free a moment ago, for the program to bind.
int freePort()
{
    const int fd = boundSocket("0.0.0.0", 0);
    sockaddr_in a{};
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Holds a UDP address and port, as another program would.
class Holder
{
public:
    Holder(const char *address, int port) : m_fd(boundSocket(address, port)) {}
    ~Holder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool bound() const { return m_fd >= 0; }
    // Waits briefly for one datagram; its size, or -1.
    int receive()
    {
        timeval wait{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char buffer[2048];
        return static_cast<int>(::recv(m_fd, buffer, sizeof buffer, 0));
    }

private:
    int m_fd;
};

struct Finger
{
    std::int32_t sessionId;
    float x;
    float y;
};

// One tracker: its own socket (so its own address and port), optionally a TUIO 1.1 source name, and its own
// frame numbers.
class Tracker
{
public:
    Tracker(int port, std::int32_t firstFrame, QString name = {}, const char *localAddress = loopback)
        : m_fd(boundSocket(localAddress, 0))
        , m_port(port)
        , m_frame(firstFrame)
        , m_name(std::move(name))
    {
    }
    ~Tracker() { ::close(m_fd); }
    bool ready() const { return m_fd >= 0; }
    std::int32_t lastFrame() const { return m_frame - 1; }

    // A frame with these fingers down (none: every finger lifted), numbered next.
    bool sendFrame(const std::vector<Finger> &fingers) { return sendRaw(fingers, m_frame++); }

    // A frame with any number, such as a stranger's.
    bool sendRaw(const std::vector<Finger> &fingers, std::int32_t frameNumber, const char *to = loopback)
    {
        TUIO::TuioFrameWriter out;
        out.beginBundle();
        if (!m_name.isEmpty())
            out.source(TuioProfile::Cursor2D, m_name.toStdString());
        std::vector<std::int32_t> alive;
        for (const Finger &f : fingers)
            alive.push_back(f.sessionId);
        out.alive(TuioProfile::Cursor2D, alive);
        for (const Finger &f : fingers)
            out.cursorSet(f.sessionId, f.x, f.y);
        out.fseq(TuioProfile::Cursor2D, frameNumber).endBundle();
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(m_port));
        ::inet_pton(AF_INET, to, &a.sin_addr);
        return ::sendto(m_fd, out.data(), out.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof a)
               == static_cast<ssize_t>(out.size());
    }

private:
    int m_fd;
    int m_port;
    std::int32_t m_frame;
    QString m_name;
};

struct TouchLine
{
    QString kind; // pressed, moved, released
    int id = -1;
    int x = 0;
    int y = 0;
};

// The program with its touch and tracker status traces on, on a port of its own.
class Program : public ProgramUnderTest
{
public:
    explicit Program(QStringList arguments) : m_port(freePort()), m_arguments(std::move(arguments)) {}

    int port() const { return m_port; }

    // Started and listening.
    bool start()
    {
        return ProgramUnderTest::start(m_arguments + QStringList{"--port", QString::number(m_port)},
                                       QStringLiteral("scrivana.touch.debug=true;scrivana.tuio.debug=true"))
            && waitForListening(m_port);
    }

    QList<TouchLine> touches()
    {
        static const QRegularExpression form(QStringLiteral("^(pressed|moved|released) (\\d+)(?: (-?\\d+) (-?\\d+))?$"));
        QList<TouchLine> lines;
        for (const QString &l : traceOf(QStringLiteral("scrivana.touch"))) {
            const QRegularExpressionMatch m = form.match(l);
            if (m.hasMatch())
                lines.append({m.captured(1), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()});
        }
        return lines;
    }

    QList<TouchLine> touches(const QString &kind)
    {
        QList<TouchLine> lines;
        for (const TouchLine &l : touches())
            if (l.kind == kind)
                lines.append(l);
        return lines;
    }

    // The newest status line's count of datagrams from senders not allowed; -1 before the first line.
    qint64 droppedSenderDatagrams()
    {
        static const QRegularExpression count(QStringLiteral("(\\d+) datagrams from senders not allowed"));
        const QStringList status = traceOf(QStringLiteral("scrivana.tuio"));
        if (status.isEmpty())
            return -1;
        const QRegularExpressionMatch m = count.match(status.last());
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    }

private:
    int m_port;
    QStringList m_arguments;
};

// The finger whose press was nearest to pixel x: which tracker's it is, read from where it was drawn.
int fingerPressedNear(const QList<TouchLine> &pressed, int x)
{
    const auto nearest = std::min_element(pressed.begin(), pressed.end(), [x](const TouchLine &a, const TouchLine &b) {
        return std::abs(a.x - x) < std::abs(b.x - x);
    });
    return nearest == pressed.end() ? -1 : nearest->id;
}

QList<TouchLine> linesOf(const QList<TouchLine> &lines, int id, const QString &kind)
{
    QList<TouchLine> found;
    for (const TouchLine &l : lines)
        if (l.id == id && l.kind == kind)
            found.append(l);
    return found;
}

} // namespace

class TestSources : public QObject
{
    Q_OBJECT

private slots:
    void twoTrackersDrawnTogether_data();
    void twoTrackersDrawnTogether();
    void strangerChangesNeither_data();
    void strangerChangesNeither();
    void allowedSendersOnly_data();
    void allowedSendersOnly();
    void listenOnOneInterface_data();
    void listenOnOneInterface();
    void silentTrackerReleased_data();
    void silentTrackerReleased();
};

void TestSources::twoTrackersDrawnTogether_data()
{
    QTest::addColumn<QString>("leftName");
    QTest::addColumn<QString>("rightName");
    QTest::newRow("told apart by address and port") << QString() << QString();
    QTest::newRow("told apart by source name") << QStringLiteral("left@10.0.0.21") << QStringLiteral("right@10.0.0.22");
}

// Both trackers call their finger session 1, and their frame numbers interleave far apart: neither's frames
// are late for the other, neither moves or lifts the other's finger.
void TestSources::twoTrackersDrawnTogether()
{
    QFETCH(QString, leftName);
    QFETCH(QString, rightName);
    Program program({});
    QVERIFY2(program.start(), qPrintable(program.everything()));
    Tracker left(program.port(), 500, leftName);
    Tracker right(program.port(), 1, rightName);
    QVERIFY(left.ready() && right.ready());

    QVERIFY(left.sendFrame({{1, 0.2F, 0.5F}}));
    QVERIFY(right.sendFrame({{1, 0.8F, 0.5F}}));
    QTRY_COMPARE_WITH_TIMEOUT(program.touches("pressed").size(), 2, traceTimeoutMs);
    const QList<TouchLine> pressed = program.touches("pressed");
    QVERIFY2(pressed[0].id != pressed[1].id, qPrintable(program.everything()));
    const int leftId = fingerPressedNear(pressed, std::min(pressed[0].x, pressed[1].x));
    const int rightId = fingerPressedNear(pressed, std::max(pressed[0].x, pressed[1].x));
    QVERIFY(pressed[0].x != pressed[1].x);

    // Each moves its own finger towards the middle.
    QVERIFY(left.sendFrame({{1, 0.3F, 0.5F}}));
    QVERIFY(right.sendFrame({{1, 0.7F, 0.5F}}));
    QTRY_VERIFY_WITH_TIMEOUT(program.touches("moved").size() >= 2, traceTimeoutMs);
    const QList<TouchLine> lines = program.touches();
    const QList<TouchLine> leftMoves = linesOf(lines, leftId, "moved");
    const QList<TouchLine> rightMoves = linesOf(lines, rightId, "moved");
    QCOMPARE(leftMoves.size(), 1);
    QCOMPARE(rightMoves.size(), 1);
    QVERIFY(leftMoves[0].x > linesOf(lines, leftId, "pressed")[0].x);
    QVERIFY2(rightMoves[0].x < linesOf(lines, rightId, "pressed")[0].x, qPrintable(program.everything()));
    QVERIFY(leftMoves[0].x < rightMoves[0].x);

    // The left tracker lifts its finger; the right one's stays and still moves.
    QVERIFY(left.sendFrame({}));
    QVERIFY(right.sendFrame({{1, 0.6F, 0.5F}}));
    QTRY_COMPARE_WITH_TIMEOUT(linesOf(program.touches(), rightId, "moved").size(), 2, traceTimeoutMs);
    QCOMPARE(linesOf(program.touches(), leftId, "released").size(), 1);
    QVERIFY(linesOf(program.touches(), rightId, "released").isEmpty());
    QCOMPARE(program.close(), 0);
}

void TestSources::strangerChangesNeither_data()
{
    QTest::addColumn<int>("aheadBy"); // the stranger numbers its empty frames this far ahead; 0: unnumbered
    QTest::newRow("numbered 100 ahead") << 100;
    QTest::newRow("unnumbered") << 0;
}

// A third sender sends empty alive lists, numbered ahead of the trackers or not numbered at all, several
// times: the trackers' fingers stay down and their next frames still move them.
void TestSources::strangerChangesNeither()
{
    QFETCH(int, aheadBy);
    constexpr int rounds = 3;
    constexpr int injectionsPerRound = 2;
    constexpr std::int32_t unnumbered = -1;
    Program program({});
    QVERIFY2(program.start(), qPrintable(program.everything()));
    Tracker left(program.port(), 10);
    Tracker right(program.port(), 10);
    Tracker stranger(program.port(), 0);
    QVERIFY(left.ready() && right.ready() && stranger.ready());

    QVERIFY(left.sendFrame({{1, 0.2F, 0.5F}}));
    QVERIFY(right.sendFrame({{1, 0.8F, 0.5F}}));
    QTRY_COMPARE_WITH_TIMEOUT(program.touches("pressed").size(), 2, traceTimeoutMs);

    for (int round = 1; round <= rounds; ++round) {
        for (int i = 0; i < injectionsPerRound; ++i)
            QVERIFY(stranger.sendRaw({}, aheadBy == 0 ? unnumbered : left.lastFrame() + aheadBy));
        const float step = 0.05F * static_cast<float>(round);
        QVERIFY(left.sendFrame({{1, 0.2F + step, 0.5F}}));
        QVERIFY(right.sendFrame({{1, 0.8F - step, 0.5F}}));
        QTRY_VERIFY2_WITH_TIMEOUT(program.touches("moved").size() == 2 * round, qPrintable(program.everything()),
                                  traceTimeoutMs);
    }
    const QList<TouchLine> lines = program.touches();
    QVERIFY2(program.touches("released").isEmpty(), qPrintable(program.everything()));
    // The stranger's frames were read as sound frames, not dropped as faulty ones.
    QVERIFY2(!program.everything().contains("malformed") && !program.everything().contains("error parsing"),
             qPrintable(program.everything()));
    QCOMPARE(program.touches("pressed").size(), 2);
    for (const TouchLine &pressed : program.touches("pressed"))
        QCOMPARE(linesOf(lines, pressed.id, "moved").size(), rounds);
    QCOMPARE(program.close(), 0);
}

void TestSources::allowedSendersOnly_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("strangerDrawn"); // the sender at the usual loopback address
    QTest::newRow("everyone, by default") << QStringList() << true;
    QTest::newRow("one listed") << QStringList{"--allow", otherLoopback} << false;
    QTest::newRow("both listed") << QStringList{"--allow", QStringLiteral("%1,%2").arg(otherLoopback, loopback)}
                                 << true;
}

// The listed tracker sends from a second loopback address; the other sender's frames are dropped, counted
// in the tracker status, unless it is listed too or no list is given.
void TestSources::allowedSendersOnly()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, strangerDrawn);
    constexpr int strangerFrames = 3;
    Program program(arguments);
    QVERIFY2(program.start(), qPrintable(program.everything()));
    Tracker stranger(program.port(), 1);
    Tracker listed(program.port(), 1, {}, otherLoopback);
    QVERIFY(stranger.ready() && listed.ready());

    for (int i = 0; i < strangerFrames; ++i)
        QVERIFY(stranger.sendFrame({{7, 0.2F, 0.8F}}));
    // Sent after the stranger's: once its press is drawn, the stranger's frames have been read.
    QVERIFY(listed.sendFrame({{7, 0.8F, 0.2F}}));
    const int expectedPresses = strangerDrawn ? 2 : 1;
    QTRY_COMPARE_WITH_TIMEOUT(program.touches("pressed").size(), expectedPresses, traceTimeoutMs);
    // The listed tracker's finger, right and high, is drawn either way: x above y in pixels as in the frame.
    const QList<TouchLine> pressed = program.touches("pressed");
    QCOMPARE(std::count_if(pressed.begin(), pressed.end(), [](const TouchLine &l) { return l.x > l.y; }), 1);
    const qint64 expectedDropped = strangerDrawn ? 0 : strangerFrames;
    // The status line comes once a second: wait for one written after the datagrams.
    QTRY_COMPARE_WITH_TIMEOUT(program.droppedSenderDatagrams(), expectedDropped, statusTimeoutMs);
    QCOMPARE(program.touches("pressed").size(), expectedPresses);
    QCOMPARE(program.close(), 0);
}

void TestSources::listenOnOneInterface_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("otherAddressFree"); // the same port on the second loopback address
    QTest::newRow("every interface, by default") << QStringList() << false;
    QTest::newRow("loopback only") << QStringList{"--listen", loopback} << true;
}

void TestSources::listenOnOneInterface()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, otherAddressFree);
    Program program(arguments);
    QVERIFY2(program.start(), qPrintable(program.everything()));
    Holder other(otherLoopback, program.port());
    QCOMPARE(other.bound(), otherAddressFree);
    Tracker tracker(program.port(), 1);
    QVERIFY(tracker.ready());
    if (otherAddressFree) {
        // Sent to the other address, it reaches whoever holds that, not the program.
        QVERIFY(tracker.sendRaw({{3, 0.5F, 0.5F}}, 1, otherLoopback));
        QVERIFY(other.receive() > 0);
    }
    QVERIFY(tracker.sendRaw({{4, 0.25F, 0.5F}}, 2));
    QTRY_COMPARE_WITH_TIMEOUT(program.touches("pressed").size(), 1, traceTimeoutMs);
    QCOMPARE(program.close(), 0);
}

void TestSources::silentTrackerReleased_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("released");
    QTest::newRow("kept, by default") << QStringList() << false;
    QTest::newRow("released after 0.5 s") << QStringList{"--source-timeout", "0.5"} << true;
}

// A tracker stops sending without lifting its finger, while another keeps sending. With a source timeout the
// silent one's finger is released and the other's is kept; without one, both stay for as long as watched.
void TestSources::silentTrackerReleased()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, released);
    constexpr int sendIntervalMs = 100;
    constexpr int watchMs = 1500; // three times the timeout of the row that has one
    Program program(arguments);
    QVERIFY2(program.start(), qPrintable(program.everything()));
    Tracker silent(program.port(), 1);
    Tracker steady(program.port(), 1);
    QVERIFY(silent.ready() && steady.ready());

    QVERIFY(silent.sendFrame({{1, 0.2F, 0.5F}}));
    QVERIFY(steady.sendFrame({{1, 0.8F, 0.5F}}));
    QTRY_COMPARE_WITH_TIMEOUT(program.touches("pressed").size(), 2, traceTimeoutMs);
    const QList<TouchLine> pressed = program.touches("pressed");
    const int silentId = fingerPressedNear(pressed, std::min(pressed[0].x, pressed[1].x));

    QElapsedTimer t;
    t.start();
    float x = 0.8F;
    while (program.touches("released").isEmpty() && t.elapsed() < watchMs) {
        x -= 0.001F; // a finger that rests, as a person's does: tiny moves
        QVERIFY(steady.sendFrame({{1, x, 0.5F}}));
        QTest::qWait(sendIntervalMs);
    }
    const QList<TouchLine> releases = program.touches("released");
    QCOMPARE(releases.size(), released ? 1 : 0);
    if (released)
        QCOMPARE(releases.first().id, silentId);
    QCOMPARE(program.close(), 0);
}

QTEST_GUILESS_MAIN(TestSources)
#include "tst_sources.moc"
