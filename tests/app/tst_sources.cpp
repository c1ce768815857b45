// The real program with several senders at once, over UDP on a port of the test's own choosing: trackers that
// share session ids and frame numbers, a stranger that injects empty frames, and the options that restrict
// who may send. What the program made of it is read from its touch and tracker status traces.

#include "tuio/TuioFrameWriter.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using TUIO::TuioProfile;

namespace {

constexpr int startTimeoutMs = 15000;
constexpr int traceTimeoutMs = 5000;
// Long enough for a datagram on loopback to be drawn if it were going to be: the absence of a line is
// only read after a later datagram's line has come, so this is a bound, not a wait.
constexpr int statusTimeoutMs = 4000; // the status trace is written once a second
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

// The program, offscreen, with its touch and tracker status traces on, on a port of its own.
class Program
{
public:
    explicit Program(QStringList arguments) : m_port(freePort()), m_arguments(std::move(arguments)) {}

    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    int port() const { return m_port; }

    // Started and listening.
    bool start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_LOGGING_RULES", "scrivana.touch.debug=true;scrivana.tuio.debug=true");
        m_process.setProcessEnvironment(env);
        m_process.start(SCRIVANA_PATH, m_arguments + QStringList{"--port", QString::number(m_port)});
        if (!m_process.waitForStarted(startTimeoutMs))
            return false;
        const QString listening = QStringLiteral("listening to TUIO messages on UDP port %1").arg(m_port);
        QElapsedTimer t;
        t.start();
        while (!m_stdout.contains(listening)) {
            if (t.elapsed() > startTimeoutMs || m_process.state() != QProcess::Running)
                return false;
            m_process.waitForReadyRead(50);
            m_stdout += QString::fromUtf8(m_process.readAllStandardOutput());
        }
        return true;
    }

    // Ends it as a session's end would; its exit code, or -1 for a crash or a hang.
    int close()
    {
        ::kill(m_process.processId(), SIGTERM);
        if (!m_process.waitForFinished(startTimeoutMs))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    QStringList traceOf(const QString &category)
    {
        m_stderr += QString::fromUtf8(m_process.readAllStandardError());
        QStringList lines;
        const QString prefix = category + QStringLiteral(": ");
        for (const QString &l : m_stderr.split('\n', Qt::SkipEmptyParts))
            if (l.startsWith(prefix))
                lines << l.mid(prefix.size());
        return lines;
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

    QString everything()
    {
        return m_stdout + QString::fromUtf8(m_process.readAllStandardOutput()) + m_stderr
               + QString::fromUtf8(m_process.readAllStandardError());
    }

private:
    int m_port;
    QStringList m_arguments;
    QProcess m_process;
    QString m_stdout;
    QString m_stderr;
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
    QVERIFY(rightMoves[0].x < linesOf(lines, rightId, "pressed")[0].x);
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
    QCOMPARE(program.touches("pressed").size(), 2);
    for (const TouchLine &pressed : program.touches("pressed"))
        QCOMPARE(linesOf(lines, pressed.id, "moved").size(), rounds);
    QCOMPARE(program.close(), 0);
}

QTEST_GUILESS_MAIN(TestSources)
#include "tst_sources.moc"
